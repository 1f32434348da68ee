/*
 * Drives a WindowSwitcher with simulated keys, desktop windows and pointer activity on a manually
 * advanced clock, and checks which window gets the focus and which text explains a failure. The
 * fixture sets up three windows; a test then starts the switcher, sends key events and runs the
 * loop. Key events act at once, but the window list arrives when the loop runs, so a test picks
 * the moment by placing runUntilIdle before or after further keys. Focusing after a commit needs
 * time to pass, hence the loop.advance calls before the active window or the requests are checked.
 */
#include "launcher/tools/switcher/WindowSwitcher.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/async/Clock.h"
#include "launcher/tools/switcher/WindowSwitcherPreferences.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/x11/SimulatedDesktopWindows.h"

namespace orvan {
namespace {

using std::chrono::milliseconds;
using Type = HeldKeyEvent::Type;

constexpr std::uint32_t kTab = Shortcut::tabKey;
constexpr std::uint32_t kAlt = Shortcut::option;
constexpr std::int32_t kOwnPid = 1000;

// Stands in for the app's own windows. What the switcher asks for is recorded in public fields,
// and a test edits the others to set the scene.
class FakeOwnWindows final : public SwitcherOwnWindows {
public:
    std::vector<OwnWindow> list;
    bool modal = false;
    std::vector<std::int64_t> broughtForward;
    std::optional<std::int64_t> keyWindow;
    // When false, bringForward is still recorded but keyWindow keeps its old value, which plays a
    // window that refuses the keyboard focus.
    bool becomesKey = true;
    int launcherShown = 0;

    std::vector<OwnWindow> windows() const override { return list; }
    bool hasModalWindow() const override { return modal; }
    // Answers from list, so a test that removes an entry also makes that window cease to exist for
    // the switcher.
    bool exists(std::int64_t number) const override {
        return std::any_of(list.begin(), list.end(), [&](const OwnWindow& w) { return w.number == number; });
    }
    void bringForward(std::int64_t number) override {
        broughtForward.push_back(number);
        if (becomesKey) keyWindow = number;
    }
    // An empty keyWindow equals no number, so before the first successful bringForward this is
    // false for any window.
    bool isKeyWindow(std::int64_t number) const override { return keyWindow == number; }
    void showLauncher() override { ++launcherShown; }
};

// Counts shows and hides instead of drawing, so a test can tell a session that never opened the
// panel from one that opened and closed it.
class FakePanel final : public SwitcherPanelHost {
public:
    std::optional<DesktopRect> area = DesktopRect{0, 0, 1440, 900};
    std::string askedDisplay;
    int shown = 0;
    int hidden = 0;
    bool visible = false;

    // Returns the same area for any display. Its width decides how many cards fit in a row: the
    // tests get four columns from 1100.
    std::optional<DesktopRect> screenArea(const std::string& display, std::optional<DesktopRect>) override {
        askedDisplay = display;
        return area;
    }
    void show(const DesktopRect&) override {
        ++shown;
        visible = true;
    }
    void hide() override {
        ++hidden;
        visible = false;
    }
    // The panel covers x and y from 100 up to but not including 200, and nothing while hidden. So
    // 150,150 is inside, while 500,500 and 900,10 are outside.
    bool contains(int x, int y) const override { return visible && x >= 100 && x < 200 && y >= 100 && y < 200; }
};

// Builds a window that passes the list's filters as it stands: on desktop 0, which the fixture
// makes current, and 400 x 300 in size. Tests then spoil single fields to have it left out.
DesktopWindow app(std::uint32_t id, std::int32_t pid, std::string title, std::string className) {
    DesktopWindow w;
    w.id = id;
    w.pid = pid;
    w.title = std::move(title);
    w.className = std::move(className);
    w.desktop = 0;
    w.frame = {10, 10, 400, 300};
    return w;
}

class WindowSwitcherTest : public ::testing::Test {
protected:
    WindowSwitcherTest() {
        DesktopState state;
        state.managed = true;
        state.currentDesktop = 0;
        // Front to back: the editor (active), the browser, the terminal.
        state.windows = {app(11, 10, "notes.txt", "Editor"), app(21, 20, "News", "Browser"),
                         app(31, 30, "~", "Terminal")};
        state.activeWindow = 11;
        desktop.setState(state);
        preferences.setEnabled(true);
    }

