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

namespace orvan {

double GatewayRetry::left(TimePoint now) const {
    const double elapsed = std::chrono::duration<double>(now - began).count();
    return budget - elapsed;
}

double GatewayRetry::baseDelay(std::int64_t attempt, double scale) {
    const std::int64_t exponent = std::clamp<std::int64_t>(attempt, 0, 3);
    return std::min(std::ldexp(1.0, static_cast<int>(exponent)) * scale, 4.0);
}

double GatewayRetry::jitter(std::uint64_t randomInteger) {
    constexpr std::uint64_t scale = std::uint64_t(1) << 53;
    const std::uint64_t value = std::min(randomInteger, scale);
    return static_cast<double>(value) / static_cast<double>(scale) * 0.2 + 0.9;
}

// ---- PlatformProvider: retry and pending runs ---------------------------------------------------------------

double PlatformProvider::drawJitter() const {
    return GatewayRetry::jitter(random_());
}

bool PlatformProvider::isRetryable(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const HTTPError& transport) {
        return transport.kind != HTTPError::Kind::cancelled;
    } catch (const PlatformError& platform) {
        return platform.transient();
    } catch (...) {
        return false;
    }
}

Task<nlohmann::json> PlatformProvider::callWithRetry(std::string path, std::optional<nlohmann::json> body,
                                                     std::optional<std::string> key) {
    checkThread();
    GatewayRetry retry = GatewayRetry::start(now());
    const std::string method = body ? "POST" : "GET";
    for (;;) {
        co_await checkCancelled();
        std::exception_ptr failure;
        try {
            auto call = api(path, method, body, key);
            nlohmann::json reply = co_await std::move(call);
            co_return reply;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!isRetryable(failure)) std::rethrow_exception(failure);

        double delay = GatewayRetry::baseDelay(retry.attempt) * drawJitter();
        std::optional<std::string> lastCode;
        try {
            std::rethrow_exception(failure);
        } catch (const PlatformError& platform) {
            lastCode = platform.code();
            if (platform.retryAfter()) delay = std::max(delay, *platform.retryAfter());
        } catch (...) {
        }

        if (!(delay < retry.left(now()))) {
            throw PlatformError(lastCode == "spending_paused" ? "spending_paused" : "gateway_busy");
        }
        retry.attempt += 1;
        auto pause = sleepFor(*clock_, seconds(delay), ClockKind::monotonic);
        co_await std::move(pause);
    }
}

std::vector<PlatformRun> PlatformProvider::pendingRuns() {
    checkThread();
    if (!platform_) return {};
    return runs_.load(platform_->subject, platform_->issuer);
}

}  // namespace orvan
