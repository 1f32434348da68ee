#pragma once

// The account of the running app: the account object with its event streams, over the launcher's platform
// provider and the desktop browser's sign-in sessions, as the launch sequence and the sleep and wake handlers
// reach it. The stores the streams reload that this build does not have yet are stand-ins that name
// themselves in the log once.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account/keychain/KeychainVault.h"
#include "app/launch/LaunchServices.h"
#include "app/launch/NotYetBuilt.h"
#include "base/Observable.h"

namespace orvan {

class AccountActionsEvents;
class AccountActionsStore;
class ChatSessionEvents;
class LauncherActionsBridge;
class ModelPickerStore;
class AccountViewSource;
class CloudClipboard;
class Clock;
class EventStreams;
class FolderWorkEvents;
class HTTPTransport;
class LauncherEvents;
class OrvanAccount;
class PlatformProvider;
class RunLoop;
class StreamTransport;
class UserDefaults;
class WebAuthSessionProvider;

class AccountShell final : public AccountConnections, public LinkAccount {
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
        std::shared_ptr<WebAuthSessionProvider> webAuth;  // the browser sessions of sign-in
        ServiceGaps& gaps;                                // names what is not built yet
        std::function<void()> activateApp;                // after a sign-in
        Clock& clock;
        RunLoop& loop;
        UserDefaults& defaults;
        std::optional<AccountVault> vault;  // default: the app keychain's items
        Network network;
        std::filesystem::path actionsFolder;     // the account actions' cache files
        FolderWorkEvents* folderWork = nullptr;  // folder work, when built; a stand-in otherwise
        std::function<void()> wakeFolderWork;    // wakes folder work (after sleep)
    };

    explicit AccountShell(Options options);
    ~AccountShell() override;
    AccountShell(const AccountShell&) = delete;
    AccountShell& operator=(const AccountShell&) = delete;

    // Restores the saved session on the main loop (the keychain is read off it). Not with a launcher state:
    // it restores the session itself.
    void start();
    // Where the streams' launcher events and the model picker's launcher reload go (none: nowhere yet).
    void setLauncherEvents(LauncherEvents* launcher);
    // Calls `signedIn` each time the account becomes signed in (not while it stays so).
    [[nodiscard]] Observable::Subscription onSignedIn(std::function<void()> signedIn);

    const std::shared_ptr<OrvanAccount>& account() const { return account_; }
    // What the account's views read and do.
    AccountViewSource& views() { return *views_; }
    EventStreams& streams() { return *streams_; }
    // The launcher's platform provider: the account's platform session and the portal's addresses.
    PlatformProvider& provider() { return *provider_; }
    const std::shared_ptr<PlatformProvider>& providerHandle() const { return provider_; }
    // The account backend's transport (the shared action library is fetched over it).
    const std::shared_ptr<HTTPTransport>& backendTransport() const { return backend_; }
    // The models of the signed-in account's picker; reloaded when the person stream says they changed,
    // forgotten at sign-out.
    ModelPickerStore& modelPicker() { return *modelPicker_; }
    // The chat list the person stream reports changed sessions to; none: the events are only logged.
    void setChatSessions(ChatSessionEvents* sessions);
    // The account's actions: reloaded on "actions.changed", forgotten at sign-out; and the bridge through
    // which the launcher state reads them once it is made.
    AccountActionsStore& actions() { return *actions_; }
    LauncherActionsBridge& actionsBridge() { return *actionsBridge_; }

    bool accountSignedIn() const override;
    void setGatewaySleeping(bool sleeping) override;
    void setAccountSleeping(bool sleeping) override;
    void stopPersonStream() override;
    void startPersonStream() override;
    void connectAccountEvents() override;
    void wakeFolderWork() override;
    Task<void> refreshActivity() override;
    // The cloud clipboard that the person stream's clipboard events and the monitors reach (none: a stand-in).
    void setCloudClipboard(CloudClipboard* cloud);
    bool cloudClipboardEnabled() const override;
    void refreshCloudClipboard() override;
    void sendPendingClipboard() override;
    void prepareGatewayForQuit() override;

    bool signedIn() const override { return accountSignedIn(); }
    std::optional<std::string> platformUserId() const override;
    // The status text the app's copy table gives a link of another account, when the table is loaded.
    std::optional<std::string> accountChangedText() const override;

private:
    struct StandIns;

    ServiceGaps& gaps_;
    RunLoop& loop_;
    std::unique_ptr<StandIns> standIns_;
    std::shared_ptr<PlatformProvider> provider_;
    std::unique_ptr<ModelPickerStore> modelPicker_;
    std::shared_ptr<HTTPTransport> backend_;
    std::unique_ptr<LauncherActionsBridge> actionsBridge_;
    std::unique_ptr<AccountActionsStore> actions_;
    std::unique_ptr<AccountActionsEvents> actionsEvents_;
    std::function<void()> wakeFolderWork_;
    std::shared_ptr<EventStreams> streams_;
    std::shared_ptr<OrvanAccount> account_;
    std::unique_ptr<AccountViewSource> views_;
    Observable::Subscription signedOut_;
};

}  // namespace orvan
