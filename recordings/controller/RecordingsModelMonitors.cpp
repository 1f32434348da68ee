// The controller's monitors: the network path, the periodic tick with the recording length limit, system
// sleep and wake, and the application becoming active.

#include "base/async/RepeatingTimer.h"
#include "base/async/Attempt.h"
#include "base/async/RunLoop.h"
#include "os/monitors/SystemConditions.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/live/LiveStreaming.h"

namespace orvan {

void RecordingsModel::startMonitoring() {
    std::weak_ptr<RecordingsModel> weak = weak_from_this();
    if (!networkStarted_ && config_.network) {
        networkStarted_ = true;
        ExecutorRef main = loop_.ref();
        // Reported from any thread: only the path's state travels to the main loop.
        config_.network->start([weak, main](bool available, bool) {
            main.post([weak, available] {
                if (auto self = weak.lock()) self->networkPathChanged(available);
            });
        });
    }
    if (!timer_) {
        timer_ = std::make_unique<RepeatingTimer>(loop_, clock_, kTickInterval, [weak] {
            if (auto self = weak.lock()) self->tick();
        });
        timer_->start();
        const auto reschedule = [weak] {
            if (auto self = weak.lock(); self && !self->timer_->isRunning()) self->scheduleTicks();
        };
        tickTriggers_.push_back(recordings_.observe(reschedule));
        tickTriggers_.push_back(activeID_.observe(reschedule));
        tickTriggers_.push_back(startingRecording_.observe(reschedule));
        tickTriggers_.push_back(grant_.observe(reschedule));
        tickTriggers_.push_back(networkAllowed_.observe(reschedule));
        tickTriggers_.push_back(laneStatuses_.observe(reschedule));
    }
    if (!sleepObserved_ && config_.sleepWake) {
        sleepObserved_ = true;
        config_.sleepWake->observe(
            [weak] {
                if (auto self = weak.lock()) self->spawnTask(self->willSleep());
            },
            [weak] {
                if (auto self = weak.lock()) self->spawnTask(self->didWake());
            });
    }
}

void RecordingsModel::networkPathChanged(bool satisfied) {
    networkSatisfied_ = satisfied;
    const bool becameAllowed = satisfied && !networkAllowed_.get();
    networkAllowed_.publish(satisfied);
    liveStreaming_->setNetwork(satisfied);
    if (becameAllowed) {
        spawnTask(sendAfterReconnect());
        spawnTask(resumeLiveAfterReconnect());
    }
}

void RecordingsModel::tick() {
    now_.publish(clock_.wallNow());
    liveStreaming_->tick(now_.get());
    if (const RecordingManifest* m = activeManifest(); m && m->capture == CaptureState::recording) {
        std::optional<TimePoint> deadline = m->liveEndsAt;
        if (!deadline && !m->liveCapture.value_or(false)) deadline = m->createdAt + kLengthLimit;
        if (deadline && now_.get() >= *deadline && !finishingAtLimit_) {
            const UUID id = m->id;
            stops_.change([&](auto& all) { all[id] = RecorderStop{"recorder.stop.duration_limit", {}}; });
            finishingAtLimit_ = true;
            spawnTask(finishAtLimitOn(shared_from_this()));
        }
    }
    // Kept fresh while the app is active and a recording or a screen of them is there to use it; a start and the
    // upload limit read it anew themselves.
    if (hasValidGrant() && now_.get() - activityChecked_ > std::chrono::seconds(5) &&
        (!config_.isActive || config_.isActive()) && followsQuarterSeconds()) {
        activityChecked_ = now_.get();
        spawnTask(refreshCaptureActivity());
    }
    runUploadPass();
    scheduleTicks();
}

void RecordingsModel::followTime() {
    if (!timer_ || woundDown_) return;
    // While the tick runs `now` is current to the quarter second and nobody is told: a view made inside another
    // view's redraw starts following too, and telling the other one would redraw it again, without end.
    if (timer_->isRunning()) return;
    now_.publish(clock_.wallNow());
    if (restTimer_) restTimer_->stop();
    timer_->start();
}

std::vector<Observable::Subscription> RecordingsModel::follow(std::function<void()> changed, ShowsTime time) {
    std::vector<Observable::Subscription> watches;
    watches.push_back(recordings_.observe(changed));
    watches.push_back(activeID_.observe(changed));
    watches.push_back(startingRecording_.observe(changed));
    watches.push_back(grant_.observe(changed));
    watches.push_back(importing_.observe(changed));
    watches.push_back(telemetry_.observe(changed));
    watches.push_back(library_.observe(changed));
    watches.push_back(changed_.observe(changed));
    watches.push_back(deletedOnServer_.observe(changed));
    watches.push_back(uploadStates_.observe(changed));
    watches.push_back(sentParts_.observe(changed));  // the parts an upload sent move its parts waiting
    if (time == ShowsTime::yes) {
        followTime();  // `now` is current and kept so while the screen watches
        watches.push_back(now_.observe(changed));
    }
    return watches;
}

bool RecordingsModel::followsQuarterSeconds() const {
    if (now_.observerCount() > 0 || finishingAtLimit_ || startingRecording_.get() || activeManifest()) return true;
    for (const RecordingManifest& m : recordings_.get()) {
        if (liveStreaming_ && liveStreaming_->isStreaming(m.id)) return true;
    }
    return false;
}

std::optional<TimePoint> RecordingsModel::nextDueStep() const {
    if (!hasValidGrant()) return std::nullopt;
    // While the store opens no pass starts; the tick looks again a second later.
    if (opening_) return now_.get() + std::chrono::seconds(1);
    // At rest the capture activity is not read (see tick()): the upload pass is the one periodic step, and it
    // falls due only while a recording waits for it (a change of the list schedules the ticks again).
    if (!networkAllowed_.get()) return std::nullopt;
    if (!uploadPassHasWork()) return std::nullopt;
    return lastPass_ + std::chrono::seconds(30);
}

void RecordingsModel::scheduleTicks() {
    if (!timer_ || woundDown_) return;
    if (followsQuarterSeconds()) {
        if (restTimer_) restTimer_->stop();
        if (!timer_->isRunning()) timer_->start();
        return;
    }
    timer_->stop();
    if (restTimer_) restTimer_->stop();
    const std::optional<TimePoint> due = nextDueStep();
    if (!due) return;
    // Strictly after the step falls due (the steps wait for more than their spacing), and not sooner than a
    // quarter second.
    const Duration wait = std::max<Duration>(*due - clock_.wallNow() + std::chrono::milliseconds(1), kTickInterval);
    std::weak_ptr<RecordingsModel> weak = weak_from_this();
    restTimer_ = std::make_unique<RepeatingTimer>(loop_, clock_, wait, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->restTimer_->stop();
        // The tick may set a new rest timer: it runs after this one's callback has returned.
        self->loop_.post([weak] {
            if (auto again = weak.lock(); again && !again->woundDown_) again->tick();
        });
    });
    restTimer_->start();
}

