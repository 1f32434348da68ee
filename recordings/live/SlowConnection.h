#pragma once

// Whether one live lane's connection is too slow to keep up, from its observations over the last two
// minutes: repeated drops into "offline", long stretches "behind" with much audio waiting, or a steady backlog
// while too few bytes go out. A value kept per lane by its owner, not shared between threads.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

class SlowConnection {
public:
    struct Options {
        double window = 120.0;                      // seconds of history
        std::int64_t behindSamples = 160000;        // unsent samples above which "behind" time counts
        std::int64_t offlineEntries = 3;            // drops into "offline" within the window that make it slow
        double throughputBytesPerSecond = 48000.0;  // the upload rate below which it is slow
        double throughput = 60.0;                   // seconds over which the rate is measured

        bool operator==(const Options&) const = default;
    };

    struct Sample {
        double at = 0;  // seconds since 1970
        std::string state;
        std::int64_t unsent = 0;
        std::int64_t bytes = 0;  // sent so far

        bool operator==(const Sample&) const = default;
    };

    // A fixed backlog, in samples, that the rate rule needs throughout (3 s at 16 kHz).
    static constexpr std::int64_t kBacklogSamples = 48000;

    SlowConnection();
    explicit SlowConnection(Options options);

    // canSend false forgets the history and only remembers the state.
    void observe(double at, std::string_view state, std::int64_t unsent, std::int64_t bytes, bool canSend);
    bool slow() const;

    const Options& options() const noexcept { return options_; }

private:
    Options options_;
    std::deque<Sample> samples_;
    std::optional<std::string> lastState_;
    std::deque<double> entries_;
};

}  // namespace orvan
