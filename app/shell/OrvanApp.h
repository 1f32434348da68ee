#pragma once

// OrvanApp: the running app's composition root. It owns one module per subsystem, each a class in its app/
// subfolder made over the modules it needs (constructor references, declared in the module's header) and one
// argument struct, Options. The modules are made in order, each over the ones before it: a later module
// subscribes to an earlier one's observables, or plugs itself into a Socket the earlier one declares
// (app/launch/Socket.h) when it truly serves it; an earlier module never reaches forward. A socket's default that
// a service reaches before its module is plugged in names the service in the log once (app/launch/ServiceGaps.h).
// The outside world (clock, user defaults, folders, the browser, the desktop's facilities) comes in through
// Options, so that a test builds the whole app offscreen over fakes.
//
// Shutdown runs in two phases (app/launch/ModuleList.h): windDown() of every module, the last made first,
// while all of them still live (they stop their tasks, close their windows and save); then the modules are
// destroyed, the last made first, and no destructor runs the main loop.
//
// Adding a subsystem: write its module in its app/ subfolder, made over the modules it needs, and make it at its
// place in the list below; the earlier modules that reach it declare a socket it plugs into.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/keychain/KeychainVault.h"
#include "app/account/AccountModule.h"
#include "app/activation/ActivationModule.h"
#include "app/activity/ActivityModule.h"
#include "app/canvas/CanvasModule.h"
#include "app/chat/ChatTurnsModule.h"
#include "app/chat/ChatsModule.h"
#include "app/chat/LauncherChatTabModule.h"
#include "app/clipboard/ClipboardModule.h"
#include "app/discover/DiscoverModule.h"
#include "app/folderwork/FolderWorkModule.h"
#include "app/identity/IdentityMoveModule.h"
#include "app/launch/Launch.h"
#include "app/launch/ModuleList.h"
#include "app/launch/ServiceGaps.h"
#include "app/launch/Socket.h"
#include "app/launch/WindowSections.h"
#include "app/launcher/LauncherModule.h"
#include "app/library/LibraryModule.h"
#include "app/links/LinksModule.h"
#include "app/markdown/MarkdownModule.h"
#include "app/monitors/MonitorsModule.h"
#include "app/quit/QuitModule.h"
#include "app/recordings/RecordingsModule.h"
#include "app/scripts/ScriptsModule.h"
#include "app/settings/SettingsModule.h"
#include "app/shortcuts/ShortcutsModule.h"
#include "app/switcher/WindowSwitcherModule.h"
#include "app/tools/LauncherToolsModule.h"
#include "app/tray/TrayModule.h"
#include "app/updates/UpdatesModule.h"
#include "app/windows/WindowsModule.h"
#include "base/URL.h"
#include "core/service/LoopbackBackendCheck.h"
#include "launcher/tools/FrontAppReaders.h"
#include "os/http/HTTP.h"
#include "ui/qt/SingleInstance.h"

class QObject;

namespace orvan {

class SettingsWindowController;
class AudioServer;
class AppLinks;
class AppPaths;
class AppWindows;
class Clock;
class DesktopShortcuts;
class FreeSpace;
class LoginItemService;
class NetworkPathMonitor;
class Pasteboard;
class PermissionsProbe;
class QuitDecision;
class RunLoop;
class ShareServices;
class ShortcutsActions;
class SleepWakeSource;
class TrayItem;
class UserDefaults;

// Hears, on the app's loop, what the transports refused: a connection made to the backend on the loopback that
// another user's program took (`owner`; none when it could not be told), or a request whose proxy is another user's
// program on this computer (at `port`).
class BackendRefusals {
public:
    virtual void peerRefused(std::optional<uid_t> owner) = 0;
    virtual void proxyRefused(int port, std::optional<uid_t> owner) = 0;

protected:
    ~BackendRefusals() = default;
};

class OrvanApp final : private BackendRefusals {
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
        // The sound server: microphones, the desktop's sound for meetings, playback.
        std::shared_ptr<AudioServer> audio;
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
        // Where chat answers and action results are sent to; the desktop's when absent.
        std::function<std::unique_ptr<ShareServices>()> share = {};
        // Serves the Shortcuts actions to scripts (the session bus); absent: not served.
        std::function<std::shared_ptr<void>(ShortcutsActions&)> serveScripts;
    };

