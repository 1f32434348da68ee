#pragma once

// PlatformTokenBroker: holds the short-lived platform token, decides whether it is still good enough for a
// request, and fetches a new one from the backend under the device token, with at most one fetch in flight
// per generation. It recognises the backend's answers that end the whole session and tells its owner.
//
// An actor: every operation enters the broker's strand; state is touched only there. Waiting for a fetch
// is not tied to the caller: cancelling a caller neither cancels the fetch nor ends its wait. Only reset()
// cancels a fetch.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "base/Time.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/ThreadPool.h"
#include "core/service/OrvanBackend.h"
#include "core/service/SignInRecords.h"
#include "core/service/TokenProviders.h"

namespace orvan {

class PlatformTokenBroker final : public PlatformTokenProvider {
public:
    // Why the session ended at the service.
    enum class EndReason { deviceRemoved, signedOut, endedAtPlatform, idle, replaced, revoked };

    // Exact match against "device_removed", "signed_out", "ended_at_tallwick", "idle", "replaced", "revoked".
    static std::optional<EndReason> endReasonFromRawValue(std::string_view text) noexcept;

    // The broker's own errors. Equal when the same kind with the same payload.
    class Failure : public Error {
    public:
        enum class Kind { sessionEnded, unavailable, signedOut };

        static Failure sessionEnded(EndReason reason);
        static Failure unavailable(std::string code);
        static Failure signedOut();

        Kind kind() const noexcept { return kind_; }
        // The reason of sessionEnded.
        std::optional<EndReason> reason() const noexcept { return reason_; }
        // The service or transport code of unavailable (empty otherwise).
        const std::string& code() const noexcept { return code_; }

        bool operator==(const Failure& other) const noexcept {
            return kind_ == other.kind_ && reason_ == other.reason_ && code_ == other.code_;
        }

    private:
        Failure(Kind kind, std::optional<EndReason> reason, std::string code);
        Kind kind_;
        std::optional<EndReason> reason_;
        std::string code_;
    };

    using Now = std::function<TimePoint()>;
    // Waits the given number of seconds; fails (with CancellationError) when the waiting task is cancelled.
    using Pause = std::function<Task<void>(double)>;
    using TokenHandler = std::function<Task<void>(std::optional<PlatformToken>)>;
    using EndHandler = std::function<Task<void>(EndReason)>;

    // `executor` is what the broker's strand runs on (the thread pool in the app, a test's RunLoop). On a
    // Clock: PlatformTokenBroker(backend, credential, wallNowOn(clock), pauseOn(clock)) (InjectedTime.h).
    PlatformTokenBroker(OrvanBackend backend, std::shared_ptr<DeviceCredentialProvider> credential, Now now,
                        Pause pause, Executor& executor = threadPool());
    // Cancels a fetch in flight and waits for it to end (its waiting callers get CancellationError).
    ~PlatformTokenBroker() override;
    PlatformTokenBroker(const PlatformTokenBroker&) = delete;
    PlatformTokenBroker& operator=(const PlatformTokenBroker&) = delete;

    // Replace any earlier callback. The token callback hears of each new token and of its loss (none);
    // the end callback hears when the backend said the session is over.
    Task<void> onToken(TokenHandler handler);
    Task<void> onSessionEnded(EndHandler handler);

    // token(minimumValidity), then its access-token text.
    Task<std::string> accessToken(double minimumValidity) override;

    // A token with more than `minimumValidity` seconds left: the held one, or the outcome of the fetch in
    // flight (joined whatever minimum it was started for), or a new fetch. Fails with Failure,
    // OrvanAPIError (passing through from the credential provider only), CancellationError (a reset ended
    // the fetch) or the credential provider's own error.
    Task<PlatformToken> token(double minimumValidity);

    // Drops the held token; leaves a fetch in flight, the generation and the callbacks alone.
    Task<void> invalidate() override;

    // While sleeping, an unexpired held token serves any request without asking the backend.
    Task<void> setSleeping(bool sleeping);

    // Ends the current session's state: a new generation, the fetch in flight cancelled, the held token
    // dropped, the token callback told (none). Sleeping and the callbacks are kept.
    Task<void> reset();

private:
    struct State;
    struct Fetch;
    static Task<PlatformToken> refresh(std::shared_ptr<State> state, double minimumValidity, std::uint64_t generation);
    static Task<void> runFetch(std::shared_ptr<State> state, std::shared_ptr<Fetch> fetch, double minimumValidity,
                               std::uint64_t generation);

    std::shared_ptr<State> state_;
};

// "device_removed", "signed_out", "ended_at_tallwick", "idle", "replaced", "revoked".
std::string_view toString(PlatformTokenBroker::EndReason reason) noexcept;

}  // namespace orvan
