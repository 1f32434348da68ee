#pragma once

// The account of the running app: the account object with its event streams, over the launcher's platform
// provider and the desktop browser's sign-in sessions; the account's actions, its model picker and its one
// store of the account settings. The stores the streams reload belong to later modules: each plugs itself
// into its socket here when it is made (the launcher, folder work, the chats, the cloud clipboard); until then the
// socket's default names the service in the log (app/launch/ServiceGaps.h).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account/keychain/KeychainVault.h"
#include "account/streams/StreamNeighbours.h"
#include "app/launch/LaunchServices.h"
#include "app/launch/ServiceGaps.h"
#include "app/launch/Socket.h"
#include "base/Observable.h"
#include "base/async/TaskScope.h"

namespace orvan {

class AccountActionsEvents;
class AccountActionsStore;
class AccountSettingsStore;
class AccountViewSource;
class ActivationModule;
class Clock;
class EventStreams;
class HTTPTransport;
class LauncherActionsBridge;
class ModelPickerStore;
class OrvanAccount;
class OrvanAccountUsage;
class PlatformProvider;
class RunLoop;
class StreamTransport;
class SystemBrowserWebAuthProvider;
class UserDefaults;
class PlatformAccountAPI;

// The library as the account's event streams reach it: reloads, and whether a window shows Recently deleted.
class AccountLibrary : public LibraryEvents, public OpenWindows {};

// The account stream's notice that the account's meeting actions changed, told to whoever follows it (the
// recording pages' actions tabs).
class MeetingActionNotices final : public NoticePoster {
public:
    void post(std::string_view) override { changed_.notify(); }
    const Observable& changed() const { return changed_; }

private:
    Observable changed_;
};

// The activity list as the account reaches it: the account stream's "job.changed" events, and a reload after
// the computer wakes.
class AccountActivity : public ActivityEvents {
public:
    virtual Task<void> refresh() = 0;
};

class AccountModule final : public LinkAccount {
public:
    // Where the account's requests go; each absent one is the app's real transport.
    struct Network {
        std::optional<std::string> backendURL;     // the account backend's address; the environment's
        std::shared_ptr<HTTPTransport> backend;    // the account backend
        std::shared_ptr<StreamTransport> streams;  // the account and person event streams
        std::shared_ptr<HTTPTransport> platform;   // the model gateway
        std::shared_ptr<StreamTransport> platformStreams;
    };

    struct Options {
        ServiceGaps& gaps;  // names a service asked for before its module was made or after it went
        Clock& clock;
        RunLoop& loop;
        UserDefaults& defaults;
        std::optional<AccountVault> vault;  // default: the app keychain's items
        Network network;
        std::filesystem::path actionsFolder;      // the account actions' cache files
        std::function<bool(const URL&)> openURL;  // the person's browser, where sign-in pages open
        // The same, with the desktop's later word when it could not open the page after all (`notOpened`,
        // on the loop). Unset: openURL, which never says.
        std::function<bool(const URL& page, std::function<void()> notOpened)> openSignInPage;
        // Reads the local backend fixture's key (LoopbackBackendCheck::localBackendKey), as each sign-in's hand-off
        // starts (off the loop; each run of the backend makes a new one): the backend's sign-in pages are opened,
        // and shown to open by hand, with it. Unset, or reading none: as the backend names them.
        std::function<std::optional<std::string>()> localBackendKey = {};
    };

    // The account backend's address: the one `network` names, else the build environment's; none when it does not
    // parse.
    static std::optional<URL> backendOf(const Network& network);

    // The app comes to the front after a sign-in.
    AccountModule(ActivationModule& activation, Options options);
    ~AccountModule() override;
    AccountModule(const AccountModule&) = delete;
    AccountModule& operator=(const AccountModule&) = delete;

    // Restores the saved session on the main loop (the keychain is read off it). Not with a launcher state:
    // it restores the session itself.
    void start();
    // Calls `signedIn` each time the account becomes signed in (not while it stays so).
    [[nodiscard]] Observable::Subscription onSignedIn(std::function<void()> signedIn);
    // The running sign-in's page when the desktop could not open it (to be opened by hand); told by
    // signInPageChanges().
    std::optional<URL> unopenedSignInPage() const;
    const Observable& signInPageChanges() const;
    // Asks that the person sign in: the main windows bring the sign-in gate forward.
    void askSignIn() { signInAsked_.notify(); }
    const Observable& signInAsked() const { return signInAsked_; }
    // Told each time the account's meeting actions changed on the service.
    const Observable& meetingActionsChanged() const { return meetingActions_.changed(); }
    // A web sign-in's callback link ("orvan://auth/...") for the sign-in waiting for it.
    void deliverSignIn(const std::string& link);

