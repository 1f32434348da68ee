#pragma once

// The capture engine: one lane per audio source, each resampled to 16,000 Hz mono on the mix queue
// ("orvan.capture.mix") and mixed; the mixed stream waits in a 30 s ring and is written on the storage queue
// ("orvan.capture.storage") through a GatedAudioWriter into one recording of the store. A watchdog on the main
// loop restarts sources that fall silent; levels and the recording's length are reported about ten times a
// second. Every store access of the engine's users goes through the storage queue too, so it never overlaps a
// range write, a gap or a state change of the capture.
//
// The public operations, the callbacks, source events and the watchdog belong to the main loop. Lifecycle
// operations run one at a time in call order (each begins at its call, whether or not its task is awaited) and
// await the two queues where they hand work over; the queues never wait for the main loop or each other.
// Made only by create(): deliveries and queued work hold the engine weakly.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/SerialQueue.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"
#include "recordings/capture/AudioSource.h"
#include "recordings/capture/StoreWork.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/RecordingManifest.h"
#include "recordings/store/RecordingStoreAccess.h"

namespace orvan {

class CaptureRing;
class GatedAudioWriter;
class RecordingStore;
class RepeatingTimer;
class RunLoop;
class SourceMixer;

class MacCapture final : public RecordingStoreAccess, public std::enable_shared_from_this<MacCapture> {
public:
    // What the owner shows while a capture runs.
    struct Telemetry {
        double seconds = 0;  // the recording's stored length
        double level = 0;    // of the mix over the last window, 0 to 1
        std::map<SourceKind, double> sources;
        bool operator==(const Telemetry&) const = default;
    };

    using FreeSpace = std::function<std::optional<std::int64_t>()>;

    static constexpr double sampleRate = 16000;
    static constexpr double ringSeconds = 30;
    static constexpr Duration watchdogPeriod = std::chrono::milliseconds(500);
    static constexpr double restartAfter = 2.0;
    static constexpr double giveUpAfter = 3.0;
    static constexpr double firstBufferAfter = 5.0;  // of a source just started (see InputWatchdog)
    static constexpr long underrun = 3200;
    static constexpr std::int64_t defaultRangeSamples = 8000;
    static constexpr std::int64_t holdBelowBytes = 50'000'000;
    static constexpr std::int64_t releaseAboveBytes = 100'000'000;
    static constexpr double freeSpaceReuseSeconds = 5.0;
    static constexpr double telemetrySeconds = 0.1;
    // Mixed samples that wake the storage queue to drain them (0.1 s).
    static constexpr std::size_t drainSamples = 1600;

    // `freeSpace`: free bytes of the store's volume, none when they cannot be read; asked on the storage queue.
    // `main` is the loop the public operations are called on; its clock gives every time the engine reads.
    static std::shared_ptr<MacCapture> create(FreeSpace freeSpace, RunLoop& main);
    ~MacCapture() override;
    MacCapture(const MacCapture&) = delete;
    MacCapture& operator=(const MacCapture&) = delete;

    // ---- Callbacks (main loop; one that is not set is skipped) ----
    std::function<void(const RecordingManifest&)> onUpdate;
    std::function<void(std::exception_ptr)> onFailure;
    std::function<void(const UUID&, const Telemetry&)> onTelemetry;
    std::function<void(const UUID&, const std::optional<std::string>&)> onSafety;
    std::function<void(SourceKind, SourceEnd)> onSourceEnded;
    std::function<void(SourceKind, const std::string&)> onSwitched;

    // ---- Lifecycle (main loop) ----
    // Stops whatever ran (its audio is written to its own recording first), builds one lane per source (at
    // least one, of distinct kinds), binds the recording and starts the sources. Throws the manifest's save
    // error without starting anything; a source that cannot start moves the recording to interrupted.
    Task<void> start(std::shared_ptr<RecordingStore> store, RecordingManifest manifest,
                     std::vector<std::shared_ptr<AudioSource>> sources, std::int64_t rangeSamples);
    Task<void> pause();
    // The paused time becomes a "pause" gap.
    Task<void> resume();
    // For system sleep: stops the sources of a running capture and notes when.
    Task<void> suspend();
    // The slept time becomes a "suspended" gap; the sources start again.
    Task<void> resumeAfterSleep();
    // Flushes everything, clears the lanes and moves the recording to stopped, or interrupted.
    Task<void> stop(bool interrupted);

    // Waits until what the sources delivered so far has been mixed and, with `stored`, until all of it has been
    // drained into the recording too.
    Task<void> settle(bool stored = true);

    std::optional<std::int64_t> suspendedSamples() const;
    std::vector<SourceKind> sourceKinds() const;
    bool isCapturing() const { return capturing_; }

    // The input level scale: -60 dB and below give 0, 0 dB and above 1, linear in decibels between.
    static double level(double rms);
    // The level of one block; samples that are not finite add nothing but count.
    static double level(std::span<const float> samples);

    // ---- Store access through the storage queue ----
    // (perform, from RecordingStoreAccess, runs a body with the configured store; RecordingError unauthorized
    // when there is none.)
    // Queues a body with the given store (not the engine's) and returns at once.
    template <class T>
    std::shared_ptr<StoreWork<T>> queue(std::shared_ptr<RecordingStore> store, std::function<T(RecordingStore&)> body);
    // Sets or clears the engine's store; clearing also unbinds the recording, so a running capture writes nothing.
    Task<void> configure(std::shared_ptr<RecordingStore> store);
    // The configured store's manifest when nothing is queued for the storage queue and nothing runs there.
    std::shared_ptr<const RecordingManifest> settledManifest(const UUID& recording) const override;

protected:
    Task<void> run(std::function<void(RecordingStore&)> body) override;

private:
    struct Lane;
    struct LaneInput;
    struct Levels;
    struct Storage;
    struct Mix;

