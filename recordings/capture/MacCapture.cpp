/*
 * Runs the life of a capture: it starts, pauses, suspends and stops the audio sources and keeps
 * the recording's state and gaps in step with them. Each public lifecycle call wraps a static
 * coroutine in serialized(), which chains it behind the previous one. The coroutines change
 * lanes_, capturing_ and the two pause and sleep instants on the main loop, and hop through
 * onMixing() and onWorker() to touch mix_ and storage_ on their own queues. Stopping goes from
 * sources to mixer to writer, so audio is stored before a state change or gap follows it.
 * Manifests that come back from the store reach the owner through publish().
 */
#include "recordings/capture/MacCapture.h"

#include <cmath>

#include "base/async/Offload.h"
#include "base/async/RepeatingTimer.h"
#include "base/async/RunLoop.h"
#include "os/log/Log.h"
#include "recordings/capture/MacCaptureLanes.h"
#include "recordings/store/GatedAudioWriter.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace {

// The logger is built at the first call; C++ makes that initialization thread-safe, so callers on
// different threads can share it.
const Logger& captureLog() {
    static const Logger logger("ai.tallwick.orvan", "capture");
    return logger;
}

// Runs the previous lifecycle operation to its end, whatever its outcome, then this one.
Task<void> runAfter(std::optional<TaskHandle<void>> previous, Task<void> operation) {
    // A failed operation must not block the ones behind it. Its error is dropped here because its
    // own caller receives it through awaitOperation().
    if (previous) {
        try {
            co_await previous->value();
        } catch (...) {}
    }
    co_await std::move(operation);
}

Task<void> awaitOperation(TaskHandle<void> handle) { co_await handle.value(); }

}  // namespace

// The constructor is private, so std::make_shared cannot reach it. The engine must live in a
// shared_ptr because its operations call shared_from_this() and its callbacks weak_from_this().
std::shared_ptr<MacCapture> MacCapture::create(FreeSpace freeSpace, RunLoop& main) {
    return std::shared_ptr<MacCapture>(new MacCapture(std::move(freeSpace), main));
}

MacCapture::MacCapture(FreeSpace freeSpace, RunLoop& main)
    : freeSpace_(std::move(freeSpace)),
      loop_(main),
      clock_(main.clock()),
      main_(main.ref()),
      output_(std::make_unique<CaptureRing>(sampleRate, ringSeconds)),
      levels_(std::make_unique<Levels>()),
      mix_(std::make_unique<Mix>()),
      storage_(std::make_unique<Storage>()),
      // Both queues are busy while a capture runs and idle otherwise (for hours): their threads end 2 s after
      // their last work, so that none is kept at rest.
      worker_(std::make_shared<SerialQueue>(std::chrono::seconds(2), systemClock())),
      mixing_(std::make_shared<SerialQueue>(std::chrono::seconds(2), systemClock())) {}

// Lifecycle coroutines hold the engine strongly, so none is in progress here. Sources still
// running are stopped directly, because stopSources() needs a shared_ptr, which can no longer be
// made during destruction.
MacCapture::~MacCapture() {
    watchdogTimer_.reset();
    if (capturing_) {
        for (const auto& lane : lanes_) lane->source->stop();
    }
}

double MacCapture::uptime() const { return uptimeOn(clock_); }

// Splitting whole milliseconds from the rest keeps the product from overflowing on long spans. For
// 1,500,000 ns: 1 × 16 + 500,000 × 16 / 1,000,000 = 24 samples. An instant that is now or in the
// future gives 0, so no gap gets a negative length.
std::int64_t MacCapture::samplesSince(ContinuousTime instant) const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.continuousNow() - instant).count();
    if (elapsed <= 0) return 0;
    // 16,000 samples a second, truncated: ns × 16 / 1,000,000.
    return static_cast<std::int64_t>(elapsed / 1'000'000 * 16 + elapsed % 1'000'000 * 16 / 1'000'000);
}

// The operation is spawned during the call itself, and its handle replaces lastOperation_ before
// returning, so the next call chains behind this one even if the returned task is not awaited.
Task<void> MacCapture::serialized(Task<void> operation) {
    std::optional<TaskHandle<void>> previous = std::move(lastOperation_);
    TaskHandle<void> handle = spawn(loop_, runAfter(std::move(previous), std::move(operation)));
    lastOperation_ = handle;
    return awaitOperation(std::move(handle));
}

