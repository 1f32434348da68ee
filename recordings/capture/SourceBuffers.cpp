/*
 * Folds interleaved callbacks into a reused mono buffer, measures the rate at which frames arrive,
 * and limits how often an input is re-opened. Times are passed in by the caller; no clock is read
 * here.
 */
#include "recordings/capture/SourceBuffers.h"

#include <algorithm>
#include <cmath>

namespace orvan {

void MonoBuffer::reserve(std::size_t frames) {
    // Growing overwrites the old contents with zeros, so this must run before the fold writes its
    // samples.
    if (storage_.size() < frames) storage_.assign(frames, 0.0f);
}

std::size_t MonoBuffer::average(const float* interleaved, std::size_t frames, int channels) {
    if (interleaved == nullptr || frames < 1 || channels < 1) return 0;
    reserve(frames);
    const auto c = static_cast<std::size_t>(channels);
    const float weight = 1.0f / static_cast<float>(channels);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0;
        const float* frame = interleaved + i * c;
        for (std::size_t k = 0; k < c; ++k) sum += frame[k];
        storage_[i] = sum * weight;
    }
    return frames;
}

std::size_t MonoBuffer::firstChannel(const float* interleaved, std::size_t frames, int channels) {
    if (interleaved == nullptr || frames < 1 || channels < 1) return 0;
    reserve(frames);
    const auto c = static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < frames; ++i) storage_[i] = interleaved[i * c];
    return frames;
}

std::optional<double> DeliveredRate::add(long n, double t) {
    if (!start || !(t > *start)) {
        start = t;
        frames = n;
        return std::nullopt;
    }
    if (t - *start < window) {
        frames += n;
        return std::nullopt;
    }
    // The closing callback's frames are left out here and open the next window instead.
    const double measured = static_cast<double>(frames) / (t - *start);
    start = t;
    frames = n;
    static constexpr double kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000};
    for (double rate : kRates) {
        // The 4 % bands do not overlap: 44,100 reaches up to 45,864 and 48,000 down to 46,080, so
        // at most one rate matches.
        if (std::abs(measured - rate) / rate < 0.04) return rate;
    }
    return std::nullopt;
}

bool InputFollows::record(double t) {
    std::erase_if(times, [t](double time) { return !(t - time < span); });
    // A refused follow is not recorded, so repeated refusals do not lengthen the wait.
    if (static_cast<long>(times.size()) >= limit) return false;
    times.push_back(t);
    return true;
}

}  // namespace orvan
