#pragma once

// The capture engine's own records: a lane per source and the rings its deliveries fill, the level table, and
// what the mix queue and the storage queue each keep. Only the engine's sources include this.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "recordings/capture/MacCapture.h"
#include "recordings/capture/Resampler.h"
#include "recordings/live/CaptureRing.h"
#include "recordings/live/InputWatchdog.h"

namespace orvan {

// Seconds on the monotonic clock: the engine's uptime.
inline double uptimeOn(const Clock& clock) {
    return std::chrono::duration<double>(clock.monotonicNow().time_since_epoch()).count();
}

struct MacCapture::LaneInput {
    std::mutex lock;
    // One ring per run of blocks of one rate, oldest first; each holds 30 s at its rate.
    std::vector<std::pair<double, std::shared_ptr<CaptureRing>>> rings;
    std::optional<double> last;  // uptime of the last delivered block
};

struct MacCapture::Lane {
    Lane(std::shared_ptr<AudioSource> source, std::size_t index) : source(std::move(source)), index(index) {}

    std::shared_ptr<AudioSource> source;
    std::size_t index;  // the mixer's lane
    std::shared_ptr<LaneInput> input = std::make_shared<LaneInput>();
    std::unique_ptr<Resampler> resampler;                                       // mix queue
    InputWatchdog watchdog{MacCapture::restartAfter, MacCapture::giveUpAfter, MacCapture::firstBufferAfter};  // main loop
};

// The latest level of each source of the running capture: written on the mix queue, copied on the storage queue.
struct MacCapture::Levels {
    void reset(const std::vector<SourceKind>& kinds) {
        std::lock_guard guard(lock);
        values.clear();
        for (SourceKind kind : kinds) values[kind] = 0;
    }
    void store(SourceKind kind, double level) {
        std::lock_guard guard(lock);
        values[kind] = level;
    }
    std::map<SourceKind, double> copy() const {
        std::lock_guard guard(lock);
        return values;
    }

    mutable std::mutex lock;
    std::map<SourceKind, double> values;
};

struct MacCapture::Mix {
    std::vector<std::shared_ptr<Lane>> lanes;
    std::unique_ptr<SourceMixer> mixer = std::make_unique<SourceMixer>(1, MacCapture::underrun);
};

struct MacCapture::Storage {
    struct FreeSpaceRead {
        std::optional<std::int64_t> bytes;
        double at = 0;
    };
    struct TelemetryWindow {
        double energy = 0;
        std::int64_t frames = 0;
        double sent = 0;
    };

    std::shared_ptr<RecordingStore> store;
    std::optional<UUID> recordingID;
    std::unique_ptr<GatedAudioWriter> writer;
    std::int64_t rangeSamples = MacCapture::defaultRangeSamples;
    bool live = false;
    bool holding = false;
    std::int64_t capturedSamples = 0;
    std::optional<FreeSpaceRead> freeSpaceRead;
    std::optional<TelemetryWindow> telemetryWindow;
    // Mixed samples a failed drain could not store: they become a "lost" gap before the next stored audio, so
    // the timeline keeps its length.
    std::int64_t unstored = 0;
    std::vector<std::int16_t> pcm;  // each block as 16-bit samples, made once
};

}  // namespace orvan
