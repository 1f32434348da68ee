/*
 * Passes each question on to the shared account at the moment of the call and keeps no answer, so
 * a sign-in, sign-out or new token shows at once.
 */
#include "account/usage/OrvanAccountUsage.h"

#include "account/session/DeviceTokenHolder.h"
#include "account/session/OrvanAccount.h"

namespace orvan {

OrvanAccountUsage::OrvanAccountUsage(std::shared_ptr<OrvanAccount> account) : account_(std::move(account)) {}

std::optional<CachedSession> OrvanAccountUsage::session() const { return account_->session(); }

Task<std::optional<std::string>> OrvanAccountUsage::deviceToken() { return account_->holder()->token(); }

const OrvanBackend& OrvanAccountUsage::backend() const { return account_->backend(); }

}  // namespace orvan
