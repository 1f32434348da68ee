#pragma once

// AccountGateway: how the account connects the launcher model gateway to the signed-in account's platform
// session, and disconnects it when the session is forgotten. Main thread only.

#include <memory>
#include <string>

#include "base/URL.h"

namespace orvan {

class PlatformProvider;
class PlatformTokenProvider;

class AccountGateway {
public:
    virtual ~AccountGateway() = default;

    // Connects the platform session of (issuer, subject) at `api`, whose tokens come from `tokens`.
    virtual void attach(std::string issuer, std::string subject, URL api,
                        std::shared_ptr<PlatformTokenProvider> tokens) = 0;
    // Disconnects the platform session.
    virtual void detach() = 0;
};

// The gateway over the launcher's platform provider.
std::shared_ptr<AccountGateway> providerGateway(std::shared_ptr<PlatformProvider> provider);

}  // namespace orvan
