#pragma once

// The small values the hardware sources keep: the reused mono buffer their stream callbacks fold into, the
// meter of the rate at which audio really arrives, and the record of recent input follows.

#include <cstddef>
#include <optional>
#include <vector>

namespace orvan {

// One growable list of floats reused by every callback of a stream: it grows only when a callback is larger.
class MonoBuffer {
public:
    MonoBuffer() : storage_(4096, 0.0f) {}

    // The plain mean of every channel of each interleaved frame; returns the frame count.
    std::size_t average(const float* interleaved, std::size_t frames, int channels);
    // Channel 0 of each interleaved frame; returns the frame count.
    std::size_t firstChannel(const float* interleaved, std::size_t frames, int channels);

    const float* data() const noexcept { return storage_.data(); }
    std::size_t capacity() const noexcept { return storage_.size(); }

private:
    void reserve(std::size_t frames);
    std::vector<float> storage_;
};

// The rate at which frames arrive, measured over windows of a second and snapped to a standard rate.
struct DeliveredRate {
    double window = 1.0;
    std::optional<double> start;
    long frames = 0;
    std::optional<double> candidate;

    // Counts n frames arriving at time t (seconds); the measured rate when a window closed and it lies within
    // 4 % of a standard rate.
    std::optional<double> add(long n, double t);
};

// When the source re-opened its input: at most 4 times in any 10 s.
struct InputFollows {
    static constexpr long limit = 4;
    static constexpr double span = 10;
    std::vector<double> times;

    // Records a follow at uptime t, or refuses it (false) when 4 happened in the 10 s before.
    bool record(double t);
};

}  // namespace orvan
