#pragma once

// OrvanApp: the running app's composition root. It owns one module per subsystem, each built from what it
// needs and plugged into the interfaces its callers declare; a subsystem this build does not have yet is a
// stand-in of app/launch/NotYetBuilt.h that names itself in the log once. The outside world (clock, user
// defaults, folders, the browser, the desktop's facilities) comes in through Environment, so that a test
// builds the whole app offscreen over fakes.
//
// Adding a subsystem: build its module as a member below (replacing its stand-in, if it has one) and hand it
// to the interfaces that reach it; every caller that goes through those interfaces follows.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/keychain/KeychainVault.h"
#include "app/identity/IdentityMoveShell.h"
#include "app/launch/AppRoutes.h"
#include "app/launch/Launch.h"
#include "app/launch/NotYetBuilt.h"
#include "app/launch/ShellComponents.h"
#include "app/shell/AccountShell.h"
#include "app/shell/AnswerRendering.h"
#include "app/shell/DesktopActivation.h"
#include "app/shell/FolderWorkShell.h"
#include "app/shell/LauncherModule.h"
#include "app/shell/LauncherToolsShell.h"
#include "app/shell/WindowSwitcherModule.h"
#include "base/Observable.h"
#include "base/URL.h"
#include "launcher/tools/FrontAppReaders.h"
#include "ui/qt/SingleInstance.h"

class QObject;

namespace orvan {

class AccountWindow;
class ChatShell;
class DiscoverShell;
class LauncherChatShell;
class ToolHost;
class ChatTurnsModule;
class ClipboardModule;
class GlobalShortcuts;
class Pasteboard;
class SystemBrowserWebAuthProvider;
class AppLinks;
class AppPaths;
class ScriptShortcuts;
class ShortcutsActions;
class Clock;
class DesktopShortcuts;
class FreeSpace;
class LoginItemService;
class MainWindowsShell;
class NetworkPathMonitor;
class PermissionsProbe;
class QuitDecision;
class RunLoop;
class SleepWakeSource;
class TrayItem;
class UpdaterController;
class UserDefaults;

class OrvanApp {
public:
    // The desktop's facilities.
    struct Desktop {
        NetworkPathMonitor& networkPath;
        FreeSpace& freeSpace;
        SleepWakeSource& sleepWake;
        ShellShortcuts::BackendFactory hotkeys;  // global shortcuts
        const DesktopShortcuts& desktopShortcuts;
        std::string desktopName;                                            // XDG_CURRENT_DESKTOP
        std::function<bool(const std::vector<std::string>&)> startProgram;  // system settings pages
        std::shared_ptr<LoginItemService> loginItem;
        std::shared_ptr<PermissionsProbe> permissions;
        ui::WindowActivation& activation;
        std::function<void()> watchFrontApp;
        // The name of the last other application that became active (its window class), for the clipboard
        // history's records; none when unknown.
        std::function<std::optional<std::string>()> frontAppName;
        // Shows an alert (message, informative text) without waiting for it.
        std::function<void(std::string_view, std::string_view)> showAlert;
        // Ends the app's event loop.
        std::function<void()> quit;
        // The window switcher's windows and keys (blocks; called off the main thread); none: it stays off.
        std::function<WindowSwitcherDesktop()> windowSwitcher;
        // The snippets' and capture triggers' keys and typing (blocks; called off the main thread), and the
        // screen-area picker; none: neither is available.
        std::function<LauncherToolsDesktop()> launcherTools = {};
        std::function<ScreenAreaSystem()> screenArea = {};
        // The readers of the app in front (activations, window titles, selected text); none: nothing is read.
        std::function<std::unique_ptr<FrontAppReaders>(RunLoop&)> frontAppReaders = {};
        // The desktop clipboard, one for the whole app (a simulated one when absent).
        std::function<std::unique_ptr<Pasteboard>(RunLoop&)> pasteboard = {};
        // The launcher panel's typed keys, started programs and selection (simulated when absent).
        LauncherModule::Desktop launcher = {};
        // Serves the Shortcuts actions to scripts (the session bus); absent: not served.
        std::function<std::shared_ptr<void>(ShortcutsActions&)> serveScripts;
    };

    struct Environment {
        Clock& clock;
        RunLoop& loop;
        UserDefaults& defaults;
        AppPaths& paths;
        std::optional<std::string> appGroup;      // the shared-items folder's group
        std::filesystem::path home;               // free space is watched on its volume
        std::function<bool(const URL&)> openURL;  // the person's browser; false when it could not open
        IdentityMoveShell::Placement placement;
        bool production = false;
        std::optional<AccountVault> vault;  // the app keychain's items when absent
        AccountShell::Network network;      // the real transports where absent
        Desktop desktop;
    };

    explicit OrvanApp(Environment environment);
    ~OrvanApp();
    OrvanApp(const OrvanApp&) = delete;
    OrvanApp& operator=(const OrvanApp&) = delete;

