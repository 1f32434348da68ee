/*
 * Drives a real PanelRootView through simulated keys and clicks, then compares what is on screen
 * with the AppState behind it. Each test calls build(), which sets up the world with two actions,
 * hands the view its options and shows it. Changes then go in from either side: input to the
 * widgets, or calls on the state and the stage. As the view draws state changes on a later turn of
 * the event loop, tests call settle() before reading the screen, or render() to draw at once.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "launcher/panel/items/LauncherChromeViews.h"
#include "launcher/panel/items/LauncherItemListView.h"
#include "launcher/panel/views/ContextChipView.h"
#include "launcher/panel/views/ErrorView.h"
#include "launcher/panel/views/MessageCardView.h"
#include "launcher/panel/views/PanelRootView.h"
#include "launcher/panel/views/ResultView.h"
#include "launcher/panel/views/ShortcutHelpView.h"
#include "launcher/panel/views/testdata/ViewsWorld.h"
#include "markdown/views/AnswerTextView.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/TextView.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {
namespace {

using Mode = AppState::Mode;

// Stands in for the shortcut store with a plain map from action id to combination. normalize()
// returns its input unchanged, so the map must hold the exact spelling that actionShortcutCombo
// builds: modifiers in the order command, option, shift, control, then the key, as in
// "command+shift+k".
class Shortcuts final : public LauncherActionShortcuts {
public:
    std::map<std::string, std::string> byAction;
    std::optional<std::string> normalize(const std::string& combo) const override { return combo; }
    std::optional<std::string> shortcut(const std::string& actionID) const override {
        auto it = byAction.find(actionID);
        if (it == byAction.end()) return std::nullopt;
        return it->second;
    }
};

class PanelRootViewTest : public testing::ViewsWorld {
protected:
    // Both actions take selected text and differ in id and title, so typing "fix" leaves one row
    // of the two. Pass false to start signed out.
    void build(bool signedIn = true) {
        makeWorld(signedIn);
        Action sum;
        sum.id = "sum";
        sum.title = "Summarize";
        sum.input = ActionInput::selectedText;
        Action fix = sum;
        fix.id = "fix";
        fix.title = "Fix grammar";
        stage().library(std::vector<Action>{sum, fix});
        PanelRootView::Options options;
        options.state = state;
        options.list = list.get();
        options.keys = &keys;
        options.actionShortcuts = &shortcuts;
        // Only counts the requests. The panel stays on screen, so a test can go on clicking after
        // a card has asked to close it.
        options.hidePanel = [this] { ++hides; };
        options.chat = [this](QWidget* parent) {
            ++chatsMade;
            auto* chat = new QWidget(parent);
            chat->setObjectName(QStringLiteral("fakeChat"));
            return chat;
        };
        view = std::make_unique<PanelRootView>(std::move(options));
        // The view has to be shown, since isVisible() is false for any child of a hidden window
        // and the query field could not take focus.
        view->resize(720, 460);
        view->show();
        settle();
    }
    // Alternates between the world's loop and Qt's event queue, because work done in one may post
    // work to the other. A single round could stop before a render that was scheduled on the way.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            loop.runUntilIdle();
            QCoreApplication::processEvents();
        }
    }
    // Destroys the view while the list, key map and shortcuts it holds plain pointers to are still
    // there.
    void TearDown() override { view.reset(); }

    std::shared_ptr<UserDefaults> keyDefaults = UserDefaults::inMemory();
    // Built from *keyDefaults, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    OrvanKeyMap keys{*keyDefaults};
    Shortcuts shortcuts;
    int hides = 0;
    int chatsMade = 0;
    std::unique_ptr<PanelRootView> view;
};

TEST_F(PanelRootViewTest, SignedOutShowsOnlyTheSignInCardWhateverTheMode) {
    build(false);
    for (Mode mode : {Mode::actions, Mode::result, Mode::chat}) {
        state->setMode(mode);
        // Draws directly instead of waiting for the scheduled render, so each mode is checked on
        // its own.
        view->render();
        EXPECT_EQ(view->screenName(), "signedOut");
        EXPECT_FALSE(view->tabStrip()->isVisible());
    }
    EXPECT_FALSE(view->handleActionKey({.command = true}, "k")) << "no keys of the actions screen";
}

TEST_F(PanelRootViewTest, TypingFiltersReturnRunsAndEachShowingRefocusesTheField) {
    build();
    EXPECT_EQ(view->screenName(), "actions");
    EXPECT_TRUE(view->queryField()->hasFocus());
    EXPECT_EQ(view->itemList()->rowCount(), 2u);

    QTest::keyClicks(view->queryField(), "fix");
    // The state has the text as soon as the keys are typed; the row count is read only after
    // settle().
    EXPECT_EQ(state->query(), "fix");
    settle();
    EXPECT_EQ(view->itemList()->rowCount(), 1u);

    // Return runs the highlighted row, here the only one the filter left.
    QTest::keyClick(view->queryField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(state->activeAction().value_or(Action{}).id, "fix");
    EXPECT_EQ(view->screenName(), "result");

    state->prepareForShow();
    settle();
    EXPECT_EQ(view->screenName(), "actions");
    EXPECT_EQ(view->queryField()->text(), "") << "the state's reset reaches the field";
    EXPECT_TRUE(view->queryField()->hasFocus());
}

TEST_F(PanelRootViewTest, CtrlKOpensTheHelpAndOtherCombinationsRunTheirAction) {
    build();
    // Can be set after build(), because the view points at this object and shortcut() looks into
    // the map on each call.
    shortcuts.byAction = {{"fix", "command+shift+k"}};
    QTest::keyClick(view->queryField(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(view->showsShortcuts());
    EXPECT_EQ(view->queryField()->text(), "") << "the field's own Ctrl+K does not run";

    // Same key with Shift added: the combination becomes "command+shift+k", which matches the
    // entry for "fix". It runs even though the help is open.
    QTest::keyClick(view->queryField(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(state->activeAction().value_or(Action{}).id, "fix");

    state->backToActions();
    settle();
    EXPECT_TRUE(view->showsShortcuts()) << "the help's flag survives mode changes";
    QTest::keyClick(view->queryField(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(view->showsShortcuts());

    QTest::keyClick(view->queryField(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(view->showsShortcuts());
    QTest::mouseClick(view->shortcutHelp(), Qt::LeftButton);
    EXPECT_TRUE(view->showsShortcuts()) << "a click on the help keeps it";
    QTest::mouseClick(view->footer(), Qt::LeftButton);
    EXPECT_FALSE(view->showsShortcuts()) << "a click elsewhere in the panel closes it";

    // Binds a combination without Ctrl, Alt or the like. actionShortcutCombo gives nothing when
    // Shift is the only modifier, so this entry is never looked up and the letter reaches the
    // field.
    shortcuts.byAction = {{"fix", "shift+k"}};
    QTest::keyClick(view->queryField(), 'K', Qt::ShiftModifier);
    settle();
    EXPECT_EQ(view->queryField()->text(), "K") << "Shift alone types";
    EXPECT_FALSE(state->activeAction());
}

// The help belongs to the panel while it shows: once the panel goes away (Escape, the launcher key, a click in
// another app) the next showing starts without it over the list.
TEST_F(PanelRootViewTest, TheHelpClosesWhenThePanelGoesAway) {
    build();
    QTest::keyClick(view->queryField(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(view->showsShortcuts());
    // Hides the widget itself, since the hidePanel option merely counts here and would send no
    // hide event.
    view->hide();
    state->prepareForShow();
    view->show();
    settle();
    EXPECT_FALSE(view->showsShortcuts());
    QTest::keyClick(view->queryField(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(view->showsShortcuts()) << "Ctrl+K opens it again";
}

TEST_F(PanelRootViewTest, TheTabStripKeepsCatalogueDigitsAndOpensTools) {
    build();
    AppConfig config = state->config();
    // Hides one tab through the configuration, to show that the remaining tabs keep the digits
    // they had, so a learned Ctrl+digit still opens the same tab.
    config.hiddenUtilityTabs = {"bexil-apps"};
    stage().config(config);
    settle();
    LauncherTabButton* files = view->tabStrip()->button("bexil-files");
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->tab().key, 3) << "hiding Apps does not renumber Files";
    EXPECT_EQ(view->tabStrip()->button("bexil-apps"), nullptr);

    view->tabStrip()->button("bexil-chat")->click();
    settle();
    EXPECT_EQ(state->mode(), Mode::chat);
    EXPECT_EQ(view->currentScreen()->objectName(), "fakeChat");
    // Leaves the chat and comes back to it. The second showing has to reuse the widget from the
    // first, so the factory's counter stays at one.
    state->openTool("quick");
    state->openTool("bexil-chat");
    settle();
    EXPECT_EQ(chatsMade, 1) << "a hosted screen is made once";
}

TEST_F(PanelRootViewTest, TheHeaderShowsTheCaptureAndTheSourceAppOnlyWhenKnown) {
    build();
    CaptureSnapshot snapshot;
    snapshot.selectedText = "hello";
    snapshot.sourceApp = RunningApplication{7, "gedit", 1};
    state->useCapture(snapshot);
    settle();
    // "hello" has five characters, hence the 5 in the chip.
    EXPECT_EQ(view->contextChip()->content().text, "Selected 5 chars");
    EXPECT_TRUE(view->sourceApp()->isVisible());
    EXPECT_EQ(view->sourceApp()->text(), "gedit");
    // Only the app is removed and the selection stays, so the label can disappear for no other
    // reason.
    snapshot.sourceApp.reset();
    state->useCapture(snapshot);
    settle();
    EXPECT_FALSE(view->sourceApp()->isVisible());
}

TEST_F(PanelRootViewTest, GatesAndTheErrorScreenActThroughTheStateAndThePanel) {
    build();
    state->setMode(Mode::secure);
    settle();
    ASSERT_EQ(view->screenName(), "gate");
    view->gateCard()->primaryButton()->click();
    EXPECT_EQ(hides, 1) << "Got it hides the panel";
    view->gateCard()->closeButton()->click();
    EXPECT_EQ(hides, 2);

    // The text is set before the mode changes, and the sign-in card then shows it in place of its
    // default sentence.
    stage().errorText(std::string("Session ended."));
    state->setMode(Mode::nokey);
    settle();
    EXPECT_EQ(view->gateCard()->messageText(), "Session ended.");

    // With no error text the card falls back to its standard sentence, and with an empty result
    // there is no partial answer to offer.
    stage().errorText(std::nullopt);
    stage().result("");
    state->setMode(Mode::error);
    settle();
    ASSERT_EQ(view->screenName(), "error");
    EXPECT_EQ(view->errorView()->card()->messageText(), "The model didn\u2019t respond.");
    EXPECT_FALSE(view->errorView()->partialButton()->isVisible()) << "nothing received";

    // The mode stays at error; new text alone must make the button appear.
    stage().result("Half an answer");
    stage().errorText(std::string("Cut."));
    settle();
    ASSERT_TRUE(view->errorView()->partialButton()->isVisible());
    view->errorView()->partialButton()->click();
    settle();
    EXPECT_EQ(view->screenName(), "result");
    EXPECT_EQ(state->errorText(), std::optional<std::string>("Cut.")) << "the error stays for the result view";
    // An error outranks the received text when the status symbol is chosen, so the half answer is
    // still marked as failed.
    EXPECT_EQ(view->resultView()->look().statusSymbol, "exclamationmark.circle.fill");
}

TEST_F(PanelRootViewTest, TheResultViewShowsTheStreamAndItsButtonsCallTheState) {
    build();
    QTest::keyClicks(view->queryField(), "fix");
    QTest::keyClick(view->queryField(), Qt::Key_Return);
    settle();
    ASSERT_EQ(view->screenName(), "result");
    ResultView* result = view->resultView();
    // The run is sending and has no text yet, which is what resultLook calls thinking. The model's
    // name and Retry wait for the run to end.
    EXPECT_TRUE(result->thinkingRow()->isVisible());
    EXPECT_FALSE(result->modelLabel()->isVisible());
    EXPECT_FALSE(result->retryButton()->isEnabled()) << "a run is in flight";

    // Stops the test here if no run was started, because back() on an empty container is
    // undefined.
    ASSERT_FALSE(feeds.empty());
    feeds.back().yield("Hello **world**");
    advance(0.1);
    settle();
    EXPECT_FALSE(result->thinkingRow()->isVisible());
    EXPECT_TRUE(result->answer()->isVisible());

    // Ending the stream clears the sending flag. With no error set, that brings up the model's
    // name, and the kept request makes Retry available.
    feeds.back().finish();
    advance(0.1);
    settle();
    EXPECT_FALSE(state->isSending());
    EXPECT_TRUE(result->modelLabel()->isVisible());
    EXPECT_TRUE(result->retryButton()->isEnabled());

    result->backButton()->click();
    settle();
    EXPECT_EQ(state->mode(), Mode::actions);
}

}  // namespace
}  // namespace orvan
