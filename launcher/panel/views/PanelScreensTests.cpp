#include <gtest/gtest.h>

#include "launcher/panel/views/PanelScreens.h"
#include "launcher/panel/views/testdata/ViewsWorld.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {
namespace {

using Mode = AppState::Mode;

TEST(ContextChip, SaysWhatAnActionWillWorkOn) {
    struct Case {
        std::optional<std::string> text;
        bool image;
        ContextChipContent expected;
    };
    const Case cases[] = {
        {"a", false, {"Selected 1 chars", "character.cursor.ibeam"}},
        {"e\u0301te\u0301", true, {"Selected 3 chars", "character.cursor.ibeam"}},  // marks count with their letter
        {"", true, {"Image attached", "photo"}},
        {std::nullopt, true, {"Image attached", "photo"}},
        {"", false, {"No selection", "nosign"}},
    };
    for (const Case& c : cases) {
        CaptureSnapshot snapshot;
        snapshot.selectedText = c.text;
        if (c.image) snapshot.image = ImagePayload{};
        EXPECT_EQ(contextChip(snapshot), c.expected) << c.expected.text;
    }
}

TEST(ActionShortcutCombo, NamesModifiersInOrderAndLeavesPlainTypingAlone) {
    EXPECT_EQ(actionShortcutCombo({.command = true, .shift = true}, "k"), "command+shift+k");
    EXPECT_EQ(actionShortcutCombo({.command = true}, "return"), "command+enter");
    EXPECT_EQ(actionShortcutCombo({.command = true, .option = true, .shift = true, .control = true}, "1"),
              "command+option+shift+control+1");
    EXPECT_EQ(actionShortcutCombo({.shift = true}, "k"), std::nullopt) << "Shift alone types";
    EXPECT_EQ(actionShortcutCombo({}, "k"), std::nullopt);
    EXPECT_EQ(actionShortcutCombo({.command = true}, ""), std::nullopt) << "a key without a name";
}

TEST(HelpRows, KeyMapCommandsFollowTheUsersKeysAndTheRestIsFixed) {
    auto defaults = UserDefaults::inMemory();
    OrvanKeyMap keys(*defaults);
    const std::vector<HelpRow> before = resultHelpRows(keys);
    keys.setShortcut("cmd+shift+j", OrvanKeyMap::Command::pinAnswer);
    const std::vector<HelpRow> after = resultHelpRows(keys);
    EXPECT_EQ(after[3].key, "Ctrl+Shift+J");
    EXPECT_NE(before[3].key, after[3].key);
    EXPECT_EQ(after[0].key, "Ctrl+C");
    EXPECT_EQ(launcherHelpRows(keys)[6], (HelpRow{"Ctrl+K", "Show this list"}));
}

TEST(GateCards, TheSignInGateShowsTheLaunchersMessage) {
    const auto signIn = gateCard(Mode::nokey, std::string("Your session ended."));
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->message, "Your session ended.");
    EXPECT_EQ(signIn->title, "Sign in with your Orvan Account");
    EXPECT_EQ(signIn->buttonTitle, "Sign in with your Orvan Account");
    EXPECT_EQ(gateCard(Mode::nokey, std::nullopt)->message, "Sign in with your Orvan Account to use this action.");
    EXPECT_EQ(gateCard(Mode::secure, std::nullopt)->buttonTitle, "Got it");
    EXPECT_EQ(gateCard(Mode::actions, std::nullopt), std::nullopt);
    EXPECT_EQ(errorCard(std::nullopt, "Retry").message, "The model didn\u2019t respond.");
}

class ResultLookTest : public testing::ViewsWorld {
protected:
    void SetUp() override { makeWorld(); }
    void running(bool sending, std::string result) {
        Action action;
        action.id = "fix";
        action.title = "Fix grammar";
        stage().activeAction(action);
        stage().sending(sending);
        stage().result(std::move(result));
        stage().lastRequest(LLMRequest{});
    }
    static LLMModel model(std::string id) {
        LLMModel m;
        m.id = id;
        m.display_name = "Name " + id;
        m.kind = "chat";
        m.callable = true;
        return m;
    }
};

