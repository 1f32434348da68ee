// Orvan: one running copy per session. A later copy hands its links to the running one and exits. The
// running copy logs the build line, runs the launch sequence and the Qt application, whose event loop
// drives the main run loop, until it is asked to quit (the tray menu, SIGINT or SIGTERM).

#include <pthread.h>
#include <signal.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "account/session/OrvanAccount.h"
#include "account/usage/OrvanAccountUsage.h"
#include "account/usage/UsageModel.h"
#include "account/views/AccountViewDesktop.h"
#include "account/views/OrvanAccountViews.h"
#include "app/settings/AccountSettingsModel.h"
#include "app/shell/AccountShell.h"
#include "app/settings/AccountWindow.h"
#include "app/settings/AccountWindowSources.h"
#include "app/launch/AppActivation.h"
#include "app/links/AppLinks.h"
#include "app/links/HandoffOffer.h"
#include "app/identity/IdentityMoveShell.h"
#include "app/launch/Launch.h"
#include "app/launch/LaunchServices.h"
#include "app/keys/LauncherKeyPromptView.h"
#include "app/monitors/MacMonitors.h"
#include "app/shell/MainWindowsShell.h"
#include "app/tray/MenuBarMark.h"
#include "app/identity/OlderCopiesPlatform.h"
#include "app/quit/QuitDecision.h"
#include "app/quit/QuitDialogView.h"
#include "app/settings/SettingsPane.h"
#include "app/links/SharedItemsFolder.h"
#include "app/launch/ShellComponents.h"
#include "app/tray/ShellMenu.h"
#include "app/tray/TrayItem.h"
#include "app/updates/UpdaterController.h"
#include "base/async/Executor.h"
#include "base/async/RunLoop.h"
#include "launcher/foundation/IdentityMove.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "launcher/gateway/PlatformProvider.h"
#include "os/bundle/Bundle.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/log/Log.h"
#include "os/loginitem/LoginItemService.h"
#include "os/paths/AppPaths.h"
#include "os/permissions/Permissions.h"
#include "os/settingslinks/SystemSettingsLinks.h"
#include "os/webauth/SystemBrowserWebAuthSession.h"
#include "ui/qt/Browser.h"
#include "ui/qt/DesktopConditions.h"
#include "ui/qt/DesktopSettings.h"
#include "ui/qt/DetachedProcess.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/HostWindow.h"
#include "ui/qt/MainLoopDriver.h"
#include "ui/qt/PortalHotkeyBackend.h"
#include "ui/qt/SingleInstance.h"
#include "windows/scene/FrontApp.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"

namespace {

using namespace orvan;

// The services of this build: the main windows and the front-app watch are real; the rest are the logging
// stand-ins until their subsystems come.
class AppServices final : public UnavailableServices {
public:
    MainWindowsShell* windows = nullptr;
    AccountWindow* account = nullptr;

    void restore() override { windows->restore(); }
    void bringDefaultForward() override { windows->bringDefaultForward(); }
    void startWatch() override { FrontApp::shared().start(); }
    void prepareWindowsForQuit() override { windows->quit(); }
    void openRecordingsHome() override {
        if (auto scene = windows->registry().scene(std::nullopt))
            scene->navigation().open(MainNavigation::Page::home());
    }
    void openCanvas(const std::string& id) override {
        if (auto scene = windows->registry().scene(WindowItem::canvas(id))) scene->navigation().openCanvas(id);
    }
    void openCanvasHome() override {
        if (auto scene = windows->registry().scene(std::nullopt)) scene->navigation().openCanvas(std::nullopt);
    }
    bool isSettingsPane(std::string_view id) const override { return settings_pane::parse(id).has_value(); }
    // The settings window is not built yet: the account window stands in for it, on the account or usage
    // pane when one of them is named.
    void showSettings(const std::optional<std::string>& pane) override {
        account->show();
        if (pane == "usage") account->showPane(AccountWindow::Pane::usage);
        if (pane == "account") account->showPane(AccountWindow::Pane::account);
    }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace orvan;

