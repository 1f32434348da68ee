#pragma once

// Test doubles of the launcher panel's surroundings: the window, the desktop, the context capture, the
// focus restorer, the clipboard and chat tabs, the calculator and the other tools the key router drives, and a fixture
// that makes the launcher state and its panel controller on a RunLoop driven by a ManualClock.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/async/Async.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/InsertRoad.h"
#include "launcher/panel/LauncherDesktop.h"
#include "launcher/panel/LauncherNeighbours.h"
#include "launcher/panel/PanelController.h"
#include "launcher/panel/testdata/AppStateStage.h"
#include "os/defaults/UserDefaults.h"
#include "os/events/SyntheticKeyboard.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan::testing {

class FakeLauncherWindow final : public LauncherWindow {
public:
    bool visible = false;
    bool key = false;
    bool onActiveDesktop = true;
    bool modalChild = false;
    bool ownChildFocused = false;
    PanelRect rect{0, 0, 640, 460};
    double opacity = 1;
    bool desktopAnimation = true;
    std::optional<bool> forcedDark;
    int raised = 0;
    int centered = 0;
    int orderedOut = 0;
    // What the window manager does when the panel is raised: it gets the focus.
    bool takesFocusWhenRaised = true;

    bool exists() const override { return true; }
    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return false; }
    void restoreFromMinimized() override {}
    void makeKeyAndOrderFront() override {
        visible = true;
        ++raised;
        if (takesFocusWhenRaised) key = true;
    }
    void activateApplication() override {}
    bool isKey() const override { return key; }
    bool isOnActiveDesktop() const override { return onActiveDesktop; }
    bool hasModalChild() const override { return modalChild; }
    bool focusInOwnChild() const override { return ownChildFocused; }
    PanelRect frame() const override { return rect; }
    void setFrame(const PanelRect& frame) override { rect = frame; }
    void center() override { ++centered; }
    double alpha() const override { return opacity; }
    void setAlpha(double alpha) override { opacity = alpha; }
    void orderOut() override {
        visible = false;
        key = false;
        ++orderedOut;
    }
    void setDesktopAnimation(bool on) override { desktopAnimation = on; }
    void setForcedDark(bool dark) override { forcedDark = dark; }
};

class FakeLauncherDesktop final : public LauncherDesktop {
public:
    static constexpr std::int64_t ownPID = 100;
    std::optional<RunningApplication> front;
    bool active = false;
    std::vector<std::int64_t> terminated;
    std::vector<RunningApplication> activated;
    int deactivations = 0;
    std::vector<PanelScreen> screenList{{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}}};
    std::optional<std::size_t> main = 0;
    std::pair<double, double> pointerAt{100, 100};
    bool reduce = false;
    // An activated app comes to the front at once (else a test moves `front` itself).
    bool activationBringsFront = true;

    std::optional<RunningApplication> frontmostApplication() const override { return front; }
    std::int64_t ownProcessID() const override { return ownPID; }
    bool appIsActive() const override { return active; }
    bool isTerminated(const RunningApplication& app) const override {
        return std::find(terminated.begin(), terminated.end(), app.processID) != terminated.end();
    }
    std::vector<std::optional<std::uint32_t>> activationTimes;
    void activate(const RunningApplication& app, std::optional<std::uint32_t> time) override {
        activated.push_back(app);
        activationTimes.push_back(time);
        if (activationBringsFront) {
            front = app;
            active = false;
        }
    }
    void deactivateApp() override { ++deactivations; }
    std::vector<PanelScreen> screens() const override { return screenList; }
    std::optional<std::size_t> mainScreen() const override { return main; }
    std::pair<double, double> pointer() const override { return pointerAt; }
    bool reduceMotion() const override { return reduce; }

    // The app's window closes (and with it the app): the window manager's list changes.
    void close(const RunningApplication& app) {
        terminated.push_back(app.processID);
        if (front == app) front.reset();
        if (onWindowsClosed) onWindowsClosed();
    }

    // This app's panel has the focus.
    void focusOwn() {
        front = RunningApplication{ownPID, "orvan", 1};
        active = true;
    }
};

class FakeCapture final : public LauncherContextCapture {
public:
    int samples = 0;
    std::optional<RunningApplication> lastSampled;
    std::optional<RunningApplication> lastExternal;
    std::optional<std::string> text = "selected words";
    std::optional<ImagePayload> image;
    std::optional<FocusSnapshot> focus;  // the focus captured with each sample

