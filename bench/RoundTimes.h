#pragma once

// Timing of benchmark rounds that are compared by their medians.

#include <algorithm>
#include <chrono>
#include <vector>

namespace orvan::bench {

// Seconds since `start`.
inline double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of per-round times: a round that another program's load stretched moves it little.
inline double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

}  // namespace orvan::bench
