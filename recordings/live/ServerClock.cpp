/*
 * Keeps one offset between the service's clock and the local one, taken from the fastest exchange
 * so far, and adds it to the local time when asked. The arithmetic on a sample needs no lock; the
 * comparison with the best round trip and the storing of both values happen under one.
 */
#include "recordings/live/ServerClock.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace orvan {

ServerClock::ServerClock(Now now) : now_(std::move(now)) {}

void ServerClock::observe(std::optional<double> serverMs, double sentAt, double receivedAt) {
    if (!serverMs || !std::isfinite(*serverMs)) return;
    const double roundTrip = receivedAt - sentAt;
    const double offset = std::round(*serverMs - (sentAt + receivedAt) * 0.5);
    // 2^63 as a double: offsets at or beyond it (either way) do not fit and are ignored.
    if (!(std::abs(offset) < 9223372036854775808.0)) return;
    std::lock_guard lock(lock_);
    // Written as a negation so that a NaN round trip is refused too. An equal round trip passes,
    // so the newest of equals wins.
    if (!(roundTrip >= 0) || roundTrip > best_) return;
    best_ = roundTrip;
    offsetMs_ = static_cast<std::int64_t>(offset);
}

std::optional<std::int64_t> ServerClock::offset() const {
    std::lock_guard lock(lock_);
    return offsetMs_;
}

double ServerClock::serverNow() const {
    // The clock function runs before the lock is taken, so it may itself use this object without a
    // deadlock.
    const double local = now_();
    std::optional<std::int64_t> offset;
    {
        std::lock_guard lock(lock_);
        offset = offsetMs_;
    }
    return offset ? local + static_cast<double>(*offset) : local;
}

std::optional<double> ServerClock::parseHeader(std::string_view value) {
    double parsed = 0;
    const char* end = value.data() + value.size();
    const auto [at, error] = std::from_chars(value.data(), end, parsed, std::chars_format::general);
    // from_chars accepts "inf" and "nan", so the finite check is needed besides the one for
    // leftover text.
    if (error != std::errc() || at != end || !std::isfinite(parsed)) return std::nullopt;
    return parsed;
}

double ServerClock::wallMilliseconds() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

}  // namespace orvan
