#pragma once

// Fakes of what the account's views read, for their tests and snapshot programs: an account, the settings
// model's account data and the launcher state, each set field by field and notifying on demand.

#include <string>
#include <vector>

#include "account/views/AccountPaneModel.h"
#include "account/views/SignInGateModel.h"
#include "base/async/Task.h"

namespace orvan {

class FakeAccountViewSource final : public AccountViewSource {
public:
    AccountPhase phaseValue = AccountPhase::signedOut;
    std::optional<SignInFailure> failureValue;
    std::optional<AccountEnd> endedValue;
    std::optional<CachedSession> sessionValue;
    std::vector<bool> signIns;  // the re-authentication flag of each sign-in begun
    int cancels = 0;
    Observable changed;

    AccountPhase phase() const override { return phaseValue; }
    const std::optional<CachedSession>& session() const override { return sessionValue; }
    const std::optional<AccountEnd>& ended() const override { return endedValue; }
    const std::optional<SignInFailure>& failure() const override { return failureValue; }
    void beginSignIn(bool reauthenticate) override {
        signIns.push_back(reauthenticate);
        phaseValue = AccountPhase::signingIn;
        changed.notify();
    }
    void cancelSignIn() override { ++cancels; }
    Observable::Subscription observe(std::function<void()> callback) override {
        return changed.observe(std::move(callback));
    }
};

class FakeAccountPaneSettings final : public AccountPaneSettings {
public:
    std::optional<OrvanBackend::Me> meValue;
    std::optional<PlatformAccount::Access> accessValue;
    std::optional<PlatformAccount::Wallet> walletValue;
    std::vector<PlatformAccount::Device> devicesValue;
    std::optional<std::string> problemValue;
    int refreshes = 0;
    int refreshesEnded = 0;
    std::vector<std::string> renames;
    // Set by a test to keep refreshes waiting until cancelled.
    std::function<Task<void>()> refreshWait;
    Observable changed;

    std::optional<OrvanBackend::Me> me() const override { return meValue; }
    std::optional<PlatformAccount::Access> access() const override { return accessValue; }
    std::optional<PlatformAccount::Wallet> wallet() const override { return walletValue; }
    std::vector<PlatformAccount::Device> devices() const override { return devicesValue; }
    std::optional<std::string> problem() const override { return problemValue; }
    Task<void> refreshAccess() override {
        ++refreshes;
        if (refreshWait) co_await refreshWait();
        ++refreshesEnded;
    }
    Task<void> renameThisMac(std::string name) override {
        renames.push_back(name);
        co_return;
    }
    Observable::Subscription observe(std::function<void()> callback) override {
        return changed.observe(std::move(callback));
    }
};

class FakeGateLauncher final : public SignInGateLauncher {
public:
    bool busyValue = false;
    bool signedInValue = false;
    bool team = false;
    AccountViewSource* account = nullptr;
    int signIns = 0;
    Observable changed;

    bool busy() const override { return busyValue; }
    bool signedIn() const override { return signedInValue; }
    bool teamPayer() const override { return team; }
    // Counts the sign-ins asked for and, as the launcher state does, starts one on `account` unless busy or one runs.
    void signIn() override {
        ++signIns;
        if (account && !busyValue && account->phase() != AccountPhase::signingIn) account->beginSignIn(false);
    }
    Observable::Subscription observe(std::function<void()> callback) override {
        return changed.observe(std::move(callback));
    }
};

}  // namespace orvan