    // The panel host is set before the start, and the loop runs until the listener is up, so a
    // press that follows finds the shortcut held.
    void start() {
        switcher.setPanelHost(&panel);
        switcher.start();
        loop.runUntilIdle();
    }
    // Sends the key down and up with the modifiers still held, so a session stays open afterwards.
    // The result is that of the key down alone. The time grows by two per press.
    bool press(std::uint32_t key, std::uint32_t modifiers = kAlt) {
        const bool taken = keys.send({Type::keyDown, key, modifiers, ++time});
        keys.send({Type::keyUp, key, modifiers, ++time});
        return taken;
    }
    // An event with no modifiers left, which is what commits the selection of a session opened by
    // the keyboard.
    void releaseAlt() { keys.send({Type::modifiers, 0, 0, ++time}); }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& w : switcher.windows()) out.push_back(w.title);
        return out;
    }

    // Members are built in this order and destroyed in reverse. The switcher is given the
    // addresses of desktop, keys, activity and desktopShortcuts, so it must stay last: built after
    // them and gone before them.
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    WindowSwitcherPreferences preferences{*defaults};
    SimulatedDesktopWindows desktop;
    SimulatedHeldKeys keys;
    SimulatedKeyActivity activity;
    FakeOwnWindows own;
    FakePanel panel;
    FixedDesktopShortcuts desktopShortcuts{std::vector<Shortcut>{}};
    std::uint32_t time = 100;
    // The switcher reads this through a function, so a test can assign a new shortcut at any time
    // without building another switcher.
    std::optional<Shortcut> shortcut = Shortcut{kTab, kAlt};
    // The work executor is the same loop as the main one. Reading the windows therefore waits for
    // the loop too, and no thread makes the order of events uncertain.
    WindowSwitcher switcher{{.loop = loop,
                             .work = loop,
                             .desktop = &desktop,
                             .keys = &keys,
                             .activity = &activity,
                             .preferences = preferences,
                             .shortcut = [this] { return shortcut; },
                             .own = own,
                             .desktopShortcuts = &desktopShortcuts,
                             .ownPid = kOwnPid,
                             .ownClass = "orvan"}};
};

TEST_F(WindowSwitcherTest, AltTabTabAndLettingGoFocusesTheWindowTwoBack) {
    start();
    ASSERT_TRUE(switcher.listening());
    EXPECT_EQ(keys.held(), (Shortcut{kTab, kAlt}));

    EXPECT_TRUE(press(kTab));
    loop.runUntilIdle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"notes.txt", "News", "~"}));
    EXPECT_EQ(switcher.selected(), 1);  // the window used before the current one
    EXPECT_EQ(panel.shown, 1);
    EXPECT_EQ(switcher.layout().columns, 3);

    // The second press moves the selection from 1 to 2 without another run of the loop, because
    // the list is already there.
    EXPECT_TRUE(press(kTab));
    EXPECT_EQ(switcher.selected(), 2);
    releaseAlt();
    EXPECT_FALSE(switcher.active());
    EXPECT_EQ(panel.hidden, 1);
    EXPECT_EQ(keys.sessionsEnded(), 1);
    loop.advance(milliseconds(1000));
    EXPECT_EQ(desktop.activeWindow(), 31u);
    // The clock of key events starts at 100; two presses add two each and the release adds one, so
    // the request must carry 105.
    EXPECT_EQ(desktop.requests().front().time, time);  // the session's last key time
    EXPECT_NE(switcher.status(), SwitcherTexts::focusFailed);
    // The chosen window is now the most recent.
    EXPECT_EQ(switcher.recency().keys.front(), SwitcherWindowKey::external(30, 31));
}

// The overlay's hint names the key the person chose, with and without Shift.
TEST_F(WindowSwitcherTest, TheHintNamesTheChosenKey) {
    EXPECT_EQ(switcher.hint(), SwitcherTexts::hint);  // Alt+Tab
    // The switcher was never started here: the hint is worked out from the current shortcut
    // whenever it is asked for.
    shortcut = Shortcut{'`', kAlt};
    EXPECT_EQ(switcher.hint(), "` / ⇧` cycle · Arrows select · Release modifier to switch · Esc cancel");
    shortcut = Shortcut{0xffbe, Shortcut::command};  // Ctrl+F1
    EXPECT_EQ(switcher.hint(), "F1 / ⇧F1 cycle · Arrows select · Release modifier to switch · Esc cancel");
}

