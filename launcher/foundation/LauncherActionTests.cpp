#include "launcher/foundation/LauncherAction.h"

#include <gtest/gtest.h>

#include "base/Json.h"
#include "launcher/foundation/LauncherCode.h"
#include "launcher/foundation/SidebarRecordingFallback.h"

namespace orvan {
namespace {

Action read(std::string_view text) { return jsonDecode<Action>(parseJson(text)); }

TEST(ActionTest, MinimalObjectTakesDefaultsAndWritesTwelveKeys) {
    const Action action = read(R"({"id":"a","title":"A"})");
    Action expected;
    expected.id = "a";
    expected.title = "A";
    EXPECT_EQ(action, expected);
    EXPECT_EQ(action.subtitle, "");
    EXPECT_EQ(action.iconName, "sparkles");
    EXPECT_EQ(action.tint, "accent");
    EXPECT_EQ(action.input, ActionInput::autoInput);
    EXPECT_EQ(action.userPrompt, "{{input}}");
    EXPECT_EQ(action.outputMode, ActionOutputMode::dialogue);
    EXPECT_TRUE(action.isEnabled);
    EXPECT_FALSE(action.requiresVision);
    EXPECT_EQ(action.platforms, (std::vector<std::string>{"ios", "macos"}));

    const nlohmann::json written = action;
    EXPECT_EQ(written.size(), 12u);
    for (const char* key : {"alias", "assignedTabID", "modelOverride", "providerOverride", "temperature"})
        EXPECT_FALSE(written.contains(key)) << key;
    EXPECT_EQ(written.at("input"), "auto");
    EXPECT_EQ(jsonDecode<Action>(written), action);

    // Nulls count as absent.
    EXPECT_EQ(read(R"({"id":"a","title":"A","subtitle":null,"input":null,"platforms":null,"tint":null})"), expected);
}

TEST(ActionTest, FullRoundTrip) {
    Action action;
    action.id = "x";
    action.title = "X";
    action.subtitle = "s";
    action.iconName = "eye";
    action.tint = "#FF0000";
    action.alias = "xx";
    action.input = ActionInput::clipboardImage;
    action.systemPrompt = "sys";
    action.userPrompt = "u {{input}}";
    action.outputMode = ActionOutputMode::inlineMode;
    action.assignedTabID = "code";
    action.isEnabled = false;
    action.modelOverride = "m";
    action.providerOverride = "p";
    action.temperature = 0.25;
    action.requiresVision = true;
    action.platforms = {"macos"};
    const nlohmann::json written = action;
    EXPECT_EQ(written.size(), 17u);
    EXPECT_EQ(written.at("outputMode"), "inline");
    EXPECT_EQ(jsonDecode<Action>(written), action);
}

TEST(ActionTest, TintReadsInThreeTries) {
    EXPECT_EQ(read(R"({"id":"a","title":"A","tint":{"lightHex":"#111111","darkHex":"#222222"}})").tint, "#222222");
    EXPECT_EQ(read(R"({"id":"a","title":"A","tint":{"lightHex":"#111111"}})").tint, "accent");
    EXPECT_EQ(read(R"({"id":"a","title":"A","tint":{"lightHex":1,"darkHex":"#2"}})").tint, "accent");
    EXPECT_EQ(read(R"({"id":"a","title":"A","tint":7})").tint, "accent");
    EXPECT_EQ(read(R"({"id":"a","title":"A","tint":"green"})").tint, "green");
}

TEST(ActionTest, BadDocumentsFail) {
    const char* bad[] = {
        R"({"title":"A"})",
        R"({"id":"a"})",
        R"({"id":5,"title":"A"})",
        R"({"id":"a","title":"A","input":"SelectedText"})",
        R"({"id":"a","title":"A","input":3})",
        R"({"id":"a","title":"A","outputMode":"Copy"})",
        R"({"id":"a","title":"A","isEnabled":"yes"})",
        R"({"id":"a","title":"A","temperature":"hot"})",
        R"({"id":"a","title":"A","platforms":["macos",1]})",
        R"(["id"])",
    };
    for (const char* text : bad) EXPECT_THROW(read(text), JsonError) << text;
    EXPECT_NO_THROW(read(R"({"id":"a","title":"A","unknown":{"x":1}})"));
}

TEST(ActionTest, RawValuesAreExact) {
    EXPECT_EQ(parseActionInput("clipboardImage"), ActionInput::clipboardImage);
    EXPECT_EQ(parseActionInput("auto"), ActionInput::autoInput);
    EXPECT_EQ(parseActionInput("Auto"), std::nullopt);
    EXPECT_EQ(parseActionOutputMode("replaceSelection"), ActionOutputMode::replaceSelection);
    EXPECT_EQ(parseActionOutputMode("inline"), ActionOutputMode::inlineMode);
    EXPECT_EQ(parseActionOutputMode("replaceselection"), std::nullopt);
}

TEST(ActionTest, RenderedUserPrompt) {
    struct Case {
        std::string prompt;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"{{input}} and {{input}}", "x", "x and x"},
        {"{{ input }}", "x", "{{ input }}"},
        {"Summarize:\n\n{{input}}", "text", "Summarize:\n\ntext"},
        {"No placeholder", "x", "No placeholder"},
        {"", "x", ""},
        {"[{{input}}]", "{{input}}", "[{{input}}]"},
        {"{{{input}}}", "v", "{v}"},
        {"{{INPUT}}", "v", "{{INPUT}}"},
    };
    for (const Case& c : cases) {
        Action action;
        action.userPrompt = c.prompt;
        EXPECT_EQ(action.renderedUserPrompt(c.input), c.expected) << c.prompt;
    }
}

TEST(LauncherCodeTest, TypingFiresOnTheSecondTypedCharacterOnly) {
    LauncherCode::Typing typing;
    EXPECT_EQ(typing.typed, 0);
    EXPECT_FALSE(typing.changed("s"));
    EXPECT_TRUE(typing.changed("ss"));
    EXPECT_FALSE(typing.changed("ssx"));

    LauncherCode::Typing pasted;
    EXPECT_FALSE(pasted.changed("ss"));
    EXPECT_FALSE(pasted.typed.has_value());
    EXPECT_FALSE(pasted.changed("ssx"));

    LauncherCode::Typing cleared;
    const bool steps[] = {cleared.changed("a"), cleared.changed(""), cleared.changed("b"), cleared.changed("bc")};
    EXPECT_EQ(std::vector<bool>(std::begin(steps), std::end(steps)), (std::vector<bool>{false, false, false, true}));

    // A deletion stops tracking until the field is empty again.
    LauncherCode::Typing deleted;
    deleted.changed("a");
    deleted.changed("ab");
    EXPECT_FALSE(deleted.changed("a"));
    EXPECT_FALSE(deleted.changed("ab"));

    // Characters are what a reader sees: an emoji with a skin tone is one.
    LauncherCode::Typing emoji;
    EXPECT_FALSE(emoji.changed("\U0001F44D\U0001F3FD"));
    EXPECT_TRUE(emoji.changed("\U0001F44D\U0001F3FDx"));
    // A changed first character is not an extension.
    LauncherCode::Typing replaced;
    replaced.changed("a");
    EXPECT_FALSE(replaced.changed("bc"));
}

TEST(LauncherCodeTest, MatchTrimsLowersAndKeepsTheListsSpelling) {
    const std::vector<std::optional<std::string>> codes{std::nullopt, "ss", std::nullopt, "FG", "fg"};
    EXPECT_EQ(LauncherCode::match(" SS\n", codes), "ss");
    EXPECT_EQ(LauncherCode::match("fg", codes), "FG");
    EXPECT_EQ(LauncherCode::match("s", codes), std::nullopt);
    EXPECT_EQ(LauncherCode::match("sss", codes), std::nullopt);
    EXPECT_EQ(LauncherCode::match("xy", codes), std::nullopt);
    EXPECT_EQ(LauncherCode::match("ab", {std::string(" ab")}), std::nullopt);
    EXPECT_EQ(LauncherCode::match("\xC3\x89\xC3\xA9", {std::string("\xC3\xA9\xC3\xA9")}), "\xC3\xA9\xC3\xA9");
}

TEST(SidebarRecordingFallbackTest, MissingItemsIgnoreCaseAndKeepOrder) {
    struct Recording {
        std::string id;
        int n;
    };
    const std::vector<Recording> items{{"a", 1}, {"B", 2}, {"c", 3}, {"d", 4}, {"c", 5}};
    const auto missing =
        SidebarRecordingFallback::missing(items, [](const Recording& r) { return r.id; }, {"A"}, {"D"});
    std::vector<int> numbers;
    for (const auto& r : missing) numbers.push_back(r.n);
    EXPECT_EQ(numbers, (std::vector<int>{2, 3, 5}));
    EXPECT_TRUE(
        SidebarRecordingFallback::missing(std::vector<Recording>{}, [](const Recording& r) { return r.id; }, {}, {})
            .empty());
}

}  // namespace
}  // namespace orvan
