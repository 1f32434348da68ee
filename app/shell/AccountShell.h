#pragma once

// The account of the running app: the account object with its event streams, over the launcher's platform
// provider and the desktop browser's sign-in sessions, as the launch sequence and the sleep and wake handlers
// reach it. The stores the streams reload that this build does not have yet are stand-ins that name
// themselves in the log once.

#include <memory>

#include "app/launch/LaunchServices.h"

namespace orvan {

class EventStreams;
class OrvanAccount;
class PlatformProvider;
class WebAuthSessionProvider;

class AccountShell final : public AccountConnections {
public:
    struct Options {
        std::shared_ptr<WebAuthSessionProvider> webAuth;  // the browser sessions of sign-in
        UnavailableServices& missing;                     // names what is not built yet
        std::function<void()> activateApp;                // after a sign-in
    };

    explicit AccountShell(Options options);
    ~AccountShell() override;
    AccountShell(const AccountShell&) = delete;
    AccountShell& operator=(const AccountShell&) = delete;

    // Restores the saved session on the main loop (the keychain is read off it).
    void start();

    const std::shared_ptr<OrvanAccount>& account() const { return account_; }
    EventStreams& streams() { return *streams_; }
    // The launcher's platform provider: the account's platform session and the portal's addresses.
    PlatformProvider& provider() { return *provider_; }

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

private:
    struct StandIns;

    UnavailableServices& missing_;
    std::unique_ptr<StandIns> standIns_;
    std::shared_ptr<PlatformProvider> provider_;
    std::shared_ptr<EventStreams> streams_;
    std::shared_ptr<OrvanAccount> account_;
};

}  // namespace orvan