    // For the start-up benchmark: ORVAN_EXIT_AT=entry ends the process as soon as main runs (the libraries
    // are loaded), ORVAN_EXIT_AT=ready once the tray item is shown and the main loop has gone idle.
    const char* exitAt = std::getenv("ORVAN_EXIT_AT");
    const std::string_view exitPoint = exitAt != nullptr ? exitAt : "";
    if (exitPoint == "entry") return 0;

    // Signals are taken by one waiting thread, so block them before any other thread starts.
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);

    // Without a display (a terminal session, CI) the app still runs, on Qt's offscreen platform.
    const bool noDisplay = std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
                           std::getenv("WAYLAND_DISPLAY") == nullptr;
    if (noDisplay) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    std::vector<std::string> links;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("orvan:", 0) == 0) links.push_back(argument);
    }

    ui::SingleInstance instance(ui::SingleInstance::defaultFolder());
    if (!instance.acquire()) {
        QCoreApplication core(argc, argv);
        if (instance.handOver(links, std::chrono::seconds(5))) {
            log::app().notice("handed %{public}d link(s) to the running copy", static_cast<int>(links.size()));
            return 0;
        }
        log::app().error("another copy holds the lock but does not answer");
        return 1;
    }

    RunLoop& loop = RunLoop::main();
    // The former identity's settings come over once, before anything reads the defaults.
    const IdentityMoveShell::Placement placement = IdentityMoveShell::Placement::current();
    IdentityMoveShell::carryOver(placement, UserDefaults::standard());
    if (noDisplay) log::app().notice("no display; running offscreen");
    // Faults the async runtime survives (work for a closed executor, work that threw) go to the log.
    setFaultReporter([](const char* what) { log::app().error("async runtime: %{public}s", what); });

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the app lives in the tray, not in a window
    ui::installAppFont();
    ui::DesktopSettings desktopSettings;  // the desktop's dark or light preference and its animation switch
    ui::MainLoopDriver driver(loop);

    AppServices missing;
    ui::QtNetworkPath networkPath;
    StatvfsFreeSpace freeSpace;
    ui::LogindSleepWake sleepWake;
    const char* home = std::getenv("HOME");
    // Web sign-in runs in the person's browser; its callback comes back as an "orvan://auth/..." link.
    auto webSignIn = std::make_shared<SystemBrowserWebAuthProvider>(ui::openInBrowser, loop);
    AccountShell account(AccountShell::Options{.webAuth = webSignIn, .missing = missing, .activateApp = [] {}});
    MacMonitors monitors(loop, networkPath, freeSpace, home != nullptr ? home : "/", missing, account);
    SleepWakeHandlers sleepWakeHandlers(loop, monitors, missing, account);
    SharedItemsFolder sharedItems(SharedItemsFolder::appGroup(Bundle::main()), AppPaths::shared(),
                                  [] { return std::chrono::system_clock::now(); });
    AppLinks appLinks(missing, sharedItems, [webSignIn](const std::string& link) { webSignIn->deliver(link); });

    // Updates: Linux has no update framework (the package manager updates the app); the controller runs
    // over one that finds no feed.
    const bool production = OrvanEnvironment::current().value() == OrvanEnvironment::production;
    LoggingUserDriver standardDriver;
    UpdaterController updater(
        loop, missing, standardDriver,
        [](UpdateUserDriver&, UpdateDelegate&) { return std::make_unique<FeedlessUpdateFramework>(); },
        UpdaterController::Options{
            production,
            production && IdentityMove::isInstalled(Bundle::main().bundlePath(), IdentityMove::applicationFolders()),
            [](std::string_view message, std::string_view information) {
                QMessageBox alert(QMessageBox::Warning, QString::fromUtf8(message.data(), message.size()),
                                  QString::fromUtf8(message.data(), message.size()));
                alert.setInformativeText(QString::fromUtf8(information.data(), information.size()));
                alert.exec();
            }});

    // Global shortcuts: X11 key grabs, or the desktop portal on Wayland; key-downs run on the main loop.
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    SystemSettingsLinks settingsLinks(desktop != nullptr ? desktop : "", ui::startDetached);
    SystemDesktopShortcuts desktopShortcuts;
    std::unique_ptr<LauncherKeyPrompt> launcherKeyPrompt;
    const auto post = [&loop](std::function<void()> work) { loop.post(std::move(work)); };
    ShellShortcuts shellShortcuts([post] { return ui::makeDesktopHotkeyBackend(post); }, post, UserDefaults::standard(),
                                  desktopShortcuts,
                                  [&](LauncherKey& key) {
                                      if (!launcherKeyPrompt)
                                          launcherKeyPrompt = std::make_unique<LauncherKeyPrompt>(key, settingsLinks);
                                      launcherKeyPrompt->show();
                                  });

    // Main windows: Handoff has no Linux counterpart, so offers publish nothing.
    NoHandoffPublisher handoffPublisher;
    HandoffOffer handoff(handoffPublisher, [&missing] { return missing.platformUserId(); });
    OrvanAccountViews accountViews(account.account());
    const AccountPortalLinks portal = AccountPortalLinks::of(account.provider());
    MainWindowsShell mainWindows(MainWindowsShell::Options{
        .account = accountViews,
        .portal = portal,
        .missing = missing,
        .offerHandoff = [&handoff](const std::string& link) { handoff.offer(link); },
        .withdrawHandoff = [&handoff] { handoff.withdraw(); },
        .showSettings = [&missing] { missing.showSettings(std::nullopt); },  // the account window
        .showAccountSettings = [&missing] { missing.showSettings("account"); },
        .checkForUpdates = [&updater] { updater.checkForUpdates(); },
        .buildLine = ShellMenu::currentBuildLine});
    missing.windows = &mainWindows;

    // The account's settings data, its time-saved statistics and the account window ("Settings…").
    OrvanAccountUsage usageAccount(account.account());
    AccountSettingsModel accountSettings(AccountSettingsModel::Environment{
        .account = usageAccount,
        .changes = accountViews,
        .platform = [&account]() -> std::optional<PlatformAccountAPI> {
            const std::optional<PlatformSession>& platform = account.provider().platform();
            if (!platform) return std::nullopt;
            return PlatformAccountAPI(PlatformClient(platform->api, platform->tokens, account.provider().session()));
        },
        .newKey = {}});
    UsageModel usage(usageAccount, accountSettings, UserDefaults::standard(), systemClock(), loop);
    NoUsagePaneSources usageSources;
    AppSignOutSources signOutSources(missing, account,
                                     [&account, &loop] { spawn(loop, account.account()->signOut()); });
    AccountWindow accountWindow(
        AccountWindow::Environment{.account = accountViews,
                                   .settings = accountSettings,
                                   .usage = usage,
                                   .usageSettings = accountSettings,
                                   .usageSources = usageSources,
                                   .signOut = signOutSources,
                                   .clock = systemClock(),
                                   .loop = loop,
                                   .portal = portal,
                                   .openURL = [](const URL& url) { ui::openInBrowser(url); },
                                   .computerName = thisComputerName,
                                   .locale = TimeSaved::Calendar::current().locale,
                                   .showSignIn = [&mainWindows] { mainWindows.bringDefaultForward(); }});
    missing.account = &accountWindow;

    // The window switcher is not built yet, so it asks for no previews.
    IdentityMoveShell identityMove(
        placement, IdentityMoveShell::Environment{
                       .defaults = UserDefaults::standard(),
                       .loginItem = makeSystemLoginItemService(),
                       .probe = makeSystemPermissionsProbe(),
                       .links = settingsLinks,
                       .clock = systemClock(),
                       .loop = loop,
                       .appIsActive = appIsActive,
                       .switcherWantsPreviews = [] { return false; },
                       .askRunningToQuit = [](const auto& copies) { older_copies::askProgramsRunningFrom(copies); },
                       .moveToTrash = older_copies::moveToTrash,
                   });
    // A quit closes every window first: windows closed because the app quits are no answer.
    onAppQuitting(&app, [&identityMove] { identityMove.setTerminating(); });

    AppDelegate delegate(
        loop,
        LaunchServices{missing, missing, missing, monitors, missing, shellShortcuts, missing, missing, shellShortcuts,
                       missing, sleepWake, missing, updater, missing, identityMove},
        [&] { sleepWakeHandlers.handleSleep(); }, [&] { sleepWakeHandlers.handleWake(); });
    delegate.launch();  // its first step writes the build line
    account.start();    // the saved session is restored without waiting for the network
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &app, [&](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) return;
        delegate.didBecomeActive();
        updater.didBecomeActive();
    });

    // The instance outlives everything below: a copy that connects while the app winds down is not served.
    auto serving = std::make_shared<bool>(true);
    if (instance.listen([&, serving](std::vector<std::string> handed) {
            if (!*serving) return;
            if (handed.empty()) {
                // A plain second start is a reopen: a main window comes forward unless one is visible.
                bool visible = false;
                for (QWidget* top : QApplication::topLevelWidgets()) visible = visible || top->isVisible();
                delegate.reopen(visible);
            } else {
                appLinks.open(handed);
            }
        })) {
        log::app().notice("listening for links");
    }
    if (!links.empty()) loop.post([&] { appLinks.open(links); });

    // Quitting from the menu goes through the quit decision; with work running it answers later, from the
    // quit dialog.
    std::unique_ptr<ui::HostWindow> quitPanel;
    QuitDecision* decision = nullptr;
    QuitDecision quitDecision(
        loop, missing,
        [](bool quit) {
            if (quit) QCoreApplication::quit();
        },
        [&](const QuitWork& work) {
            auto* view = new QuitDialogView(work, [&decision, work](bool quit) { decision->answerQuit(quit, work); });
            quitPanel = std::make_unique<ui::HostWindow>(view, QString());
            quitPanel->setWindowModality(Qt::ApplicationModal);
            quitPanel->present();
        },
        [&] {
            if (!quitPanel) return;
            quitPanel->hide();
            quitPanel.release()->deleteLater();
        });
    decision = &quitDecision;
    ShellMenu shellMenu(
        missing,
        [&] {
            if (quitDecision.decideQuit() == QuitDecision::Reply::terminateNow) QCoreApplication::quit();
        },
        ShellMenu::WindowCommands{.openOrvan = [&] { mainWindows.bringDefaultForward(); },
                                  .newChat = [&] { mainWindows.newChat(); },
                                  .showActivity = [&] { mainWindows.showActivity(); }});
    MenuContent menuContent(shellMenu, shellMenu);
    TrayItem tray(menuContent);
    MenuBarMark menuBarMark(UserDefaults::standard(), [&loop, &tray](bool shown) {
        loop.post([&tray, shown] { tray.setVisible(shown); });  // the change may come from any thread
    });
    tray.setVisible(menuBarMark.shown());

    if (exitPoint == "ready") QTimer::singleShot(0, [] { QCoreApplication::quit(); });

    std::mutex waiterMutex;
    bool appQuit = false;      // the app ended on its own; the waiter's signal only wakes it
    bool waiterWoken = false;  // the waiter has had its signal
    std::thread signalWaiter([&] {
        int signal = 0;
        const bool received = sigwait(&quitSignals, &signal) == 0;
        std::lock_guard lock(waiterMutex);
        waiterWoken = true;
        if (appQuit || !received) return;
        log::app().notice("quitting on signal %{public}d", signal);
        // A signal (the session ending, a kill) cannot wait for the quit dialog: the steps before
        // termination run, then the app ends.
        loop.post([&quitDecision] {
            quitDecision.prepareToTerminate();
            QCoreApplication::quit();
        });
    });

    const int status = QApplication::exec();
    *serving = false;
    {
        std::lock_guard lock(waiterMutex);
        appQuit = true;
        if (!waiterWoken) pthread_kill(signalWaiter.native_handle(), SIGTERM);
    }
    signalWaiter.join();
    loop.runUntilIdle();
    log::app().notice("quit");
    return status;
}