Task<void> RecordingsModel::finishAtLimitOn(std::shared_ptr<RecordingsModel> self) {
    co_await self->finishRecording();
    self->finishingAtLimit_ = false;
}

Task<void> RecordingsModel::willSleep() { return willSleepOn(shared_from_this()); }

Task<void> RecordingsModel::willSleepOn(std::shared_ptr<RecordingsModel> self) {
    const std::optional<RecordingManifest> m = self->activeRecording();
    if (!m || m->capture != CaptureState::recording) co_return;
    self->liveStreaming_->report(m->id, "interrupt");
    co_await self->capture_->suspend();
    self->telemetry_.publish(std::nullopt);
    self->sleptAt_.publish(self->clock_.wallNow());
    self->wokeAt_.publish(std::nullopt);
}

Task<void> RecordingsModel::didWake() { return didWakeOn(shared_from_this()); }

Task<void> RecordingsModel::didBecomeActive() { return resumeUploads(); }

Task<void> RecordingsModel::didWakeOn(std::shared_ptr<RecordingsModel> self) {
    self->spawnTask(self->resumeUploads());
    const std::optional<RecordingManifest> m = self->activeRecording();
    if (!m || m->capture != CaptureState::recording) co_return;
    std::exception_ptr failure = (co_await attempt(self->capture_->resumeAfterSleep())).failure;
    if (failure) co_await self->finishAfterCaptureFailure(failure);
    if (self->sleptAt_.get()) self->wokeAt_.publish(self->clock_.wallNow());
}

}  // namespace orvan