    MacCapture(FreeSpace freeSpace, RunLoop& main);

    double uptime() const;
    std::int64_t samplesSince(ContinuousTime instant) const;
    Task<void> serialized(Task<void> operation);
    void post(std::function<void(MacCapture&)> work);  // onto the main loop, holding the engine
    void report(std::exception_ptr error);             // onFailure on the main loop, engine held weakly
    void publish(const RecordingManifest& manifest);

    static Task<void> startOn(std::shared_ptr<MacCapture> self, std::shared_ptr<RecordingStore> store,
                              RecordingManifest manifest, std::vector<std::shared_ptr<AudioSource>> sources,
                              std::int64_t rangeSamples);
    static Task<void> pauseOn(std::shared_ptr<MacCapture> self);
    static Task<void> resumeOn(std::shared_ptr<MacCapture> self);
    static Task<void> suspendOn(std::shared_ptr<MacCapture> self);
    static Task<void> resumeAfterSleepOn(std::shared_ptr<MacCapture> self);
    static Task<void> stopOn(std::shared_ptr<MacCapture> self, bool interrupted);
    static Task<void> stopSources(std::shared_ptr<MacCapture> self);
    static Task<void> transition(std::shared_ptr<MacCapture> self, CaptureState to, std::int64_t pauseSamples);
    static Task<void> closeSuspension(std::shared_ptr<MacCapture> self);
    static Task<void> onWorker(std::shared_ptr<MacCapture> self, std::function<void(MacCapture&)> work);
    static Task<void> onMixing(std::shared_ptr<MacCapture> self, std::function<void(MacCapture&)> work);
    static Task<void> settleOn(std::shared_ptr<MacCapture> self, bool stored);

    // Main loop.
    void startSources();
    void startLane(Lane& lane);
    void sourceEvent(SourceKind kind, const SourceEvent& event);
    void watchdogCheck();
    // Starts the sources; when one cannot start, moves the recording to interrupted (a failure of that move is
    // dropped) and throws the start's failure.
    static Task<void> startSourcesOrInterrupt(std::shared_ptr<MacCapture> self);

    // The deliver callback of a lane: runs on the source's thread.
    // `queued` is set while a mix pass for the lanes' deliveries waits on the mix queue.
    static SourceDeliver deliverTo(std::shared_ptr<LaneInput> input, std::weak_ptr<MacCapture> engine,
                                   std::weak_ptr<SerialQueue> mixing, std::shared_ptr<std::atomic<bool>> queued,
                                   Clock& clock);

    // Mix queue.
    void mixPass(bool final);
    // Storage queue.
    void storageDrain();
    void writeBlock(const std::vector<float>& block);
    void appendLostGap(std::int64_t samples);
    void renewWriter(std::int64_t start);
    void telemetryStep(std::span<const float> block);
    void bind(std::shared_ptr<RecordingStore> store, const RecordingManifest& manifest, std::int64_t rangeSamples);
    void scheduleDrain();

    FreeSpace freeSpace_;
    RunLoop& loop_;
    Clock& clock_;
    ExecutorRef main_;

    // Main loop.
    std::vector<std::shared_ptr<Lane>> lanes_;
    bool capturing_ = false;
    std::optional<ContinuousTime> pauseStart_;
    std::optional<ContinuousTime> suspendedAt_;
    std::unique_ptr<RepeatingTimer> watchdogTimer_;
    std::map<UUID, std::int64_t> published_;
    std::optional<TaskHandle<void>> lastOperation_;

    std::unique_ptr<CaptureRing> output_;
    std::unique_ptr<Levels> levels_;
    std::unique_ptr<Mix> mix_;          // mix queue
    std::shared_ptr<std::atomic<bool>> mixQueued_ = std::make_shared<std::atomic<bool>>(false);  // any thread
    std::unique_ptr<Storage> storage_;  // storage queue

    // Work handed to the storage queue and not run yet, and the store it serves (set there, read anywhere).
    PendingWork storageWork_;
    mutable std::mutex configuredLock_;
    std::shared_ptr<RecordingStore> configured_;

    // Last: the queues finish their work (which finds the engine gone) before the rest goes.
    std::shared_ptr<SerialQueue> worker_;
    std::shared_ptr<SerialQueue> mixing_;
};

template <class T>
std::shared_ptr<StoreWork<T>> MacCapture::queue(std::shared_ptr<RecordingStore> store,
                                                std::function<T(RecordingStore&)> body) {
    auto work = std::make_shared<StoreWork<T>>();
    worker_->post([work, store = std::move(store), body = std::move(body), ticket = storageWork_.take()]() mutable {
        using Value = typename StoreWork<T>::Value;
        try {
            if (!store) throw RecordingError(RecordingError::Kind::unauthorized);
            if constexpr (std::is_void_v<T>) {
                body(*store);
                ticket.done();
                work->complete(Value{});
            } else {
                Value value(body(*store));
                ticket.done();
                work->complete(std::move(value));
            }
        } catch (...) {
            ticket.done();
            work->complete(std::current_exception());
        }
    });
    return work;
}

}  // namespace orvan
