#include "app/shell/OrvanApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "account/session/OrvanAccount.h"
#include "account/streams/EventStreams.h"
#include "account/usage/UsageModel.h"
#include "app/account/AccountModule.h"
#include "app/chat/ChatTurnsModule.h"
#include "app/chat/ChatsModule.h"
#include "app/clipboard/ClipboardModule.h"
#include "app/keys/KeyRecorder.h"
#include "app/library/LibraryModule.h"
#include "app/links/AppLinks.h"
#include "app/recordings/RecordingsModule.h"
#include "app/settings/SettingsModule.h"
#include "app/shortcuts/ShortcutsModule.h"
#include "app/tray/TrayItem.h"
#include "app/windows/AppWindows.h"
#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/model/CanvasSection.h"
#include "chat/answers/ModelPickerStore.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatSessions.h"
#include "chat/window/ChatView.h"
#include "core/jobs/AccountKey.h"
#include "launcher/actions/AccountActionsStore.h"
#include "launcher/actions/LauncherActionsBridge.h"
#include "launcher/foundation/ActionCatalog.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/CommandPanel.h"
#include "launcher/panel/PanelController.h"
#include "launcher/panel/items/LauncherIcons.h"
#include "launcher/panel/items/PreparedIcons.h"
#include "launcher/panel/testdata/AppStateStage.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/hotkeys/SimulatedHotkeyBackend.h"
#include "os/keychain/InMemoryKeychainBackend.h"
#include "os/log/LogCapture.h"
#include "os/loginitem/SimulatedLoginItemService.h"
#include "os/monitors/SystemConditions.h"
#include "os/pasteboard/Pasteboard.h"
#include "os/paths/AppPaths.h"
#include "os/permissions/Permissions.h"
#include "recordings/screens/RecordingsSection.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/account/AccountTestSupport.h"
#include "tests/support/app/OrvanAppWorld.h"
#include "tests/support/core/ScriptedStreamTransport.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/AppKeyMonitor.h"
#include "ui/qt/HostWindow.h"
#include "ui/qt/SingleInstance.h"
#include "windows/activity/ActivityView.h"
#include "windows/discover/DiscoverView.h"
#include "windows/library/LibraryModel.h"
#include "windows/library/RecentlyDeletedView.h"
#include "windows/scene/LibraryRecords.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"
#include "windows/settings/SettingsNavigation.h"
#include "windows/settings/SettingsWindowController.h"
#include "windows/views/MainWindowView.h"

namespace orvan {
namespace {

// The platform's answers: `body` to a request whose address holds `path`, an empty list to any other.
std::function<std::pair<Bytes, HTTPResponse>(const HTTPRequest&)> answering(std::string path, std::string body) {
    return [path = std::move(path), body = std::move(body)](const HTTPRequest& request) {
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        return std::make_pair(toBytes(request.url.find(path) != std::string::npos ? body : R"({"items":[]})"),
                              response);
    };
}

constexpr const char* oneModel =
    R"({"items":[{"id":"m1","display_name":"One","kind":"chat","callable":true,"hidden":false,"capabilities":[]}]})";

struct OrvanAppTest : testing::OrvanAppFixture {
    // Signed in and launched: the canvas of the first main window, with its services (null when it has none).
    CanvasModel* signedInWindowsCanvas() {
        saveDeviceToken("token-a");
        launch();
        if (app->windows().registry().openScenes().empty()) return nullptr;
        auto* canvas = dynamic_cast<CanvasModel*>(&app->windows().registry().openScenes().front()->canvas());
        return canvas != nullptr && canvas->services() != nullptr ? canvas : nullptr;
    }
    // The settings window once it shows `pane` (null when it did not open).
    QWidget* settingsShowing(const std::string& pane) {
        app->settings().showSettings(pane);
        loop.runUntilIdle();
        return app->settingsWindow().window();
    }
    // A saved device token and a platform token the backend hands out at launch.
    void signInWithPlatformToken() {
        saveDeviceToken("token-a");
        backend.platformToken = {200,
                                 R"({"access_token":"pt-1","token_type":"Bearer","expires_at":"2030-01-01T00:00:00Z",)"
                                 R"("client_id":"orvan","issuer":"acme","subject":"u1"})"};
    }

    // The platform answers each request 200 with the body `body` gives for its address.
    void platformAnswers(std::function<std::string(const std::string& url)> body) {
        platform->setFallback([body = std::move(body)](const HTTPRequest& request) {
            HTTPResponse response;
            response.status = 200;
            response.url = request.url;
            return std::make_pair(toBytes(body(request.url)), response);
        });
    }

    // Shows the window and makes it the active one, as the person's click would.
    void activate(QWidget* window) {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        loop.runUntilIdle();
        QApplication::processEvents();
    }

    // The first main window, shown and active, with the focus in its chat's message field.
    QWidget* focusMessageField() {
        auto& registry = app->windows().registry();
        QWidget* window = registry.window(registry.roster().entries().front().id)->window();
        activate(window);
        QWidget* field = window->findChild<QWidget*>("chatComposer");
        if (field == nullptr) return nullptr;
        field->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        return QApplication::focusWidget() == field ? field : nullptr;
    }

    // The main window of a start that shows one; null when it shows none or several.
    QWidget* onlyMainWindow() {
        auto& registry = app->windows().registry();
        const auto& entries = registry.roster().entries();
        return entries.size() == 1 ? registry.window(entries.front().id) : nullptr;
    }

    bool settingsWindowShown() const {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "settingsWindow" && top->isVisible()) return true;
        return false;
    }
};

TEST_F(OrvanAppTest, LaunchesOverItsEnvironmentToIdle) {
    ScopedLogCapture capture;
    launch();
    loop.advance(std::chrono::seconds(4));  // the delayed steps: identity move, key prompt, warm-up

    EXPECT_EQ(app->account().account()->phase(), AccountPhase::signedOut);
    // The launch sequence reached the desktop's facilities through the environment.
    EXPECT_EQ(frontAppWatches, 1);
    EXPECT_TRUE(networkPath.started());
    EXPECT_EQ(freeSpace.reads, 1);
    EXPECT_EQ(sleepWake.observed, 1);
    ASSERT_NE(hotkeys, nullptr);
    // Without a saved roster one main window opens, showing the sign-in gate.
    ASSERT_EQ(app->windows().registry().roster().entries().size(), 1u);
    QWidget* window = app->windows().registry().window(app->windows().registry().roster().entries().front().id);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->findChild<QWidget*>("signInGate"), nullptr);
    // Its windows carry the app's mark as their icon, which the window switcher's cards show for them.
    EXPECT_FALSE(window->windowIcon().isNull());
    // Answers render with the app's palette; the chat turns wait for an account.
    EXPECT_EQ(std::count(app->gaps().named().begin(), app->gaps().named().end(), "markdown rendering"), 0);
    EXPECT_FALSE(app->chatTurns().account().has_value());
    // Nothing at start says it is missing: the desktop's text services have no counterpart here, and are not
    // offered at all. Built: the launcher, the catalogue warm-up, the capture, the switcher (off without the desktop's
    // windows), the screen-area capture and the snippets.
    const auto& named = app->gaps().named();
    for (const char* built :
         {"canvas", "launcher state", "launcher panel", "character catalogue", "background context capture",
          "window switcher", "screen capture", "text snippets", "text services"})
        EXPECT_EQ(std::count(named.begin(), named.end(), built), 0) << built;