TEST_F(WindowSwitcherTest, KeysThatDoNotOpenASession) {
    start();
    // Another modifier set, a key without a holdable modifier, and a modal window of ours.
    EXPECT_FALSE(press(kTab, kAlt | Shortcut::command));
    // Shift alone cannot hold a session open, as it also serves to reverse the direction. The
    // simulated keys are told of the new shortcut as well, so that the press is judged against it.
    shortcut = Shortcut{kTab, Shortcut::shift};
    keys.hold(shortcut);
    EXPECT_FALSE(press(kTab, Shortcut::shift));
    shortcut = Shortcut{kTab, kAlt};
    keys.hold(shortcut);
    own.modal = true;
    EXPECT_FALSE(press(kTab));
    own.modal = false;
    EXPECT_FALSE(switcher.active());
    // Each untaken press reached the app in front.
    EXPECT_GE(keys.passedOn().size(), 3u);
}

TEST_F(WindowSwitcherTest, ExtraModifiersOpenNothingAndEitherHeldModifierCommits) {
    start();
    // Alt+Tab is the shortcut: Ctrl+Alt+Tab, should the desktop hand it over, is not a session.
    EXPECT_FALSE(switcher.handleKeyEvent({Type::keyDown, kTab, kAlt | Shortcut::command, ++time}));
    EXPECT_FALSE(switcher.active());

    // With Ctrl+Alt+Tab, letting go of either modifier ends the session.
    for (const std::uint32_t stillHeld : {kAlt, std::uint32_t{Shortcut::command}}) {
        shortcut = Shortcut{kTab, kAlt | Shortcut::command};
        keys.hold(shortcut);
        EXPECT_TRUE(press(kTab, kAlt | Shortcut::command));
        loop.runUntilIdle();
        ASSERT_TRUE(switcher.active());
        // One of the two modifiers is still down. The session ends all the same, since the
        // shortcut's full set is no longer held.
        keys.send({Type::modifiers, 0, stillHeld, ++time});
        EXPECT_FALSE(switcher.active()) << stillHeld;
        loop.advance(milliseconds(1000));
        EXPECT_EQ(desktop.activeWindow(), 21u) << stillHeld;
        // Puts the editor back in front for the next round. Recency is then editor, browser, so
        // the browser is at index 1 again and both rounds can expect window 21.
        desktop.activate(11);
        loop.runUntilIdle();
    }
}

TEST_F(WindowSwitcherTest, DownMovesAWholeRowInTheGridShown) {
    DesktopState state = desktop.read();
    // Adds ids 41 to 81 with pids 40 to 80, five windows on top of the fixture's three, which
    // makes two rows of four.
    for (std::uint32_t i = 4; i <= 8; ++i) state.windows.push_back(app(i * 10 + 1, i * 10, "w", "App"));
    desktop.setState(state);
    panel.area = DesktopRect{0, 0, 1100, 900};  // four cards a row
    start();
    press(kTab);
    loop.runUntilIdle();
    ASSERT_EQ(switcher.windows().size(), 8u);
    ASSERT_EQ(switcher.layout().columns, 4);
    // A session opens at index 1, so one step left gives the first card; Down then adds the four
    // columns, 0 + 4 = 4.
    EXPECT_TRUE(keys.send({Type::keyDown, 0xff51, kAlt, ++time}));  // Left, to the first card
    ASSERT_EQ(switcher.selected(), 0);
    EXPECT_TRUE(keys.send({Type::keyDown, 0xff54, kAlt, ++time}));  // Down
    EXPECT_EQ(switcher.selected(), 4);
}

// A session normally starts one past the current window. Here the active window is kept out of the
// list by skipTaskbar, so there is no current window to step past and the selection starts at 0,
// the editor.
TEST_F(WindowSwitcherTest, WhenTheFrontAppOwnsNoListedWindowTheFirstIsChosen) {
    DesktopState state = desktop.read();
    state.windows.insert(state.windows.begin(), app(41, 40, "Panel", "Dock"));
    state.windows.front().skipTaskbar = true;
    state.activeWindow = 41;
    desktop.setState(state);
    start();
    press(kTab);
    loop.runUntilIdle();
    ASSERT_EQ(titles(), (std::vector<std::string>{"notes.txt", "News", "~"}));
    EXPECT_EQ(switcher.selected(), 0);
    releaseAlt();
    loop.advance(milliseconds(1000));
    EXPECT_EQ(desktop.activeWindow(), 11u);
}