    // Runs the launch sequence, restores the saved session and shows the tray item.
    void launch();
    // The tray menu's "Quit Orvan": through the quit decision.
    void quitFromMenu();
    // Links this process was started with.
    void openLinks(const std::vector<std::string>& links);
    // A later start handed over its links (none: it asks to be shown) and its proof of the person's action.
    void receive(ui::Handover handover);
    // A signal asks the app to end: the steps before termination run, then the event loop ends.
    void terminate();

    AccountShell& account() { return account_; }
    MainWindowsShell& windows();
    AccountWindow& accountWindow();
    AppLinks& links();
    QuitDecision& quitDecision();
    TrayItem& tray();
    // The key grabs the global shortcuts hold with the window system now.
    std::size_t keyGrabs() const;
    DesktopActivation& activation() { return activation_; }
    const ServiceGaps& gaps() const { return gaps_; }
    ChatTurnsModule& chatTurns() { return *chatTurns_; }
    ChatShell& chats() { return *chats_; }
    LauncherModule& launcher() { return *launcher_; }

private:
    // The launcher tools' ways into the shortcuts and the launcher panel.
    GlobalShortcuts& shortcutsForTools();
    bool launcherRequiresSignIn();
    // The clipboard history looks at the clipboard (the background capture's tick).
    void captureClipboard();
    void hideLauncherForCapture();
    void deliverScreenArea(Bytes png);

    // The modules of the built subsystems, in the order they are made (OrvanApp.cpp).
    struct Windows;    // main windows, Handoff offers
    struct Updates;    // the update controller over the update fence
    struct Settings;   // the account window standing in for the settings window, its statistics
    struct Shortcuts;  // global shortcuts, the launcher key and its prompt
    struct Monitors;   // network path, free space, sleep and wake
    struct Links;      // app links and the shared-items folder
    struct Quit;       // the quit decision and its dialog
    struct Tray;       // the tray item and its menu

    SettingsWindow& settingsWindow();
    void hostLauncherScreens();

    Environment env_;
    ServiceGaps gaps_;
    std::unique_ptr<QObject> context_;  // the app's Qt connections end with the app

    // Subsystems not built yet: one stand-in per interface.
    UnbuiltCanvas canvas_{gaps_};
    UnbuiltTextServices textServices_{gaps_};
    UnbuiltLauncherChat chat_{gaps_};
    UnbuiltRecordings recordings_{gaps_};

    // Built subsystems.
    AnswerRendering markdown_;
    DesktopActivation activation_;
    std::shared_ptr<SystemBrowserWebAuthProvider> webSignIn_;  // sign-in pages in the person's browser
    FolderWorkShell folderWork_;                               // before the account, whose streams wake it
    AccountShell account_;
    std::unique_ptr<Pasteboard> pasteboard_;  // the desktop clipboard: the launcher's, the tools' and the history's
    LauncherToolsShell tools_{{.gaps = gaps_,
                               .loop = env_.loop,
                               .defaults = env_.defaults,
                               .account = account_,
                               .pasteboard = *pasteboard_,
                               .startWindowSwitcher =
                                   [this] {
                                       if (switcher_) switcher_->start();
                                   },
                               .clock = &env_.clock,
                               .shortcuts = [this]() -> GlobalShortcuts& { return shortcutsForTools(); },
                               .captureClipboard = [this] { captureClipboard(); },
                               .readers = [this]() -> std::unique_ptr<FrontAppReaders> {
                                   if (!env_.desktop.frontAppReaders) return nullptr;
                                   return env_.desktop.frontAppReaders(env_.loop);
                               },
                               .desktop = env_.desktop.launcherTools,
                               .screenArea = env_.desktop.screenArea,
                               .requireSignIn = [this] { return launcherRequiresSignIn(); },
                               .hidePanel = [this] { hideLauncherForCapture(); },
                               .deliverArea = [this](Bytes png) { deliverScreenArea(std::move(png)); },
                               .showAlert = env_.desktop.showAlert}};
    std::unique_ptr<ClipboardModule> clipboard_;  // the clipboard history and the cloud clipboard
    std::unique_ptr<LauncherModule> launcher_;    // the launcher state and panel
    std::unique_ptr<ChatTurnsModule> chatTurns_;  // the chat turns; the launcher chat goes on to chat_
    std::unique_ptr<DiscoverShell> discover_;     // the tips catalogue and its guidance
    std::unique_ptr<ChatShell> chats_;            // the chat list and the windows' chats (outlive the windows)
    std::unique_ptr<Updates> updates_;
    std::unique_ptr<Windows> windows_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Shortcuts> shortcuts_;
    std::unique_ptr<WindowSwitcherModule> switcher_;
    std::unique_ptr<IdentityMoveShell> identityMove_;
    std::unique_ptr<Monitors> monitors_;
    std::unique_ptr<Links> links_;
    std::unique_ptr<ScriptShortcuts> scriptShortcuts_;  // the Shortcuts actions on the session bus
    std::unique_ptr<Quit> quit_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<LauncherChatShell> launcherChat_;  // the launcher's chat tab (the app's links reach it via chat_)
    std::unique_ptr<ToolHost> toolHost_;               // the launcher the tools insert into
    std::unique_ptr<AppDelegate> delegate_;
    Observable::Subscription signedIn_;
};

}  // namespace orvan