    CaptureSnapshot sampleSelection(std::optional<RunningApplication> app) override {
        ++samples;
        lastSampled = app;
        CaptureSnapshot snapshot;
        snapshot.sourceApp = app;
        snapshot.selectedText = text;
        snapshot.image = image;
        snapshot.focus = focus;
        return snapshot;
    }
    std::optional<RunningApplication> lastExternalApplication() const override { return lastExternal; }
};

// Records each focus it is asked to put back with the event time it came with, and answers `plan`.
class FakeFocusRestorer final : public LauncherFocusRestorer {
public:
    std::vector<FocusSnapshot> restored;
    std::vector<std::optional<std::uint32_t>> times;
    std::vector<Duration> bounds;
    FocusRestore::Plan plan = FocusRestore::Plan::everything;
    // How long the restore takes on the loop's clock (a caret behind a busy accessibility bus); none: at once.
    std::optional<Duration> takes;
    Clock* clock = nullptr;  // required with `takes`

    // Restores that got as far as putting the caret back (a cancelled one stops in its wait).
    std::shared_ptr<int> caretsPut = std::make_shared<int>(0);

    static Task<FocusRestore::Plan> answer(FocusRestore::Plan plan, std::optional<Duration> takes, Clock* clock,
                                           std::shared_ptr<int> put) {
        if (takes) co_await sleepFor(*clock, *takes);
        ++*put;
        co_return plan;
    }
    Task<FocusRestore::Plan> restoreFocus(FocusSnapshot focus, std::optional<std::uint32_t> eventTime,
                                          Duration within) override {
        restored.push_back(std::move(focus));
        times.push_back(eventTime);
        bounds.push_back(within);
        return answer(plan, takes, clock, caretsPut);
    }
};

// The clipboard history's tab: records each new use of it.
class FakeClipboardTab final : public LauncherClipboardTab {
public:
    std::vector<std::optional<RunningApplication>> opened;

    std::optional<ItemKind> selectedKind() const override { return std::nullopt; }
    void useSelected(bool) override {}
    void deleteSelected() override {}
    void moveSelection(int) override {}
    void askChatAboutSelected() override {}
    void open(std::optional<RunningApplication> target, std::optional<FocusSnapshot>) override {
        opened.push_back(std::move(target));
    }
};

class FakeChatTab final : public LauncherChatTab {
public:
    bool blank = true;
    bool running = false;
    std::string draftText;
    std::optional<std::string> answer;
    std::vector<std::string> calls;

    bool isBlank() const override { return blank; }
    bool isRunning() const override { return running; }
    std::string draft() const override { return draftText; }
    std::optional<std::string> lastAnswer() const override { return answer; }
    void copyLastAnswer() override { calls.push_back("copy"); }
    void newChat() override { calls.push_back("new"); }
    void showHistory() override { calls.push_back("history"); }
    void moveInRecentChats(int step) override { calls.push_back("recent " + std::to_string(step)); }
};

class FakeCalculator final : public LauncherCalculator {
public:
    std::vector<std::string> calls;
    void press(const std::string& key) override { calls.push_back("press " + key); }
    void evaluate() override { calls.push_back("evaluate"); }
    void insertResult(bool insert) override { calls.push_back(insert ? "insert" : "copy"); }
    void setEditing(bool editing) override { calls.push_back(editing ? "editing" : "not editing"); }
};

class FakeSettings final : public LauncherSettings {
public:
    std::map<std::string, std::string> choices;
    bool reduce = false;
    bool sameTheme = false;
    int settingsShown = 0;
    Observable appearance;

    std::optional<std::string> modelChoice(const std::string& purpose) const override {
        auto it = choices.find(purpose);
        if (it == choices.end()) return std::nullopt;
        return it->second;
    }
    bool reduceMotion() const override { return reduce; }
    bool launcherSameTheme() const override { return sameTheme; }
    Observable::Subscription observeAppearance(std::function<void()> changed) override {
        return appearance.observe(std::move(changed));
    }
    void showSettingsWindow() override { ++settingsShown; }
};

