#pragma once

// OrvanAccount: the one account object of the process. It knows whether somebody is signed in on this
// machine, holds the session saved between launches, and owns what works under the account: the backend
// client, the device token holder, the platform token broker, the job manager and the web sign-in browser.
// Confined to the main loop: every operation runs there; work on other actors (holder, broker, jobs) is
// awaited from there.
//
// What the rest of the app uses:
// - state for views and the launcher: phase(), session(), failure(), ended(), offline(), observe();
// - commands: restore() at start, beginSignIn(), cancelSignIn(), signOut(), setSleeping();
// - reports from the event streams: confirmSessionEnd() on a revocation notice, handleDeviceRemoved();
// - for requests under the account: holder() (the device token), broker() (platform tokens), backend(),
//   backendURL(), authorizedBackend(), eventCursorKey(), jobs(), deviceIdentity().
//
// The app makes it once with OrvanAccount::create(collaborators); see Collaborators for what to pass.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account/keychain/KeychainVault.h"
#include "account/session/AccountStates.h"
#include "account/session/AuthorizedBackend.h"
#include "account/session/CachedSession.h"
#include "base/Observable.h"
#include "base/async/Spawn.h"
#include "core/service/OrvanBackend.h"
#include "core/service/PlatformTokenBroker.h"
#include "core/service/SignInRecords.h"
#include "launcher/foundation/OrvanEnvironment.h"

namespace orvan {

class AccountGateway;
class AccountStreams;
class Clock;
class DeviceTokenHolder;
class Executor;
class HTTPTransport;
class JobManager;
class UserDefaults;
class WebAuthSessionProvider;
class WebSignInBrowser;

class OrvanAccount final : public BackendCredentialSource, public std::enable_shared_from_this<OrvanAccount> {
public:
    using Phase = AccountPhase;

    // What the account works with. In the app: gateway = providerGateway(the launcher's PlatformProvider),
    // webAuth = the desktop's web authentication provider, streams =
    // the account's event streams, activateApp = bring the app's windows to the front; everything else as
    // defaulted. Tests pass a RunLoop, a ManualClock, fakes and in-memory stores.
    struct Collaborators {
        OrvanEnvironment environment = OrvanEnvironment::current();
        std::optional<std::string> backendURL;                 // default: the environment's backend address
        std::shared_ptr<HTTPTransport> transport;              // default: the shared transport
        std::shared_ptr<AccountGateway> gateway;               // required
        std::optional<AccountVault> vault;                     // default: KeychainVault::accountVault(clock)
        std::shared_ptr<UserDefaults> defaults;                // default: the standard user defaults
        std::shared_ptr<WebAuthSessionProvider> webAuth;       // the browser sessions of sign-in
        std::shared_ptr<AccountStreams> streams;               // optional
        Clock* clock = nullptr;                                // default: the system clock
        Executor* main = nullptr;                              // default: the main run loop
        Executor* actors = nullptr;                            // holder, broker and jobs; default: the thread pool
        Executor* blocking = nullptr;                          // keychain work; default: the blocking executor
        std::function<void()> activateApp;                     // after a successful sign-in
        std::function<std::optional<std::string>()> hostName;  // default: the machine's host name
        long long cores = 0;                                   // active processors; default: the hardware's
    };

    // Makes the account in phase `restoring` and starts watching the broker for session ends. Throws
    // OrvanAPIError when the backend address is not acceptable (never for the built-in ones).
    static std::shared_ptr<OrvanAccount> create(Collaborators collaborators);
    ~OrvanAccount() override;
    OrvanAccount(const OrvanAccount&) = delete;
    OrvanAccount& operator=(const OrvanAccount&) = delete;

    // ---- state (main thread) ----
    Phase phase() const noexcept { return phase_; }
    const std::optional<CachedSession>& session() const noexcept { return session_; }
    const std::optional<AccountEnd>& ended() const noexcept { return ended_; }
    const std::optional<SignInFailure>& failure() const noexcept { return failure_; }
    // The backend was not reachable when the session was last loaded or refreshed.
    bool offline() const noexcept { return offline_; }
    // Called after phase, session, ended, failure or offline took a different value.
    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) {
        return changed_.observe(std::move(callback));
    }
    // Called when a sign-in replaces the device token of a held account.
    std::function<void()> onDeviceTokenReplaced;

    // ---- what works under the account ----
    OrvanEnvironment environment() const noexcept { return environment_; }
    const OrvanBackend& backend() const noexcept { return backend_; }
    const URL& backendURL() const noexcept { return backend_.baseURL(); }
    const std::shared_ptr<DeviceTokenHolder>& holder() const noexcept { return holder_; }
    const std::shared_ptr<PlatformTokenBroker>& broker() const noexcept { return broker_; }
    const std::shared_ptr<JobManager>& jobs() const noexcept { return jobs_; }
    // Requests to the backend with a path of the caller's own, under the device token. Any thread.
    AuthorizedBackend authorizedBackend();
    // The account event stream's resume key for the held session; none while signed out.
    std::optional<std::string> eventCursorKey() const;
    // The device token and this device's id, read on the main loop. Any thread.
    Task<BackendCredentials> backendCredentials() override;