    // The tray item shows the launcher key, undimmed, and the in-window keys; its click brings up the launcher.
    EXPECT_FALSE(app->tray().icon()->toolTip().contains("no launcher key"));
    Q_EMIT app->tray().menu()->aboutToShow();
    std::map<QString, QString> keys;
    for (QAction* action : app->tray().menu()->actions()) keys[action->text()] = action->shortcut().toString();
    EXPECT_EQ(keys["Launcher"], "Ctrl+Space");
    EXPECT_EQ(keys["New chat"], "Ctrl+N");
    app->tray().click();
    EXPECT_FALSE(app->tray().menu()->isVisible());
    ASSERT_NE(app->launcher().controller().panel(), nullptr);
    EXPECT_TRUE(app->launcher().controller().panel()->isVisible());
    EXPECT_EQ(app->launcher().state().mode(), AppState::Mode::nokey) << "signed out: the sign-in card";

    // Quitting from the menu with nothing running ends the app at once, the roster saved.
    app->quitFromMenu();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(app->windows().registry().quitting());
}

// The settings window answers the app's keys as the main windows do: Ctrl+Q in it quits the app.
TEST_F(OrvanAppTest, TheSettingsWindowCarriesTheAppsCommands) {
    launch();
    app->settingsWindow().show();
    loop.runUntilIdle();
    QWidget* window = app->settingsWindow().window();
    ASSERT_NE(window, nullptr);
    std::map<QString, QAction*> commands;
    for (QAction* action : window->actions()) commands[action->text()] = action;
    ASSERT_TRUE(commands.contains("Quit Orvan"));
    EXPECT_EQ(commands["Quit Orvan"]->shortcut(), QKeySequence("Ctrl+Q"));
    ASSERT_TRUE(commands.contains("Activity"));
    EXPECT_EQ(commands["Activity"]->shortcut(), QKeySequence("Ctrl+Shift+A"));
    commands["Quit Orvan"]->trigger();
    EXPECT_EQ(quits, 1);
}

// The key map's commands are the app's: Record pressed in the settings window presents the new-recording sheet in
// the default place's window, as the tray menu's Record does; while the windows ask to sign in it does nothing.
TEST_F(OrvanAppTest, RecordInTheSettingsWindowPresentsTheSheetInTheDefaultWindow) {
    signInWithPlatformToken();
    platformAnswers([](const std::string&) { return R"({"items":[]})"; });
    launch();
    std::shared_ptr<WindowScene> scene = app->windows().registry().scene(std::nullopt);
    ASSERT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
    auto pressRecord = [this] {
        QWidget* window = settingsShowing("general");
        EXPECT_NE(window, nullptr);
        if (window == nullptr) return;
        activate(window);
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr && focused->window() == window ? focused : window, Qt::Key_R,
                        Qt::ControlModifier | Qt::ShiftModifier);
        loop.runUntilIdle();
        QApplication::processEvents();
    };
    pressRecord();
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::recordings);
    EXPECT_EQ(scene->navigation().overlay(), MainNavigation::Overlay::newRecording(false));

    scene->navigation().setOverlay(std::nullopt);
    scene->navigation().setSection(MainNavigation::Section::chat);
    auto out = spawn(loop, app->account().account()->signOut());
    loop.driveWhile([&out] { return !out.isDone(); });
    loop.runUntilIdle();
    pressRecord();
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
    EXPECT_EQ(scene->navigation().overlay(), std::nullopt);
}

// Settings → Account → Sign out…: the confirmation opens with the focus on "Sign out", so Return signs out (it
// used to land on Cancel); the sign-out is logged, with neither the person's name nor a token.
TEST_F(OrvanAppTest, ReturnInTheSignOutConfirmationSignsOutAndTheLogSaysSo) {
    ScopedLogCapture capture;
    signInWithPlatformToken();
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    QWidget* window = settingsShowing("account");
    ASSERT_NE(window, nullptr);
    auto* signOut = window->findChild<QAbstractButton*>("signOut");
    ASSERT_NE(signOut, nullptr);
    signOut->click();
    QWidget* panel = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "signOutDialogView" && top->isVisible()) panel = top;
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    loop.driveWhile([&] {
        return app->account().account()->phase() != AccountPhase::signedOut &&
               std::chrono::steady_clock::now() < deadline;
    });
    EXPECT_EQ(app->account().account()->phase(), AccountPhase::signedOut);
    EXPECT_TRUE(capture->containsText("signed out on this computer"));
    for (const std::string& message : capture->messages()) {
        for (const char* secret : {"ada@example.com", "token-a", "pt-1"})
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
    }
}

// Signed out, the Account pane says to sign in and offers the way: its button starts the sign-in in the browser.
TEST_F(OrvanAppTest, TheSignedOutAccountPaneOffersTheSignIn) {
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedOut);
    QWidget* window = settingsShowing("account");
    ASSERT_NE(window, nullptr);
    QWidget* gate = window->findChild<QWidget*>("signInGate");
    ASSERT_NE(gate, nullptr);
    auto* signIn = gate->findChild<QAbstractButton*>("signIn");
    ASSERT_NE(signIn, nullptr);
    EXPECT_EQ(signIn->text(), "Sign in with your Orvan Account");
    signIn->click();
    loop.driveWhile([this] { return opened.empty() && app->account().account()->phase() == AccountPhase::signingIn; });
    EXPECT_EQ(app->account().account()->phase(), AccountPhase::signingIn);
    EXPECT_EQ(opened.size(), 1u) << "the sign-in page opens in the browser";
    app->account().account()->cancelSignIn();
    loop.runUntilIdle();
}

// Signed in, the Account pane's month line is the usage statistics' summary and follows them: a use counted while
// the pane shows reads there at once.
TEST_F(OrvanAppTest, TheAccountPaneMonthLineFollowsTheUsageStatistics) {
    saveDeviceToken("token-a");
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    QWidget* window = settingsShowing("account");
    ASSERT_NE(window, nullptr);
    auto* month = window->findChild<ui::OrvanCardRow*>("month");
    ASSERT_NE(month, nullptr);
    const auto shown = [month] { return month->subtitleView()->text().toStdString(); };
    EXPECT_EQ(shown(), app->settings().usage().summary() + " \u00b7 usage lines in your Orvan Account");
    const std::string before = shown();
    app->settings().recordTimeSaved(TimeSaved::Event::answerUsed());
    EXPECT_NE(shown(), before);
    EXPECT_EQ(shown(), app->settings().usage().summary() + " \u00b7 usage lines in your Orvan Account");
}

// The Shortcuts pane of a launched app, with the key button of its "New chat" row.
struct ShortcutsPaneTest : OrvanAppTest {
    QWidget* window = nullptr;
    QAbstractButton* newChatKey = nullptr;
    std::string newChatBefore;