    const std::shared_ptr<OrvanAccount>& account() const { return account_; }
    // What the account's views read and do.
    AccountViewSource& views() { return *views_; }
    // The account as the usage statistics and the settings read it, and the signed-in account's settings.
    OrvanAccountUsage& usage() { return *usage_; }
    AccountSettingsStore& settings() { return *settings_; }
    EventStreams& streams() { return *streams_; }
    // The launcher's platform provider: the account's platform session and the portal's addresses.
    PlatformProvider& provider() { return *provider_; }
    const std::shared_ptr<PlatformProvider>& providerHandle() const { return provider_; }
    // The platform's person-level calls for the signed-in session; none when no platform client can be made.
    std::optional<PlatformAccountAPI> platformAccount();
    // The account backend's transport (the shared action library is fetched over it).
    const std::shared_ptr<HTTPTransport>& backendTransport() const { return backend_; }
    // The account backend's stream transport (its event streams, and the recordings' feeds and runs).
    const std::shared_ptr<StreamTransport>& backendStreams() const { return backendStreams_; }
    // The models of the signed-in account's picker; reloaded when the person stream says they changed,
    // forgotten at sign-out.
    ModelPickerStore& modelPicker() { return *modelPicker_; }
    // The account's actions: reloaded on "actions.changed", forgotten at sign-out; and the bridge through
    // which the launcher state reads them.
    AccountActionsStore& actions() { return *actions_; }
    LauncherActionsBridge& actionsBridge() { return *actionsBridge_; }
    // The activity list: the account stream's "job.changed" events go to it, and the monitors refresh it.
    Socket<AccountActivity>& activity() { return activity_; }
    // The account stream's "settings.changed" reloads the account's settings through what is plugged in here.
    Socket<SettingsEvents>& settingsEvents() { return settingsEvents_; }

    // Where the streams' events go on to the later modules that serve them.
    Socket<LauncherEvents>& launcherEvents() { return launcher_; }
    Socket<FolderWorkEvents>& folderWorkEvents() { return folderWork_; }
    Socket<ChatSessionEvents>& chatSessions() { return chats_; }
    Socket<CloudClipboardEvents>& cloudClipboard() { return clipboard_; }
    Socket<AccountLibrary>& library() { return library_; }

    bool accountSignedIn() const;
    void setGatewaySleeping(bool sleeping);
    void setAccountSleeping(bool sleeping);
    void stopPersonStream();
    void startPersonStream();
    void connectAccountEvents();
    // The app quits: the model gateway shuts down for good.
    void prepareGatewayForQuit();

    // LinkAccount
    bool signedIn() const override { return accountSignedIn(); }
    std::optional<std::string> platformUserId() const override;
    // The status text the app's copy table gives a link of another account, when the table is loaded.
    std::optional<std::string> accountChangedText() const override;

    // The saved session's restore and its refresh end now, then the event streams end for good (their tasks end
    // now); the rest of the account's work ends with the account object, which tasks still running hold.
    void windDown();

private:
    struct Unplugged;
    struct Forwarders;

    ServiceGaps& gaps_;
    RunLoop& loop_;
    MeetingActionNotices meetingActions_;
    std::unique_ptr<Unplugged> unplugged_;
    Socket<LauncherEvents> launcher_;
    Socket<FolderWorkEvents> folderWork_;
    Socket<ChatSessionEvents> chats_;
    Socket<CloudClipboardEvents> clipboard_;
    Socket<AccountLibrary> library_;
    Socket<AccountActivity> activity_;
    Socket<SettingsEvents> settingsEvents_;
    std::unique_ptr<Forwarders> forwarders_;
    std::shared_ptr<SystemBrowserWebAuthProvider> webSignIn_;
    std::shared_ptr<PlatformProvider> provider_;
    std::unique_ptr<ModelPickerStore> modelPicker_;
    std::shared_ptr<HTTPTransport> backend_;
    std::shared_ptr<StreamTransport> backendStreams_;
    std::unique_ptr<LauncherActionsBridge> actionsBridge_;
    std::unique_ptr<AccountActionsStore> actions_;
    std::unique_ptr<AccountActionsEvents> actionsEvents_;
    std::shared_ptr<EventStreams> streams_;
    std::shared_ptr<OrvanAccount> account_;
    std::unique_ptr<AccountViewSource> views_;
    std::unique_ptr<OrvanAccountUsage> usage_;
    std::unique_ptr<AccountSettingsStore> settings_;
    Observable signInAsked_;
    Observable::Subscription signedOut_;
    TaskScope tasks_;  // the saved session's restore begun by start()
};

}  // namespace orvan
