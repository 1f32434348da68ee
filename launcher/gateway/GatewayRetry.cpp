/*
 * Repeats a gateway request until it succeeds, fails for good or uses up its time budget.
 * callWithRetry makes one attempt at a time, RetryAdvice turns a failure into plain values, and
 * GatewayRetry works out the next pause from the attempt number and a random factor. The retry
 * state lives inside the call, so two calls never share a budget. A final failure leaves either as
 * the original exception or as a PlatformError saying why the budget ran out.
 */
#include "launcher/gateway/GatewayRetry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/async/Cancellation.h"
#include "base/async/Clock.h"
#include "base/async/Sleep.h"
#include "launcher/gateway/PlatformError.h"
#include "launcher/gateway/PlatformProvider.h"
#include "os/http/HTTPRecords.h"
#include "os/log/Log.h"

namespace orvan {

double GatewayRetry::left(TimePoint now) const {
    const double elapsed = std::chrono::duration<double>(now - began).count();
    return budget - elapsed;
}

double GatewayRetry::baseDelay(std::int64_t attempt, double scale) {
    // The clamp bounds the power however long a loop runs, and a negative attempt counts as 0.
    // Attempt 7 at scale 1 gives 2^3 = 8, which the cap cuts to 4.
    const std::int64_t exponent = std::clamp<std::int64_t>(attempt, 0, 3);
    return std::min(std::ldexp(1.0, static_cast<int>(exponent)) * scale, 4.0);
}

double GatewayRetry::jitter(std::uint64_t randomInteger) {
    // A double holds whole numbers exactly up to 2^53, so the conversions below lose nothing. 2^52
    // gives 0.5 * 0.2 + 0.9 = 1.0.
    constexpr std::uint64_t scale = std::uint64_t(1) << 53;
    const std::uint64_t value = std::min(randomInteger, scale);
    return static_cast<double>(value) / static_cast<double>(scale) * 0.2 + 0.9;
}

// ---- PlatformProvider: retry and pending runs ---------------------------------------------------------------

double PlatformProvider::drawJitter() const { return GatewayRetry::jitter(random_()); }

RetryAdvice RetryAdvice::of(const std::exception_ptr& failure) {
    RetryAdvice advice;
    // Rethrowing a null pointer is undefined, so no failure gives the default advice: not
    // retryable.
    if (!failure) return advice;
    try {
        std::rethrow_exception(failure);
    } catch (const HTTPError& transport) {
        advice.retryable = transport.kind != HTTPError::Kind::cancelled;
        advice.unreachable = advice.retryable;
        advice.cause = transport.what();
    } catch (const PlatformError& platform) {
        advice.retryable = platform.transient();
        advice.signIn = platform.recovery() == "signin";
        advice.code = platform.code();
        advice.retryAfter = platform.retryAfter();
        advice.cause = platform.what();
    } catch (const std::exception& other) {
        advice.cause = other.what();
    } catch (...) {}
    return advice;
}

bool PlatformProvider::isRetryable(const std::exception_ptr& error) { return RetryAdvice::of(error).retryable; }

Task<nlohmann::json> PlatformProvider::callWithRetry(std::string path, std::optional<nlohmann::json> body,
                                                     std::optional<std::string> key) {
    checkThread();
    GatewayRetry retry = GatewayRetry::start(now());
    const std::string method = body ? "POST" : "GET";
    // Taken once before the loop, so that each round compares with the identity the call began
    // with.
    const UUID generation = generation_;
    for (;;) {
        co_await checkCancelled();
        // api() keeps only to the identity of its own start: a change during a retry pause ends the call here.
        checkGeneration(generation);
        // A handler cannot contain co_await, so the failure comes back as a value and the pause
        // can be awaited below. The arguments are not moved from, since a later attempt sends them
        // again.
        auto call = attempt(api(path, method, body, key));
        Attempt<nlohmann::json> outcome = co_await std::move(call);
        if (outcome.succeeded()) co_return std::move(*outcome.value);

        const RetryAdvice advice = RetryAdvice::of(outcome.failure);
        if (!advice.retryable) std::rethrow_exception(outcome.failure);
        // The server's retry-after is a lower limit, not an addition: 25 s replaces a backoff of
        // about 1 s.
        const double delay =
            std::max(GatewayRetry::baseDelay(retry.attempt) * drawJitter(), advice.retryAfter.value_or(0.0));
        // A pause ending exactly at the budget is refused too.
        if (!(delay < retry.left(now()))) {
            // A platform that could not be reached at all is unavailable, not busy; either way the log keeps why.
            const char* code = advice.code == "spending_paused" ? "spending_paused"
                               : advice.unreachable             ? "platform_unavailable"
                                                                : "gateway_busy";
            log::launcher().error("%{public}s %{public}s gave up after %{public}d attempts (%{public}s): %{public}s",
                                  method, path, static_cast<int>(retry.attempt + 1), code, advice.cause);
            throw PlatformError(code);
        }
        retry.attempt += 1;
        auto pause = sleepFor(clock_, seconds(delay), ClockKind::monotonic);
        co_await std::move(pause);
    }
}

Task<std::vector<PlatformRun>> PlatformProvider::pendingRuns() {
    checkThread();
    if (!platform_) co_return std::vector<PlatformRun>{};
    auto load = runs_.load(platform_->subject, platform_->issuer);
    co_return co_await std::move(load);
}

}  // namespace orvan
