/*
 * Checks the built-in action list and the strict reading and writing of the library document. The
 * catalogue tests look at the list as a whole (counts, distinct ids and aliases, tab membership)
 * and then at single entries found through byID(). The payload test feeds small JSON texts through
 * parseJson() and jsonDecode(), and ends with a round trip of the whole catalogue. No test changes
 * the shared lists, so the order in which they run does not matter.
 */
#include "launcher/foundation/ActionCatalog.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/Json.h"

namespace orvan {
namespace {

// Searches the catalogue from the front and returns a reference into it, which stays valid because
// the list is kept for the process. An unknown id throws, so a renamed action fails its test with
// the id in the message.
const Action& byID(std::string_view id) {
    for (const Action& action : ActionCatalog::actions()) {
        if (action.id == id) return action;
    }
    throw std::runtime_error("no action " + std::string(id));
}

TEST(ActionCatalogTest, TwentyTwoActionsInFiveTabs) {
    const auto& actions = ActionCatalog::actions();
    ASSERT_EQ(actions.size(), 22u);
    std::set<std::string> ids;
    std::set<std::string> aliases;
    std::map<std::string, int> perTab;
    std::set<std::string> tabIDs;
    for (const auto& tab : ActionCatalog::tabs()) tabIDs.insert(tab.id);
    for (const Action& action : actions) {
        ids.insert(action.id);
        // A missing alias is recorded as "", so two actions without one would collapse into one
        // entry and bring the set below 22.
        aliases.insert(action.alias.value_or(""));
        ++perTab[action.assignedTabID.value_or("")];
        EXPECT_TRUE(tabIDs.contains(action.assignedTabID.value_or(""))) << action.id;
        EXPECT_TRUE(action.isEnabled);
        // Compares two truth values, so it fails both for a vision action outside the "vision" tab
        // and for an action in that tab without the flag.
        EXPECT_EQ(action.requiresVision, action.assignedTabID == "vision") << action.id;
        EXPECT_EQ(action.platforms, (std::vector<std::string>{"ios", "macos"}));
        // The optionals are tested for presence, not content: a temperature set to 0 would fail
        // here as well.
        EXPECT_FALSE(action.modelOverride || action.providerOverride || action.temperature) << action.id;
    }
    EXPECT_EQ(ids.size(), 22u);
    EXPECT_EQ(aliases.size(), 22u);
    // The whole map is compared, so an action without a tab would show up as an extra "" key. The
    // counts add up to the total: 4 + 5 + 6 + 4 + 3 = 22.
    EXPECT_EQ(perTab,
              (std::map<std::string, int>{{"quick", 4}, {"writing", 5}, {"code", 6}, {"vision", 4}, {"translate", 3}}));
    EXPECT_EQ(ActionCatalog::tabs(), LauncherTab::defaults());
    EXPECT_EQ(actions.front().id, "summarize_mac");
    EXPECT_EQ(actions.back().id, "tr-detect");
}

TEST(ActionCatalogTest, EntriesAndPrompts) {
    const Action& summarize = byID("summarize_mac");
    EXPECT_EQ(summarize.userPrompt, "Summarize:\n\n{{input}}");
    // "Summarize:" is 10 characters, the two line breaks 2 and the placeholder 9, which makes 21.
    // An escaped "\\n" in the catalogue would change the size.
    EXPECT_EQ(summarize.userPrompt.size(), 21u);
    EXPECT_EQ(summarize.renderedUserPrompt("T"), "Summarize:\n\nT");
    // A prompt without the placeholder ignores the input: an empty one stays empty, and the fixed
    // sentence of "commit" comes back as it is.
    EXPECT_EQ(byID("describe").renderedUserPrompt("anything"), "");
    EXPECT_EQ(byID("commit").renderedUserPrompt("anything"), "Write a commit message.");
    EXPECT_EQ(byID("commit").input, ActionInput::none);
    EXPECT_EQ(byID("regex").title, "Regex for\u2026");
    EXPECT_EQ(byID("tone").subtitle, "Friendly \u00B7 formal \u00B7 confident");
    EXPECT_EQ(byID("fixgrammar").outputMode, ActionOutputMode::replaceSelection);
    EXPECT_EQ(byID("expand").outputMode, ActionOutputMode::paste);
    EXPECT_EQ(byID("ocr").systemPrompt, "Transcribe all text in this image. Return only the text.");
    EXPECT_EQ(byID("tr-es").subtitle, "Traducir al espa\u00F1ol");
    EXPECT_EQ(byID("tr-detect").assignedTabID, "translate");
    EXPECT_EQ(byID("commit").assignedTabID, "code");
    EXPECT_EQ(byID("ask").alias, "ak");
}

TEST(ActionLibraryPayloadTest, ReadsStrictly) {
    // Only "actions" is required; with an empty list the result equals a default payload, both
    // optionals unset.
    EXPECT_EQ(jsonDecode<ActionLibraryPayload>(parseJson(R"({"actions":[]})")), ActionLibraryPayload{});
    // The unknown key "x" is ignored, so strictness concerns the known parts and a newer document
    // with extra keys still reads.
    const auto full = jsonDecode<ActionLibraryPayload>(parseJson(
        R"({"version":3,"actions":[{"id":"a","title":"A"}],"tabs":[{"id":"t","title":"T","iconName":"i","isSystem":true}],"x":1})"));
    EXPECT_EQ(full.version, 3);
    ASSERT_EQ(full.actions.size(), 1u);
    EXPECT_EQ(full.tabs, (std::vector<LauncherTab>{{"t", "T", "i", true}}));
    EXPECT_EQ(jsonDecode<ActionLibraryPayload>(parseJson(R"({"version":null,"actions":[],"tabs":null})")),
              ActionLibraryPayload{});

    // In turn: "actions" missing, a second action without a title after a good one, a version
    // given as text, a tab with only an id, and "actions" as an object instead of an array.
    const char* bad[] = {
        R"({})",
        R"({"actions":[{"id":"a","title":"A"},{"id":"b"}]})",
        R"({"version":"1","actions":[]})",
        R"({"actions":[],"tabs":[{"id":"t"}]})",
        R"({"actions":{}})",
    };
    for (const char* text : bad) EXPECT_THROW(jsonDecode<ActionLibraryPayload>(parseJson(text)), JsonError) << text;

    // Unset optionals are left out of the written object, not written as null.
    const nlohmann::json written = ActionLibraryPayload{};
    EXPECT_EQ(written, nlohmann::json({{"actions", nlohmann::json::array()}}));
    // Every built-in action has to survive writing and reading, so a field handled by only one of
    // the two directions shows up here if an entry uses it.
    ActionLibraryPayload withAll{2, ActionCatalog::actions(), LauncherTab::defaults()};
    EXPECT_EQ(jsonDecode<ActionLibraryPayload>(nlohmann::json(withAll)), withAll);
}

}  // namespace
}  // namespace orvan
