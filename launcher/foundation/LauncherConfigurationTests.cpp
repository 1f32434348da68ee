/*
 * Checks the configuration store against an in-memory user defaults and a clock the tests set by
 * hand. Most cases start from a minimal valid document, change a few keys, store it under the main
 * key and load it. They then look at both the returned record and what the store now holds, since
 * load may write a migrated document or a copy of a broken one. The last test covers alias
 * matching, which needs no store.
 */
#include "launcher/foundation/LauncherConfiguration.h"

#include <gtest/gtest.h>

#include "base/Json.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

// The store keeps its document as bytes, not as a string value; the two count as different kinds
// of value on load.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The smallest document that decodes: every required key.
nlohmann::json requiredOnly(int schema) {
    // The schema number is a parameter so that the same document can pass as old, current or
    // newer.
    return {
        {"schemaVersion", schema},
        {"selectedProviderID", "tallwick"},
        {"defaultOutputMode", "dialogue"},
        {"aliasFiresInstantly", true},
        {"keycapStyle", "outline"},
        {"accentLightHex", "#1F6BFF"},
        {"accentDarkHex", "#2E83FF"},
        {"appearance", "dark"},
        {"launchAtLogin", true},
        {"libraryEndpoint", "https://lib.example.com"},
        {"autoSyncLibrary", true},
        {"tabs", LauncherTab::defaults()},
        {"actionOverrides", nlohmann::json::object()},
    };
}

// Each test gets a new fixture, so no stored key carries over from one test to the next.
class ConfigStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    TimePoint now = parseRFC3339("2026-12-16T02:00:00Z");
    // The lambda reads `now` at each call, so assigning to it moves the store's clock. `defaults`
    // and `now` are declared first because members are initialised in that order and the store
    // refers to both.
    ConfigStore store{*defaults, [this] { return now; }};

    // Writes past ConfigStore::save, so a test can store documents that save would never produce.
    void storeDocument(const nlohmann::json& document) {
        defaults->set(ConfigStore::kKey, bytesOf(writeJson(document)));
    }
    std::vector<std::string> brokenKeys() const {
        std::vector<std::string> keys;
        for (const auto& key : defaults->keys()) {
            if (key.starts_with("bexil.config.v1.broken.")) keys.push_back(key);
        }
        return keys;
    }
};

TEST_F(ConfigStoreTest, NothingStoredGivesDefaultsAndWritesNothing) {
    const AppConfig config = store.load();
    EXPECT_EQ(config, AppConfig::defaults());
    EXPECT_EQ(config.schemaVersion, 4);
    EXPECT_EQ(config.selectedProviderID, "tallwick");
    EXPECT_EQ(config.emojiAlias, "em");
    EXPECT_EQ(config.symbolsAlias, "sy");
    EXPECT_EQ(config.appearance, "dark");
    EXPECT_EQ(config.tabs.size(), 5u);
    EXPECT_EQ(config.appShortcuts.replaceSelection, (AppConfig::ActionHotkey{"return", {"command", "shift"}}));
    // Loading the defaults must not store them.
    EXPECT_TRUE(defaults->keys().empty());

    // A value that is not data counts as nothing stored.
    defaults->set(ConfigStore::kKey, "text");
    EXPECT_EQ(store.load(), AppConfig::defaults());
    // Still one key: the text value was neither replaced nor copied aside as broken.
    EXPECT_EQ(defaults->keys().size(), 1u);
}

TEST_F(ConfigStoreTest, SaveAndLoadRoundTrip) {
    AppConfig config;
    config.selectedModelID = "m1";
    config.selectedVisionModelID = "v1";
    config.defaultOutputMode = ActionOutputMode::copy;
    config.hiddenUtilityTabs = {"bexil-calculator", "bexil-emoji"};
    config.appearance = "light";
    config.tabs.push_back({"mine", "Mine", "star", false});
    // The fields not named stay empty, so this also shows that absent override fields survive the
    // round trip. The second modifier is outside ASCII and must come back unchanged.
    config.actionOverrides["ask"] = {.isEnabled = false,
                                     .outputModeOverride = ActionOutputMode::paste,
                                     .hotkey = AppConfig::ActionHotkey{"k", {"cmd", "\u21E7"}}};
    config.actionOverrides["fixbug"] = {.modelOverride = "m", .providerOverride = "p"};
    config.providerModelSelections = {{"tallwick", "m1"}};
    config.appShortcuts.retry = {"t", {"control"}};
    store.save(config);
    EXPECT_EQ(store.load(), config);

    const auto written = parseJson(*defaults->data(ConfigStore::kKey));
    // Eighteen keys that are written every time plus the two model choices set above.
    EXPECT_EQ(written.size(), 20u);
    // Two of the six override fields are set, and only those are written.
    EXPECT_EQ(written.at("actionOverrides").at("fixbug").size(), 2u);

    AppConfig bare;
    store.save(bare);
    const auto bareWritten = parseJson(*defaults->data(ConfigStore::kKey));
    // With neither model chosen their keys are left out, not written as null, which gives 20 - 2 =
    // 18.
    EXPECT_EQ(bareWritten.size(), 18u);
    EXPECT_FALSE(bareWritten.contains("selectedModelID"));
    EXPECT_EQ(store.load(), bare);
}

