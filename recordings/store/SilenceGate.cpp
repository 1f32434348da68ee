/*
 * Collects samples in partial until a frame is full, then either emits the frame as audio,
 * preceded by the quiet frames waiting in pending, or adds it to pending. What pending cannot hold
 * leaves from its front as silence, so events follow each other in timeline order. A stream has to
 * end with flush, since up to 319 samples in partial and 4,800 in pending may still be unreported.
 */
#include "recordings/store/SilenceGate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvan {

// Either threshold is enough. A single sample of 33 gives a peak of about 0.00101 and makes its
// frame loud, where 32 gives 0.00098; a frame of constant 10 has too low a peak but passes with an
// RMS of about 0.000305.
bool SilenceGate::isLoud(std::span<const std::int16_t> frame) {
    if (frame.empty()) return false;
    double sum = 0;
    double peak = 0;
    for (std::int16_t s : frame) {
        const double x = static_cast<double>(s) / 32768.0;
        sum += x * x;
        peak = std::max(peak, std::abs(x));
    }
    const double rms = std::sqrt(sum / static_cast<double>(frame.size()));
    return peak >= peakThreshold || rms >= rmsThreshold;
}

void SilenceGate::classify(std::vector<std::int16_t> frame, std::vector<Event>& out) {
    const std::int64_t start = position;
    const std::int64_t n = static_cast<std::int64_t>(frame.size());
    position += n;
    const bool loud = isLoud(frame);
    if (loud || hangover >= 1) {
        for (auto& [pendingStart, samples] : pending) out.push_back(Audio{pendingStart, std::move(samples)});
        pending.clear();
        pendingSamples = 0;
        out.push_back(Audio{start, std::move(frame)});
        // After a loud frame 8000 / 320 = 25 quiet frames still pass as audio. The clamp matters
        // once flush has classified a short frame and the rest is no longer a multiple of 320.
        hangover = loud ? hangoverSamples : std::max<std::int64_t>(0, hangover - n);
        return;
    }
    pending.emplace_back(start, std::move(frame));
    pendingSamples += n;
    // The sixteenth waiting frame brings the sum to 5,120, so the oldest leaves as silence and
    // fifteen remain.
    while (pendingSamples > maximumPendingSamples) {
        auto& [oldStart, samples] = pending.front();
        const std::int64_t count = static_cast<std::int64_t>(samples.size());
        out.push_back(Silence{oldStart, count});
        pendingSamples -= count;
        recycle(std::move(samples));
        pending.pop_front();
    }
}

std::vector<SilenceGate::Event> SilenceGate::push(std::span<const std::int16_t> samples) {
    std::vector<Event> out;
    push(samples, out);
    return out;
}

void SilenceGate::recycle(std::vector<std::int16_t>&& samples) {
    if (spares_.size() < mostSpares && samples.capacity() >= static_cast<std::size_t>(frameLength))
        spares_.push_back(std::move(samples));
}

std::vector<std::int16_t> SilenceGate::freshFrame() {
    std::vector<std::int16_t> frame;
    if (!spares_.empty()) {
        frame = std::move(spares_.back());
        spares_.pop_back();
        frame.clear();
    }
    frame.reserve(frameLength);
    return frame;
}

void SilenceGate::push(std::span<const std::int16_t> samples, std::vector<Event>& out) {
    std::size_t taken = 0;
    while (taken < samples.size()) {
        const std::size_t room = static_cast<std::size_t>(frameLength) - partial.size();
        const std::size_t n = std::min(room, samples.size() - taken);
        partial.insert(partial.end(), samples.begin() + taken, samples.begin() + taken + n);
        taken += n;
        if (partial.size() == static_cast<std::size_t>(frameLength)) {
            std::vector<std::int16_t> frame = freshFrame();
            // Leaves partial empty with room for a whole frame, and hands on the full one without
            // copying samples.
            frame.swap(partial);
            classify(std::move(frame), out);
        }
    }
}

std::vector<SilenceGate::Event> SilenceGate::flush() {
    std::vector<Event> out;
    if (!partial.empty()) {
        std::vector<std::int16_t> frame;
        frame.swap(partial);
        classify(std::move(frame), out);
    }
    // Comes after the partial frame is classified, because a loud one still turns the waiting
    // frames into audio. position and hangover are kept for later pushes.
    for (auto& [start, samples] : pending) out.push_back(Silence{start, static_cast<std::int64_t>(samples.size())});
    pending.clear();
    pendingSamples = 0;
    return out;
}

}  // namespace orvan
