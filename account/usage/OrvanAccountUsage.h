#pragma once

// The account object as the time-saved statistics read it: its cached session, the device token in its
// holder, and its backend.

#include <memory>

#include "account/usage/UsageAccount.h"

namespace orvan {

class OrvanAccount;

class OrvanAccountUsage final : public UsageAccount {
public:
    explicit OrvanAccountUsage(std::shared_ptr<OrvanAccount> account);

    std::optional<CachedSession> session() const override;
    Task<std::optional<std::string>> deviceToken() override;
    const OrvanBackend& backend() const override;

private:
    std::shared_ptr<OrvanAccount> account_;
};

}  // namespace orvan