    void openPane() {
        launch();
        // The launch reads the desktop's table off the loop; under load its answer comes back late.
        ASSERT_TRUE(settleUntil([this] { return desktopShortcuts.answered.load() > 0; }, std::chrono::seconds(10)));
        window = settingsShowing("shortcuts");
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->findChild<QWidget*>("row:newChat"), nullptr);
        newChatKey = window->findChild<QWidget*>("row:newChat")->findChild<QAbstractButton*>("key");
        ASSERT_NE(newChatKey, nullptr);
        newChatBefore = OrvanKeyMap::shared().shortcut(OrvanKeyMap::Command::newChat);
    }
    // Waits until the recorded key has been judged (after the read of the desktop's table the recording started).
    void keyJudged() {
        ASSERT_TRUE(settleUntil(
            [this] {
                const KeyRecorder* recorder = app->shortcuts().keyRecorderIfMade();
                return recorder != nullptr && !recorder->recording();
            },
            std::chrono::seconds(10)));
        loop.runUntilIdle();
    }
    QString refusal() const {
        auto* shown = dynamic_cast<ui::TextView*>(window->findChild<QWidget*>("refusal"));
        return shown != nullptr ? shown->text() : QString("(no refusal line)");
    }
    // The app's key map is kept in the user's own defaults: a key taken in spite of the desktop is not left
    // there for the next test.
    void TearDown() override {
        if (!newChatBefore.empty() && OrvanKeyMap::shared().shortcut(OrvanKeyMap::Command::newChat) != newChatBefore)
            OrvanKeyMap::shared().setShortcut(newChatBefore, OrvanKeyMap::Command::newChat);
        OrvanAppTest::TearDown();
    }
};

// A key recorded in the Shortcuts pane is checked against the desktop's own shortcuts, read off the loop (on a
// desktop that is a program run, which would stall every window meanwhile).
TEST_F(ShortcutsPaneTest, ARecordedKeyIsCheckedAgainstTheDesktopReadOffTheLoop) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    const std::optional<Shortcut> taken = ui::shortcutOf(press);
    ASSERT_TRUE(taken.has_value());
    desktopShortcuts.setBindings(std::vector<Shortcut>{*taken});
    ASSERT_NO_FATAL_FAILURE(openPane());
    const int readsBefore = desktopShortcuts.readsOnLoop;
    newChatKey->click();
    loop.runUntilIdle();
    QTest::keyClick(window, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NO_FATAL_FAILURE(keyJudged());
    EXPECT_EQ(desktopShortcuts.readsOnLoop, readsBefore);
    EXPECT_EQ(refusal(), "The desktop uses that key. Choose another.");
    EXPECT_EQ(OrvanKeyMap::shared().shortcut(OrvanKeyMap::Command::newChat), newChatBefore);
}

// A recording reads the desktop's table afresh; a key pressed before that read has answered is judged against
// the table it brings, not against the one read before (which did not hold the key yet).
TEST_F(ShortcutsPaneTest, AKeyRecordedWhileTheDesktopsTableIsReadIsJudgedAgainstWhatTheReadFinds) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    const std::optional<Shortcut> taken = ui::shortcutOf(press);
    ASSERT_TRUE(taken.has_value());
    ASSERT_NO_FATAL_FAILURE(openPane());
    // The desktop has taken the key since the launch read its table, and reading it now takes a while.
    desktopShortcuts.setBindings(std::vector<Shortcut>{*taken});
    desktopShortcuts.slow = true;
    newChatKey->click();
    loop.runUntilIdle();
    QTest::keyClick(window, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    loop.runUntilIdle();
    EXPECT_EQ(OrvanKeyMap::shared().shortcut(OrvanKeyMap::Command::newChat), newChatBefore)
        << "nothing is taken before the desktop's table has answered";
    desktopShortcuts.slow = false;
    ASSERT_NO_FATAL_FAILURE(keyJudged());
    EXPECT_EQ(refusal(), "The desktop uses that key. Choose another.");
    EXPECT_EQ(OrvanKeyMap::shared().shortcut(OrvanKeyMap::Command::newChat), newChatBefore);
}

TEST_F(OrvanAppTest, TheComputerGoingToSleepAndWakingReachesTheAccountsConnections) {
    launch();
    ASSERT_EQ(sleepWake.observed, 1);
    ASSERT_TRUE(sleepWake.sleep && sleepWake.wake);
    PlatformProvider& provider = app->account().provider();
    EXPECT_FALSE(provider.sleeping());
    sleepWake.sleep();
    loop.runUntilIdle();
    EXPECT_TRUE(provider.sleeping());
    sleepWake.wake();
    loop.runUntilIdle();
    EXPECT_FALSE(provider.sleeping());
    loop.advance(std::chrono::seconds(8));  // the account's and the connections' waits after a wake end
}

// The share hand-off and the desktop start the app with their link: it is put aside while the saved session is
// read and opens once the launcher counts as signed in, not on the Quick tab its own sign-in shows.
TEST_F(OrvanAppTest, ALinkThatStartsTheAppOpensWhereItLeadsOnceTheSavedSessionIsRead) {
    saveDeviceToken("token-a");
    app = std::make_unique<OrvanApp>(options());
    app->launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::restoring);
    app->receive(ui::Handover{.links = {"orvan://chat/new"}, .activation = {}});
    settle();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    ASSERT_TRUE(app->launcher().state().signedIn());
    EXPECT_FALSE(app->links().pendingLink().has_value());
    EXPECT_EQ(app->launcher().state().mode(), AppState::Mode::chat);
}

TEST_F(OrvanAppTest, ALinkWaitsForSignInAndThenOpensWithTheAppInFront) {
    launch();
    app->receive(ui::Handover{.links = {"orvan://settings/account"}, .activation = {.token = "tok-1"}});
    loop.runUntilIdle();
    EXPECT_EQ(app->links().pendingLink(), "orvan://settings/account");
    EXPECT_FALSE(settingsWindowShown());

    // Signing in through the browser: the sign-in page opens there and its callback comes back as a link of a
    // later start; the account signs in, comes to the front, and routes the link put aside.
    backend.sessions["token-new"] = {200, testing::sessionReply("acme", "u1")};
    app->account().views().beginSignIn(false);
    loop.driveWhile([this] { return opened.empty() && app->account().account()->phase() == AccountPhase::signingIn; });
    ASSERT_EQ(opened.size(), 1u);
    app->receive(ui::Handover{.links = {backend.callback()}, .activation = {}});
    loop.driveWhile([this] { return app->account().account()->phase() == AccountPhase::signingIn; });
    settle();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    // The chat turns follow the account that signed in.
    ASSERT_TRUE(app->chatTurns().account().has_value());
    EXPECT_EQ(*app->chatTurns().account(), accountKeyText(app->account().provider().platform()->issuer,
                                                          app->account().provider().platform()->subject));
    EXPECT_FALSE(app->links().pendingLink().has_value());
    EXPECT_TRUE(settingsWindowShown());
    EXPECT_EQ(app->settings().navigation().pane(), SettingsPane::account);
    // The window the link opened came forward with the token handed over with the link.
    ASSERT_FALSE(activation.calls().empty());
    EXPECT_EQ(activation.calls().back(),
              (ui::SimulatedWindowActivation::Call{"settingsWindow", {.token = "tok-1", .startupId = std::nullopt}}));
}