// The launcher state, its panel controller and insert road over fakes, on a loop driven by a ManualClock.
class LauncherPanelTest : public ::testing::Test {
protected:
    LauncherPanelTest() : loop(clock) {
        PlatformProvider::Options providerOptions;
        providerOptions.executor = &loop;
        providerOptions.clock = clock;
        providerOptions.transport = std::make_shared<FakeHTTPTransport>();
        providerOptions.runsDirectory = std::filesystem::temp_directory_path() / "orvan-panel-tests-unused";
        providerOptions.fileExecutor = &blocking;
        providerOptions.environment = OrvanEnvironment::staging;
        provider = PlatformProvider::create(std::move(providerOptions));
    }
    ~LauncherPanelTest() override {
        controller.reset();
        insert.reset();
        state.reset();
        loop.runUntilIdle();
    }

    // Makes the state (signed in unless told) and the controller; `gateway` members given replace the provider's.
    void make(AppState::RunGateway gateway = {}, bool signedIn = true) {
        AppState::Options options;
        options.loop = &loop;
        options.clock = &clock;
        options.platform = provider;
        options.defaults = defaults;
        options.pasteboard = &pasteboard;
        options.neighbours.chat = &chat;
        options.neighbours.calculator = &calculator;
        options.neighbours.capture = &capture;
        options.neighbours.settings = &settings;
        options.neighbours.clipboard = clipboardTab;
        options.gateway = std::move(gateway);
        options.libraryTransport = libraryTransport;
        options.environment = OrvanEnvironment::staging;
        options.neighbours.accountActions = accountActions;
        state = AppState::create(std::move(options));
        state->setAccessibilityTrusted(true);
        state->setSignedIn(signedIn);
        InsertRoad::Options road;
        road.pasteboard = &pasteboard;
        road.keyboard = &keyboard;
        road.desktop = &desktop;
        road.loop = &loop;
        road.blocking = &blocking;
        road.focus = [this] { return &focusRestorer; };
        road.eventTime = [this] { return eventTime; };
        road.trusted = [this] { return trusted; };
        road.signedIn = [this] { return state && state->signedIn(); };
        road.keepDropped = [this](std::vector<PasteboardItem> items) { dropped.push_back(std::move(items)); };
        road.stepAside = [this](PasteKeys keys) { return stepAside ? stepAside(keys) : nullptr; };
        road.leftToPaste = [this](PasteKeys keys) { leftToPaste.push_back(keys); };
        insert = InsertRoad::create(std::move(road));
        PanelController::Options panel;
        panel.state = state;
        panel.desktop = &desktop;
        panel.defaults = defaults;
        panel.makeWindow = [this] {
            ++windowsMade;
            return window;
        };
        panel.insert = insert;
        panel.loop = &loop;
        controller = PanelController::create(std::move(panel));
        loop.runUntilIdle();
    }

    // Sets fields of the state directly (what only a run, the platform or the settings would make).
    AppStateStage stage() { return AppStateStage(*state); }

    void advance(double seconds) {
        loop.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
    }

    ManualClock clock;
    RunLoop loop;
    BlockingWorkOnLoop blocking{loop};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    SimulatedPasteboard pasteboard;
    SimulatedKeyboard keyboard;
    FakeLauncherDesktop desktop;
    FakeCapture capture;
    FakeChatTab chat;
    FakeCalculator calculator;
    FakeSettings settings;
    FakeFocusRestorer focusRestorer;
    std::optional<std::uint32_t> eventTime;        // the person's last action, as the road reads it
    LauncherClipboardTab* clipboardTab = nullptr;  // set before `make` to give the state a clipboard tab
    bool trusted = true;
    std::vector<std::vector<PasteboardItem>> dropped;
    // What the road said of inserts it could not paste: the keys the person is to paste with.
    std::vector<PasteKeys> leftToPaste;
    // The app's own shortcut of the paste keys stepping aside while they are typed.
    std::function<std::shared_ptr<void>(PasteKeys)> stepAside;
    std::shared_ptr<FakeHTTPTransport> libraryTransport = std::make_shared<FakeHTTPTransport>();
    LauncherAccountActions* accountActions = nullptr;
    std::shared_ptr<FakeLauncherWindow> window = std::make_shared<FakeLauncherWindow>();
    int windowsMade = 0;
    std::shared_ptr<PlatformProvider> provider;
    std::shared_ptr<AppState> state;
    std::shared_ptr<InsertRoad> insert;
    std::shared_ptr<PanelController> controller;
};

}  // namespace orvan::testing
