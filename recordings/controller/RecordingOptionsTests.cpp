/*
 * Pins down the request fields, the file format and the save order of the follow-up options. The
 * format tests hold the hand-written encoder against the JSON library's own output, so a change to
 * one side alone shows up. The store tests go through real files in a temporary folder and call
 * waitForWrites() before they read back, because save() leaves its write to another executor.
 */
#include "recordings/controller/RecordingOptions.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/Files.h"

namespace orvan {
namespace {

using nlohmann::json;

const UUID kFirst = *UUID::parse("6F1C0B2A-3D4E-4F50-8A6B-7C8D9E0F1A2B");
const UUID kSecond = *UUID::parse("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");

TEST(RecordingOptionsTests, RequestFieldsCarryOnlyTheWorkAskedFor) {
    struct Case {
        RecordingOptions options;
        json fields;
    };
    const Case cases[] = {
        {{.linkChat = "chat-1"}, json::object()},
        {{.linkChat = "chat-1", .linked = true, .translateTo = "de"}, {{"import", {{"translate_to", "de"}}}}},
        {{.runAction = "7c3a1f00-2b4d-4e6f-8a9b-0c1d2e3f4a5b"},
         {{"import", {{"run_action", "7c3a1f00-2b4d-4e6f-8a9b-0c1d2e3f4a5b"}}}}},
        {{.translateTo = "fr", .runAction = "a"}, {{"import", {{"translate_to", "fr"}, {"run_action", "a"}}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.options.requestFields(), c.fields) << c.fields.dump();
}

TEST(RecordingOptionsTests, TheFileIsAnArrayOfUpperCaseIdsEachFollowedByItsOptions) {
    // The larger id is given first while the expected array is ascending: the map's walk decides
    // the order in the file, not the order of insertion.
    RecordingOptionsStore::Items items{{kFirst, {.linkChat = "chat-1"}},
                                       {kSecond, {.linked = true, .translateTo = "de"}}};
    const json written = json::parse(toString(RecordingOptionsStore::encode(items)));
    // "linked" is written even when false, since decoding requires it; optional fields that are
    // not set are missing altogether.
    EXPECT_EQ(written, json::array({"0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9",
                                    {{"linked", true}, {"translateTo", "de"}},
                                    "6F1C0B2A-3D4E-4F50-8A6B-7C8D9E0F1A2B",
                                    {{"linkChat", "chat-1"}, {"linked", false}}}));
    EXPECT_EQ(RecordingOptionsStore::decode(RecordingOptionsStore::encode(items)), items);
    // An empty map gets a buffer of 0 * 96 + 2 bytes, just the two brackets.
    EXPECT_EQ(toString(RecordingOptionsStore::encode({})), "[]");
}

// The file's bytes are those of the whole document's compact dump, escapes and every mix of fields included.
TEST(RecordingOptionsTests, TheFileHoldsTheDocumentsCompactDump) {
    RecordingOptionsStore::Items items;
    // Five entries start with 5 * 96 + 2 = 482 bytes. The last one alone takes 509, so the buffer
    // has to grow wherever that entry falls in the walk.
    const std::vector<RecordingOptions> table = {
        {},
        {.linkChat = "chat \"1\"\\\n\x01/é", .linked = true},
        {.translateTo = "de", .runAction = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"},
        {.linkChat = "", .linked = false, .translateTo = "zh-Hant-TW", .runAction = ""},
        // Longer than the room made at first for each entry.
        {.linkChat = std::string(300, 'x') + "\"", .translateTo = std::string(120, 'y')},
    };
    // The ids come from the index, so they are the same at every run. Their order need not be the
    // table's, which is why the expected document is built by walking the map.
    for (std::size_t i = 0; i < table.size(); ++i) items[UUID::nameBased(UUID(), std::to_string(i))] = table[i];
    json document = json::array();
    for (const auto& [id, options] : items) {
        document.push_back(id.uppercase());
        document.push_back(options);
    }
    EXPECT_EQ(toString(RecordingOptionsStore::encode(items)), document.dump());
    // Text that is not UTF-8 is refused as the writer refuses it.
    items[UUID()] = {.linkChat = std::string("\xff")};
    // The byte 0xff is not plain ASCII, so the text goes through the JSON writer, which throws on
    // invalid UTF-8.
    EXPECT_THROW(RecordingOptionsStore::encode(items), std::exception);
}

TEST(RecordingOptionsTests, AFileOfAnyOtherShapeGivesAnEmptyStoreThatTheNextSaveReplaces) {
    TemporaryDirectory folder;
    const auto file = folder.path() / "options.json";
    // In order: no array, no JSON, an id with nothing after it, options without the required
    // "linked", a key that is no UUID, a "linked" of the wrong type, a key that is no string.
    const char* contents[] = {
        "{}",
        "not json",
        R"(["6F1C0B2A-3D4E-4F50-8A6B-7C8D9E0F1A2B"])",
        R"(["6F1C0B2A-3D4E-4F50-8A6B-7C8D9E0F1A2B", {"linkChat": "c"}])",
        R"(["not-a-uuid", {"linked": false}])",
        R"(["6F1C0B2A-3D4E-4F50-8A6B-7C8D9E0F1A2B", {"linked": "yes"}])",
        R"([1, {"linked": false}])",
    };
    for (const char* text : contents) {
        writeFileAtomic(file, std::string_view(text));
        RecordingOptionsStore store = RecordingOptionsStore::load(file);
        EXPECT_TRUE(store.items.empty()) << text;
        store.items[kFirst] = {.linkChat = "chat"};
        store.save();
        store.waitForWrites();
        EXPECT_EQ(RecordingOptionsStore::load(file).items, store.items) << text;
    }
    EXPECT_TRUE(RecordingOptionsStore::load(folder.path() / "missing.json").items.empty());
}

TEST(RecordingOptionsTests, EachIdentityKeepsItsOwnFileAndSavesLandInCallOrder) {
    TemporaryDirectory folder;
    const auto root = folder.path() / "Orvan" / "Recordings";
    // The two share a workspace and differ in the user, so the file name has to tell users apart.
    const Identity ada{"user-1", "workspace-1"};
    const Identity bob{"user-2", "workspace-1"};
    const auto adaFile = RecordingOptionsStore::fileFor(root, ada);
    EXPECT_EQ(adaFile, root / ("options-" + ada.storageID() + ".json"));
    ASSERT_NE(adaFile, RecordingOptionsStore::fileFor(root, bob));

    // The folder is made by the first save.
    RecordingOptionsStore store = RecordingOptionsStore::load(adaFile);
    // Each save encodes the map as it is at the call, so twenty different contents are queued. A
    // write with a lower ticket than the one on disk is skipped, and the last value stands however
    // the writes are scheduled.
    for (int i = 0; i < 20; ++i) {
        store.items[kFirst] = {.translateTo = "lang-" + std::to_string(i)};
        store.save();
    }
    store.waitForWrites();
    EXPECT_EQ(RecordingOptionsStore::load(adaFile).options(kFirst)->translateTo, "lang-19");
    EXPECT_FALSE(RecordingOptionsStore::load(adaFile).options(kSecond));
    EXPECT_TRUE(RecordingOptionsStore::load(RecordingOptionsStore::fileFor(root, bob)).items.empty());
}

}  // namespace
}  // namespace orvan
