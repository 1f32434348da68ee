/*
 * Checks that session records decode completely, keep absent values absent and are refused when
 * faulty. A fixture covers the full record; the other tests start from a minimal one and change
 * single keys, so that a failure points at the key changed. The last test decodes the same records
 * as items of a page with a cursor.
 */
#include "core/platform/ChatSessionInfo.h"

#include <gtest/gtest.h>

#include <orvan/BuildInfo.h>

#include "base/Files.h"
#include "base/Json.h"
#include "core/platform/Page.h"

namespace orvan {
namespace {

nlohmann::json sessionFixture(const std::string& name) {
    return parseJson(readFile(std::string(ORVAN_SOURCE_DIR) + "/core/platform/testdata/chat/" + name, 1 << 20));
}

// Holds exactly the six required keys, so removing any one must make decoding fail. It is built
// anew on each call, which lets callers alter their copy freely.
nlohmann::json minimalSession() {
    return nlohmann::json::parse(R"({"id":"s","revision":1,"search":false,"archived":true,"message_count":0,
                                     "updated_at":"2024-05-01T12:00:00Z"})");
}

TEST(ChatSessionInfo, ReadsEveryMember) {
    const auto s = jsonDecode<ChatSessionInfo>(sessionFixture("session-full.json"));
    EXPECT_EQ(s.id, "ses-1");
    EXPECT_EQ(s.revision, 7);
    EXPECT_EQ(s.title, "Trip plans");
    EXPECT_EQ(s.system, "Be brief.");
    EXPECT_EQ(s.createdByApp, "orvan-mac");
    EXPECT_EQ(s.feature, "chat");
    EXPECT_EQ(s.createdOnDevice, "dev-1");
    EXPECT_EQ(s.lastModel, "m-large");
    // The quarter second must survive decoding, since the comparison is with a time parsed from
    // the same fraction.
    EXPECT_EQ(s.lastTurnAt, parseRFC3339("2024-05-01T12:00:00.250Z"));
    EXPECT_TRUE(s.search);
    EXPECT_FALSE(s.archived);
    EXPECT_EQ(s.messageCount, 4);
    EXPECT_EQ(s.bytes, 2048);
    EXPECT_EQ(s.imageCount, 1);
    EXPECT_EQ(s.fileCount, 0);
    EXPECT_EQ(s.cacheWarmUntil, parseRFC3339("2024-05-01T12:05:00Z"));
    EXPECT_EQ(s.runningOperationID, "op-9");
    EXPECT_EQ(s.summarizedThrough, 2);
    EXPECT_EQ(s.createdAt, parseRFC3339("2024-04-30T06:00:00Z"));
    EXPECT_EQ(s.updatedAt, parseRFC3339("2024-05-01T12:00:01Z"));
    EXPECT_EQ(s.deletedAt, std::nullopt);
    EXPECT_EQ(s.purgeAt, std::nullopt);
    EXPECT_EQ(s.context, (ChatSessionInfo::Context{"Notes", 120, 130}));
    EXPECT_TRUE(s.answersTools());  // "file_count": 0 still answers tools
}

TEST(ChatSessionInfo, MinimalRecordLeavesOptionalsAbsent) {
    const auto s = jsonDecode<ChatSessionInfo>(minimalSession());
    // Search and message count are not set here because the record's false and 0 equal their
    // defaults. Comparing whole records also proves that each optional stayed empty.
    ChatSessionInfo expected;
    expected.id = "s";
    expected.revision = 1;
    expected.archived = true;
    expected.updatedAt = parseRFC3339("2024-05-01T12:00:00Z");
    EXPECT_EQ(s, expected);
    EXPECT_FALSE(s.answersTools());
}

TEST(ChatSessionInfo, OptionalsAndToolAnswer) {
    auto j = minimalSession();
    // An explicit null must read the same as a missing key, for a text, a nested object and a
    // count alike.
    j["title"] = nullptr;
    j["context"] = nullptr;
    j["file_count"] = nullptr;
    auto s = jsonDecode<ChatSessionInfo>(j);
    EXPECT_EQ(s.title, std::nullopt);
    EXPECT_EQ(s.context, std::nullopt);
    EXPECT_FALSE(s.answersTools());

    // An empty title is a present value, unlike null. The new date shows that six fractional
    // digits are accepted.
    j["title"] = "";
    j["updated_at"] = "2024-05-01T12:00:00.123456Z";
    s = jsonDecode<ChatSessionInfo>(j);
    EXPECT_EQ(s.title, "");

    // Records that differ in one optional date are unequal.
    auto other = j;
    other["cache_warm_until"] = "2024-05-01T12:00:00Z";
    EXPECT_NE(jsonDecode<ChatSessionInfo>(other), s);
}

TEST(ChatSessionInfo, RefusesFaultyRecords) {
    struct Case {
        const char* key;
        nlohmann::json value;  // null with `remove` drops the key
        bool remove;
    };
    // Values are not converted: 1 is no boolean, "7" no integer, and 1.5 is refused rather than
    // cut to 1. Optional keys may be missing but not of the wrong type, as the rows for title and
    // file_count show. A context with two of its three members fails like an empty one.
    const Case cases[] = {
        {"id", nullptr, true},
        {"id", nullptr, false},
        {"revision", "7", false},
        {"search", 1, false},
        {"archived", nullptr, true},
        {"message_count", 1.5, false},
        {"message_count", "4", false},
        {"updated_at", nullptr, true},
        {"updated_at", "2024-05-01 12:00:00Z", false},
        {"last_turn_at", "yesterday", false},
        {"title", 5, false},
        {"file_count", "2", false},
        {"context", nlohmann::json::object(), false},
        {"context", nlohmann::json{{"title", "t"}, {"chars", 1}}, false},
        {"context", "notes", false},
    };
    for (const auto& c : cases) {
        auto j = minimalSession();
        // Dropping the key and setting it to null are separate faults, and the rows for "id" try
        // both.
        if (c.remove) j.erase(c.key);
        else j[c.key] = c.value;
        EXPECT_THROW(jsonDecode<ChatSessionInfo>(j), JsonError) << c.key << " = " << c.value.dump();
    }
    // The table above already requires this date to throw; here the message must also quote the
    // offending text.
    try {
        auto j = minimalSession();
        j["updated_at"] = "2024-05-01 12:00:00Z";
        jsonDecode<ChatSessionInfo>(j);
    } catch (const JsonError& e) {
        EXPECT_NE(std::string(e.what()).find("Not an RFC 3339 time: 2024-05-01 12:00:00Z"), std::string::npos);
    }
}

TEST(Page, ReadsItemsAndCursor) {
    // The extra key "x" must be ignored.
    nlohmann::json j{
        {"items", nlohmann::json::array({minimalSession(), minimalSession()})}, {"next_cursor", "c2"}, {"x", 1}};
    auto page = jsonDecode<Page<ChatSessionInfo>>(j);
    EXPECT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.nextCursor, "c2");

    j["next_cursor"] = nullptr;
    EXPECT_EQ(jsonDecode<Page<ChatSessionInfo>>(j).nextCursor, std::nullopt);
    // A page with no items and no cursor key is valid; only "items" itself is required.
    EXPECT_EQ(jsonDecode<Page<ChatSessionInfo>>(nlohmann::json{{"items", nlohmann::json::array()}}).items.size(), 0u);

    // The faults are, in turn, no items, items that are not an array, an incomplete second
    // session, and a numeric cursor. The third shows that one bad item fails the whole page
    // instead of being skipped.
    const nlohmann::json bad[] = {
        nlohmann::json{{"next_cursor", "c"}},
        nlohmann::json{{"items", nlohmann::json::object()}},
        nlohmann::json{{"items", nlohmann::json::array({minimalSession(), nlohmann::json{{"id", "x"}}})}},
        nlohmann::json{{"items", nlohmann::json::array()}, {"next_cursor", 3}},
    };
    for (const auto& j2 : bad) EXPECT_THROW(jsonDecode<Page<ChatSessionInfo>>(j2), JsonError) << j2.dump();
}

}  // namespace
}  // namespace orvan
