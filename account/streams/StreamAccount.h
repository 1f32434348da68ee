#pragma once

// What the account's two event streams read of the signed-in account, and the two ways they end its session.
// The account object implements it; the streams hold it for their whole life and call it on the main thread.

#include <memory>
#include <optional>
#include <string>

#include "account/session/CachedSession.h"
#include "base/URL.h"
#include "base/async/Task.h"
#include "core/service/PlatformTokenBroker.h"

namespace orvan {

class JobManager;
class PlatformTokenProvider;

class StreamAccount {
public:
    virtual ~StreamAccount() = default;

    // The signed-in session (issuer and subject key the cursors; deviceID names this machine; platformAPI is
    // the person stream's host); none while nobody is signed in or the session has not been restored yet.
    virtual std::optional<CachedSession> session() const = 0;
    // The account backend's base address in the current environment.
    virtual URL backendAddress() const = 0;
    // The device token the account event stream is opened with; none while the account holds none.
    virtual Task<std::optional<std::string>> deviceToken() = 0;
    // The platform tokens the person stream is opened with.
    virtual std::shared_ptr<PlatformTokenProvider> platformTokens() = 0;
    // The account's job manager, where the person stream reports itself.
    virtual std::shared_ptr<JobManager> jobs() = 0;

    // Asks the backend whether the session still stands and ends it when the backend says it does not (with
    // the reason the backend names, else `fallback`). Never fails.
    virtual Task<void> verifySession(PlatformTokenBroker::EndReason fallback) = 0;
    // Ends the session when `deviceID` is this machine's (compared in lower case). Never fails.
    virtual Task<void> deviceRemoved(std::string deviceID) = 0;
};

}  // namespace orvan
