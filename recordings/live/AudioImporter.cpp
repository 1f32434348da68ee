#include "recordings/live/AudioImporter.h"

#include <cmath>
#include <optional>
#include <vector>

#include "base/Error.h"
#include "base/FreedMemory.h"
#include "base/async/Attempt.h"
#include "base/async/Continuation.h"
#include "os/media/MediaFile.h"
#include "os/monitors/SystemConditions.h"
#include "recordings/store/GatedAudioWriter.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(RecordingError::Kind kind) { throw RecordingError(kind); }

// A read that a cancel stopped ends as the cancellation it is.
template <class F>
auto unlessStopped(F&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const media::MediaError& e) {
        if (e.kind() == media::MediaError::Kind::interrupted) throw CancellationError();
        throw;
    }
}

}  // namespace

std::shared_ptr<AudioImporter> AudioImporter::create(Executor& main, std::shared_ptr<FreeSpace> freeSpace) {
    return std::make_shared<AudioImporter>(main, std::move(freeSpace));
}

AudioImporter::AudioImporter(Executor& main, std::shared_ptr<FreeSpace> freeSpace)
    : main_(main.ref()), freeSpace_(std::move(freeSpace)) {}

void AudioImporter::cancel() {
    std::lock_guard guard(lock_);
    if (!lastStep_) canceled_ = true;
}

bool AudioImporter::canceled() const {
    std::lock_guard guard(lock_);
    return canceled_;
}

bool AudioImporter::accepts(double seconds, int channels, int sampleRate) {
    return std::isfinite(seconds) && seconds > 0 && seconds <= longestSeconds && channels >= 1 &&
           channels <= mostChannels && sampleRate >= lowestRate && sampleRate <= highestRate;
}

std::int16_t AudioImporter::storedSample(float x) {
    if (!std::isfinite(x)) return 0;
    if (x >= 1) return 32767;
    return static_cast<std::int16_t>(32767.0f * std::max(x, -1.0f));
}

Task<RecordingManifest> AudioImporter::run(std::optional<fs::path> source, RecordingManifest manifest,
                                           std::shared_ptr<RecordingStore> store, std::int64_t maximumBytes) {
    // Cleared when run is called, not when its body starts: a cancel that came before has no effect on it.
    {
        std::lock_guard guard(lock_);
        canceled_ = false;
        lastStep_ = false;
    }
    return runOnQueue(shared_from_this(), std::move(source), std::move(manifest), std::move(store), maximumBytes);
}

Task<RecordingManifest> AudioImporter::runOnQueue(std::shared_ptr<AudioImporter> self, std::optional<fs::path> source,
                                                  RecordingManifest manifest, std::shared_ptr<RecordingStore> store,
                                                  std::int64_t maximumBytes) {
    co_return co_await withContinuation<RecordingManifest>([&](Continuation<RecordingManifest> done) {
        self->queue_.post([self, done, source = std::move(source), manifest = std::move(manifest),
                           store = std::move(store), maximumBytes] {
            std::optional<RecordingManifest> imported;
            std::exception_ptr failure;
            try {  // a plain call on the import's thread, not a task
                imported = self->body(source, manifest, store, maximumBytes);
            } catch (...) {
                failure = std::current_exception();
            }
            // The decoder's buffers and the store's batches (tens of megabytes over a long file) are free now,
            // in this thread's arena and the blocking executor's: the pages go back before the import is over.
            returnFreedMemory();
            if (failure) {
                done.resumeThrowing(failure);
            } else {
                done.resume(std::move(*imported));
            }
        });
    });
}

void AudioImporter::checkFreeSpace(const fs::path& folder, std::int64_t needed) const {
    if (!freeSpace_) return;
    const std::optional<std::int64_t> available = freeSpace_->availableBytes(folder);
    if (available && *available < needed) fail(RecordingError::Kind::lowStorage);
}

