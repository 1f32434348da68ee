#pragma once

// How far the recordings service's clock is ahead of this computer's, in whole milliseconds, learned from the
// timestamps on its replies: each reply's time is set against the midpoint of its request's round trip, and
// only the fastest round trip seen so far counts. Shared by a lane transport (which feeds it) and live
// streaming (which reads it); one lock makes each sample one step.

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>

namespace orvan {

class ServerClock {
public:
    // The local clock in milliseconds since 1970, callable from any thread.
    using Now = std::function<double()>;

    explicit ServerClock(Now now);
    ServerClock(const ServerClock&) = delete;
    ServerClock& operator=(const ServerClock&) = delete;

    // One exchange: the reply's server time (none when it carried none) and the local times the request left
    // and the reply came. Ignored without a finite server time, with a negative or NaN round trip, with a round
    // trip longer than the best so far, and when the offset would not fit 64 bits.
    void observe(std::optional<double> serverMs, double sentAt, double receivedAt);
    std::optional<std::int64_t> offset() const;
    // The service's time now, in milliseconds since 1970 (the local time while nothing was learned).
    double serverNow() const;

    // The value of an "x-server-time-ms" header: the whole text as a decimal number; none for anything else
    // (white space, garbage, a value out of range, infinity or NaN).
    static std::optional<double> parseHeader(std::string_view value);

    // The wall clock in milliseconds since 1970.
    static double wallMilliseconds();

private:
    Now now_;
    mutable std::mutex lock_;
    double best_ = std::numeric_limits<double>::infinity();
    std::optional<std::int64_t> offsetMs_;
};

}  // namespace orvan
