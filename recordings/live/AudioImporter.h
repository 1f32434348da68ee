#pragma once

// Turns an audio file into a recording of the local store as if it had been captured: the store keeps a copy of
// the file in the recording's folder, the copy is decoded to 16 kHz mono and written through the silence gate
// and range writer of capture in ranges of 8,000 samples. A cancelled or failed import keeps the copy; a run
// without a source decodes it again from the start, and the store accepts again what it already holds, so a
// resumed import stores every range once. Imports run one at a time on the importer's own queue.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "base/async/Executor.h"
#include "base/async/SerialQueue.h"
#include "base/async/Task.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class FreeSpace;
class RecordingStore;

class AudioImporter : public std::enable_shared_from_this<AudioImporter> {
public:
    static constexpr std::int64_t rangeSamples = 8000;
    // Store writes (ranges, silence) kept back and made durable together: at most about four minutes of audio (8 MB).
    static constexpr std::int64_t batchEntries = 512;
    static constexpr double longestSeconds = 86400;
    static constexpr int mostChannels = 8;
    static constexpr int lowestRate = 8000;
    static constexpr int highestRate = 192000;
    // Bytes that must stay free on the volume of the saved copy.
    static constexpr std::int64_t freeSpaceFloor = 50'000'000;
    static constexpr std::string_view pausedText = "Import paused. Retry to resume preparing the saved source.";
    static constexpr std::string_view failedText =
        "Import could not finish. The source copy is preserved; check its format and device storage.";

    // Progress goes to `main` (the main loop in the app); `freeSpace` answers for the store's volume.
    static std::shared_ptr<AudioImporter> create(Executor& main, std::shared_ptr<FreeSpace> freeSpace);

    // Called on `main` after written chunks (the first, each one that stored a batch, the last, and otherwise at
    // most once per thousandth of the source read): the manifest as stored, and the fraction of the source read.
    // Reports between two stored batches share one manifest object, so a receiver tells a new manifest from a
    // moved fraction by the pointer.
    std::function<void(const std::shared_ptr<const RecordingManifest>&, double)> onUpdate;
    // Called on `main` when the running import has reached its last step, the store's end of the import: from
    // there on a cancel is too late and the recording is made.
    std::function<void()> onLastStep;

    // The running import stops at its next check, up to its last step. Any thread.
    void cancel();

    // Imports `source` into the recording of `manifest` (created in the store by the caller), or, without a
    // source, decodes the copy an earlier run saved. The final manifest, or the error that stopped the import.
    Task<RecordingManifest> run(std::optional<std::filesystem::path> source, RecordingManifest manifest,
                                std::shared_ptr<RecordingStore> store, std::int64_t maximumBytes);

    // Whether a source of this duration, channel count and rate is taken.
    static bool accepts(double seconds, int channels, int sampleRate);
    // A converted sample as stored: clipped to ±32767, cut towards zero; 0 for NaN and infinities.
    static std::int16_t storedSample(float x);

    AudioImporter(Executor& main, std::shared_ptr<FreeSpace> freeSpace);

private:
    static Task<RecordingManifest> runOnQueue(std::shared_ptr<AudioImporter> self,
                                              std::optional<std::filesystem::path> source, RecordingManifest manifest,
                                              std::shared_ptr<RecordingStore> store, std::int64_t maximumBytes);
    bool canceled() const;
    RecordingManifest body(const std::optional<std::filesystem::path>& source, const RecordingManifest& manifest,
                           const std::shared_ptr<RecordingStore>& store, std::int64_t maximumBytes);
    RecordingManifest decode(const UUID& id, const std::shared_ptr<RecordingStore>& store);
    void checkFreeSpace(const std::filesystem::path& folder, std::int64_t needed) const;

    ExecutorRef main_;
    std::shared_ptr<FreeSpace> freeSpace_;
    mutable std::mutex lock_;
    bool canceled_ = false;
    bool lastStep_ = false;  // the running import is past its last check
    SerialQueue queue_;
};

}  // namespace orvan