    // ---- the session's life ----
    // Restores at start: the device token from the keychain (read off the main loop), then the saved
    // session at once (confirmed by a background refresh) or, without one, the backend's. Never throws.
    Task<void> restore();
    // Starts the keychain read that the next restore() takes up, at once on the blocking executor, so that the
    // read runs while the rest of the start does (a restore is spawned and first runs when the loop does).
    void readDeviceTokenAhead();
    // Tells the backend (failures ignored) and forgets the session on this machine; ended becomes none.
    Task<void> signOut();
    // Sleep tells the broker at once; wake tells it 5 seconds later (at once when the wait is cancelled).
    Task<void> setSleeping(bool sleeping);
    // A stream was told the session was revoked: asks the backend whether the token still holds and ends
    // the session when it does not (with the reason the backend names, else `fallback`).
    Task<void> confirmSessionEnd(PlatformTokenBroker::EndReason fallback);
    // A device was removed from the account: ends the session when it is this machine (ids compared
    // ignoring letter case).
    Task<void> handleDeviceRemoved(std::string deviceID);

    // ---- sign-in ----
    // Starts a sign-in through the browser unless one runs. `reauthenticate` signs the held account in again
    // (its email is the login hint).
    void beginSignIn(bool reauthenticate);
    // Ends the running sign-in's browser step as if the user had closed it.
    void cancelSignIn();
    // The running (or last) sign-in, and the background refresh of the session, for callers that wait for
    // their end.
    const TaskHandle<void>& signInTask() const noexcept { return signInTask_; }
    const TaskHandle<void>& refreshTask() const noexcept { return refreshTask_; }
    // The app quits: the session's background refresh ends now, and an answer still on its way adopts nothing.
    void windDown() { cancelRefresh(); }
    // This machine's identity on the account: the UUID kept in the keychain (made and saved once), the
    // platform, the host name. Blocking; throws the keychain's error.
    DeviceIdentity deviceIdentity() const;

private:
    struct Token {};

public:
    OrvanAccount(Token, Collaborators collaborators);

private:
    void watchSessionEnd();
    static Task<void> registerEndHandler(std::shared_ptr<PlatformTokenBroker> broker,
                                         PlatformTokenBroker::EndHandler handler);
    static Task<BackendCredentials> readCredentials(std::shared_ptr<OrvanAccount> self);
    static Task<void> restoreBody(std::shared_ptr<OrvanAccount> self);
    static Task<void> adopt(std::shared_ptr<OrvanAccount> self, CachedSession session);
    static Task<void> loadSession(std::shared_ptr<OrvanAccount> self, std::string deviceToken);
    static Task<void> refreshSession(std::shared_ptr<OrvanAccount> self, std::string deviceToken,
                                     std::uint64_t generation);
    static Task<void> sessionEnded(std::shared_ptr<OrvanAccount> self, PlatformTokenBroker::EndReason reason);
    static Task<void> clearLocalSession(std::shared_ptr<OrvanAccount> self, bool forgetDevice, Phase settle);
    static Task<void> signOutBody(std::shared_ptr<OrvanAccount> self, Phase settle);
    static Task<void> signIn(std::shared_ptr<OrvanAccount> self, bool reauthenticate);
    // Writes the device token to the keychain, resets the broker and hands the token to the holder.
    static Task<void> keepDeviceToken(std::shared_ptr<OrvanAccount> self, std::string token);
    static Task<void> forgetItem(std::shared_ptr<OrvanAccount> self, KeychainName name);

    void startRefresh(std::string deviceToken);
    void cancelRefresh();
    std::string sessionKey() const;

    // Keeps the new value and tells the observers when it differs from the old one.
    template <class T>
    void change(T& field, T value);
    void setPhase(Phase value);
    void setSession(std::optional<CachedSession> value);
    void setEnded(std::optional<AccountEnd> value);
    void setFailure(std::optional<SignInFailure> value);
    void setOffline(bool value);

    OrvanEnvironment environment_;
    OrvanBackend backend_;
    std::shared_ptr<AccountGateway> gateway_;
    AccountVault vault_;
    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<AccountStreams> streams_;
    Clock* clock_;
    Executor* main_;
    Executor* actors_;
    Executor* blocking_;
    std::function<void()> activateApp_;
    std::function<std::optional<std::string>()> hostName_;

    std::shared_ptr<JobManager> jobs_;
    std::shared_ptr<DeviceTokenHolder> holder_;
    std::shared_ptr<PlatformTokenBroker> broker_;
    std::shared_ptr<WebSignInBrowser> browser_;
    TaskHandle<void> signInTask_;
    TaskHandle<void> refreshTask_;
    std::optional<TaskHandle<std::optional<std::string>>> tokenAhead_;  // readDeviceTokenAhead()'s read
    std::uint64_t refreshGeneration_ = 0;
    // The refresh task is ending the session itself: ending it must not cancel the task doing so.
    bool refreshEnding_ = false;

    Phase phase_ = Phase::restoring;
    std::optional<CachedSession> session_;
    std::optional<AccountEnd> ended_;
    std::optional<SignInFailure> failure_;
    bool offline_ = false;
    Observable changed_;
};

}  // namespace orvan
