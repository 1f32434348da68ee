#include "account/session/OrvanAccount.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <thread>
#include <utility>

#include "account/session/AccountGateway.h"
#include "account/session/AccountStreams.h"
#include "account/session/DeviceTokenHolder.h"
#include "account/session/EventStreamValues.h"
#include "account/signin/WebSignInBrowser.h"
#include "base/Text.h"
#include "base/async/Attempt.h"
#include "base/async/Clock.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "base/async/ThreadPool.h"
#include "core/jobs/BudgetKey.h"
#include "core/jobs/JobManager.h"
#include "core/service/BackendSession.h"
#include "core/service/DeviceSignInFlow.h"
#include "core/service/HTTPTransport.h"
#include "core/service/InjectedTime.h"
#include "os/defaults/UserDefaults.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

using EndReason = PlatformTokenBroker::EndReason;

const Logger& accountLog() {
    static const Logger logger = log::category("account");
    return logger;
}

std::optional<std::string> machineHostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
    return std::string(name);
}

// The codes with which the backend says the device token no longer holds a session.
bool endsTheSession(const OrvanAPIError& error) {
    return error.code() == "session_revoked" || error.code() == "not_authenticated";
}

AccountEnd endFor(EndReason reason) {
    switch (reason) {
        case EndReason::deviceRemoved: return AccountEnd::thisMacRemoved;
        case EndReason::endedAtPlatform:
        case EndReason::revoked: return AccountEnd::signedOutEverywhere;
        case EndReason::signedOut:
        case EndReason::idle:
        case EndReason::replaced: return AccountEnd::ended;
    }
    return AccountEnd::ended;
}

SignInFailure failureFor(const SignInError& error) {
    switch (error.kind()) {
        case SignInError::Kind::failed: return SignInFailure::failed(error.text());
        case SignInError::Kind::cancelled:
        case SignInError::Kind::accessDenied: return SignInFailure::cancelled();
        case SignInError::Kind::notConnected: return SignInFailure::appNotConnected();
        case SignInError::Kind::emailUnverified: return SignInFailure::emailUnverified();
        case SignInError::Kind::expired: return SignInFailure::expired();
        case SignInError::Kind::deviceRemoved: return SignInFailure::thisMacRemoved();
        case SignInError::Kind::invalidCallback:
        case SignInError::Kind::untrustedAuthorizationPage: return SignInFailure::failed("invalid_callback");
    }
    return SignInFailure::failed("invalid_callback");
}

// Service errors carry codes and statuses only, never a token: safe to log as they are.
void logRefusal(std::string_view what, const OrvanAPIError& error) {
    accountLog().notice("%{public}s: %{public}s (status %{public}d)", what, error.code(), error.status());
}

bool sameAccount(const CachedSession& a, const CachedSession& b) {
    return a.issuer == b.issuer && a.subject == b.subject;
}

}  // namespace

// ---- creation ----

std::shared_ptr<OrvanAccount> OrvanAccount::create(Collaborators collaborators) {
    auto account = std::make_shared<OrvanAccount>(Token{}, std::move(collaborators));
    account->watchSessionEnd();
    return account;
}

OrvanAccount::OrvanAccount(Token, Collaborators c)
    : environment_(c.environment),
      backend_(c.backendURL ? *c.backendURL : c.environment.backend().str(),
               c.transport ? c.transport : sharedTransport()),
      gateway_(std::move(c.gateway)),
      vault_(c.vault ? std::move(*c.vault) : KeychainVault::accountVault(c.clock ? *c.clock : systemClock())),
      defaults_(c.defaults ? std::move(c.defaults)
                           : std::shared_ptr<UserDefaults>(std::shared_ptr<UserDefaults>{}, &UserDefaults::standard())),
      streams_(std::move(c.streams)),
      clock_(c.clock ? c.clock : &systemClock()),
      main_(c.main ? c.main : &RunLoop::main()),
      actors_(c.actors ? c.actors : &threadPool()),
      blocking_(c.blocking ? c.blocking : &blockingExecutor()),
      activateApp_(std::move(c.activateApp)),
      hostName_(c.hostName ? std::move(c.hostName) : std::function<std::optional<std::string>()>(machineHostName)) {
    if (!gateway_ || !vault_.keychain) throw Error("the account needs a gateway and a keychain");
    const long long cores =
        c.cores > 0 ? c.cores : std::max<long long>(1, static_cast<long long>(std::thread::hardware_concurrency()));
    Clock* clock = clock_;
    jobs_ = JobManager::create(
        BudgetLimits::mac(cores), wallNowOn(*clock),
        [clock](Duration d) { return sleepFor(*clock, d, ClockKind::continuous); }, *actors_);
    holder_ = std::make_shared<DeviceTokenHolder>(*actors_);
    broker_ = std::make_shared<PlatformTokenBroker>(backend_, holder_, wallNowOn(*clock),
                                                    pauseOn(*clock, ClockKind::continuous), *actors_);
    browser_ = std::make_shared<WebSignInBrowser>(std::move(c.webAuth));
}

