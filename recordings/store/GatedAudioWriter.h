#pragma once

// Turns the silence gate's events for one recording into store writes: audio collected into ranges of a fixed
// length and appended sealed (or held in memory, within a limit), silence appended as spans without bytes, and
// audio that cannot be kept recorded as a "lost" gap. With replay (an import run again) ranges already stored
// are verified instead of written twice. Used by one serial queue at a time; it locks nothing.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/UUID.h"
#include "recordings/store/SilenceGate.h"

namespace orvan {

class RecordingStore;

class GatedAudioWriter {
public:
    static constexpr std::int64_t minimumRangeSamples = 320;
    static constexpr std::int64_t silenceFlushSamples = 8000;
    static constexpr std::int64_t defaultHoldLimitBytes = 38'400'000;

    // Writes nothing yet. A rangeSamples below 320 is raised to 320.
    GatedAudioWriter(std::shared_ptr<RecordingStore> store, UUID id, std::int64_t start, bool replay,
                     std::int64_t rangeSamples);

    // Feeds the gate and carries out its events; throws the first store error.
    void push(std::span<const std::int16_t> samples);
    // Flushes the gate, writes the collected audio and then the silence still owed.
    void finish();

    // Store writes completed so far: ranges appended or verified, silence spans, "lost" gaps.
    std::int64_t flushed() const { return flushed_; }
    bool hold = false;
    std::int64_t holdLimitBytes = defaultHoldLimitBytes;

    const SilenceGate& gate() const { return gate_; }

private:
    void carryOut(std::vector<SilenceGate::Event>& events);
    void writeSilence();
    void writeCollected();

    SilenceGate gate_;
    std::vector<std::int16_t> audio_;
    std::int64_t audioStart_ = 0;
    std::int64_t gapStart_ = 0;
    std::int64_t gapCount_ = 0;
    std::shared_ptr<RecordingStore> store_;
    UUID id_;
    bool replay_;
    std::int64_t rangeSamples_;
    std::int64_t flushed_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace orvan