// The editor is the active window, so its class decides. The test adds no exception itself: the
// match comes from those in force from the start. The press is left to the app.
TEST_F(WindowSwitcherTest, AnAppMatchedByAnExceptionKeepsTheShortcut) {
    DesktopState state = desktop.read();
    state.windows[0].className = "VirtualBox Machine";
    desktop.setState(state);
    start();
    EXPECT_FALSE(press(kTab));
    EXPECT_FALSE(switcher.active());
}

// Going backwards from index 0 wraps to the last of three windows, 2, and the next reverse press
// gives 1.
TEST_F(WindowSwitcherTest, ShiftTabOpensAReverseSessionOnTheLastWindow) {
    start();
    EXPECT_TRUE(press(kTab, kAlt | Shortcut::shift));
    loop.runUntilIdle();
    EXPECT_EQ(switcher.selected(), 2);
    EXPECT_TRUE(press(kTab, kAlt | Shortcut::shift));
    EXPECT_EQ(switcher.selected(), 1);
}

// The loop does not run between the keys, so the switcher must remember both the number of steps
// and the release, and apply them once the list arrives.
TEST_F(WindowSwitcherTest, StepsAndAnEarlyReleaseBeforeTheListArriveAreKept) {
    start();
    EXPECT_TRUE(press(kTab));
    EXPECT_TRUE(press(kTab));
    EXPECT_TRUE(press(kTab));
    releaseAlt();  // the list has not been read yet
    // The release does not end the session yet, because there is no window to commit to until the
    // list is read.
    EXPECT_TRUE(switcher.active());
    loop.runUntilIdle();
    // Three steps from the first window, counted modulo three: the first window again, no panel shown.
    EXPECT_FALSE(switcher.active());
    EXPECT_EQ(panel.shown, 0);
    loop.advance(milliseconds(1000));
    EXPECT_EQ(desktop.activeWindow(), 11u);
}

TEST_F(WindowSwitcherTest, AnEmptyListEndsTheSessionWithItsText) {
    desktop.setState({.managed = true});
    start();
    // The key is taken although there turns out to be nothing to switch to: at this moment the
    // list is still unread.
    EXPECT_TRUE(press(kTab));
    releaseAlt();
    loop.runUntilIdle();
    EXPECT_FALSE(switcher.active());
    EXPECT_EQ(switcher.status(), SwitcherTexts::noWindows);
    EXPECT_TRUE(desktop.requests().empty());
    EXPECT_EQ(panel.shown, 0);
}

TEST_F(WindowSwitcherTest, SessionKeysAreTakenAndOtherKeysCancelAndPassOn) {
    start();
    press(kTab);
    loop.runUntilIdle();
    EXPECT_TRUE(keys.send({Type::keyDown, 0xff53, kAlt, ++time}));  // Right
    EXPECT_EQ(switcher.selected(), 2);
    // The release of a session key is taken like its press, so the app in front does not see a
    // release without a press.
    EXPECT_TRUE(keys.send({Type::keyUp, 0xff53, kAlt, ++time}));
    // With three columns the step is 2 - 3 = -1, which wraps to 2 among three windows.
    EXPECT_TRUE(keys.send({Type::keyDown, 0xff52, kAlt, ++time}));  // Up: a whole row back, wrapping
    EXPECT_EQ(switcher.selected(), 2);
    // A click on the panel stays with it; one elsewhere cancels.
    EXPECT_FALSE(keys.send({Type::mouseDown, 0, kAlt, ++time, 150, 150}));
    EXPECT_TRUE(switcher.active());
    // Another key: cancelled, and the key goes on to the app.
    const auto passedBefore = keys.passedOn().size();
    EXPECT_FALSE(keys.send({Type::keyDown, 'q', kAlt, ++time}));
    EXPECT_FALSE(switcher.active());
    EXPECT_EQ(keys.passedOn().size(), passedBefore + 1);
    // Time passes so that a focus request made late by the cancelled session would show up here.
    loop.advance(milliseconds(1000));
    EXPECT_TRUE(desktop.requests().empty());

    press(kTab);
    loop.runUntilIdle();
    EXPECT_FALSE(keys.send({Type::mouseDown, 0, kAlt, ++time, 500, 500}));
    EXPECT_FALSE(switcher.active());

    // The desktop's pointer presses, as the key activity reports them: outside the panel, the session ends.
    press(kTab);
    loop.runUntilIdle();
    activity.send({.kind = KeyActivity::Kind::pointerDown, .modifiers = kAlt, .time = 1.0, .x = 150, .y = 150});
    EXPECT_TRUE(switcher.active());
    activity.send({.kind = KeyActivity::Kind::pointerDown, .modifiers = kAlt, .time = 1.1, .x = 900, .y = 10});
    EXPECT_FALSE(switcher.active());
    EXPECT_FALSE(activity.watched());  // watched only during a session

    press(kTab);
    loop.runUntilIdle();
    EXPECT_TRUE(keys.send({Type::keyDown, 0xff1b, kAlt, ++time}));  // Escape
    EXPECT_FALSE(switcher.active());
}