RecordingManifest AudioImporter::body(const std::optional<fs::path>& source, const RecordingManifest& manifest,
                                      const std::shared_ptr<RecordingStore>& store, std::int64_t maximumBytes) {
    if (source) {
        // Room for the whole copy plus the floor, before a byte is copied: the size limit alone would let the
        // copy fill the volume first.
        std::error_code error;
        const std::uintmax_t size = fs::file_size(*source, error);
        if (!error) checkFreeSpace(store->root(), std::int64_t(size) + freeSpaceFloor);
        store->stageImport(*source, manifest, maximumBytes, [this] { return canceled(); });
    } else {
        store->beginImportReplay(manifest.id);
    }
    try {
        return decode(manifest.id, store);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        RecordingManifest stopped;
        try {
            stopped = store->transition(manifest.id, CaptureState::interrupted, 0);
        } catch (...) {
            std::rethrow_exception(error);
        }
        const bool paused = isCancellation(error);
        stopped.processing = paused ? ProcessingState::pending : ProcessingState::needsAttention;
        stopped.lastError = std::string(paused ? pausedText : failedText);
        try {
            store->save(stopped);
        } catch (...) {}
        std::rethrow_exception(error);
    }
}

RecordingManifest AudioImporter::decode(const UUID& id, const std::shared_ptr<RecordingStore>& store) {
    const fs::path copy = store->importedSource(id);
    const fs::path folder = copy.parent_path();
    std::optional<media::AudioFileReader> opened;
    unlessStopped([&] { opened.emplace(copy, [this] { return canceled(); }); });
    media::AudioFileReader& reader = *opened;
    const double seconds = reader.sampleRate() > 0 ? double(reader.lengthFrames()) / reader.sampleRate() : std::nan("");
    if (!accepts(seconds, reader.channels(), reader.sampleRate())) fail(RecordingError::Kind::invalidRange);
    try {
        reader.prepareConversion();
    } catch (const media::MediaError&) {
        fail(RecordingError::Kind::invalidRange);
    }
    GatedAudioWriter writer(store, id, 0, true, rangeSamples);
    // A crash or a cancel only means decoding again, so the writes go to the store a batch at a time.
    writer.batchEntries = batchEntries;
    std::int64_t decodedSamples = 0;
    if (canceled()) throw CancellationError();
    std::vector<float> converted;
    std::vector<std::int16_t> samples;
    std::shared_ptr<const RecordingManifest> current;
    std::int64_t flushedAtLoad = 0;
    constexpr double reportStep = 0.001;
    std::shared_ptr<const RecordingManifest> reported;
    double reportedFraction = 0;
    const double length = double(std::max<std::int64_t>(reader.lengthFrames(), 1));
    for (;;) {
        const bool more = unlessStopped([&] { return reader.read(converted); });
        if (!converted.empty()) {
            samples.resize(converted.size());
            for (std::size_t i = 0; i < converted.size(); ++i) samples[i] = storedSample(converted[i]);
            checkFreeSpace(folder, freeSpaceFloor);
            writer.push(samples);
            // The recording changes only through the writer: a chunk it wrote nothing for leaves the stored
            // manifest as it was, and the copy (thousands of ranges in a long import) is not made again.
            if (!current || writer.flushed() != flushedAtLoad) {
                current =
                    writer.manifest() ? writer.manifest() : std::make_shared<const RecordingManifest>(store->load(id));
                flushedAtLoad = writer.flushed();
            }
            decodedSamples += std::int64_t(converted.size());
            const double fraction = std::min(double(reader.framePosition()) / length, 1.0);
            // A post wakes the main loop: one for each stored batch and each thousandth of the source read is
            // enough for a progress bar, where one a chunk woke it tens of thousands of times in a long import.
            if (current != reported || !more || fraction - reportedFraction >= reportStep) {
                reported = current;
                reportedFraction = fraction;
                main_.post([weak = weak_from_this(), current, fraction] {
                    if (auto self = weak.lock(); self && self->onUpdate) self->onUpdate(current, fraction);
                });
            }
        }
        if (!more) break;
        if (canceled()) break;
    }
    if (canceled()) {
        // The ranges decoded so far are kept: a resumed import verifies them instead of writing them again.
        writer.writeBatch();
        throw CancellationError();
    }
    // Storing the last batches takes a while after the last read (a long file's batches are written behind the
    // reads): a cancel that came meanwhile still stops the import, with every range kept.
    writer.finish();
    {
        std::lock_guard guard(lock_);
        if (canceled_) throw CancellationError();
        lastStep_ = true;
    }
    main_.post([weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->onLastStep) self->onLastStep();
    });
    return store->finishImport(id, decodedSamples);
}

}  // namespace orvan
