/*
 * Adapts the account object to the interface the account views read, passing each call straight on
 * and keeping no state of its own.
 */
#pragma once

// The account object as the account views read it.

#include <memory>

#include "account/session/OrvanAccount.h"
#include "account/views/AccountViewSource.h"

namespace orvan {

class OrvanAccountViews final : public AccountViewSource {
public:
    explicit OrvanAccountViews(std::shared_ptr<OrvanAccount> account) : account_(std::move(account)) {}

    AccountPhase phase() const override { return account_->phase(); }
    const std::optional<CachedSession>& session() const override { return account_->session(); }
    const std::optional<AccountEnd>& ended() const override { return account_->ended(); }
    const std::optional<SignInFailure>& failure() const override { return account_->failure(); }
    void beginSignIn(bool reauthenticate) override { account_->beginSignIn(reauthenticate); }
    void cancelSignIn() override { account_->cancelSignIn(); }
    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) override {
        return account_->observe(std::move(callback));
    }

private:
    // Must not be null, as the methods use it untested. Sharing ownership keeps the account alive
    // as long as this adapter, on which the references returned by session(), ended() and
    // failure() may depend.
    std::shared_ptr<OrvanAccount> account_;
};

}  // namespace orvan