TEST_F(ConfigStoreTest, OptionalKeysFallBack) {
    storeDocument(requiredOnly(4));
    const AppConfig config = store.load();
    EXPECT_EQ(config.emojiAlias, "em");
    EXPECT_EQ(config.symbolsAlias, "sy");
    EXPECT_TRUE(config.hiddenUtilityTabs.empty());
    EXPECT_EQ(config.selectedModelID, std::nullopt);
    EXPECT_EQ(config.selectedVisionModelID, std::nullopt);
    EXPECT_TRUE(config.providerModelSelections.empty());
    EXPECT_EQ(config.appShortcuts, AppConfig::AppShortcuts::defaults());

    // A shortcut set without "back" falls back whole; bad selections fall back to empty.
    auto document = requiredOnly(4);
    // The three shortcuts given here are valid and differ from the defaults, so the comparison
    // below fails if any of them is kept.
    document["appShortcuts"] = {{"insert", {{"key", "i"}, {"modifiers", {"command"}}}},
                                {"replaceSelection", {{"key", "i"}, {"modifiers", {"command"}}}},
                                {"retry", {{"key", "i"}, {"modifiers", {"command"}}}}};
    document["providerModelSelections"] = {{"tallwick", 3}};
    storeDocument(document);
    const AppConfig fallen = store.load();
    EXPECT_EQ(fallen.appShortcuts, AppConfig::AppShortcuts::defaults());
    EXPECT_TRUE(fallen.providerModelSelections.empty());
    // These fallbacks happen inside decoding, so load never took the document for a broken one.
    EXPECT_TRUE(brokenKeys().empty());
}

TEST_F(ConfigStoreTest, BrokenDocumentsAreKeptAsideOncePerValue) {
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> breakIt;
    };
    // Every case makes one change to a fresh valid document, so the failure can come from that
    // change alone. They cover missing keys, null, wrong types and unknown names, at the top level
    // and inside nested records.
    const Case cases[] = {
        {"no tabs", [](nlohmann::json& d) { d.erase("tabs"); }},
        {"tab without isSystem", [](nlohmann::json& d) { d["tabs"][0].erase("isSystem"); }},
        {"null provider", [](nlohmann::json& d) { d["selectedProviderID"] = nullptr; }},
        {"unknown output mode", [](nlohmann::json& d) { d["defaultOutputMode"] = "Dialogue"; }},
        {"wrong alias type", [](nlohmann::json& d) { d["emojiAlias"] = 1; }},
        {"bad override mode",
         [](nlohmann::json& d) {
             d["actionOverrides"]["a"] = {{"outputModeOverride", "x"}};
         }},
        {"schema as text", [](nlohmann::json& d) { d["schemaVersion"] = "4"; }},
    };
    for (const Case& c : cases) {
        auto document = requiredOnly(4);
        c.breakIt(document);
        storeDocument(document);
        EXPECT_EQ(store.load(), AppConfig::defaults()) << c.name;
    }
    // The seven documents differ and the clock stands still, so all copies share one stamp and get
    // the bare key and the endings "-2" to "-7".
    EXPECT_EQ(brokenKeys().size(), std::size(cases));

    // Loading the same broken value again keeps no second copy; the main key stays as it was.
    defaults->set(ConfigStore::kKey, bytesOf("{not json"));
    const auto before = brokenKeys().size();
    // The clock moves between the two loads, so a second copy would get a key of its own and show
    // up in the count.
    now = parseRFC3339("2026-12-16T03:00:00Z");
    store.load();
    now = parseRFC3339("2026-12-16T04:00:00Z");
    store.load();
    EXPECT_EQ(brokenKeys().size(), before + 1);
    // The stamp is that of the load which first met the bytes, with its colons replaced by dashes.
    EXPECT_EQ(defaults->data("bexil.config.v1.broken.2026-12-16T03-00-00Z"), bytesOf("{not json"));
    EXPECT_EQ(defaults->data(ConfigStore::kKey), bytesOf("{not json"));
    EXPECT_TRUE(defaults->contains("bexil.config.v1.broken.2026-12-16T02-00-00Z"));
    // The second case of the loop above ran in the same second as the first and got the next free
    // key instead of overwriting it.
    EXPECT_TRUE(defaults->contains("bexil.config.v1.broken.2026-12-16T02-00-00Z-2"));
}