// The strong reference keeps the engine alive until the posted work has run, so an update on its
// way to the owner is not lost.
void MacCapture::post(std::function<void(MacCapture&)> work) {
    main_.post([self = shared_from_this(), work = std::move(work)] { work(*self); });
}

void MacCapture::report(std::exception_ptr error) {
    main_.post([weak = weak_from_this(), error] {
        const std::shared_ptr<MacCapture> self = weak.lock();
        if (self && self->onFailure) self->onFailure(error);
    });
}

void MacCapture::publish(const RecordingManifest& manifest) {
    const auto known = published_.find(manifest.id);
    // Manifests arrive by two routes, posted from the storage queue or published after an awaited
    // transition, so an older one may come late. After revision 7, a 6 is dropped, while another 7
    // still passes.
    if (known != published_.end() && manifest.revision < known->second) return;
    published_[manifest.id] = manifest.revision;
    if (onUpdate) onUpdate(manifest);
}

Task<void> MacCapture::onWorker(std::shared_ptr<MacCapture> self, std::function<void(MacCapture&)> work) {
    SerialQueue& queue = *self->worker_;
    // The ticket marks the storage queue as busy for settledManifest() from before the work is
    // queued until it ends. GiveBack returns it from a destructor, so work that throws does not
    // leave the count raised.
    co_await offload(queue, [self, work = std::move(work), ticket = self->storageWork_.take()]() mutable {
        struct GiveBack {
            PendingWork::Ticket& ticket;
            ~GiveBack() { ticket.done(); }
        } giveBack{ticket};
        work(*self);
    });
}

// Takes no ticket, unlike onWorker(): mixing does not touch the store, so it need not hold back
// settledManifest().
Task<void> MacCapture::onMixing(std::shared_ptr<MacCapture> self, std::function<void(MacCapture&)> work) {
    SerialQueue& queue = *self->mixing_;
    co_await offload(queue, [self, work = std::move(work)] { work(*self); });
}

// ---- Lifecycle ----

Task<void> MacCapture::start(std::shared_ptr<RecordingStore> store, RecordingManifest manifest,
                             std::vector<std::shared_ptr<AudioSource>> sources, std::int64_t rangeSamples) {
    return serialized(
        startOn(shared_from_this(), std::move(store), std::move(manifest), std::move(sources), rangeSamples));
}
// Each operation receives a shared_ptr taken at the call, which keeps the engine alive through
// every suspension point until the operation ends.
Task<void> MacCapture::pause() { return serialized(pauseOn(shared_from_this())); }
Task<void> MacCapture::resume() { return serialized(resumeOn(shared_from_this())); }
Task<void> MacCapture::suspend() { return serialized(suspendOn(shared_from_this())); }
Task<void> MacCapture::resumeAfterSleep() { return serialized(resumeAfterSleepOn(shared_from_this())); }
Task<void> MacCapture::stop(bool interrupted) { return serialized(stopOn(shared_from_this(), interrupted)); }

Task<void> MacCapture::startOn(std::shared_ptr<MacCapture> self, std::shared_ptr<RecordingStore> store,
                               RecordingManifest manifest, std::vector<std::shared_ptr<AudioSource>> sources,
                               std::int64_t rangeSamples) {
    // Must come first: the old lanes' last audio has to be drained while the previous recording is
    // still bound.
    co_await stopSources(self);
    self->pauseStart_.reset();
    self->suspendedAt_.reset();

    std::vector<std::shared_ptr<Lane>> lanes;
    std::vector<SourceKind> kinds;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        lanes.push_back(std::make_shared<Lane>(sources[i], i));
        kinds.push_back(sources[i]->kind());
    }
    // Lanes and mixer are swapped on the mix queue because mixPass() reads them there without a
    // lock. With no sources the mixer still gets one input; startSources() then throws noInput.
    co_await onMixing(self, [lanes, kinds](MacCapture& e) {
        e.mix_->lanes = lanes;
        e.mix_->mixer = std::make_unique<SourceMixer>(std::max<std::size_t>(lanes.size(), 1), underrun);
        e.levels_->reset(kinds);
    });
    self->lanes_ = std::move(lanes);
    // storageDrain() leaves the ring untouched when no store or recording is bound. Emptying it
    // here keeps such leftovers out of the new recording.
    self->output_->drain(self->output_->capacity());

    co_await onWorker(self, [store = std::move(store), manifest = std::move(manifest), rangeSamples](MacCapture& e) {
        e.bind(store, manifest, rangeSamples);
    });

    co_await startSourcesOrInterrupt(self);
}

