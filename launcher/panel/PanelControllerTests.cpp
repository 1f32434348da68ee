#include "launcher/panel/PanelController.h"

#include <gtest/gtest.h>

#include "os/log/LogCapture.h"
#include "tests/support/launcher/PanelFakes.h"

namespace orvan {
namespace {

using testing::LauncherPanelTest;
using Mode = AppState::Mode;

const RunningApplication gedit{42, "gedit", 7};
const RunningApplication browser{43, "firefox", 8};

class PanelControllerTest : public LauncherPanelTest {
protected:
    void SetUp() override {
        clipboardTab = &history;
        make();
    }

    // The person works in `app` and presses the launcher key.
    void pressLauncherKeyOver(const RunningApplication& app) {
        desktop.front = app;
        desktop.active = false;
        window->key = false;
        controller->toggle();
        desktop.focusOwn();
        loop.runUntilIdle();
    }

    testing::FakeClipboardTab history;

    // Pins or releases the panel the way its pin button does (pinning needs a pinnable screen).
    void pin(bool on) {
        if (state->pinned() != on) state->togglePin();
        ASSERT_EQ(state->pinned(), on);
    }
};

TEST_F(PanelControllerTest, ShowingPreparesTheStatePlacesAndRemembersTheApp) {
    state->setQuery("old");
    state->setMode(Mode::calculator);
    defaults->set(PanelController::widthKey, 900.0);
    pressLauncherKeyOver(gedit);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(windowsMade, 1);
    EXPECT_EQ(state->mode(), Mode::actions);
    EXPECT_EQ(state->query(), "");
    EXPECT_EQ(state->snapshot().sourceApp, gedit);
    EXPECT_EQ(controller->cameOver(), gedit);
    EXPECT_EQ(controller->invocationCaller(), gedit);
    EXPECT_EQ(window->rect.width, 900);
    EXPECT_EQ(window->rect.x, 960 - 450);
    EXPECT_DOUBLE_EQ(window->rect.y, 30 + 0.13 * 1050);
    EXPECT_EQ(window->opacity, 1);
}

TEST_F(PanelControllerTest, ToggleHidesAKeyPanelAndGivesTheFocusBack) {
    pressLauncherKeyOver(gedit);
    controller->toggle();
    loop.runUntilIdle();
    EXPECT_FALSE(window->visible);
    ASSERT_EQ(desktop.activated.size(), 1u);
    EXPECT_EQ(desktop.activated.front(), gedit);
}

TEST_F(PanelControllerTest, HidingGivesTheFocusBackToTheAppThePanelCameOver) {
    // Each case shows the panel over the editor, does something, and hides it with the toggle.
    const FocusSnapshot caret{.element = 5, .window = 7, .selection = std::pair<std::int64_t, std::int64_t>{3, 0}};
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        bool focusGoesBack;                       // the editor is activated
        std::vector<FocusSnapshot> wantRestored;  // the captured focus handed back with it
    };
    const std::vector<Case> cases{
        {"shown again while the panel is key", [&] { controller->show(); }, true, {}},
        {"the editor has ended", [&] { desktop.terminated = {gedit.processID}; }, false, {}},
        {"the editor's own captured focus",
         [&] { state->useCapture(CaptureSnapshot{.sourceApp = gedit, .focus = caret}); },
         true,
         {caret}},
        {"a capture of another app",
         [&] { state->useCapture(CaptureSnapshot{.sourceApp = browser, .focus = caret}); },
         true,
         {}},
    };
    ScopedLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pressLauncherKeyOver(gedit);
        desktop.activated.clear();
        desktop.deactivations = 0;
        focusRestorer.restored.clear();
        c.meanwhile();
        loop.runUntilIdle();
        log->clear();
        controller->toggle();
        advance(2);
        EXPECT_FALSE(window->visible);
        // The log names the app the focus went to.
        EXPECT_EQ(log->contains("launcher hides; front " + gedit.name), c.focusGoesBack)
            << ::testing::PrintToString(log->messages());
        EXPECT_EQ(desktop.activated,
                  c.focusGoesBack ? std::vector<RunningApplication>{gedit} : std::vector<RunningApplication>{});
        EXPECT_EQ(desktop.deactivations, c.focusGoesBack ? 1 : 0);  // nothing at all for an ended app
        EXPECT_EQ(focusRestorer.restored, c.wantRestored);
        desktop.terminated.clear();
    }
}