// Two reads are waiting when the loop first runs, one for each session. The first belongs to the
// session that Escape ended, so its list must neither open the panel nor move the selection; one
// show in total confirms it.
TEST_F(WindowSwitcherTest, AListReadForACancelledSessionIsDropped) {
    start();
    press(kTab);
    keys.send({Type::keyDown, 0xff1b, kAlt, ++time});  // Escape before the list arrives
    press(kTab, kAlt | Shortcut::shift);
    loop.runUntilIdle();
    EXPECT_TRUE(switcher.active());
    EXPECT_EQ(switcher.selected(), 2);  // the newer, reverse session
    EXPECT_EQ(panel.shown, 1);
}

TEST_F(WindowSwitcherTest, APreviewFromSettingsStaysOpenWhileModifiersChange) {
    // Before the start a preview opens no session and leaves a text instead.
    switcher.beginPreview();
    EXPECT_EQ(switcher.status(), SwitcherTexts::previewNeedsSwitcher);
    start();
    switcher.beginPreview();
    loop.runUntilIdle();
    EXPECT_TRUE(switcher.active());
    // With no modifiers held a session from the keyboard would commit here. A preview was not
    // opened by a held key, so it lasts until a window is chosen.
    keys.send({Type::modifiers, 0, 0, ++time});
    EXPECT_TRUE(switcher.active());
    switcher.choose(0);
    EXPECT_FALSE(switcher.active());
}

// start() is not called in this test: changing the preference is enough for the switcher to set
// its listener and status once the loop has run.
TEST_F(WindowSwitcherTest, TheListenerSaysWhyItDoesNotRun) {
    // Off: no text and nothing held.
    preferences.setEnabled(false);
    loop.runUntilIdle();
    EXPECT_EQ(switcher.status(), std::nullopt);
    EXPECT_FALSE(keys.held().has_value());

    // No window manager.
    desktop.setState({});
    preferences.setEnabled(true);
    loop.runUntilIdle();
    EXPECT_EQ(switcher.status(), SwitcherTexts::noWindowManager);
    EXPECT_FALSE(switcher.listening());

    // A key the desktop uses, and one another program holds.
    desktop.setState({.managed = true});
    // The desktop's bindings are looked at when the listener starts, hence the restart after
    // changing them. A clash is found before the key is held, so held() stays empty.
    desktopShortcuts.setBindings(std::vector<Shortcut>{{kTab, kAlt}});
    switcher.restartListener();
    loop.runUntilIdle();
    EXPECT_EQ(switcher.status(), SwitcherTexts::keyTaken);
    EXPECT_FALSE(keys.held().has_value());
    // The clash has to go first, or keyTaken would be reported again and the refusal never
    // reached.
    desktopShortcuts.setBindings(std::vector<Shortcut>{});
    keys.setResult(HeldKeys::HoldResult::refused);
    switcher.restartListener();
    loop.runUntilIdle();
    EXPECT_EQ(switcher.status(), SwitcherTexts::keyRefused);
}