TEST_F(OrvanAppTest, TheModelPickerLoadsFromTheSignedInPlatformAndForgetsItAtSignOut) {
    signInWithPlatformToken();
    // The platform lists one model; the chat list and everything else it is asked at sign-in is empty.
    platform->setFallback(answering("v1/models", oneModel));
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    ModelPickerStore& picker = app->account().modelPicker();
    auto load = spawn(loop, picker.load(true));
    loop.driveWhile([&load] { return !load.isDone(); });
    ASSERT_EQ(picker.entries().size(), 1u);
    EXPECT_EQ(picker.entries().front().id, "m1");
    ASSERT_FALSE(platform->requests().empty());
    EXPECT_TRUE(std::ranges::any_of(platform->requests(), [](const HTTPRequest& request) {
        return request.url.find("v1/models") != std::string::npos;
    }));

    auto out = spawn(loop, app->account().account()->signOut());
    loop.driveWhile([&out] { return !out.isDone(); });
    loop.runUntilIdle();
    EXPECT_TRUE(picker.entries().empty());
}

TEST_F(OrvanAppTest, ARestoredSessionLoadsTheModelListOnceForTheLauncherAndTheWindowsChats) {
    signInWithPlatformToken();
    // The gateway's list: one chat model with the limits the launcher reads.
    platform->setFallback(answering("v1/models", R"({"items":[{"id":"m1","display_name":"One","kind":"chat",)"
                                                 R"("callable":true,"hidden":false,"capabilities":[],)"
                                                 R"("max_input_bytes":100000,"max_output_tokens":4000}]})"));
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    loop.runUntilIdle();
    AppState& state = app->launcher().state();
    loop.driveWhile([&state] {
        return state.sessionRestorePending() || state.accountBusy() || state.modelsLoading().contains("tallwick");
    });
    loop.runUntilIdle();
    ASSERT_EQ(state.chatModels().size(), 1u);
    // The window's chat chooses from that list.
    auto scene = app->windows().registry().openScenes();
    ASSERT_FALSE(scene.empty());
    const std::vector<LLMModel> models = app->chats().model(*scene.front()).chatModels();
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models.front().id, "m1");
    // Asked of the platform once: no second load of the chats' own.
    EXPECT_EQ(std::ranges::count_if(platform->requests(),
                                    [](const HTTPRequest& request) { return request.url.ends_with("/v1/models"); }),
              1);
}

// A signed-in start reads the account's library once: the restored window's sidebar loads it as it first shows,
// which stands for the reload the sign-in asked for (that one, 0.25 s later, came after the start had drawn
// everything and made the start last a quarter of a second longer).
TEST_F(OrvanAppTest, ASignedInStartLoadsTheLibraryOnceAsTheRestoredWindowShowsIt) {
    signInWithPlatformToken();
    backend.transport->setFallback([this](const HTTPRequest& request) {
        const auto page = [&request](std::string body) {
            HTTPResponse response;
            response.status = 200;
            response.url = request.url;
            return std::make_pair(toBytes(body), response);
        };
        if (request.url.find("/api/v1/library?") != std::string::npos)
            return page(R"({"items":[{"kind":"canvas","id":"c1","title":"Plan","revision":1,)"
                        R"("last_activity_at":"2026-12-19T09:00:00Z"}]})");
        if (request.url.find("/api/v1/chats/overlays") != std::string::npos) return page(R"({"items":[]})");
        return backend.answer(request);
    });
    const auto libraryLoads = [this] {
        return std::ranges::count_if(backend.transport->requests(), [](const HTTPRequest& request) {
            return request.url.find("/api/v1/library?") != std::string::npos;
        });
    };
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    QWidget* window = onlyMainWindow();
    ASSERT_NE(window, nullptr);
    window->show();
    LibraryModel& library = app->library().model();
    ASSERT_TRUE(settleUntil([&] { return !library.items().empty(); }));
    EXPECT_EQ(library.items().front().id, "c1");
    for (int i = 0; i < 4; ++i) {
        loop.advance(LibraryModel::refreshDelay);
        settleUntil([] { return true; });
    }
    EXPECT_EQ(libraryLoads(), 1);

    // A change the account stream tells of later is still read.
    library.refresh();
    loop.advance(LibraryModel::refreshDelay);
    EXPECT_TRUE(settleUntil([&] { return libraryLoads() == 2; }));
}

// The window switcher's panel is made at the launch's warm-up, after the windows the start shows, not with them.
TEST_F(OrvanAppTest, TheWindowSwitchersPanelIsMadeAtTheWarmUpNotAtTheStart) {
    const auto switcherPanels = [] {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) count += top->objectName() == "switcherPanel" ? 1 : 0;
        return count;
    };
    launch();
    loop.advance(std::chrono::milliseconds(2900));
    EXPECT_EQ(switcherPanels(), 0);
    loop.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(settleUntil([&] { return switcherPanels() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(switcherPanels(), 1);
}

// The launcher's warm-up draws the panel the person will see: asked while the saved session is still being
// restored, it waits for the account to settle and runs then.
TEST_F(OrvanAppTest, TheLaunchersWarmUpWaitsForARestoringAccountToSettle) {
    signInWithPlatformToken();
    app = std::make_unique<OrvanApp>(options());
    app->launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::restoring);
    app->launcher().warmUp();
    EXPECT_TRUE(app->launcher().warmUpWaitsForTheAccount());
    settle();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    EXPECT_FALSE(app->launcher().warmUpWaitsForTheAccount());
    loop.runUntilIdle();

    // Settled, a warm-up runs at once.
    app->launcher().warmUp();
    EXPECT_FALSE(app->launcher().warmUpWaitsForTheAccount());
}

// The warm-up has the installed applications' icons drawn at the launcher rows' size off the main loop, so that
// the first letter that brings their rows paints pictures already made.
TEST_F(OrvanAppTest, TheLaunchersWarmUpPreparesTheInstalledApplicationsIcons) {
    QTemporaryDir data;
    ASSERT_TRUE(QDir().mkpath(data.path() + "/applications"));
    const QString icon = data.path() + "/tool.svg";
    QFile svg(icon);
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><circle cx='12' cy='12' r='9'/></svg>");
    svg.close();
    QFile entry(data.path() + "/applications/tool.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Tool\nExec=true\nIcon=" + icon.toUtf8() + "\n");
    entry.close();
    testing::ScopedEnv home("XDG_DATA_HOME", data.path().toUtf8().constData());
    testing::ScopedEnv dirs("XDG_DATA_DIRS", (data.path() + "/none").toUtf8().constData());
    PreparedIcons::forget();
    launch();
    app->launcher().warmUp();
    EXPECT_TRUE(settleUntil(
        [&] { return PreparedIcons::find(icon.toStdString(), LauncherIcons::applicationIconPixels()) != nullptr; },
        std::chrono::seconds(10)));
    PreparedIcons::forget();
}

TEST_F(OrvanAppTest, ASignedInWindowShowsItsChatOverTheAccountsChatList) {
    signInWithPlatformToken();
    platform->setFallback(answering("v1/chat/sessions",
                                    R"({"items":[{"id":"s1","revision":1,"title":"Trip","search":false,)"
                                    R"("archived":false,"message_count":0,"file_count":0,)"
                                    R"("updated_at":"2024-05-01T12:00:00Z","feature":"chat"}]})"));
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    // The list loads at sign-in (the platform answers off the loop); the window's chat section is the chat
    // view over the scene's chat model.
    loop.driveWhile([this] { return app->chats().sessions().sessions().empty(); });
    ASSERT_EQ(app->chats().sessions().sessions().size(), 1u);
    EXPECT_EQ(app->chats().sessions().sessions().front().id, "s1");
    auto& registry = app->windows().registry();
    ASSERT_EQ(registry.roster().entries().size(), 1u);
    QWidget* window = registry.window(registry.roster().entries().front().id);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->findChild<QWidget*>("chatHeader"), nullptr);
    EXPECT_NE(window->findChild<QWidget*>("composerBar"), nullptr);
    EXPECT_EQ(std::count(app->gaps().named().begin(), app->gaps().named().end(), "chat window"), 0);
    // Answers are read aloud to a screen reader from the window's chat and from the launcher's.
    EXPECT_NE(window->findChild<QWidget*>("spokenAnnouncement"), nullptr);
    QWidget panel;
    QWidget* launcherChat = (*app->launcher().chatScreen())(&panel);
    ASSERT_NE(launcherChat, nullptr);
    EXPECT_NE(launcherChat->findChild<QWidget*>("spokenAnnouncement"), nullptr);

    // Sign-out empties the list.
    auto out = spawn(loop, app->account().account()->signOut());
    loop.driveWhile([&out] { return !out.isDone(); });
    loop.runUntilIdle();
    EXPECT_TRUE(app->chats().sessions().sessions().empty());
}

