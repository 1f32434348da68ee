/*
 * Forwards each request of the event streams to the account, which it locks from a weak pointer
 * for the length of the call. If the lock fails, queries give an empty answer or the production
 * address, and the two session tasks finish without doing anything.
 */
#include "account/streams/OrvanAccountLink.h"

#include "account/session/DeviceTokenHolder.h"
#include "account/session/OrvanAccount.h"
#include "core/jobs/JobManager.h"

namespace orvan {

std::optional<CachedSession> OrvanAccountLink::session() const {
    std::shared_ptr<OrvanAccount> account = account_.lock();
    return account ? account->session() : std::nullopt;
}

URL OrvanAccountLink::backendAddress() const {
    std::shared_ptr<OrvanAccount> account = account_.lock();
    return account ? account->backendURL() : *URL::parse(OrvanBackend::production());
}

Task<std::optional<std::string>> OrvanAccountLink::deviceToken() {
    // The locked pointer lives in the coroutine frame, so the account can't go away while the
    // token is awaited. The same holds for the two tasks below.
    std::shared_ptr<OrvanAccount> account = account_.lock();
    if (!account) co_return std::nullopt;
    std::shared_ptr<DeviceTokenHolder> holder = account->holder();
    co_return co_await holder->token();
}

std::shared_ptr<PlatformTokenProvider> OrvanAccountLink::platformTokens() {
    std::shared_ptr<OrvanAccount> account = account_.lock();
    // Callers have to expect a null provider, since that is the answer when there is no account.
    return account ? account->broker() : nullptr;
}

std::shared_ptr<JobManager> OrvanAccountLink::jobs() {
    std::shared_ptr<OrvanAccount> account = account_.lock();
    return account ? account->jobs() : nullptr;
}

Task<void> OrvanAccountLink::verifySession(PlatformTokenBroker::EndReason fallback) {
    std::shared_ptr<OrvanAccount> account = account_.lock();
    if (account) co_await account->confirmSessionEnd(fallback);
}

Task<void> OrvanAccountLink::deviceRemoved(std::string deviceID) {
    std::shared_ptr<OrvanAccount> account = account_.lock();
    if (account) co_await account->handleDeviceRemoved(std::move(deviceID));
}

}  // namespace orvan
