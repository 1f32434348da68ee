#pragma once

// The two small interfaces through which token users reach token holders: the device credential (the
// long-lived device token, held by the account session) and platform tokens (held by the broker).

#include <optional>
#include <string>

#include "base/async/Task.h"

namespace orvan {

// Gives the current device token; none while the device is signed out.
class DeviceCredentialProvider {
public:
    virtual ~DeviceCredentialProvider() = default;
    virtual Task<std::optional<std::string>> deviceToken() = 0;
};

// Gives platform access tokens with a minimum remaining validity, and drops a token the platform refused.
class PlatformTokenProvider {
public:
    virtual ~PlatformTokenProvider() = default;
    // The access-token text of a token with more than `minimumValidity` seconds left. May fail.
    virtual Task<std::string> accessToken(double minimumValidity) = 0;
    // Drops the held token so that the next request obtains a new one. Never fails.
    virtual Task<void> invalidate() = 0;
};

}  // namespace orvan