// From the message field Tab goes round the whole window (the chat's header, the sidebar, the title bar and the
// thread's controls) and back, and each stop is one that shows where the focus is.
TEST_F(OrvanAppTest, TabFromTheMessageFieldGoesRoundTheWholeWindow) {
    signInWithPlatformToken();
    platformAnswers([](const std::string& url) -> std::string {
        if (url.find("/messages") != std::string::npos)
            return R"({"items":[{"id":"u1","role":"user","content":[{"type":"text","text":"Question"}]},)"
                   R"({"id":"a1","role":"assistant","content":[{"type":"text","text":"An answer."}]}],"revision":3})";
        if (url.find("v1/chat/sessions") != std::string::npos)
            return R"({"items":[{"id":"s1","revision":3,"title":"Trip","search":false,"archived":false,)"
                   R"("message_count":2,"file_count":0,"updated_at":"2024-05-01T12:00:00Z","feature":"chat"}]})";
        return R"({"items":[]})";
    });
    launch();
    auto& registry = app->windows().registry();
    ChatModel& chat = app->chats().model(*registry.scene(std::nullopt));
    chat.show("s1");
    loop.driveWhile([&chat] { return chat.thread().messages.empty(); });
    QWidget* field = focusMessageField();
    ASSERT_NE(field, nullptr);
    std::vector<std::string> stops;
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (focused == field) break;
        stops.push_back(focused->objectName().toStdString());
    }
    ASSERT_EQ(QApplication::focusWidget(), field) << "Tab never came back to the message field";
    for (const char* stop : {"share", "search", "kind:chats", "profileButton", "appMenuButton", "copy", "regenerate"})
        EXPECT_NE(std::find(stops.begin(), stops.end(), stop), stops.end()) << stop;
    // The thread's scroll area is no stop of its own: it shows no focus.
    EXPECT_EQ(std::find(stops.begin(), stops.end(), "threadScroll"), stops.end());
}

// "Record" pressed in a chat opens the new-recording sheet over the recordings, and the title typed next goes
// into the sheet: nothing of it reaches the chat's message field.
TEST_F(OrvanAppTest, RecordFromAChatOpensTheNewRecordingSheetAndTheTitleGoesThere) {
    signInWithPlatformToken();
    platformAnswers([](const std::string&) { return R"({"items":[]})"; });
    launch();
    std::shared_ptr<WindowScene> scene = app->windows().registry().scene(std::nullopt);
    ASSERT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
    QPointer<QWidget> field = focusMessageField();
    ASSERT_NE(field, nullptr);
    QWidget* window = field->window();

    QTest::keyClick(field.data(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    loop.runUntilIdle();
    QApplication::processEvents();
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::recordings);
    EXPECT_EQ(scene->navigation().overlay(), MainNavigation::Overlay::newRecording(false));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), "titleField");
    QTest::keyClicks(focused, "Board review");
    QApplication::processEvents();
    auto* title = window->findChild<QLineEdit*>("titleField");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Board review");
    EXPECT_EQ(app->chats().model(*scene).draft(), "");
    if (auto* composer = qobject_cast<QPlainTextEdit*>(field.data())) EXPECT_EQ(composer->toPlainText(), "");
}

TEST_F(OrvanAppTest, ActionsChangedOnTheAccountStreamReloadsTheAccountsActions) {
    saveDeviceToken("token-a");
    backend.transport->setFallback([this](const HTTPRequest& request) {
        if (!request.url.ends_with("/api/v2/actions")) return backend.answer(request);
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        return std::make_pair(
            toBytes(R"({"actions":[{"id":"p1","place":"mac","owner":"personal","name":"Shout","code":"sh"}]})"),
            response);
    });
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    auto accountStream = [this] {
        return std::find_if(streams->connections.begin(), streams->connections.end(),
                            [](const auto& c) { return c->request.url.find("api/v1/events") != std::string::npos; });
    };
    // The account stream opens once the account's jobs admit it (work on other threads).
    loop.driveWhile([&] { return accountStream() == streams->connections.end(); });
    auto events = accountStream();
    ASSERT_NE(events, streams->connections.end());
    (*events)->send("id: 1\ndata: {\"kind\":\"actions.changed\",\"data\":{\"places\":[\"mac\"]}}\n\n");
    AccountActionsStore& actions = app->account().actions();
    loop.driveWhile([&actions] { return actions.actions().empty(); });
    EXPECT_EQ(actions.actions().front().name, "Shout");
    EXPECT_EQ(backend.tokensSentTo("/api/v2/actions").back(), "Bearer token-a");
    EXPECT_EQ(app->account().actionsBridge().launcherActions().front().alias, "sh");
}