OrvanAccount::~OrvanAccount() = default;

// The handler is handed to the broker by a task on the actors' executor, never on the main loop: a task
// that had to come back to the main loop could be left queued there after the account is gone, keeping
// the broker (and with it the holder) alive for as long as that loop exists.
void OrvanAccount::watchSessionEnd() {
    std::weak_ptr<OrvanAccount> weak = weak_from_this();
    Executor* main = main_;
    spawn(*actors_, registerEndHandler(broker_, [weak, main](EndReason reason) -> Task<void> {
        // Called on the broker's strand: hop to the main loop, and only while the account exists.
        if (auto account = weak.lock()) spawn(*main, sessionEnded(account, reason));
        co_return;
    }));
}

Task<void> OrvanAccount::registerEndHandler(std::shared_ptr<PlatformTokenBroker> broker,
                                            PlatformTokenBroker::EndHandler handler) {
    co_await broker->onSessionEnded(std::move(handler));
}

// ---- state ----

template <class T>
void OrvanAccount::change(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    changed_.notify();
}

void OrvanAccount::setPhase(Phase value) { change(phase_, value); }
void OrvanAccount::setSession(std::optional<CachedSession> value) { change(session_, std::move(value)); }
void OrvanAccount::setEnded(std::optional<AccountEnd> value) { change(ended_, value); }
void OrvanAccount::setFailure(std::optional<SignInFailure> value) { change(failure_, std::move(value)); }
void OrvanAccount::setOffline(bool value) { change(offline_, value); }

std::string OrvanAccount::sessionKey() const { return environment_.defaults().session; }

std::optional<std::string> OrvanAccount::eventCursorKey() const { return orvan::eventCursorKey(session_); }

AuthorizedBackend OrvanAccount::authorizedBackend() {
    return AuthorizedBackend(backend_.baseURL(), backend_.transport(), shared_from_this());
}

Task<BackendCredentials> OrvanAccount::readCredentials(std::shared_ptr<OrvanAccount> self) {
    BackendCredentials credentials;
    credentials.deviceToken = co_await self->holder_->token();
    if (self->session_) credentials.deviceID = self->session_->deviceID;
    co_return credentials;
}

Task<BackendCredentials> OrvanAccount::backendCredentials() {
    auto handle = spawn(*main_, readCredentials(shared_from_this()));
    co_return co_await handle.value();
}

// ---- restore, adopt, refresh ----

Task<void> OrvanAccount::restore() { return restoreBody(shared_from_this()); }

void OrvanAccount::readDeviceTokenAhead() {
    if (tokenAhead_) return;
    tokenAhead_ = spawn(*blocking_, [](AccountVault vault) -> Task<std::optional<std::string>> {
        co_return vault.readDeviceToken();
    }(vault_));
}

