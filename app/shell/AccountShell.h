#pragma once

// The account of the running app: the account object with its event streams, over the launcher's platform
// provider and the desktop browser's sign-in sessions, as the launch sequence and the sleep and wake handlers
// reach it. The stores the streams reload that this build does not have yet are stand-ins that name
// themselves in the log once.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account/keychain/KeychainVault.h"
#include "app/launch/LaunchServices.h"
#include "app/launch/NotYetBuilt.h"
#include "base/Observable.h"

namespace orvan {

class ModelPickerStore;
class AccountViewSource;
class Clock;
class EventStreams;
class FolderWorkEvents;
class HTTPTransport;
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
        FolderWorkEvents* folderWork = nullptr;  // folder work, when built; a stand-in otherwise
        std::function<void()> wakeFolderWork;    // wakes folder work (after sleep)
    };

    explicit AccountShell(Options options);
    ~AccountShell() override;
    AccountShell(const AccountShell&) = delete;
    AccountShell& operator=(const AccountShell&) = delete;

    // Restores the saved session on the main loop (the keychain is read off it).
    void start();
    // Calls `signedIn` each time the account becomes signed in (not while it stays so).
    [[nodiscard]] Observable::Subscription onSignedIn(std::function<void()> signedIn);

    const std::shared_ptr<OrvanAccount>& account() const { return account_; }
    // What the account's views read and do.
    AccountViewSource& views() { return *views_; }
    EventStreams& streams() { return *streams_; }
    // The launcher's platform provider: the account's platform session and the portal's addresses.
    PlatformProvider& provider() { return *provider_; }
    // The models of the signed-in account's picker; reloaded when the person stream says they changed,
    // forgotten at sign-out.
    ModelPickerStore& modelPicker() { return *modelPicker_; }

    bool accountSignedIn() const override;
    void setGatewaySleeping(bool sleeping) override;
    void setAccountSleeping(bool sleeping) override;
    void stopPersonStream() override;
    void startPersonStream() override;
    void connectAccountEvents() override;
    void wakeFolderWork() override;
    Task<void> refreshActivity() override;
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
    std::shared_ptr<EventStreams> streams_;
    std::shared_ptr<OrvanAccount> account_;
    std::unique_ptr<AccountViewSource> views_;
    Observable::Subscription signedOut_;
    std::function<void()> wakeFolderWork_;
};

}  // namespace orvan