TEST_F(OrvanAppTest, TheSettingsLinkOfActionsOpensTheActionsPane) {
    saveDeviceToken("token-a");
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    app->links().open({"orvan://settings/actions"});
    loop.runUntilIdle();
    ASSERT_NE(app->settingsWindow().window(), nullptr);
    EXPECT_EQ(app->settings().navigation().pane(), SettingsPane::actions);
    auto* pane = app->settingsWindow().window()->findChild<QWidget*>("actionsPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_NE(app->settingsWindow().window()->findChild<QWidget*>("newAction"), nullptr);
}

TEST_F(OrvanAppTest, TheChatAndModelsPanesOpenFromTheirLinksOverTheAccountsModels) {
    signInWithPlatformToken();
    platform->setFallback(answering("v1/models", oneModel));
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    const struct {
        const char* link;
        SettingsPane pane;
        const char* shows;  // a part of the pane
    } cases[] = {{"orvan://settings/models", SettingsPane::models, "model:m1"},
                 {"orvan://settings/chat", SettingsPane::chat, "defaultModel"}};
    for (const auto& c : cases) {
        app->links().open({c.link});
        loop.driveWhile([&] {
            return app->settingsWindow().window() == nullptr ||
                   app->settingsWindow().window()->findChild<QWidget*>(c.shows) == nullptr;
        });
        EXPECT_EQ(app->settings().navigation().pane(), c.pane) << c.link;
        EXPECT_TRUE(
            app->settingsWindow().window()->findChild<QWidget*>(c.shows)->isVisibleTo(app->settingsWindow().window()))
            << c.link;
    }
}

// A build tree's app finds the folder worker built beside it (and, without a lasting keychain here, keeps
// folder work off for that reason alone).
TEST_F(OrvanAppTest, TheFolderWorkerOfThisBuildIsFound) {
    ScopedLogCapture log;
    saveDeviceToken("token-a");
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    // The keychain's answer comes back from the runtime's threads: waited for by time, not loop turns.
    EXPECT_TRUE(settleUntil([&] { return log->containsText("folder work is off: no lasting secret store"); },
                            std::chrono::seconds(30)));
    EXPECT_FALSE(log->containsText("No folder worker in this build"));
}

// The launcher over the app's settings: the account's models for quick actions (loaded at sign-in), the
// settings window on Ctrl+, and a delivered action's result counted for time saved.
TEST_F(OrvanAppTest, TheLauncherRunsOnTheAccountsSettingsAndCountsItsDeliveredActions) {
    signInWithPlatformToken();
    backend.transport->setFallback([this](const HTTPRequest& request) {
        if (request.url.ends_with("/api/v1/settings")) {
            return backend.reply(200,
                                 R"({"revision":1,"models":{)"
                                 R"("quick_actions":{"choice":"m9","resolved":"m2"},)"
                                 R"("quick_actions_vision":{"choice":"v1","resolved":"v0","reason":"unavailable"}}})");
        }
        return backend.answer(request);
    });
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    loop.runUntilIdle();
    AppState& state = app->launcher().state();
    LauncherSettings* settings = state.neighbours().settings;
    ASSERT_NE(settings, nullptr);
    // The settings arrive through work off the loop: on a busy machine a while after the start is idle.
    settleUntil([&] { return settings->modelChoice("quick_actions").has_value(); }, std::chrono::seconds(20));
    EXPECT_EQ(settings->modelChoice("quick_actions"), "m2");         // the model the service resolved the choice to
    EXPECT_EQ(settings->modelChoice("quick_actions_vision"), "v1");  // the pick, while it is not available
    EXPECT_EQ(settings->modelChoice("chat"), std::nullopt);

    app->launcher().show();
    auto* panel = dynamic_cast<CommandPanel*>(app->launcher().controller().panel().get());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(settingsWindowShown());
    EXPECT_TRUE(panel->route(Shortcut{',', Shortcut::command}));
    EXPECT_TRUE(settingsWindowShown());

    const Action action = ActionCatalog::actions().front();
    testing::AppStateStage(state).activeAction(action).result("Done.").sending(false);
    state.deliverResult(ActionOutputMode::copy);
    std::int64_t counted = 0;
    for (const auto& [day, counts] : app->settings().usage().ledger().days)
        for (const auto& [kind, n] : counts) counted += n;
    EXPECT_EQ(counted, 1);
}

// The theme of the launcher configuration is the whole app's: the main windows and the launcher take it, and
// with "system" both follow the desktop's colour scheme as it changes. The launcher stays dark when it is not
// to take the windows' theme.
TEST_F(OrvanAppTest, TheThemeChoiceAppliesToTheWindowsAndTheLauncherAndSystemFollowsTheDesktop) {
    ui::setSystemAppearance(Appearance::light);
    launch();
    auto& registry = app->windows().registry();
    ASSERT_EQ(registry.roster().entries().size(), 1u);
    QWidget* window = registry.window(registry.roster().entries().front().id);
    ASSERT_NE(window, nullptr);
    app->launcher().show();
    auto* panel = dynamic_cast<CommandPanel*>(app->launcher().controller().panel().get());
    ASSERT_NE(panel, nullptr);
    const auto looks = [&] { return std::pair(ui::appearanceOf(window), ui::appearanceOf(&panel->widget())); };
    const auto both = [](Appearance a) { return std::pair(a, a); };
    AppState& state = app->launcher().state();
    EXPECT_EQ(state.config().appearance, "dark");
    EXPECT_EQ(looks(), both(Appearance::dark)) << "the default theme, over a light desktop";

    const auto choose = [&](const std::string& theme) {
        AppConfig config = state.config();
        config.appearance = theme;
        testing::AppStateStage(state).config(config);
        state.applyAppearance();
    };
    choose("light");
    EXPECT_EQ(looks(), both(Appearance::light));
    choose("system");
    EXPECT_EQ(looks(), both(Appearance::light));
    ui::setSystemAppearance(Appearance::dark);  // the desktop turns dark
    EXPECT_EQ(looks(), both(Appearance::dark));

    ui::setSystemAppearance(Appearance::light);
    app->settings().appearance().setLauncherSameTheme(false);
    EXPECT_EQ(looks(), std::pair(Appearance::light, Appearance::dark));
    EXPECT_EQ(defaults->boolValue("orvan.appearance.launcherSameTheme"), false);
    app->settings().appearance().setLauncherSameTheme(true);
    EXPECT_EQ(looks(), both(Appearance::light));
}

TEST_F(OrvanAppTest, ALaterStartHandsOverThroughTheRealSocketAndTheLinkRoutesWhenSignedIn) {
    saveDeviceToken("token-a");
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);

    TemporaryDirectory runtime;
    ui::SingleInstance running(runtime.path());
    ASSERT_TRUE(running.acquire());
    std::optional<ui::Handover> received;
    ASSERT_TRUE(running.listen([this, &received](ui::Handover handover) {
        received = handover;
        app->receive(std::move(handover));
    }));

    // The later start, on a thread of its own as in a process of its own: its lock is taken, so it hands over.
    const ui::Handover sent{.links = {"orvan://settings/usage"},
                            .activation = {.token = std::nullopt, .startupId = "xdg-open-1-box_TIME4242"}};
    bool handed = false;
    std::thread later([&] {
        ui::SingleInstance second(runtime.path());
        if (!second.acquire()) handed = second.handOver(sent, std::chrono::seconds(10));
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!received && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    later.join();
    ASSERT_TRUE(handed);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, sent);
    loop.runUntilIdle();

    EXPECT_TRUE(settingsWindowShown());
    EXPECT_EQ(app->settings().navigation().pane(), SettingsPane::usage);
    ASSERT_FALSE(activation.calls().empty());
    EXPECT_EQ(activation.calls().back().window, "settingsWindow");
    EXPECT_EQ(activation.calls().back().request, sent.activation);

    // A plain later start (no link) brings a main window forward, with the app in front.
    app->receive(ui::Handover{.links = {}, .activation = {.token = "tok-2"}});
    loop.runUntilIdle();
    EXPECT_EQ(activation.calls().back().request.token, "tok-2");
}

// The recordings are made before the modules their pages reach: each of those plugs itself in when it is made,
// so that in the made app copying, sharing, the Actions settings and the time saved reach them and nothing is
// missing; once they wind down, the recordings' defaults serve and say what is missing.
TEST_F(OrvanAppTest, RecordingPagesReachTheModulesMadeAfterTheRecordings) {
    saveDeviceToken("token-a");
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    RecordingsModule& recordings = app->recordings();
    const auto recorded = [this] {
        std::int64_t sum = 0;
        for (const auto& [kind, count] : app->settings().usage().monthCounts()) sum += count;
        return sum;
    };

    recordings.pasteboard()->setString("the minutes");
    EXPECT_EQ(app->clipboard().pasteboard().string(), "the minutes");
    EXPECT_EQ(&*recordings.shareServices(), &app->chats().shareServices());
    const std::int64_t before = recorded();
    recordings.settingsLinks()->recordTimeSaved();
    EXPECT_EQ(recorded(), before + 1);
    recordings.settingsLinks()->openActionsSettings();
    EXPECT_TRUE(settingsWindowShown());
    const UUID onAccount = *UUID::parse("16fd2706-8baf-433b-82eb-8c7fada847da");
    const std::optional<LibraryItem> item = recordings.library()->recordingItem(onAccount, "Standup");
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->kind, LibraryItem::Kind::recording);
    for (const char* service : {"clipboard", "library", "settings window", "time saved"})
        EXPECT_EQ(std::ranges::count(app->gaps().named(), service), 0) << service;

    app->windDown();
    recordings.settingsLinks()->openActionsSettings();
    EXPECT_FALSE(settingsWindowShown());
    EXPECT_FALSE(recordings.library()->recordingItem(onAccount, "Standup").has_value());
    EXPECT_EQ(std::ranges::count(app->gaps().named(), "settings window"), 1);
    EXPECT_EQ(std::ranges::count(app->gaps().named(), "library"), 1);
}