Task<void> OrvanAccount::restoreBody(std::shared_ptr<OrvanAccount> self) {
    std::optional<TaskHandle<std::optional<std::string>>> ahead = std::exchange(self->tokenAhead_, std::nullopt);
    // A cancellation (the app quits while the keychain is read) ends the restore as it stands: the account is not
    // taken as signed out, nor is the keychain said to be unreadable.
    Attempt<std::optional<std::string>> read = co_await attemptUnlessCancelled(
        ahead ? ahead->value() : offload(*self->blocking_, [vault = self->vault_] { return vault.readDeviceToken(); }));
    if (!read.succeeded()) {
        accountLog().error("device token unreadable: %{public}s", failureText(read.failure).c_str());
        self->setFailure(SignInFailure::storage());
        self->setPhase(Phase::signedOut);
        co_return;
    }
    std::optional<std::string> token = std::move(*read.value);
    if (!token || token->empty()) {
        self->setPhase(Phase::signedOut);
        co_return;
    }
    co_await self->holder_->setToken(*token);
    const std::string key = self->sessionKey();
    auto cached = CachedSession::load(*self->defaults_, key);
    if (cached) {
        co_await adopt(self, std::move(*cached));
        self->startRefresh(std::move(*token));
        co_return;
    }
    if (self->defaults_->contains(key)) accountLog().notice("saved session unreadable; asking the backend");
    co_await loadSession(self, std::move(*token));
}

Task<void> OrvanAccount::adopt(std::shared_ptr<OrvanAccount> self, CachedSession session) {
    const bool newAccount = !self->session_ || !sameAccount(*self->session_, session);
    self->setSession(session);
    CachedSession::store(*self->defaults_, self->sessionKey(), session);
    self->gateway_->attach(session.issuer, session.subject, session.platformAPI, self->broker_);
    co_await self->jobs_->begin(AccountKey{session.issuer, session.subject});
    self->setEnded(std::nullopt);
    self->setPhase(Phase::signedIn);
    if (newAccount && self->streams_) {
        self->streams_->connect();
        self->streams_->startPerson();
    }
}

void OrvanAccount::cancelRefresh() {
    ++refreshGeneration_;
    if (refreshTask_.valid() && !refreshEnding_) refreshTask_.cancel();
}

void OrvanAccount::startRefresh(std::string deviceToken) {
    cancelRefresh();
    refreshTask_ = spawn(*main_, refreshSession(shared_from_this(), std::move(deviceToken), refreshGeneration_));
}