TEST_F(ConfigStoreTest, MigrationBySchemaVersion) {
    auto old = requiredOnly(1);
    old["selectedProviderID"] = "openai";
    old["selectedModelID"] = "gpt";
    old["selectedVisionModelID"] = "vis";
    old["providerModelSelections"] = {{"openai", "gpt"}};
    old["actionOverrides"] = {{"ask", {{"modelOverride", "m"}, {"providerOverride", "p"}, {"isEnabled", false}}}};
    // Both flags are the wrong way round, so the migration has to set one and clear the other.
    old["tabs"] = {{{"id", "quick"}, {"title", "Q"}, {"iconName", "i"}, {"isSystem", false}},
                   {{"id", "writing"}, {"title", "W"}, {"iconName", "j"}, {"isSystem", true}}};
    storeDocument(old);
    const AppConfig migrated = store.load();
    EXPECT_EQ(migrated.schemaVersion, 4);
    EXPECT_EQ(migrated.selectedProviderID, "tallwick");
    EXPECT_EQ(migrated.selectedModelID, std::nullopt);
    // The vision model is the one model choice that the version 1 reset leaves alone.
    EXPECT_EQ(migrated.selectedVisionModelID, "vis");
    EXPECT_TRUE(migrated.providerModelSelections.empty());
    // Both model fields are gone, while the unrelated isEnabled is kept.
    EXPECT_EQ(migrated.actionOverrides.at("ask"), (AppConfig::ActionOverride{.isEnabled = false}));
    EXPECT_EQ(migrated.tabs, (std::vector<LauncherTab>{{"quick", "Q", "i", true}, {"writing", "W", "j", false}}));
    // Decodes the stored bytes directly, without load, to show that the migrated record was
    // written back.
    EXPECT_EQ(jsonDecode<AppConfig>(parseJson(*defaults->data(ConfigStore::kKey))), migrated);

    // Version 3 is past the provider reset but still before the tab rule, so the provider stays
    // and the flags are corrected.
    auto three = requiredOnly(3);
    three["selectedProviderID"] = "other";
    three["tabs"] = old["tabs"];
    storeDocument(three);
    const AppConfig fromThree = store.load();
    EXPECT_EQ(fromThree.selectedProviderID, "other");
    EXPECT_TRUE(fromThree.tabs[0].isSystem);
    EXPECT_FALSE(fromThree.tabs[1].isSystem);
    EXPECT_EQ(parseJson(*defaults->data(ConfigStore::kKey)).at("schemaVersion"), 4);

    // A newer schema is returned as it is and not stored again.
    auto five = requiredOnly(5);
    five["tabs"] = old["tabs"];
    const Bytes stored = bytesOf(writeJson(five));
    defaults->set(ConfigStore::kKey, stored);
    const AppConfig fromFive = store.load();
    EXPECT_EQ(fromFive.schemaVersion, 5);
    // The wrong flag is still there, which shows that no migration step ran.
    EXPECT_FALSE(fromFive.tabs[0].isSystem);
    // Comparing bytes, not records, also rules out a rewrite that would only change the
    // formatting.
    EXPECT_EQ(defaults->data(ConfigStore::kKey), stored);
}

TEST(AppConfigTest, CharacterShortcut) {
    const AppConfig config;
    EXPECT_EQ(config.characterShortcut(" EM "), CharacterKind::emoji);
    EXPECT_EQ(config.characterShortcut("sy"), CharacterKind::symbol);
    // One, three and zero characters: all fail the length test before any alias is compared.
    EXPECT_EQ(config.characterShortcut("e"), std::nullopt);
    EXPECT_EQ(config.characterShortcut("emo"), std::nullopt);
    EXPECT_EQ(config.characterShortcut(""), std::nullopt);

    AppConfig same;
    // Both aliases are "ab" once lower-cased, so the order of the tests decides and emoji wins.
    same.emojiAlias = "ab";
    same.symbolsAlias = "AB";
    EXPECT_EQ(same.characterShortcut("ab"), CharacterKind::emoji);
    AppConfig untrimmed;
    // Aliases are not trimmed: " ab" has three characters and cannot equal the two typed.
    untrimmed.emojiAlias = " ab";
    EXPECT_EQ(untrimmed.characterShortcut("ab"), std::nullopt);
}

}  // namespace
}  // namespace orvan