TEST_F(PanelControllerTest, AKeyPanelOnTheClipboardTabShownOverAnotherAppReopensTheHistoryForIt) {
    // The shortcut can arrive after another app took the front and before the panel hears it lost the focus.
    pressLauncherKeyOver(gedit);
    state->openClipboardHistory(std::nullopt);
    ASSERT_EQ(history.opened, std::vector<std::optional<RunningApplication>>{gedit});
    desktop.front = browser;
    desktop.active = false;
    controller->show();
    EXPECT_EQ(state->mode(), Mode::clipboard);
    EXPECT_EQ(capture.lastSampled, browser);
    EXPECT_EQ(history.opened, (std::vector<std::optional<RunningApplication>>{gedit, browser}));
}

TEST_F(PanelControllerTest, ToggleTable) {
    struct Case {
        const char* name;
        bool pinned, visible, key, onDesktop, appActive;
        bool wantHidden;
    };
    const std::vector<Case> cases{
        {"pinned and visible, not key", true, true, false, true, false, true},
        {"pinned and hidden", true, false, false, true, false, false},
        {"key on this desktop, app active", false, true, true, true, true, true},
        {"visible on another desktop", false, true, true, false, true, false},
        {"visible but not key", false, true, false, true, true, false},
        {"key but app inactive", false, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pressLauncherKeyOver(gedit);
        state->setMode(Mode::result);
        pin(c.pinned);
        window->visible = c.visible;
        window->key = c.key;
        window->onActiveDesktop = c.onDesktop;
        desktop.active = c.appActive;
        window->takesFocusWhenRaised = false;
        controller->toggle();
        loop.runUntilIdle();
        EXPECT_EQ(!window->visible, c.wantHidden);
        window->takesFocusWhenRaised = true;
    }
}

TEST_F(PanelControllerTest, ShowingAKeyPanelKeepsItsStateAndAPinnedOneRenewsTheCapture) {
    pressLauncherKeyOver(gedit);
    state->setQuery("typed");
    const int samples = capture.samples;
    controller->show();  // visible and key, this app in front: no new capture
    EXPECT_EQ(state->query(), "typed");
    EXPECT_EQ(capture.samples, samples);

    state->setMode(Mode::result);
    pin(true);
    state->setMode(Mode::actions);  // unpinned by the mode change
    EXPECT_FALSE(state->pinned());
    state->setMode(Mode::result);
    pin(true);
    state->setMode(Mode::error);  // a result to an error keeps the pin while signed in
    EXPECT_TRUE(state->pinned());
    state->setMode(Mode::chat);  // a blank chat cannot be pinned
    EXPECT_FALSE(state->pinned());
    chat.blank = false;
    state->setMode(Mode::result);
    pin(true);
    state->setMode(Mode::chat);
    EXPECT_TRUE(state->pinned());

    // Pinned while the person works in another app: the query stays, the capture comes from that app.
    window->key = false;
    desktop.front = browser;
    desktop.active = false;
    controller->show();
    EXPECT_EQ(state->query(), "typed");
    EXPECT_EQ(state->snapshot().sourceApp, browser);
}

TEST_F(PanelControllerTest, LosingTheFocusHidesUnlessPinnedModalOrInAChildOfThePanel) {
    pressLauncherKeyOver(gedit);
    struct Case {
        const char* name;
        bool pinned, modal, ownChild, appActive;
        int modalInteractions;
        bool wantHidden;
    };
    const std::vector<Case> cases{
        {"another app took the focus", false, false, false, false, 0, true},
        {"pinned", true, false, false, false, 0, false},
        {"a modal dialog of the panel", false, true, false, true, 0, false},
        {"a popup of the panel", false, false, true, true, 0, false},
        {"a file dialog opened from launcher content", false, false, false, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pressLauncherKeyOver(gedit);
        state->setMode(Mode::result);
        pin(c.pinned);
        window->modalChild = c.modal;
        window->ownChildFocused = c.ownChild;
        for (int i = 0; i < c.modalInteractions; ++i) controller->beginModalInteraction();
        window->key = false;
        desktop.active = c.appActive;
        window->onResignedKey();
        loop.runUntilIdle();
        EXPECT_EQ(!window->visible, c.wantHidden);
        for (int i = 0; i < c.modalInteractions; ++i) controller->endModalInteraction();
        window->modalChild = false;
        window->ownChildFocused = false;
        pin(false);
    }
}

// Escape hides the panel and the focus goes back; an app link shows it again before the window manager has given
// it the focus, and only then does the toolkit bring its late notice that the last showing lost the focus. That
// notice is not the person leaving this showing: the panel stays, and only a focus it had and lost hides it.
TEST_F(PanelControllerTest, ALateNoticeOfTheLastShowingsLostFocusLeavesAPanelShownAgain) {
    pressLauncherKeyOver(gedit);
    state->openTool("bexil-chat");
    state->escapePressed();
    loop.runUntilIdle();
    ASSERT_FALSE(window->visible);

    window->takesFocusWhenRaised = false;
    controller->show();
    state->openTool("bexil-chat");
    desktop.active = false;
    window->onResignedKey();
    advance(1);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(state->mode(), Mode::chat);

    window->key = true;
    window->onBecameKey();
    window->key = false;
    window->onResignedKey();
    loop.runUntilIdle();
    EXPECT_FALSE(window->visible);
}

TEST_F(PanelControllerTest, ReducedMotionFadesAndAShowDuringTheFadeOutKeepsThePanel) {
    settings.reduce = true;
    pressLauncherKeyOver(gedit);
    EXPECT_FALSE(window->desktopAnimation);
    EXPECT_EQ(window->opacity, 0);  // fading in
    advance(0.2);
    EXPECT_EQ(window->opacity, 1);

    controller->hide();
    advance(0.06);
    EXPECT_TRUE(window->visible);
    EXPECT_LT(window->opacity, 1);
    EXPECT_GT(window->opacity, 0);
    controller->show();  // within the fade-out
    advance(0.5);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(window->opacity, 1);

    controller->hide();
    advance(0.5);
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(window->opacity, 1);
}

// An insert hides the panel, then brings the app forward, which takes the focus from the panel still fading
// out: that is not the person moving on, so nothing counts as a new launcher interaction and the insert goes on.
TEST_F(PanelControllerTest, TheFocusLeavingAPanelThatFadesOutIsNoNewInteraction) {
    settings.reduce = true;
    pressLauncherKeyOver(gedit);
    advance(0.2);
    controller->hide();
    const std::uint64_t generation = LauncherGeneration::value();
    ASSERT_TRUE(window->visible);  // fading out
    window->key = false;
    desktop.active = false;
    window->onResignedKey();
    loop.runUntilIdle();
    EXPECT_EQ(LauncherGeneration::value(), generation);
    advance(0.5);
    EXPECT_FALSE(window->visible);
}

TEST_F(PanelControllerTest, WithoutReducedMotionHidingOrdersOutAtOnce) {
    pressLauncherKeyOver(gedit);
    state->setMode(Mode::result);
    pin(true);
    controller->hide();
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(window->opacity, 1);
    EXPECT_FALSE(state->pinned());
}

TEST_F(PanelControllerTest, CloseOnlyHidesAndTheSameWindowComesBack) {
    pressLauncherKeyOver(gedit);
    window->onCloseRequested();
    EXPECT_FALSE(window->visible);
    pressLauncherKeyOver(browser);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(windowsMade, 1);
}

TEST_F(PanelControllerTest, AResizeIsStoredAndHidingIsLogged) {
    ScopedLogCapture log;
    pressLauncherKeyOver(gedit);
    window->rect = {10, 10, 1000, 700};
    window->onResized();
    EXPECT_EQ(defaults->doubleValue(PanelController::widthKey), 1000);
    EXPECT_EQ(defaults->doubleValue(PanelController::heightKey), 700);
    desktop.front.reset();
    controller->hide();
    EXPECT_TRUE(log->contains("launcher hides; front none"));
    // Hiding a launcher that is not showing tells nothing.
    log->clear();
    controller->hide();
    controller->hideAndReturnFocus();
    EXPECT_FALSE(log->containsText("launcher hides")) << ::testing::PrintToString(log->messages());
}

TEST_F(PanelControllerTest, TargetApplicationOrder) {
    desktop.focusOwn();
    capture.lastExternal = browser;
    state->useCapture(CaptureSnapshot{.sourceApp = RunningApplication{44, "term", 9}});
    EXPECT_EQ(controller->targetApplication()->name, "firefox");
    capture.lastExternal.reset();
    EXPECT_EQ(controller->targetApplication()->name, "term");
    pressLauncherKeyOver(gedit);
    EXPECT_EQ(controller->targetApplication(), gedit);  // the invocation caller
    desktop.front = browser;
    desktop.active = false;
    EXPECT_EQ(controller->targetApplication(), browser);  // the frontmost other app
}

TEST_F(PanelControllerTest, AppearanceFollowsTheSetting) {
    pressLauncherKeyOver(gedit);
    EXPECT_EQ(window->forcedDark, true);
    settings.sameTheme = true;
    settings.appearance.notify();
    EXPECT_EQ(window->forcedDark, false);
}

TEST_F(PanelControllerTest, SignedOutTheLauncherShowsTheSignInScreenAndKeepsItsState) {
    state->setSignedIn(false);
    state->setQuery("kept");
    pressLauncherKeyOver(gedit);
    EXPECT_EQ(state->mode(), Mode::nokey);
    EXPECT_EQ(state->query(), "kept");
    EXPECT_EQ(capture.samples, 0);
}

}  // namespace
}  // namespace orvan