Task<void> OrvanAccount::loadSession(std::shared_ptr<OrvanAccount> self, std::string deviceToken) {
    std::optional<OrvanBackend::Session> reply;
    std::optional<EndReason> end;
    try {  // a catch of its own: a refusal that ends the session is told apart by its type
        reply = co_await self->backend_.session(deviceToken);
    } catch (const OrvanAPIError& error) {
        logRefusal("session not loaded", error);
        if (endsTheSession(error)) end = accountEndReason(error.detail("reason")).value_or(EndReason::revoked);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {}
    if (reply) {
        self->setOffline(false);
        co_await adopt(self, CachedSession::fromSession(*reply));
    } else if (end) {
        co_await sessionEnded(self, *end);
    } else {
        self->setOffline(true);
        self->setPhase(Phase::signedOut);
        self->setFailure(SignInFailure::notConnected());
    }
}

Task<void> OrvanAccount::refreshSession(std::shared_ptr<OrvanAccount> self, std::string deviceToken,
                                        std::uint64_t generation) {
    std::optional<OrvanBackend::Session> reply;
    std::optional<EndReason> end;
    bool unreachable = false;
    try {  // a catch of its own: a refusal is told apart by its type, a cancellation ends quietly
        reply = co_await self->backend_.session(deviceToken);
    } catch (const OrvanAPIError& error) {
        logRefusal("session not refreshed", error);
        if (endsTheSession(error)) {
            end = accountEndReason(error.detail("reason")).value_or(EndReason::revoked);
        } else {
            unreachable = true;
        }
    } catch (const CancellationError&) {
        // Cancelled by a newer refresh or by forgetting the session: nothing to report.
    } catch (const std::exception&) {
        unreachable = true;
    }
    if (end) {
        // Ending the session cancels the refresh task, and this is that task: it is spared, or the end would
        // stop halfway at its first wait (token item and saved session still there).
        self->refreshEnding_ = true;
        try {
            co_await sessionEnded(self, *end);
        } catch (...) {
            self->refreshEnding_ = false;
            throw;
        }
        self->refreshEnding_ = false;
    } else if (unreachable) {
        if (generation == self->refreshGeneration_) self->setOffline(true);
    } else if (reply && generation == self->refreshGeneration_) {
        self->setOffline(false);
        co_await adopt(self, CachedSession::fromSession(*reply));
    }
}

// ---- ending ----

Task<void> OrvanAccount::sessionEnded(std::shared_ptr<OrvanAccount> self, EndReason reason) {
    if (self->phase_ != Phase::restoring && self->phase_ != Phase::signedIn) co_return;
    co_await clearLocalSession(self, reason == EndReason::deviceRemoved, Phase::signedOut);
    self->setEnded(endFor(reason));
}

Task<void> OrvanAccount::forgetItem(std::shared_ptr<OrvanAccount> self, KeychainName name) {
    const Attempt<void> removed = co_await attemptUnlessCancelled(
        offload(*self->blocking_, [keychain = self->vault_.keychain, name] { keychain->remove(name); }));
    if (!removed.succeeded())
        accountLog().error("keychain item not deleted: %{public}s", failureText(removed.failure).c_str());
}

Task<void> OrvanAccount::clearLocalSession(std::shared_ptr<OrvanAccount> self, bool forgetDevice, Phase settle) {
    self->cancelRefresh();
    co_await forgetItem(self, self->vault_.deviceToken);
    if (forgetDevice) co_await forgetItem(self, self->vault_.deviceIdentity);
    co_await self->holder_->setToken(std::nullopt);
    co_await self->broker_->reset();
    self->gateway_->detach();
    if (self->streams_) {
        self->streams_->disconnect();
        self->streams_->stopPerson();
    }
    co_await self->jobs_->end();
    self->setSession(std::nullopt);
    CachedSession::store(*self->defaults_, self->sessionKey(), std::nullopt);
    self->setOffline(false);
    self->setPhase(settle);
}

Task<void> OrvanAccount::signOut() { return signOutBody(shared_from_this(), Phase::signedOut); }

Task<void> OrvanAccount::signOutBody(std::shared_ptr<OrvanAccount> self, Phase settle) {
    std::string_view told = "no device token was kept";
    if (auto token = co_await self->holder_->token()) {
        // The session is forgotten here whatever the backend says.
        const Attempt<void> ended = co_await attemptUnlessCancelled(self->backend_.signOut(*token));
        told = ended.succeeded() ? "the service ended the session" : "the service could not be told";
    }
    co_await clearLocalSession(self, false, settle);
    self->setEnded(std::nullopt);
    // Neither the person's name nor a token: only that it happened, and whether the service heard of it.
    accountLog().notice("signed out on this computer; %{public}s", told);
}

Task<void> OrvanAccount::confirmSessionEnd(EndReason fallback) {
    auto self = shared_from_this();
    auto token = co_await holder_->token();
    if (!token) co_return;
    std::optional<EndReason> end;
    try {  // a catch of its own: a refusal that ends the session is told apart by its type
        co_await backend_.session(*token);
    } catch (const OrvanAPIError& error) {
        logRefusal("session not confirmed", error);
        end = endsTheSession(error) ? accountEndReason(error.detail("reason")).value_or(fallback) : fallback;
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        end = fallback;
    }
    if (end) co_await sessionEnded(self, *end);
}

Task<void> OrvanAccount::handleDeviceRemoved(std::string deviceID) {
    auto self = shared_from_this();
    if (!session_ || !session_->deviceID) co_return;
    if (!text::equalsIgnoringASCIICase(deviceID, *session_->deviceID)) co_return;
    co_await sessionEnded(self, EndReason::deviceRemoved);
}

Task<void> OrvanAccount::setSleeping(bool sleeping) {
    auto broker = broker_;
    if (sleeping) {
        co_await broker->setSleeping(true);
        co_return;
    }
    bool cancelled = false;
    try {  // a catch of its own: a cancelled wait still tells the broker of the wake
        co_await sleepFor(*clock_, std::chrono::seconds(5), ClockKind::continuous);
    } catch (const CancellationError&) {
        cancelled = true;
    }
    if (cancelled) {
        // The caller stopped waiting: the broker still hears of the wake, at once.
        spawn(*actors_, broker->setSleeping(false));
        co_return;
    }
    co_await broker->setSleeping(false);
}

// ---- sign-in ----

void OrvanAccount::beginSignIn(bool reauthenticate) {
    RunLoop::assertOnMain();
    if (phase_ == Phase::signingIn) return;
    setFailure(std::nullopt);
    setPhase(Phase::signingIn);
    signInTask_ = spawn(*main_, signIn(shared_from_this(), reauthenticate));
}

void OrvanAccount::cancelSignIn() { browser_->cancel(); }

DeviceIdentity OrvanAccount::deviceIdentity() const {
    std::optional<UUID> id;
    if (auto stored = vault_.keychain->read(vault_.deviceIdentity)) id = UUID::parse(toString(*stored));
    if (!id) {
        id = UUID::random();
        vault_.keychain->write(toBytes(id->lowercase()), vault_.deviceIdentity);
    }
    return DeviceIdentity{*id, DeviceIdentity::Platform::macos, hostName_()};
}

Task<void> OrvanAccount::keepDeviceToken(std::shared_ptr<OrvanAccount> self, std::string token) {
    co_await offload(*self->blocking_,
                     [vault = self->vault_, token] { vault.keychain->write(toBytes(token), vault.deviceToken); });
    co_await self->broker_->reset();
    co_await self->holder_->setToken(token);
}

// While a session is held, the new device token is kept only once the backend has confirmed its session; a sign-in as
// another person first signs the held account out completely, so no service ever holds one person's state under another
// person's token.
Task<void> OrvanAccount::signIn(std::shared_ptr<OrvanAccount> self, bool reauthenticate) {
    std::optional<SignInFailure> failure;
    bool forgetDevice = false;
    try {
        const DeviceIdentity identity = co_await offload(*self->blocking_, [self] { return self->deviceIdentity(); });
        std::optional<std::string> hint;
        if (reauthenticate && self->session_) hint = self->session_->email;
        const DeviceSignIn signedIn =
            co_await DeviceSignInFlow::run(self->backend_, self->browser_, identity, reauthenticate, hint);
        const std::string token = signedIn.deviceToken;

        const bool held = self->session_.has_value();
        if (!held) {
            // A first sign-in keeps the token before its session is fetched: when the fetch fails, the next
            // start restores from the kept token.
            co_await keepDeviceToken(self, token);
        }
        CachedSession next = CachedSession::fromSession(co_await self->backend_.session(token));
        if (held) {
            // A held session is switched only once the new one is confirmed.
            if (self->session_ && !sameAccount(*self->session_, next)) {
                accountLog().notice("sign-in as another person: the held account signs out first");
                co_await signOutBody(self, Phase::signingIn);
            }
            const bool replacing = self->session_.has_value();
            co_await keepDeviceToken(self, token);
            if (replacing && self->onDeviceTokenReplaced) self->onDeviceTokenReplaced();
        }
        self->setOffline(false);
        co_await adopt(self, std::move(next));
        if (self->activateApp_) self->activateApp_();
        co_return;
    } catch (const SignInError& error) {
        accountLog().notice("sign-in ended: %{public}s", error.what());
        forgetDevice = error.kind() == SignInError::Kind::deviceRemoved;
        failure = failureFor(error);
    } catch (const OrvanAPIError& error) {
        logRefusal("sign-in failed", error);
        failure = error.code() == "network" || error.code() == "timeout" ? SignInFailure::notConnected()
                                                                         : SignInFailure::failed(error.code());
    } catch (const std::exception& error) {
        accountLog().error("sign-in failed: %{public}s", error.what());
        failure = SignInFailure::storage();
    }
    if (forgetDevice) co_await forgetItem(self, self->vault_.deviceIdentity);
    self->setFailure(std::move(failure));
    self->setPhase(self->session_ ? Phase::signedIn : Phase::signedOut);
}

}  // namespace orvan