// No desktop is given, which is how the switcher learns that it cannot see other programs'
// windows. It must cope with that and explain itself rather than start.
TEST(WindowSwitcherWaylandTest, WithoutTheDesktopsWindowsTheSwitcherIsOffAndSaysWhy) {
    ManualClock clock;
    RunLoop loop{clock};
    auto defaults = UserDefaults::inMemory();
    WindowSwitcherPreferences preferences{*defaults};
    FakeOwnWindows own;
    WindowSwitcher switcher{{.loop = loop, .work = loop, .preferences = preferences, .own = own}};
    preferences.setEnabled(true);
    loop.runUntilIdle();
    EXPECT_EQ(switcher.status(), SwitcherTexts::wayland);
}

TEST_F(WindowSwitcherTest, AWindowManagerThatNeverObeysGetsThreeTriesThenATextSays) {
    start();
    desktop.setObeysRequests(false);
    press(kTab);
    loop.runUntilIdle();
    releaseAlt();
    // Long enough for the last try to give up. The clock is manual, so the ten seconds cost no
    // waiting.
    loop.advance(milliseconds(10'000));
    // Each try: the request, the process's top window, the request again.
    EXPECT_EQ(desktop.requests().size(), 9u);
    EXPECT_EQ(switcher.status(), SwitcherTexts::focusFailed);
}

// The switcher aims at window 21 while 11 is active. Once 31 becomes active, which is neither of
// them, further tries would pull the focus away from the person, so they stop and no failure is
// reported.
TEST_F(WindowSwitcherTest, FocusingStopsWhenThePersonMovedOnToAnotherApp) {
    start();
    desktop.setObeysRequests(false);
    press(kTab);
    loop.runUntilIdle();
    releaseAlt();
    loop.advance(milliseconds(50));
    // Takes effect although requests are not obeyed: activate stands for the person, not for a
    // request by the switcher.
    desktop.activate(31);  // the person clicks into the terminal
    loop.advance(milliseconds(10'000));
    EXPECT_EQ(desktop.requests().size(), 3u);  // the first try only
    EXPECT_NE(switcher.status(), SwitcherTexts::focusFailed);
}

TEST_F(WindowSwitcherTest, AMinimisedWindowIsRestoredAndFocused) {
    DesktopState state = desktop.read();
    state.windows[2].hidden = true;
    desktop.setState(state);
    start();
    press(kTab, kAlt | Shortcut::shift);  // the last window: the minimised terminal
    loop.runUntilIdle();
    EXPECT_TRUE(switcher.windows()[2].minimized);
    releaseAlt();
    loop.advance(milliseconds(1000));
    EXPECT_EQ(desktop.restored(), std::vector<std::uint32_t>{31});
    EXPECT_EQ(desktop.activeWindow(), 31u);
}

// Of the four own windows two are listed. The sheet has a parent and the last is 40 wide, so both
// are left out; the launcher panel has no title of its own and appears as "Launcher".
TEST_F(WindowSwitcherTest, OwnWindowsAreListedAndFocusedTheirOwnWay) {
    own.list = {{.number = 501, .title = "Chat", .frame = {0, 0, 800, 600}},
                {.number = 502, .launcherPanel = true, .frame = {0, 0, 600, 400}},
                {.number = 503, .title = "Sheet", .hasParent = true, .frame = {0, 0, 300, 200}},
                {.number = 504, .title = "Tiny", .frame = {0, 0, 40, 300}}};
    start();
    press(kTab);
    loop.runUntilIdle();
    // Own windows the window manager does not list go last, in their order.
    EXPECT_EQ(titles(), (std::vector<std::string>{"notes.txt", "News", "~", "Chat", "Launcher"}));
    switcher.choose(3);
    loop.advance(milliseconds(1000));
    EXPECT_EQ(own.broughtForward, std::vector<std::int64_t>{501});

    press(kTab);
    loop.runUntilIdle();
    // Looked up by title because the positions have shifted: Chat was just focused and now ranks
    // as the most recent.
    const auto launcher = std::find_if(switcher.windows().begin(), switcher.windows().end(),
                                       [](const auto& w) { return w.title == "Launcher"; });
    switcher.choose(static_cast<int>(launcher - switcher.windows().begin()));
    loop.advance(milliseconds(1000));
    EXPECT_EQ(own.launcherShown, 1);
    EXPECT_EQ(own.broughtForward.size(), 1u);  // the launcher is shown, never focused as a window

    own.becomesKey = false;
    // Chat is still the key window from the first choice. Without the reset isKeyWindow(501) would
    // stay true and the failed focus would pass as a success.
    own.keyWindow.reset();
    press(kTab);
    loop.runUntilIdle();
    const auto chat = std::find_if(switcher.windows().begin(), switcher.windows().end(),
                                   [](const auto& w) { return w.title == "Chat"; });
    switcher.choose(static_cast<int>(chat - switcher.windows().begin()));
    loop.advance(milliseconds(1000));
    EXPECT_EQ(switcher.status(), SwitcherTexts::ownFocusFailed);
}

TEST_F(WindowSwitcherTest, PicturesFillTheCardsWhereTheCompositorKeepsThem) {
    DesktopState state = desktop.read();
    state.compositing = true;
    state.windows[1].desktop = 3;  // another desktop: no picture
    desktop.setState(state);
    start();
    press(kTab);
    loop.runUntilIdle();
    // Two of three windows have a picture, as the browser is on another desktop, and so the text
    // speaks of some previews. The map is keyed by pid and window id, as in "10:11".
    EXPECT_EQ(switcher.images().size(), 2u);
    EXPECT_TRUE(switcher.images().contains("10:11"));
    EXPECT_EQ(switcher.previewStatus(), SwitcherTexts::somePreviews);
    // The scale is the smaller of 420 / 400 = 1.05 and 400 / 300 = 1.33, so the picture is
    // enlarged to 420 x 315 with its shape kept.
    EXPECT_EQ(switcher.images().at("10:11").width, 420);  // a 400 x 300 window within 420 x 400
    EXPECT_EQ(switcher.images().at("10:11").height, 315);

    switcher.cancel();
    EXPECT_TRUE(switcher.images().empty());

    preferences.setThumbnails(false);
    loop.runUntilIdle();
    press(kTab);
    loop.runUntilIdle();
    EXPECT_TRUE(switcher.images().empty());
    // With thumbnails switched off by choice there is nothing to explain, unlike the case of a
    // missing compositor.
    EXPECT_EQ(switcher.previewStatus(), std::nullopt);
}

// The fixture's state does not set compositing. Both the cards' text and the switcher's status
// tell of it, while the session itself opens as usual.
TEST_F(WindowSwitcherTest, WithoutACompositorTheCardsSayWhyTheyHaveNoPictures) {
    start();
    press(kTab);
    loop.runUntilIdle();
    EXPECT_TRUE(switcher.images().empty());
    EXPECT_EQ(switcher.previewStatus(), SwitcherTexts::noCompositor);
    EXPECT_EQ(switcher.status(), SwitcherTexts::noCompositorStatus);
}

// Without pictures the cards still show each app's icon: the names the icon theme may know it by, and the icon
// each window gives itself, read for the session and gone with it.
TEST_F(WindowSwitcherTest, EachWindowComesWithItsAppsIconNamesAndItsOwnIcon) {
    DesktopState state = desktop.read();
    state.windows[0].className = "Mousepad";
    state.windows[0].instanceName = "mousepad";
    state.windows[0].iconName = "org.xfce.mousepad";
    state.windows[2].instanceName = "term";
    // One of this app's windows, which carries the app's icon.
    state.windows.push_back(app(501, kOwnPid, "Chat", "orvan"));
    own.list = {OwnWindow{.number = 501, .title = "Chat", .frame = {0, 0, 800, 600}}};
    desktop.setState(state);
    desktop.setIcon(31, WindowPicture{16, 16, std::vector<std::uint32_t>(256, 0xFF336699u)});
    desktop.setIcon(501, WindowPicture{32, 32, std::vector<std::uint32_t>(1024, 0xFF2F4C9Cu)});
    start();
    press(kTab);
    loop.runUntilIdle();
    ASSERT_EQ(titles(), (std::vector<std::string>{"notes.txt", "News", "~", "Chat"}));
    // The names run from the window's icon name over its class in lower case to its instance name,
    // without repeats: "Mousepad" and "mousepad" give one entry here, "Terminal" and "term" give
    // two below.
    EXPECT_EQ(switcher.windows()[0].iconNames, (std::vector<std::string>{"org.xfce.mousepad", "mousepad"}));
    EXPECT_EQ(switcher.windows()[1].iconNames, (std::vector<std::string>{"browser"}));
    EXPECT_EQ(switcher.windows()[2].iconNames, (std::vector<std::string>{"terminal", "term"}));
    EXPECT_EQ(switcher.windows()[3].iconNames, (std::vector<std::string>{"orvan"}));
    // Icons were set for 31 and 501, so the other two windows have no entry. An own window's key
    // is its pid, then "own-" and its number.
    ASSERT_EQ(switcher.icons().size(), 2u);
    EXPECT_EQ(switcher.icons().at("30:31").width, 16);
    EXPECT_EQ(switcher.icons().at("30:31").pixels.front(), 0xFF336699u);
    EXPECT_EQ(switcher.icons().at("1000:own-501").width, 32);
    switcher.cancel();
    EXPECT_TRUE(switcher.icons().empty());
}

TEST_F(WindowSwitcherTest, RecencyFollowsTheActiveWindowWhileListening) {
    desktop.activate(21);  // not listening yet: not recorded
    loop.runUntilIdle();
    EXPECT_TRUE(switcher.recency().keys.empty());

    start();
    // The loop runs after each activation so that each is recorded by itself. The terminal comes
    // first and the editor second, leaving the editor at the front.
    desktop.activate(31);
    loop.runUntilIdle();
    desktop.activate(11);
    loop.runUntilIdle();
    ASSERT_EQ(switcher.recency().keys.size(), 2u);
    EXPECT_EQ(switcher.recency().keys[0], SwitcherWindowKey::external(10, 11));
    press(kTab);
    loop.runUntilIdle();
    // Windows with a recorded use come first. The browser was activated before listening began, so
    // it has no record and goes behind the terminal.
    EXPECT_EQ(titles(), (std::vector<std::string>{"notes.txt", "~", "News"}));
    switcher.cancel();

    // A window that leaves the list takes its key along.
    DesktopState state = desktop.read();
    std::erase_if(state.windows, [](const DesktopWindow& w) { return w.id == 31; });  // the terminal closed
    desktop.setState(state);
    loop.runUntilIdle();
    EXPECT_EQ(switcher.recency().keys, std::vector<SwitcherWindowKey>{SwitcherWindowKey::external(10, 11)});
}

TEST_F(WindowSwitcherTest, AFocusReadOvertakenByACommitIsDropped) {
    start();
    desktop.activate(21);                              // its read is still to come
    // Runs after the activation but before the result of its read is applied. That result is then
    // older than the recorded use and must not put the browser in front of the terminal.
    loop.post([this] { switcher.remember(30, 31); });  // a more direct use meanwhile
    loop.runUntilIdle();
    EXPECT_EQ(switcher.recency().keys, std::vector<SwitcherWindowKey>{SwitcherWindowKey::external(30, 31)});
}

TEST_F(WindowSwitcherTest, ListFiltersFollowThePreferences) {
    DesktopState state = desktop.read();
    state.windows[1].desktop = 2;    // the browser is on another desktop
    state.windows[2].hidden = true;  // the terminal is minimised
    state.windows.push_back(app(41, 40, "Panel", "Dock"));
    state.windows.back().skipTaskbar = true;
    state.windows.push_back(app(51, 50, "", "Viewer"));
    state.windows.push_back(app(61, 60, "Small", "Tiny"));
    state.windows.back().frame = {0, 0, 40, 300};
    desktop.setState(state);
    start();
    press(kTab);
    loop.runUntilIdle();
    // By default other desktops and minimised windows are included. The dock is left out by
    // skipTaskbar and the last window by its width of 40; the window without a title goes by its
    // class, "Viewer".
    EXPECT_EQ(titles(), (std::vector<std::string>{"notes.txt", "News", "~", "Viewer"}));

    switcher.cancel();
    preferences.setAllSpaces(false);
    loop.runUntilIdle();
    press(kTab);
    loop.runUntilIdle();
    // Limiting the list to the current desktop drops the browser, and also the minimised terminal,
    // even though that one is on desktop 0 and minimised windows are still switched on.
    EXPECT_EQ(titles(), (std::vector<std::string>{"notes.txt", "Viewer"}));

    switcher.cancel();
    preferences.setAllSpaces(true);
    preferences.setIncludeMinimized(false);
    preferences.setAllApplications(false);
    loop.runUntilIdle();
    press(kTab);
    loop.runUntilIdle();
    // Only windows of the app in front remain, so the viewer goes although it is visible on the
    // current desktop.
    EXPECT_EQ(titles(), (std::vector<std::string>{"notes.txt"}));
}

}  // namespace
}  // namespace orvan
