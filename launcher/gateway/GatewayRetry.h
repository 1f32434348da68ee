#pragma once

// The retry budget of one gateway call or one operation event stream, and the values its retry loops decide on.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "base/Time.h"
#include "base/async/Attempt.h"

namespace orvan {

// Kept by one call while it retries; never stored. No retry starts once its pause would reach past `budget`
// seconds after `began`.
struct GatewayRetry {
    TimePoint began;
    std::int64_t attempt = 0;
    double budget = 60.0;

    // A fresh budget: began = now, attempt 0, 60 s.
    static GatewayRetry start(TimePoint now) { return GatewayRetry{now, 0, 60.0}; }

    // Seconds left of the budget at `now` (60 minus the time since began).
    double left(TimePoint now) const;

    // The pause before jitter: min(2^min(attempt, 3) * scale, 4) seconds. Scale 1 gives 1, 2, 4, 4, ... s
    // (gateway calls); scale 0.5 gives 0.5, 1, 2, 4 s (event streams).
    static double baseDelay(std::int64_t attempt, double scale = 1.0);

    // The jitter factor of a random whole number from 0 to 2^53 inclusive: number / 2^53 * 0.2 + 0.9, so
    // uniform in [0.9, 1.1]. Larger numbers are clamped to 2^53.
    static double jitter(std::uint64_t randomInteger);

    bool operator==(const GatewayRetry&) const = default;
};

// What a retry loop reads of a failure, taken out of the error once so that the loop decides on values.
struct RetryAdvice {
    bool retryable = false;            // PlatformProvider::isRetryable
    bool signIn = false;               // a PlatformError whose recovery is "signin"
    std::optional<std::string> code;   // a PlatformError's code
    std::optional<double> retryAfter;  // a PlatformError's retry-after, in seconds
    bool unreachable = false;          // a transfer that failed: the platform was not reached
    std::string cause;                 // the failure's log-safe description

    static RetryAdvice of(const std::exception_ptr& failure);

    bool operator==(const RetryAdvice&) const = default;
};

}  // namespace orvan