// Each section of a main window is the view that the module showing it registered, made for that window; and a
// window shows whatever is registered under a section at its next showing.
TEST_F(OrvanAppTest, EachSectionOfAWindowIsTheViewItsModuleRegistered) {
    saveDeviceToken("token-a");
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    auto& registry = app->windows().registry();
    QWidget* window = onlyMainWindow();
    ASSERT_NE(window, nullptr);
    auto* view = window->findChild<MainWindowView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->signedIn());
    std::shared_ptr<WindowScene> scene = registry.openScenes().front();
    using Section = MainNavigation::Section;
    const auto shown = [&](Section section) {
        scene->navigation().show(section);
        loop.runUntilIdle();
        return view->detail();
    };

    EXPECT_NE(dynamic_cast<ChatView*>(shown(Section::chat)), nullptr);
    EXPECT_NE(dynamic_cast<RecordingsSection*>(shown(Section::recordings)), nullptr);
    EXPECT_NE(dynamic_cast<CanvasSection*>(shown(Section::canvas)), nullptr);
    EXPECT_NE(dynamic_cast<RecentlyDeletedView*>(shown(Section::recentlyDeleted)), nullptr);
    EXPECT_NE(dynamic_cast<DiscoverView*>(shown(Section::discover)), nullptr);
    EXPECT_NE(dynamic_cast<ActivityView*>(shown(Section::activity)), nullptr);

    QPointer<QWidget> made;
    WindowScene* madeFor = nullptr;
    Plug replaced = app->sections().add(Section::discover, [&](WindowScene& asked, QWidget* parent) {
        madeFor = &asked;
        made = new QWidget(parent);
        return made.data();
    });
    shown(Section::chat);
    QWidget* discover = shown(Section::discover);
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(discover, made.data());
    EXPECT_EQ(madeFor, scene.get());
    shown(Section::chat);
}

// Shutdown in two phases: every module winds down while all of them live (the account window closes, and a
// refresh its pane began ends on the settings it works on), then the modules are destroyed without running the
// main loop again. The usage pane's month is still on its way when the app winds down (as under load, where its
// hop to the account's token takes its time): that refresh too ends in the wind-down, not when its model goes.
TEST_F(OrvanAppTest, WindingDownEndsTheModulesWorkAndDestroyingTheAppRunsNothingOnTheLoop) {
    saveDeviceToken("token-a");
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    std::atomic<int> monthsAsked = 0;
    backend.transport->setBeforeAnswer([this, &monthsAsked](const HTTPRequest& request) -> Task<void> {
        if (request.url.find("/me/time-saved") == std::string::npos) co_return;
        ++monthsAsked;
        co_await sleepFor(clock, std::chrono::hours(1));
    });
    app->links().open({"orvan://settings/usage"});
    ASSERT_TRUE(settleUntil([&monthsAsked] { return monthsAsked.load() > 0; }));
    ASSERT_TRUE(settingsWindowShown());
    ASSERT_FALSE(app->windows().registry().openScenes().empty());

    app->windDown();
    EXPECT_FALSE(settingsWindowShown());
    EXPECT_TRUE(std::ranges::none_of(QApplication::topLevelWidgets(), [](QWidget* top) {
        return top->objectName() == QLatin1String(WindowRegistry::frameName.data()) && top->isVisible();
    }));
    bool ran = false;
    loop.post([&ran] { ran = true; });
    app.reset();
    EXPECT_FALSE(ran) << "a module's destructor ran the main loop";
    loop.runUntilIdle();
    EXPECT_TRUE(ran);
    backend.transport->setBeforeAnswer(nullptr);
}

// The app's keychain, whose reads of one item wait while it is held (a slow Secret Service).
class HeldKeychain final : public KeychainBackend {
public:
    HeldKeychain(std::shared_ptr<KeychainBackend> inner, KeychainName held) : inner_(std::move(inner)), held_(held) {}
    std::optional<Bytes> read(const std::string& service, const std::string& account) override {
        if (service == held_.service && account == held_.account) {
            std::unique_lock lock(mutex_);
            ++reads_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !holding_; });
        }
        return inner_->read(service, account);
    }
    void write(const std::string& service, const std::string& account, const Bytes& secret) override {
        inner_->write(service, account, secret);
    }
    bool remove(const std::string& service, const std::string& account) override {
        return inner_->remove(service, account);
    }
    void hold(bool holding) {
        std::lock_guard lock(mutex_);
        holding_ = holding;
        changed_.notify_all();
    }
    int reads() {
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    std::shared_ptr<KeychainBackend> inner_;
    KeychainName held_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    int reads_ = 0;
};