    // The outside world.
    struct Options {
        Clock& clock;
        RunLoop& loop;
        UserDefaults& defaults;
        AppPaths& paths;
        std::optional<std::string> appGroup;      // the shared-items folder's group
        std::filesystem::path home;               // free space is watched on its volume
        std::function<bool(const URL&)> openURL;  // the person's browser; false when it could not open
        // Sign-in pages, with the desktop's later word when it could not open one (openURL when unset).
        std::function<bool(const URL& page, std::function<void()> notOpened)> openSignInPage;
        IdentityMoveModule::Placement placement;
        bool production = false;
        std::optional<AccountVault> vault;  // the app keychain's items when absent
        // The recordings' keychain; the system's when absent.
        std::function<std::shared_ptr<OrvanKeychain>()> recordingsKeychain;
        AccountModule::Network network;  // the real transports where absent
        Desktop desktop;
        // The owners of the listeners on a loopback port, for a backend on this computer (the local
        // environment's); the kernel's socket tables when absent.
        LoopbackBackendCheck::Listeners loopbackListeners = {};
        // Reads the local backend fixture's key (LoopbackBackendCheck::localBackendKey) as each sign-in's hand-off
        // starts: its sign-in pages are opened with the key of the backend's run at that moment. None: they are
        // opened as the backend names them.
        std::function<std::optional<std::string>()> localBackendKey = {};
        // Started by the desktop at login (the login item's argument): in the tray, no window.
        bool startInTray = false;
    };

    explicit OrvanApp(Options options);
    // The owner calls windDown() first (main does), so that destroying the app runs nothing on the loop; an
    // owner that did not still gets its modules wound down here.
    ~OrvanApp();
    OrvanApp(const OrvanApp&) = delete;
    OrvanApp& operator=(const OrvanApp&) = delete;

    // Runs the launch sequence, restores the saved session and shows the tray item. A backend on this computer's
    // loopback is checked as the app is made, before any module is (LoopbackBackendCheck), and the app's
    // transports stay closed until the check passes: while another user's program holds its port, nothing is
    // sent and nothing launched; an alert says why, and each later start (a hand-over) checks again and launches
    // once the check passes, the saved session restored then and the links opened. Every connection the
    // transports make to it later is checked as well (the HTTP engine checks every connection to the loopback): one
    // that another user's program took since is sent nothing, the alert says why, every stream to it stops, and
    // nothing more goes out until a later start's check passes.
    void launch();
    // Why the app sent nothing and launched nothing, while that holds.
    const std::optional<LoopbackBackendCheck::Refusal>& backendRefusal() const { return refused_; }
    // The tray menu's "Quit Orvan": through the quit decision.
    void quitFromMenu();
    // Links this process was started with.
    void openLinks(const std::vector<std::string>& links);
    // A later start handed over its links (none: it asks to be shown) and its proof of the person's action.
    void receive(ui::Handover handover);
    // A signal asks the app to end: the steps before termination run, then the event loop ends.
    void terminate();
    // The first phase of shutdown: every module's windDown, the last made first, while all of them live. Once;
    // the app is used no more after it.
    void windDown();

    AccountModule& account() { return account_; }
    AppWindows& windows();
    SettingsWindowController& settingsWindow();
    AppLinks& links();
    QuitDecision& quitDecision();
    TrayItem& tray();
    // The key grabs the global shortcuts hold with the window system now.
    std::size_t keyGrabs() const;
    ActivationModule& activation() { return activation_; }
    const ServiceGaps& gaps() const { return gaps_; }
    // The main windows' sections, each registered by the module that shows it.
    WindowSections& sections() { return sections_; }
    ChatTurnsModule& chatTurns() { return chatTurns_; }
    ChatsModule& chats() { return chats_; }
    LauncherChatTabModule& chatTab() { return chatTab_; }
    ClipboardModule& clipboard() { return clipboard_; }
    ShortcutsModule& shortcuts() { return shortcuts_; }
    LauncherModule& launcher() { return launcher_; }
    LauncherChatTabModule& launcherChat() { return chatTab_; }
    LibraryModule& library() { return library_; }
    RecordingsModule& recordings() { return *recordings_; }
    ActivityModule& activity() { return activity_; }
    SettingsModule& settings() { return settings_; }

