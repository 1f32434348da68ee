// Deleting recordings here and on the account, the deleted-on-server set and the transcription queue.

#include <algorithm>

#include "base/async/Attempt.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/live/LiveDelivery.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace {

// Shown whenever the account copy was not deleted, which includes having no server library to ask.
constexpr std::string_view kNotDeletedThere =
    "The recording could not be deleted from your account. Check your connection and try again.";

}  // namespace

// Returns a copy, so a caller can keep using it after a co_await even if the list has been
// republished meanwhile.
std::optional<RecordingManifest> RecordingsModel::listed(const UUID& id) const {
    for (const RecordingManifest& m : recordings_.get())
        if (m.id == id) return m;
    return std::nullopt;
}

bool RecordingsModel::busyWith(const UUID& id) const {
    return activeID_.get() == id || (importing_.get() && importing_.get()->id == id);
}

// The coroutine takes its own shared_ptr, which keeps the model alive across its suspensions. The
// model must therefore be owned by a shared_ptr when this is called.
Task<bool> RecordingsModel::deleteRecording(UUID id, bool alsoOnAccount) {
    return deleteOn(shared_from_this(), id, alsoOnAccount);
}

// False means the recording is busy, not listed, or the store failed; only the store failure is
// described to the user. True speaks for the local step alone.
Task<bool> RecordingsModel::deleteOn(std::shared_ptr<RecordingsModel> self, UUID id, bool alsoOnAccount) {
    const std::optional<RecordingManifest> m = self->listed(id);
    if (self->busyWith(id) || !m) co_return false;
    std::exception_ptr failure;
    // An unset flag counts as not confirmed and takes the full deletion below. When confirmed,
    // alsoOnAccount is not looked at.
    if (m->serverCompletionConfirmed.value_or(false)) {
        // The service holds all of it: only the audio here goes.
        std::optional<RecordingManifest> kept;
        auto got = co_await attempt(self->capture_->perform<RecordingManifest>(
            [id](RecordingStore& s) { return s.removeLocalAudio(id); }));
        if (got.value) kept = std::move(*got.value);
        failure = got.failure;
        if (failure) {
            self->describeCaptureError(failure, false);
            co_return false;
        }
        // The recording stays in the list, now with the manifest the store returned.
        self->applyManifest(*kept);
        co_return true;
    }
    std::optional<std::pair<RecordingManifest, std::vector<RecordingManifest>>> after;
    // Deletion, reload and listing run as one store job, so the manifest and the list both
    // describe the state after the deletion.
    auto got = co_await attempt(
        self->capture_->perform<std::pair<RecordingManifest, std::vector<RecordingManifest>>>([id](RecordingStore& s) {
            s.deletePendingAudio(id);
            RecordingManifest deleted = s.load(id);
            return std::make_pair(std::move(deleted), s.list());
        }));
    if (got.value) after = std::move(*got.value);
    failure = got.failure;
    if (failure) {
        self->describeCaptureError(failure, false);
        co_return false;
    }
    self->publishRecordings(std::move(after->second));
    // Lacking a valid grant, token or authorization skips the account without changing the result.
    // The request is spawned, not awaited.
    if (alsoOnAccount && self->hasValidGrant() && self->token_ && self->grant_.get() &&
        self->grant_.get()->nativeAuthorization)
        self->spawnTask(giveUpOn(ServiceClient(self->service_), after->first, *self->token_,
                                 *self->grant_.get()->nativeAuthorization));
    co_return true;
}

// Everything is taken by value because this task can outlive the coroutine that spawned it.
Task<void> RecordingsModel::giveUpOn(ServiceClient service, RecordingManifest m, std::string token,
                                     std::string authorization) {
    try {
        co_await service.giveUp(std::move(m), std::move(token), std::move(authorization));
    } catch (...) {
        // the deletion here stands
    }
}

Task<bool> RecordingsModel::deleteFromAccount(UUID id) { return deleteFromAccountOn(shared_from_this(), id); }

Task<bool> RecordingsModel::deleteFromAccountOn(std::shared_ptr<RecordingsModel> self, UUID id) {
    if (!self->hasValidGrant() || self->sending_.get() || self->busyWith(id)) co_return false;
    const std::optional<RecordingManifest> m = self->listed(id);
    if (!m) co_return false;
    // Without a server ID there is nothing to delete on the account, so only the local deletion
    // runs.
    if (!m->serverRecordingID) co_return co_await self->deleteRecording(id, false);
    const std::shared_ptr<ServerLibrary> list = self->library_.get();
    // Nothing more is sent for it while it is deleted there, nor after.
    if (self->liveDelivery_) self->liveDelivery_->leaveAlone(id, true);
    // A null list counts as a failed deletion and takes the same path back, which lifts the hold
    // on live delivery.
    const bool deleted = list && co_await list->deleteRecording(*m->serverRecordingID);
    if (!deleted) {
        if (self->liveDelivery_) self->liveDelivery_->leaveAlone(id, false);
        self->setNotice(std::string(kNotDeletedThere));
        co_return false;
    }
    self->endedHere(*m);
    // Audio still waiting here keeps the recording: its server ID is only remembered as deleted.
    // Otherwise the local deletion follows and its result is returned, so false there does not
    // mean the account copy survived.
    if (audioWaitsOnThisMac(*m)) {
        self->markDeletedOnServer(*m->serverRecordingID, true);
        co_return true;
    }
    co_return co_await self->deleteRecording(id, false);
}

// Repeating a call with the same flag leaves the set as it was. The whole set is rewritten each
// time: with A and B marked, clearing A stores just B, and clearing B then stores an empty array.
void RecordingsModel::markDeletedOnServer(const UUID& serverID, bool flag) {
    deletedOnServer_.change([&](std::set<UUID>& ids) {
        if (flag) ids.insert(serverID);
        else ids.erase(serverID);
    });
    // Without defaults or a key, the set lives in memory only.
    if (!config_.defaults || config_.deletedOnServerKey.empty()) return;
    DefaultsValue::Array stored;
    for (const UUID& id : deletedOnServer_.get()) stored.emplace_back(id.uppercase());
    config_.defaults->set(config_.deletedOnServerKey, DefaultsValue(std::move(stored)));
}

Task<void> RecordingsModel::queueForTranscription(UUID id) { return queueOn(shared_from_this(), id); }

Task<void> RecordingsModel::queueOn(std::shared_ptr<RecordingsModel> self, UUID id) {
    std::optional<RecordingManifest> queued;
    try {
        queued = co_await self->capture_->perform<RecordingManifest>(
            [id](RecordingStore& s) { return s.setQueued(id, true); });
    } catch (...) {
        co_return;  // refused by the store: nothing changes
    }
    self->applyManifest(*queued);
    co_await self->sendQueuedOfflineAudio();
}

Task<void> RecordingsModel::removeFromQueue(UUID id) { return unqueueOn(shared_from_this(), id); }

Task<void> RecordingsModel::unqueueOn(std::shared_ptr<RecordingsModel> self, UUID id) {
    // Only the recording being sent is refused: while B is sending, A can still leave the queue.
    if (self->sending_.get() && self->sendingID_.get() == id) co_return;  // it is being sent now
    std::optional<RecordingManifest> unqueued;
    try {
        unqueued = co_await self->capture_->perform<RecordingManifest>(
            [id](RecordingStore& s) { return s.setQueued(id, false); });
    } catch (...) {
        // A store failure ends quietly, with the listed manifest unchanged.
        co_return;
    }
    self->applyManifest(*unqueued);
}

}  // namespace orvan
