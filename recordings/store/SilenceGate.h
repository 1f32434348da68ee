#pragma once

// Cuts a stream of 16 kHz mono samples into frames of 320, decides per frame whether it carries sound, and
// turns the stream into audio events (with their samples) and silence events (a position and a length). The
// onset of speech keeps up to 4,800 quiet samples before it; 8,000 samples after the last loud frame still pass
// as audio.

#include <cstdint>
#include <deque>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace orvan {

struct SilenceGate {
    static constexpr std::int64_t frameLength = 320;
    static constexpr double peakThreshold = 0.001;
    static constexpr double rmsThreshold = 0.0003;
    static constexpr std::int64_t maximumPendingSamples = 4800;
    static constexpr std::int64_t hangoverSamples = 8000;

    struct Audio {
        std::int64_t start = 0;
        std::vector<std::int16_t> samples;
        bool operator==(const Audio&) const = default;
    };
    struct Silence {
        std::int64_t start = 0;
        std::int64_t count = 0;
        bool operator==(const Silence&) const = default;
    };
    using Event = std::variant<Audio, Silence>;

    std::int64_t position = 0;
    std::vector<std::int16_t> partial;
    std::deque<std::pair<std::int64_t, std::vector<std::int16_t>>> pending;
    std::int64_t pendingSamples = 0;
    std::int64_t hangover = 0;

    SilenceGate() = default;
    explicit SilenceGate(std::int64_t start) : position(start) {}

    // The events that became final, in timeline order.
    std::vector<Event> push(std::span<const std::int16_t> samples);
    // The same, appended to `out` (a caller that keeps one list allocates it once).
    void push(std::span<const std::int16_t> samples, std::vector<Event>& out);
    // Takes back an audio event's samples once they were used, for a later frame to fill: a long stream then
    // allocates no buffer per frame.
    void recycle(std::vector<std::int16_t>&& samples);
    // Classifies the incomplete frame, releases what is held back as silence; the gate may be pushed again.
    std::vector<Event> flush();

    static bool isLoud(std::span<const std::int16_t> frame);

private:
    static constexpr std::size_t mostSpares = 64;
    void classify(std::vector<std::int16_t> frame, std::vector<Event>& out);
    std::vector<std::int16_t> freshFrame();
    std::vector<std::vector<std::int16_t>> spares_;
};

}  // namespace orvan