TEST_F(ResultLookTest, FollowsTheRunThroughWaitingStreamingFinishedAndCutOff) {
    running(true, "");
    ResultLook look = resultLook(*state);
    EXPECT_EQ(look.statusSymbol, "circle");
    EXPECT_TRUE(look.thinking);
    EXPECT_FALSE(look.modelLabel);
    EXPECT_FALSE(look.retryEnabled);
    EXPECT_EQ(look.statusTitle, "FIX GRAMMAR \u00B7 RESULT");

    running(true, "Partial");
    look = resultLook(*state);
    EXPECT_FALSE(look.thinking) << "text arrived: the answer, not Thinking";
    EXPECT_FALSE(look.modelLabel) << "hidden until the run ends";

    running(false, "Done");
    stage().resultModelID("");
    look = resultLook(*state);
    EXPECT_EQ(look.statusSymbol, "checkmark");
    EXPECT_EQ(look.modelLabel, " \u00B7 Orvan Account") << "built even for an empty model id";
    EXPECT_TRUE(look.retryEnabled);
    EXPECT_EQ(look.retryTitle, "Retry");

    stage().errorText(std::string("Cut off."));
    stage().recovery("continue");
    look = resultLook(*state);
    EXPECT_EQ(look.statusSymbol, "exclamationmark.circle.fill");
    EXPECT_TRUE(look.cutOff);
    EXPECT_EQ(look.retryTitle, "Continue");
    EXPECT_FALSE(look.modelLabel);

    stage().recovery("retry");
    look = resultLook(*state);
    EXPECT_FALSE(look.cutOff) << "an error without the continue recovery shows no notice";

    stage().recovery("portal");
    EXPECT_FALSE(resultLook(*state).retryEnabled);

    stage().activeAction(std::nullopt);
    EXPECT_EQ(resultLook(*state).statusTitle, "RESULT \u00B7 RESULT");
}

TEST_F(ResultLookTest, ReplaceNeedsASelection) {
    running(false, "Done");
    CaptureSnapshot snapshot;
    snapshot.selectedText = "";
    state->useCapture(snapshot);
    EXPECT_FALSE(resultLook(*state).offersReplace);
    snapshot.selectedText = "x";
    state->useCapture(snapshot);
    EXPECT_TRUE(resultLook(*state).offersReplace);
}

TEST_F(ResultLookTest, TheRetryPickerShowsTheCurrentValueAndOnlyOfferedModels) {
    running(false, "Done");
    stage().fetchedModels(std::map<std::string, std::vector<LLMModel>>{{"tallwick", {model("a"), model("b")}}});
    state->chooseRetryModel("");
    RetryPicker picker = retryPicker(*state);
    ASSERT_EQ(picker.entries.size(), 3u);
    EXPECT_EQ(picker.entries[0], (RetryPicker::Entry{"Model", "", false}));
    EXPECT_EQ(picker.selected, 0u);
    EXPECT_TRUE(picker.enabled);

    state->chooseRetryModel("gone");
    picker = retryPicker(*state);
    EXPECT_EQ(picker.entries[0], (RetryPicker::Entry{"gone", "gone", false}));

    state->chooseRetryModel("b");
    picker = retryPicker(*state);
    ASSERT_EQ(picker.entries.size(), 2u);
    EXPECT_EQ(picker.selected, 1u);

    stage().recovery("portal");
    EXPECT_FALSE(retryPicker(*state).enabled);
    stage().recovery("");
    stage().activeAction(std::nullopt);
    picker = retryPicker(*state);
    EXPECT_FALSE(picker.enabled) << "no action: no models";
    EXPECT_EQ(picker.entries.size(), 1u);
}

class FakeShortcuts final : public LauncherActionShortcuts {
public:
    std::map<std::string, std::string> byAction;
    std::optional<std::string> normalize(const std::string& combo) const override {
        if (combo.find("enter") != std::string::npos && combo.find("return") != std::string::npos) return std::nullopt;
        return combo;
    }
    std::optional<std::string> shortcut(const std::string& actionID) const override {
        auto it = byAction.find(actionID);
        if (it == byAction.end()) return std::nullopt;
        return it->second;
    }
};

TEST_F(ResultLookTest, AShortcutFindsTheFirstEnabledActionWithIt) {
    Action off;
    off.id = "off";
    off.isEnabled = false;
    Action first;
    first.id = "first";
    Action second;
    second.id = "second";
    stage().library(std::vector<Action>{off, first, second});
    FakeShortcuts shortcuts;
    shortcuts.byAction = {{"off", "command+enter"}, {"first", "command+enter"}, {"second", "command+enter"}};
    EXPECT_EQ(actionForShortcut(*state, shortcuts, "command+enter")->id, "first");
    EXPECT_EQ(actionForShortcut(*state, shortcuts, "command+k"), std::nullopt);
}

}  // namespace
}  // namespace orvan