Task<void> MacCapture::pauseOn(std::shared_ptr<MacCapture> self) {
    co_await stopSources(self);
    // Read after the flush, so the pause does not count time in which audio was still being
    // stored. The transition passes 0 because the length is known only at resume or stop.
    self->pauseStart_ = self->clock_.continuousNow();
    co_await transition(self, CaptureState::paused, 0);
}

Task<void> MacCapture::resumeOn(std::shared_ptr<MacCapture> self) {
    // Without a noted pause the length is 0. The transition runs before the sources start, so the
    // new writer is ready when their first audio is drained.
    const std::int64_t paused = self->pauseStart_ ? self->samplesSince(*self->pauseStart_) : 0;
    co_await transition(self, CaptureState::recording, paused);
    co_await startSourcesOrInterrupt(self);
    self->pauseStart_.reset();
}

Task<void> MacCapture::suspendOn(std::shared_ptr<MacCapture> self) {
    // A paused capture has nothing to stop, and its pause clock keeps running through the sleep,
    // so no separate suspension is noted.
    if (!self->capturing_) co_return;
    co_await stopSources(self);
    if (!self->suspendedAt_) self->suspendedAt_ = self->clock_.continuousNow();
}

Task<void> MacCapture::resumeAfterSleepOn(std::shared_ptr<MacCapture> self) {
    if (!self->suspendedAt_) co_return;
    // The gap goes in before the sources start, otherwise new audio could be stored ahead of the
    // time slept.
    co_await closeSuspension(self);
    co_await startSourcesOrInterrupt(self);
}

Task<void> MacCapture::stopOn(std::shared_ptr<MacCapture> self, bool interrupted) {
    co_await stopSources(self);
    // Emptied on the mix queue, so a pass queued late finds no lanes and an empty mixer.
    co_await onMixing(self, [](MacCapture& e) {
        e.mix_->lanes.clear();
        e.mix_->mixer = std::make_unique<SourceMixer>(1, underrun);
        e.levels_->reset({});
    });
    self->lanes_.clear();
    // A stop during sleep still records the time slept, and does so before the transition finishes
    // the recording.
    if (self->suspendedAt_) co_await closeSuspension(self);
    const std::int64_t paused = self->pauseStart_ ? self->samplesSince(*self->pauseStart_) : 0;
    co_await transition(self, interrupted ? CaptureState::interrupted : CaptureState::stopped, paused);
    if (interrupted) {
        // An interrupted recording may be resumed; resumeOn() then measures the missing time from
        // this instant.
        self->pauseStart_ = self->clock_.continuousNow();
    } else {
        self->pauseStart_.reset();
    }
}

