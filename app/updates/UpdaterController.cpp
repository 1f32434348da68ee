/*
 * Decides when update checks may run and when a prepared update may relaunch the app, with
 * busyReason() as the shared test for both. The framework asks the fence, which holds a resume
 * callback and polls until the work ends; the quiet driver reports badge changes to the
 * controller, which copies the badge and notifies observers. start() has to succeed before
 * activation triggers checks. Everything runs on one loop, so no state is locked.
 */
#include "app/updates/UpdaterController.h"

#include "base/Error.h"
#include "os/log/Log.h"

namespace orvan {

UpdateFence::UpdateFence(RunLoop& loop, std::function<std::optional<std::string>()> busyReason)
    : loop_(loop), busyReason_(std::move(busyReason)) {}

std::optional<std::string> UpdateFence::mayPerformCheck(UpdateCheckKind kind) {
    // Only background checks are refused; a check by the user goes through even while work runs,
    // and busyReason_ is not consulted for it.
    if (kind == UpdateCheckKind::background && busyReason_()) return std::string(refusal);
    return std::nullopt;
}

bool UpdateFence::relaunchMustWait(std::function<void()> resume) {
    const auto reason = busyReason_();
    if (!reason) return false;
    install_ = std::move(resume);
    if (onWaiting) onWaiting(reason);
    timer_ = std::make_unique<RepeatingTimer>(loop_, loop_.clock(), recheck, [this] { tick(); });
    timer_->start();
    return true;
}

void UpdateFence::tick() {
    const auto reason = busyReason_();
    if (reason) {
        if (onWaiting) onWaiting(reason);
        return;
    }
    timer_->stop();
    // The posted task takes ownership, so the timer lives until the loop has run it, and timer_ is
    // null from here on.
    loop_.post([timer = std::shared_ptr<RepeatingTimer>(std::move(timer_))] {});  // not from inside its own tick
    if (onWaiting) onWaiting(std::nullopt);
    // install_ is emptied before the call, so a callback that comes back into the fence finds
    // nothing held and the update cannot resume twice.
    if (auto install = std::exchange(install_, nullptr)) install();
}

void UpdateFence::installNow() {
    if (!install_) return;
    // Null when onWaiting calls this from the end of tick(), which has already handed the timer
    // over.
    if (timer_) {
        timer_->stop();
        loop_.post([timer = std::shared_ptr<RepeatingTimer>(std::move(timer_))] {});
    }
    if (onWaiting) onWaiting(std::nullopt);
    if (auto install = std::exchange(install_, nullptr)) install();
}

void UpdateFence::cycleFinished(const std::optional<std::string>&) {
    if (onCycleFinished) onCycleFinished();
}

// Declaration order matters: options_ is filled before quietAllowed is read from it, and fence_
// and driver_ exist before make receives them. They also outlive updater_, which is destroyed
// first.
UpdaterController::UpdaterController(RunLoop& loop, UpdateWork& work, UpdateUserDriver& standard,
                                     const MakeFramework& make, Options options)
    : loop_(loop),
      work_(work),
      options_(std::move(options)),
      fence_(loop, [this] { return busyReason(); }),
      driver_(standard, options_.quietAllowed),
      updater_(make(driver_, fence_)) {
    driver_.setUpdater(updater_.get());
    canCheck_ = updater_->canCheck();
    updater_->onCanCheckChanged([this] {
        canCheck_ = updater_->canCheck();
        changes_.notify();
    });
    fence_.onWaiting = [this](const std::optional<std::string>& reason) {
        waitingFor_ = reason;
        changes_.notify();
    };
    fence_.onCycleFinished = [this] { cycleEnded(); };
    driver_.setOnChange([this](const UpdateBadge& badge) { badgeChanged(badge); });
}

void UpdaterController::start() {
    if (started_) return;
    // Set before anything can fail, so a failed start is not tried again.
    started_ = true;
    if (!options_.isProduction) {
        // Only an installed production build would have a feed to check.
        log::updates().notice("no update feed in this build: updates are not checked");
        return;
    }
    try {
        updater_->start();
    } catch (const std::exception& error) {
        log::updates().error("the update framework failed to start: %{public}s", std::string(error.what()));
        // The task carries its own copy of showAlert and does not touch the controller when it
        // runs.
        loop_.postAfter(alertDelay, [show = options_.showAlert] {
            if (show) show(failureMessage, failureInformation);
        });
        return;
    }
    if (updater_->checkInterval() != interval) updater_->setCheckInterval(interval);
    if (updater_->automaticChecks()) updater_->checkInBackground();
    followsActivation_ = true;
}

void UpdaterController::didBecomeActive() {
    if (!followsActivation_) return;
    if (updater_->cycleInProgress() || busyReason()) return;
    if (!updater_->automaticChecks() || !canCheck_) return;
    if (const auto last = updater_->lastCheck()) {
        // Exactly 3600 s ago already counts as due, 3599 s does not; with no last check this test
        // is passed over and the check runs.
        if (loop_.clock().wallNow() - *last < std::chrono::seconds(static_cast<long>(interval))) return;
    }
    log::updates().info("update check on activation");
    updater_->checkInBackground();
}

void UpdaterController::checkForUpdates() {
    if (options_.isProduction && canCheck_) updater_->checkByUser();
}

std::optional<std::string> UpdaterController::busyReason() const {
    std::optional<std::string> id = work_.activeRecordingId();
    if (!id) id = work_.sendingRecordingId();
    if (id) {
        const auto title = work_.recordingTitle(*id);
        if (title && !title->empty()) return "\u201C" + *title + "\u201D";
        return std::string("the recording");
    }
    if (work_.folderWorkRunning()) return std::string("the folder question");
    return std::nullopt;
}

void UpdaterController::badgeChanged(const UpdateBadge& badge) {
    badge_ = badge;
    changes_.notify();
    if (badge.phase.kind == UpdateBadge::Phase::none) {
        busyTimer_.reset();
        return;
    }
    if (busyTimer_) return;
    busyTimer_ = std::make_unique<RepeatingTimer>(loop_, loop_.clock(), busyRefresh, [this] { refreshBusy(); });
    busyTimer_->start();
    refreshBusy();  // comes back here with the busy reason; the timer already runs
}

void UpdaterController::refreshBusy() {
    UpdateBadge badge = driver_.badge();
    badge.busy = busyReason();
    driver_.setBadge(badge);
}

void UpdaterController::cycleEnded() {
    const UpdateBadge& badge = driver_.badge();
    // A ready badge whose reply is still held stays, since a click can still answer it; ready
    // without one has nothing left to install.
    const bool unfinished = badge.phase.kind == UpdateBadge::Phase::downloading ||
                            (badge.phase.kind == UpdateBadge::Phase::ready && !driver_.holdsInstallReply());
    if (!unfinished) return;
    UpdateBadge next = badge;
    next.phase = badge.version ? UpdateBadge::Phase::available : UpdateBadge::Phase::none;
    next.installRequested = false;
    driver_.setBadge(next);
}

}  // namespace orvan