// The person quits right after the start, while the saved session is being restored: the restore ends with the
// wind-down, not as a failure. Nothing of the account is forgotten (the next start restores it as usual), and what
// was held, once it comes after all, connects none of the streams the wind-down closed. Held: the keychain's read
// of the device token; the session's request of a first start (no saved session yet); the refresh of a saved one.
TEST_F(OrvanAppTest, AQuitDuringTheRestoreLeavesTheAccountAsItStoodAndConnectsNothingAfter) {
    auto keychain = std::make_shared<HeldKeychain>(secrets, vault.deviceToken);
    vault.keychain = std::make_shared<OrvanKeychain>(
        std::make_shared<FileKeychain>(FileKeychain::Access::team, keychain),
        std::make_shared<FileKeychain>(FileKeychain::Access::creatorOnly, keychain), nullptr);
    enum class Held { tokenRead, sessionAsked, sessionRefreshed };
    for (const Held held : {Held::tokenRead, Held::sessionAsked, Held::sessionRefreshed}) {
        SCOPED_TRACE(held == Held::tokenRead ? "token read" : held == Held::sessionAsked ? "session" : "refresh");
        {
            const AllowBlocking saving;  // the test's own keychain, written before the start
            saveDeviceToken("token-a");
        }
        if (held == Held::sessionRefreshed) {  // a first start saves the session
            launch();
            ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
            app->windDown();
            app.reset();
            loop.runUntilIdle();
        }
        std::atomic<int> asked = 0;
        if (held != Held::tokenRead) {
            backend.transport->setBeforeAnswer([this, &asked](const HTTPRequest& request) -> Task<void> {
                if (!request.url.ends_with("/api/v1/session")) co_return;
                ++asked;
                co_await sleepFor(clock, std::chrono::hours(1));
            });
        }
        keychain->hold(held == Held::tokenRead);
        const int readsBefore = keychain->reads();
        app = std::make_unique<OrvanApp>(options());
        app->launch();
        ASSERT_TRUE(settleUntil([&] { return held == Held::tokenRead ? keychain->reads() > readsBefore : asked > 0; }));
        const std::size_t opened = streams->requests.size();

        app->windDown();
        keychain->hold(false);
        loop.advance(std::chrono::hours(1));  // the held answer comes
        waitForIdleRuntime(std::chrono::seconds(10));
        loop.runUntilIdle();
        EXPECT_EQ(streams->requests.size(), opened);
        EXPECT_FALSE(app->account().streams().events().connected());
        EXPECT_FALSE(app->account().streams().person().running());
        EXPECT_NE(app->account().account()->phase(), AccountPhase::signedOut);
        EXPECT_FALSE(app->account().account()->failure().has_value());
        app.reset();
        loop.runUntilIdle();
        backend.transport->setBeforeAnswer(nullptr);
        {
            const AllowBlocking reading;  // the test's own look at the keychain
            EXPECT_EQ(secrets->read(vault.deviceToken.service, "token"), std::optional(toBytes("token-a")));
        }

        launch();
        EXPECT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
        auto out = spawn(loop, app->account().account()->signOut());  // the next case starts with none saved
        loop.driveWhile([&out] { return !out.isDone(); });
        app->windDown();
        app.reset();
        loop.runUntilIdle();
    }
}

// A backend on this computer's loopback, held by another user's program as the app starts, is this user's by a
// later start: the saved session is restored then. The person quits while that restore's session request is
// unanswered: the restore ends with the wind-down, and the answer, when it comes, is taken by nothing (no session,
// none of the streams the wind-down closed); the next start restores the session as usual.
TEST_F(OrvanAppTest, AQuitDuringTheRestoreOfALaterStartConnectsNothingAfter) {
    network.backendURL = "http://127.0.0.1:9/";
    std::atomic<uid_t> holder = 65534;
    OrvanApp::Options o = options();
    o.loopbackListeners = [&holder](int, LoopbackListeners::Addresses) {
        return std::optional(std::vector<uid_t>{holder.load()});
    };
    {
        const AllowBlocking saving;  // the test's own keychain, written before the start
        saveDeviceToken("token-a");
    }
    std::atomic<int> asked = 0;
    backend.transport->setBeforeAnswer([this, &asked](const HTTPRequest& request) -> Task<void> {
        if (!request.url.ends_with("/api/v1/session")) co_return;
        ++asked;
        co_await sleepFor(clock, std::chrono::hours(1));
    });
    app = std::make_unique<OrvanApp>(o);
    app->launch();
    settle();  // the launcher state's restore, whose request the gate refused
    ASSERT_TRUE(app->backendRefusal());
    ASSERT_EQ(asked, 0);
    holder = ::getuid();
    app->receive(ui::Handover{.links = {}, .activation = {}});
    ASSERT_TRUE(settleUntil([&asked] { return asked > 0; }));
    const std::size_t opened = streams->requests.size();

    app->windDown();
    loop.advance(std::chrono::hours(1));  // the held answer comes
    loop.runUntilIdle();
    EXPECT_FALSE(app->account().account()->session().has_value()) << "the answer was taken after the wind-down";
    EXPECT_EQ(streams->requests.size(), opened);
    EXPECT_FALSE(app->account().streams().events().connected());
    EXPECT_FALSE(app->account().streams().person().running());
    app.reset();
    loop.runUntilIdle();
    backend.transport->setBeforeAnswer(nullptr);

    app = std::make_unique<OrvanApp>(o);
    app->launch();
    settle();
    EXPECT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
}

// The desktop's start at login (the login item's argument) comes up in the tray: no main window shows, and the
// saved windows are kept as they were, until the person opens one from the tray.
TEST_F(OrvanAppTest, ALoginStartShowsNoWindowUntilThePersonOpensOne) {
    saveDeviceToken("token-a");
    launch();
    ASSERT_EQ(app->windows().registry().roster().entries().size(), 1u);
    const UUID saved = app->windows().registry().roster().entries().front().id;
    app->windows().registry().quit();  // stores the roster
    app->windDown();
    app.reset();
    loop.runUntilIdle();

    const auto visibleWindows = [] {
        return std::ranges::count_if(QApplication::topLevelWidgets(), [](QWidget* top) {
            return top->objectName() == QLatin1String(WindowRegistry::frameName.data()) && top->isVisible();
        });
    };
    OrvanApp::Options atLogin = options();
    atLogin.startInTray = true;
    app = std::make_unique<OrvanApp>(std::move(atLogin));
    app->launch();
    settle();
    loop.advance(std::chrono::seconds(3));  // the launch's later steps
    EXPECT_EQ(visibleWindows(), 0);
    EXPECT_TRUE(app->windows().registry().openScenes().empty());
    app->windows().registry().save();  // nothing of the saved windows was made: they stay saved

    app->windows().bringDefaultForward();  // the tray's "Open Orvan"
    loop.runUntilIdle();
    EXPECT_EQ(visibleWindows(), 1);
    ASSERT_EQ(app->windows().registry().openScenes().size(), 1u);
    EXPECT_EQ(app->windows().registry().openScenes().front()->id(), saved);
}

// A canvas's folder picker has a short title, and what attaching means is its message (the whole sentence stood
// cut off as its title).
TEST_F(OrvanAppTest, TheCanvasFolderPickerHasAShortTitleAndItsSentenceAsItsMessage) {
    CanvasModel* canvas = signedInWindowsCanvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->services()->chooseFolder);
    auto chosen = spawn(loop, canvas->services()->chooseFolder());
    QFileDialog* dialog = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    loop.driveWhile([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "folderChooser" && top->isVisible()) dialog = qobject_cast<QFileDialog*>(top);
        return dialog == nullptr && std::chrono::steady_clock::now() < deadline;
    });
    ASSERT_NE(dialog, nullptr) << "the desktop's portal answered instead of Qt's dialog";
    EXPECT_EQ(dialog->windowTitle(), "Attach a folder");
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Attach");
    auto* message = dialog->findChild<QLabel*>("message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Orvan reads the folder on this computer; only the excerpts a question needs leave it.");
    EXPECT_TRUE(message->isVisible());
    dialog->reject();
    loop.driveWhile([&] { return !chosen.isDone(); });
    EXPECT_EQ(chosen.wait(), std::nullopt);
}

// The canvas page's "open settings" of its folder sources opens Settings on the Canvas pane: this desktop keeps
// no privacy page for files and folders, and that pane's first setting decides whether canvases read folders.
TEST_F(OrvanAppTest, TheCanvasPagesFolderSettingsOpenTheCanvasPane) {
    CanvasModel* canvas = signedInWindowsCanvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->services()->bridge.openFolderSettings);
    canvas->services()->bridge.openFolderSettings();
    loop.runUntilIdle();
    EXPECT_TRUE(settingsWindowShown());
    EXPECT_EQ(app->settings().navigation().pane(), SettingsPane::canvas);
}

}  // namespace
}  // namespace orvan