Task<void> MacCapture::startSourcesOrInterrupt(std::shared_ptr<MacCapture> self) {
    // The failure is kept in a variable because C++ does not allow co_await inside a catch
    // handler.
    std::exception_ptr failure;
    try {  // a plain call, not a task: a failure to start interrupts the capture below
        self->startSources();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    try {
        co_await transition(self, CaptureState::interrupted, 0);
    } catch (...) {}
    std::rethrow_exception(failure);
}

Task<void> MacCapture::stopSources(std::shared_ptr<MacCapture> self) {
    // Cleared before the first co_await, so source events already posted to the main loop are
    // ignored when they run.
    self->capturing_ = false;
    if (self->watchdogTimer_) {
        self->watchdogTimer_->stop();
        self->watchdogTimer_.reset();
    }
    for (const auto& lane : self->lanes_) {
        lane->source->stop();
        lane->watchdog.stopped();
    }
    // Everything the sources delivered goes through the final mix pass into the output ring, and from there
    // into the writer; the drain that pass queues runs before this one.
    co_await onMixing(self, [](MacCapture& e) { e.mixPass(true); });
    // Needed even after a final pass: that pass queues a drain only when the ring holds at least
    // drainSamples, so a shorter tail would otherwise stay there.
    co_await onWorker(self, [](MacCapture& e) { e.storageDrain(); });
}

Task<void> MacCapture::transition(std::shared_ptr<MacCapture> self, CaptureState to, std::int64_t pauseSamples) {
    // Carries the manifest from the storage queue back to the main loop. It stays empty when no
    // recording is bound, and nothing is published.
    auto moved = std::make_shared<std::optional<RecordingManifest>>();
    co_await onWorker(self, [moved, to, pauseSamples](MacCapture& e) {
        Storage& s = *e.storage_;
        if (!s.store || !s.recordingID) return;
        // Finishing first stores what the writer still collects, so the state change and the end
        // sample it returns include it.
        if (s.writer) s.writer->finish();
        RecordingManifest manifest = s.store->transition(*s.recordingID, to, pauseSamples);
        s.writer.reset();
        if (to == CaptureState::recording) e.renewWriter(manifest.endSample());
        *moved = std::move(manifest);
    });
    if (*moved) self->publish(**moved);
}

Task<void> MacCapture::closeSuspension(std::shared_ptr<MacCapture> self) {
    if (!self->suspendedAt_) co_return;
    const std::int64_t slept = self->samplesSince(*self->suspendedAt_);
    // Cleared before the hop, so the same sleep cannot be counted again by a later stop or resume.
    self->suspendedAt_.reset();
    if (slept == 0) co_return;
    auto gapped = std::make_shared<std::optional<RecordingManifest>>();
    co_await onWorker(self, [gapped, slept](MacCapture& e) {
        Storage& s = *e.storage_;
        if (!s.recordingID) return;
        if (!s.store) throw RecordingError(RecordingError::Kind::unauthorized);
        // Mixed audio still in the ring dates from before the sleep, so it has to be stored ahead
        // of the gap. A sleep of 90 s becomes 90,000 ms × 16 = 1,440,000 samples, and the new
        // writer starts at the end sample returned with that gap.
        e.storageDrain();
        if (s.writer) s.writer->finish();
        RecordingManifest manifest = s.store->appendGap("suspended", slept, *s.recordingID);
        e.renewWriter(manifest.endSample());
        *gapped = std::move(manifest);
    });
    if (*gapped) self->publish(**gapped);
}

void MacCapture::startSources() {
    if (lanes_.empty()) throw CaptureError::noInput();
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        Lane& lane = *lanes_[i];
        lane.watchdog = InputWatchdog(restartAfter, giveUpAfter, firstBufferAfter);
        try {
            startLane(lane);
        } catch (...) {
            // All lanes start or none: if the third of three fails, the first two are stopped
            // again and capturing_ stays false.
            for (std::size_t j = 0; j < i; ++j) lanes_[j]->source->stop();
            throw;
        }
    }
    capturing_ = true;
    if (!watchdogTimer_) {
        // The engine owns the timer, so a strong capture would form a cycle and keep both alive.
        watchdogTimer_ = std::make_unique<RepeatingTimer>(loop_, clock_, watchdogPeriod, [weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->watchdogCheck();
        });
        watchdogTimer_->start();
    }
}

void MacCapture::startLane(Lane& lane) {
    {
        // The source's thread and the mix pass use the same input, hence the lock. Resetting the
        // last time keeps the watchdog from taking a buffer of an earlier run for one of this
        // start.
        std::lock_guard lock(lane.input->lock);
        lane.input->rings.clear();
        lane.input->last.reset();
    }
    const SourceKind kind = lane.source->kind();
    lane.source->start(deliverTo(lane.input, weak_from_this(), mixing_, mixQueued_, clock_),
                       [weak = weak_from_this(), kind, main = main_](const SourceEvent& event) {
                           // Hops to the main loop, where capturing_ and the owner's callbacks
                           // belong, whichever thread the source reports from.
                           main.post([weak, kind, event] {
                               if (const auto self = weak.lock()) self->sourceEvent(kind, event);
                           });
                       });
    lane.watchdog.started(uptime());
    captureLog().notice("source %{public}s started: %{public}s", std::string(toString(kind)), lane.source->name());
}