    // Whether requests may go to a backend on the loopback: closed while its check has not passed, and again
    // once a connection to it was found taken by another user's program (or one whose owner could not be told).
    // Every transport of the account goes through it; for a backend elsewhere it only watches for a refused proxy.
    struct BackendGate {
        std::atomic<bool> open{false};
        // The backend is on the loopback: a refused connection there closes the gate.
        bool loopbackBackend = false;
        // Told of a refused connection or proxy, on the app's loop: the app plugs itself in as it is made and unplugs
        // as it winds down (the transports, which hold the gate, may outlive it); nobody hears it meanwhile.
        Socket<BackendRefusals> refusals{unheard()};

        // A stream opened through the gate, kept until it ends (from any thread); one opened after the gate closed
        // stops at once.
        void keep(StreamStop stop);
        // Closes the gate: nothing more is sent, and every stream kept that still runs stops.
        void close();

    private:
        static BackendRefusals& unheard();

        std::mutex mutex;
        std::vector<StreamStop> streams;
    };

private:
    // The check of the backend's listener, runnable off the main loop (it reads the kernel's tables).
    std::function<std::optional<LoopbackBackendCheck::Refusal>()> backendCheck() const;
    std::optional<LoopbackBackendCheck::Refusal> checkedAtStart();
    void refuse();
    void backendChecked(std::optional<LoopbackBackendCheck::Refusal> refusal);
    void recheckBackend();
    // A transport's connection to the backend was taken by `owner`'s program (unknown: none).
    void peerRefused(std::optional<uid_t> owner) override;
    // A request's proxy was found to be another user's program: said once.
    void proxyRefused(int port, std::optional<uid_t> owner) override;
    void start();

    // Before the options, whose transports it gates.
    std::shared_ptr<BackendGate> gate_ = std::make_shared<BackendGate>();
    Options options_;
    std::optional<LoopbackBackendCheck::Refusal> refused_;  // before the modules, which may send as they are made
    std::vector<ui::Handover> waiting_;                     // hand-overs and links that came while refused
    bool started_ = false;
    bool launched_ = false;
    bool proxyRefusalSaid_ = false;
    bool rechecking_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for the check's task, which may outlive the app
    ServiceGaps gaps_;
    WindowSections sections_;           // the main windows' sections, each registered by its module
    std::unique_ptr<QObject> context_;  // the app's Qt connections end with the app
    ModuleList modules_;                // the order of the modules below, for their windDown
    // The network path and the sleep notices, followed by the monitors and by the recordings alike.
    SharedNetworkPath networkPath_;
    SharedSleepWake sleepWake_;

    // Subsystems this build does not have yet, reached only by the launch sequence.

    // The modules, in the order they are made (OrvanApp.cpp).
    Listed<ActivationModule> activation_;
    Listed<MarkdownModule> markdown_;
    Listed<ShortcutsModule> shortcuts_;
    Listed<AccountModule> account_;
    Listed<RecordingsModule> recordings_;
    Listed<FolderWorkModule> folderWork_;
    Listed<DiscoverModule> discover_;
    Listed<ClipboardModule> clipboard_;
    Listed<LauncherModule> launcher_;
    Listed<WindowSwitcherModule> switcher_;
    Listed<LauncherToolsModule> tools_;
    Listed<UpdatesModule> updates_;
    Listed<SettingsModule> settings_;
    Listed<IdentityMoveModule> identityMove_;
    Listed<WindowsModule> windows_;
    Listed<LinksModule> links_;
    Listed<ChatTurnsModule> chatTurns_;
    Listed<ChatsModule> chats_;
    Listed<LauncherChatTabModule> chatTab_;
    Listed<LibraryModule> library_;
    Listed<ActivityModule> activity_;
    Listed<CanvasModule> canvas_;
    Listed<QuitModule> quit_;
    Listed<MonitorsModule> monitors_;
    Listed<TrayModule> tray_;
    Listed<ScriptsModule> scripts_;

    AppDelegate delegate_;  // the launch sequence over the modules
    Plug refusalsPlug_;     // the gate's refusals reach the app until it winds down
};

}  // namespace orvan
