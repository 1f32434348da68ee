/*
 * Stands between the updater and the standard update dialogs, and carries a background update
 * through with a badge in place of windows. updateFound chooses the way: it either opens a quiet
 * session or hands over to standard_. Later steps record their stage and progress, and reach
 * standard_ as well unless quietStep() holds them back. That record lets focusUpdate bring up the
 * dialogs midway, and perform turns a click on the badge into the matching answer.
 */
#include "app/updates/QuietUserDriver.h"

#include <algorithm>

#include "os/log/Log.h"

namespace orvan {

QuietUserDriver::QuietUserDriver(UpdateUserDriver& standard, bool quiet) : standard_(standard), quiet_(quiet) {}

// The badge is stored before the callback runs, so an observer that asks back sees the new one. An
// equal badge causes no call.
void QuietUserDriver::setBadge(const UpdateBadge& badge) {
    const bool changed = !(badge == badge_);
    badge_ = badge;
    if (changed && onChange_) onChange_(badge_);
}

// The install request is dropped here, so code that depends on it must read it before calling
// this.
UpdateBadge QuietUserDriver::withPhase(UpdateBadge::Phase phase) const {
    UpdateBadge next = badge_;
    next.phase = phase;
    next.installRequested = false;
    return next;
}

// A version that was found stays on offer; without one the badge goes blank.
void QuietUserDriver::resetBadge() {
    setBadge(withPhase(badge_.version ? UpdateBadge::Phase::available : UpdateBadge::Phase::none));
}

void QuietUserDriver::clearBadge() {
    UpdateBadge none = withPhase(UpdateBadge::Phase::none);
    none.version.reset();
    setBadge(none);
}

// Leaves the badge alone, since callers differ in what should remain of it. Functions already
// given out by answerOnce keep their own share of the reply and are not cut off by the reset.
void QuietUserDriver::endSession() {
    session_ = false;
    presenting_ = false;
    stage_ = Stage::found;
    installReply_.reset();
    retryTermination_ = nullptr;
    cancelDownload_ = nullptr;
    expectedLength_ = 0;
    receivedLength_ = 0;
    extractionProgress_.reset();
}

// The dialog and the badge answer through the same Reply object, so either of them can settle the
// question.
std::function<void(UpdateChoice)> QuietUserDriver::answerOnce() const {
    return [reply = installReply_](UpdateChoice choice) {
        if (reply) reply->call(choice);
    };
}

bool QuietUserDriver::readyOrInstalling() {
    // Read first, because withPhase clears the request. A true result only marks the badge as
    // installing; the caller still has to perform the install.
    const bool installNow = badge_.installRequested && !badge_.busy;
    setBadge(withPhase(installNow ? UpdateBadge::Phase::installing : UpdateBadge::Phase::ready));
    return installNow;
}

void QuietUserDriver::perform(UpdateBadge::Action action) {
    switch (action) {
        case UpdateBadge::Action::nothing: return;
        case UpdateBadge::Action::download:
            // The download is not started directly: a new background check leads back to
            // updateFound, which accepts the update there.
            if (updater_ != nullptr && !updater_->cycleInProgress()) {
                updater_->checkInBackground();
            } else {
                resetBadge();
            }
            return;
        case UpdateBadge::Action::install:
            // Set only when the install step began with the app still running. It goes first
            // because by then the step needed is another try at quitting, not an answer.
            if (retryTermination_) {
                retryTermination_();
            } else if (installReply_ && installReply_->reply) {
                installReply_->call(UpdateChoice::install);
            } else {
                resetBadge();
            }
            return;
    }
}

void QuietUserDriver::permissionRequest(std::function<void(bool)> reply) {
    standard_.permissionRequest(std::move(reply));
}

void QuietUserDriver::userInitiatedCheckStarted(std::function<void()> cancel) {
    endSession();
    clearBadge();
    standard_.userInitiatedCheckStarted(std::move(cancel));
}

void QuietUserDriver::updateFound(const UpdateItem& item, const UpdateState& state,
                                  std::function<void(UpdateChoice)> reply) {
    // An ordinary update found by a background check stays quiet. One the user asked for, one that
    // only informs and a major upgrade each go to the dialogs.
    const bool quietWay = quiet_ && !state.userInitiated && !item.informationOnly && !item.majorUpgrade;
    if (!quietWay) {
        endSession();
        clearBadge();
        standard_.updateFound(item, state, std::move(reply));
        return;
    }
    session_ = true;
    presenting_ = false;
    // Copied directly and not through withPhase, so that an install requested on the badge
    // survives the download and is honoured in readyToInstall.
    UpdateBadge found = badge_;
    found.phase = UpdateBadge::Phase::downloadingWith(std::nullopt);
    found.version = item.displayVersion;
    setBadge(found);
    log::updates().info("Update %{public}s found; preparing it quietly", item.displayVersion);
    // Before the installing stage the answer is given at once so that the work goes on. At that
    // stage the same answer would install, so it is kept until it is asked for.
    if (state.stage != UpdateState::Stage::installing) {
        stage_ = Stage::found;
        reply(UpdateChoice::install);
        return;
    }
    stage_ = Stage::ready;
    installReply_ = std::make_shared<Reply>(Reply{std::move(reply)});
    if (readyOrInstalling()) perform(UpdateBadge::Action::install);
}

void QuietUserDriver::releaseNotesDownloaded(const std::string& notes) {
    if (!quietStep()) standard_.releaseNotesDownloaded(notes);
}

void QuietUserDriver::releaseNotesFailed(const std::string& error) {
    if (!quietStep()) standard_.releaseNotesFailed(error);
}

void QuietUserDriver::noUpdateFound(const std::string& error, std::function<void()> acknowledge) {
    standard_.noUpdateFound(error, std::move(acknowledge));
}

void QuietUserDriver::updaterError(const std::string& error, std::function<void()> acknowledge) {
    if (!quietStep()) {
        standard_.updaterError(error, std::move(acknowledge));
        return;
    }
    log::updates().error("Quiet update failed: %{public}s", error);
    // The badge returns to available before the acknowledgement, so a dismissInstallation that
    // follows finds that phase and keeps the offer.
    resetBadge();
    acknowledge();
}

void QuietUserDriver::downloadProgress() {
    if (badge_.phase.kind != UpdateBadge::Phase::downloading) return;
    UpdateBadge next = badge_;
    // With 200 bytes expected, 50 received give 0.25, and 250 are capped at 1.0. An unknown length
    // of 0 gives no fraction, which also avoids dividing by zero.
    next.phase = UpdateBadge::Phase::downloadingWith(
        expectedLength_ == 0 ? std::nullopt
                             : std::optional(std::min(
                                   1.0, static_cast<double>(receivedLength_) / static_cast<double>(expectedLength_))));
    setBadge(next);
}

void QuietUserDriver::downloadStarted(std::function<void()> cancel) {
    const bool quietNow = quietStep();
    stage_ = Stage::downloading;
    cancelDownload_ = cancel;
    expectedLength_ = 0;
    receivedLength_ = 0;
    if (!quietNow) standard_.downloadStarted(std::move(cancel));
}

void QuietUserDriver::expectedLength(std::uint64_t bytes) {
    expectedLength_ = bytes;
    downloadProgress();
    if (!quietStep()) standard_.expectedLength(bytes);
}

void QuietUserDriver::receivedData(std::uint64_t bytes) {
    receivedLength_ += bytes;
    downloadProgress();
    if (!quietStep()) standard_.receivedData(bytes);
}

void QuietUserDriver::extractionStarted() {
    stage_ = Stage::extracting;
    // There is no download left to cancel; a cancel button handed out by focusUpdate then does
    // nothing.
    cancelDownload_ = nullptr;
    extractionProgress_.reset();
    // Unpacking still counts as downloading on the badge, but without a fraction. Its own progress
    // is kept just for the dialogs.
    if (badge_.phase.kind == UpdateBadge::Phase::downloading) {
        UpdateBadge next = badge_;
        next.phase = UpdateBadge::Phase::downloadingWith(std::nullopt);
        setBadge(next);
    }
    if (!quietStep()) standard_.extractionStarted();
}

void QuietUserDriver::extractionProgress(double fraction) {
    extractionProgress_ = fraction;
    if (!quietStep()) standard_.extractionProgress(fraction);
}

void QuietUserDriver::readyToInstall(std::function<void(UpdateChoice)> reply) {
    stage_ = Stage::ready;
    installReply_ = std::make_shared<Reply>(Reply{std::move(reply)});
    if (!session_) {
        standard_.readyToInstall(answerOnce());
        return;
    }
    log::updates().info("Update ready; the sidebar offers it");
    const bool installNow = readyOrInstalling();
    if (presenting_) standard_.readyToInstall(answerOnce());
    if (installNow) perform(UpdateBadge::Action::install);
}

void QuietUserDriver::installing(bool applicationTerminated, std::function<void()> retryTermination) {
    const bool quietNow = quietStep();
    stage_ = Stage::installing;
    // Copied, because the original may be moved to standard_ below. Once the app has terminated
    // there is nothing to retry.
    retryTermination_ = applicationTerminated ? nullptr : retryTermination;
    if (session_) setBadge(withPhase(UpdateBadge::Phase::installing));
    if (!quietNow) standard_.installing(applicationTerminated, std::move(retryTermination));
}

void QuietUserDriver::installed(bool relaunched, std::function<void()> acknowledge) {
    standard_.installed(relaunched, std::move(acknowledge));
}

void QuietUserDriver::focusUpdate() {
    if (!quietStep()) {
        standard_.focusUpdate();
        return;
    }
    // From here on the dialogs take part. They missed the earlier steps, so the current stage is
    // replayed to them.
    presenting_ = true;
    switch (stage_) {
        case Stage::found: break;
        case Stage::downloading:
            // Looks the cancel function up when pressed, not now, as the download may have ended
            // by then.
            standard_.downloadStarted([this] {
                if (cancelDownload_) cancelDownload_();
            });
            if (expectedLength_ != 0) standard_.expectedLength(expectedLength_);
            // receivedData takes increments, so one call with the sum catches up: chunks of 30 and
            // 20 arrive as 50.
            if (receivedLength_ != 0) standard_.receivedData(receivedLength_);
            break;
        case Stage::extracting:
            standard_.extractionStarted();
            if (extractionProgress_) standard_.extractionProgress(*extractionProgress_);
            break;
        case Stage::ready:
            if (installReply_ && installReply_->reply) standard_.readyToInstall(answerOnce());
            break;
        case Stage::installing: standard_.focusUpdate(); break;
    }
}

void QuietUserDriver::dismissInstallation() {
    standard_.dismissInstallation();
    // Read before endSession clears it. A quiet session that stopped midway, such as a cancelled
    // download, loses its badge; an available update stays on offer, and an install under way
    // stays visible.
    const bool hadSession = session_;
    endSession();
    if (hadSession && badge_.phase.kind != UpdateBadge::Phase::available &&
        badge_.phase.kind != UpdateBadge::Phase::installing) {
        clearBadge();
    }
}

}  // namespace orvan