void MacCapture::sourceEvent(SourceKind kind, const SourceEvent& event) {
    if (!capturing_) return;
    if (event.kind == SourceEvent::Kind::ended) {
        captureLog().error("source %{public}s ended: %{public}s", std::string(toString(kind)),
                           std::string(toString(event.end)));
        if (onSourceEnded) onSourceEnded(kind, event.end);
    } else {
        captureLog().notice("source %{public}s switched to %{public}s", std::string(toString(kind)), event.input);
        if (onSwitched) onSwitched(kind, event.input);
    }
}

void MacCapture::watchdogCheck() {
    if (!capturing_) return;
    const double now = uptime();
    const std::vector<std::shared_ptr<Lane>> lanes = lanes_;  // a callback may clear them
    for (const auto& lane : lanes) {
        // A callback from the previous lane may have stopped the capture; going on could restart a
        // source that was just stopped.
        if (!capturing_) break;
        std::optional<double> last;
        {
            std::lock_guard lock(lane->input->lock);
            last = lane->input->last;
        }
        // The delivery thread writes only the time under the lock; the watchdog itself is fed
        // here, so it needs no lock of its own.
        if (last) lane->watchdog.buffer(*last);
        const SourceKind kind = lane->source->kind();
        switch (lane->watchdog.check(now)) {
            case InputWatchdog::Action::none: break;
            case InputWatchdog::Action::restart:
                captureLog().error("no audio from %{public}s, restarting it", std::string(toString(kind)));
                lane->source->stop();
                try {
                    // Also calls watchdog.started(), so the restarted source is timed afresh. If
                    // it throws, the owner is told and the other lanes go on.
                    startLane(*lane);
                } catch (...) {
                    if (onSourceEnded) onSourceEnded(kind, SourceEnd::failed);
                }
                break;
            case InputWatchdog::Action::giveUp:
                captureLog().error("still no audio from %{public}s after a restart", std::string(toString(kind)));
                // Only tells the owner; the lane stays in place and the other sources keep
                // running.
                if (onSourceEnded) onSourceEnded(kind, SourceEnd::noInput);
                break;
        }
    }
}

Task<void> MacCapture::settle(bool stored) { return settleOn(shared_from_this(), stored); }

Task<void> MacCapture::settleOn(std::shared_ptr<MacCapture> self, bool stored) {
    // The mix passes queued before this hop have run when it ends; the drain after it takes what they left.
    co_await onMixing(self, [](MacCapture&) {});
    if (stored) co_await onWorker(self, [](MacCapture& e) { e.storageDrain(); });
}

std::optional<std::int64_t> MacCapture::suspendedSamples() const {
    if (!suspendedAt_) return std::nullopt;
    return samplesSince(*suspendedAt_);
}

std::vector<SourceKind> MacCapture::sourceKinds() const {
    std::vector<SourceKind> kinds;
    for (const auto& lane : lanes_) kinds.push_back(lane->source->kind());
    return kinds;
}

// ---- Store access ----

Task<void> MacCapture::run(std::function<void(RecordingStore&)> body) {
    return onWorker(shared_from_this(), [body = std::move(body)](MacCapture& e) {
        if (!e.storage_->store) throw RecordingError(RecordingError::Kind::unauthorized);
        body(*e.storage_->store);
    });
}

Task<void> MacCapture::configure(std::shared_ptr<RecordingStore> store) {
    return onWorker(shared_from_this(), [store = std::move(store)](MacCapture& e) {
        Storage& s = *e.storage_;
        s.store = store;
        {
            // The storage queue uses its own copy in storage_ without a lock; this second one
            // exists for settledManifest(), which reads it from other threads.
            std::lock_guard guard(e.configuredLock_);
            e.configured_ = store;
        }
        if (!store) {
            s.recordingID.reset();
            s.writer.reset();
        }
    });
}

std::shared_ptr<const RecordingManifest> MacCapture::settledManifest(const UUID& recording) const {
    // Pending work could still change the manifest, so the answer is null then, as it is without a
    // store. The check avoids a hop to the storage queue when that queue is idle.
    if (!storageWork_.none()) return nullptr;
    std::shared_ptr<RecordingStore> store;
    {
        std::lock_guard guard(configuredLock_);
        store = configured_;
    }
    return store ? store->lastStored(recording) : nullptr;
}

}  // namespace orvan
