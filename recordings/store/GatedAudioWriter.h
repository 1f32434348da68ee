#pragma once

// Turns the silence gate's events for one recording into store writes: audio collected into ranges of a fixed
// length and appended sealed (or held in memory, within a limit), silence appended as spans without bytes, and
// audio that cannot be kept recorded as a "lost" gap. With replay (an import run again) ranges already stored
// are verified instead of written twice. With `batchEntries` above 1 the writes wait and go to the store that many
// at a time, in one durable step each (an import, where a crash only means decoding again); a full batch is
// stored on the blocking executor while the next one fills, one batch at a time and in order, and its error is
// thrown by the writer's next call. Used by one serial queue at a time.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/UUID.h"
#include "recordings/store/SilenceGate.h"

namespace orvan {

class RecordingStore;
struct RecordingManifest;

class GatedAudioWriter {
public:
    static constexpr std::int64_t minimumRangeSamples = 320;
    static constexpr std::int64_t silenceFlushSamples = 8000;
    static constexpr std::int64_t defaultHoldLimitBytes = 38'400'000;

    // Writes nothing yet. A rangeSamples below 320 is raised to 320.
    GatedAudioWriter(std::shared_ptr<RecordingStore> store, UUID id, std::int64_t start, bool replay,
                     std::int64_t rangeSamples);
    // Waits for a batch being stored; its error is dropped (the batch is whole in the store or absent).
    ~GatedAudioWriter();
    GatedAudioWriter(const GatedAudioWriter&) = delete;
    GatedAudioWriter& operator=(const GatedAudioWriter&) = delete;

    // Feeds the gate and carries out its events; throws the first store error.
    void push(std::span<const std::int16_t> samples);
    // Flushes the gate, writes the collected audio and then the silence still owed, and any batch waiting.
    void finish();
    // Stores the batch waiting, if any, and returns once every batch is stored (what a cancel keeps of the work
    // done).
    void writeBatch();
    // Waits for the batch being stored, if any, and throws its error.
    void settle();

    // Store writes completed so far: ranges appended or verified, silence spans, "lost" gaps (a batch counts once
    // it is stored).
    std::int64_t flushed() const { return flushed_; }
    bool hold = false;
    std::int64_t holdLimitBytes = defaultHoldLimitBytes;
    // Writes kept back and stored together (not with `hold`); 1 stores each as it comes.
    std::int64_t batchEntries = 1;
    // The recording as the last batch left it; null before the first.
    const std::shared_ptr<const RecordingManifest>& manifest() const { return manifest_; }

    const SilenceGate& gate() const { return gate_; }

private:
    void carryOut(std::vector<SilenceGate::Event>& events);
    void writeSilence();
    void writeCollected();
    bool batching() const { return batchEntries > 1 && !hold; }
    void keep(std::int64_t start, std::int64_t count, std::span<const std::uint8_t> bytes);
    void startBatch();

    SilenceGate gate_;
    std::vector<SilenceGate::Event> events_;  // the gate's events of one push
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
    // A batch waiting: its pieces, with their bytes at offsets of one buffer.
    struct Kept {
        std::int64_t start;
        std::int64_t count;
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Kept> kept_;
    std::vector<std::uint8_t> keptBytes_;
    // The batch being stored, shared with the work that stores it; its buffers are reused by later batches.
    struct Storing;
    std::shared_ptr<Storing> storing_;
    std::shared_ptr<const RecordingManifest> manifest_;
};

}  // namespace orvan
