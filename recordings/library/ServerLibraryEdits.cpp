/*
 * Carries out the edits on one recording: renaming a speaker, asking what a deletion would affect,
 * deleting, and retrying transcription. Each public method hands a shared pointer to a static
 * coroutine, which keeps the library alive across its waits. The coroutine takes the current
 * access, sends its request with that token, and checks that the access is still current before it
 * touches windows, rows or errors. Rename, delete and retry also mark the recording as busy, so a
 * second call of the same kind returns false while the first one waits.
 */
#include "recordings/library/ServerLibrary.h"

#include <algorithm>

#include "base/Text.h"
#include "base/async/Attempt.h"

namespace orvan {

Task<bool> ServerLibrary::renameSpeaker(UUID recording, std::string binding, std::string name,
                                        std::optional<UUID> anchor) {
    return renameTask(shared_from_this(), recording, std::move(binding), std::move(name), anchor);
}

Task<bool> ServerLibrary::renameTask(std::shared_ptr<ServerLibrary> self, UUID recording, std::string binding,
                                     std::string name, std::optional<UUID> anchor) {
    const std::optional<LibraryAccess> access = self->currentAccess();
    if (!access) co_return false;
    auto it = self->windows_.find(recording);
    if (it == self->windows_.end() || !it->second.canEdit) co_return false;
    if (self->renaming_.contains(recording)) co_return false;
    // Trimming comes before measuring, so surrounding spaces don't use up the limit, and the
    // length counts graphemes rather than bytes.
    const std::string trimmed = text::trimWhitespace(name);
    const std::size_t length = text::graphemeCount(trimmed);
    if (length < 1 || length > speakerNameLimit) {
        self->readerErrors_[recording] = std::string(Texts::speakerName);
        self->changed();
        co_return false;
    }
    self->renaming_.insert(recording);
    self->readerRequests_[recording] = UUID::random();
    self->loadingReaders_.erase(recording);
    self->changed();
    // The mark is erased only under the access that set it. After a new activation, a mark for the
    // same recording could belong to a later rename.
    auto close = [&] {
        if (self->current(*access)) self->renaming_.erase(recording);
        self->changed();
    };

    std::string saved;
    // attempt() hands the exception back as a value, so the failure path below can still clear the
    // mark through close().
    auto got = co_await attempt(self->client_.renameSpeaker(recording, binding, trimmed, access->token));
    if (got.value) saved = std::move(*got.value);
    std::exception_ptr failure = got.failure;
    if (!self->current(*access)) {
        close();
        co_return false;
    }
    if (failure) {
        if (!self->commonFailure(classify(failure), recording, true))
            self->readerErrors_[recording] = std::string(Texts::renameFailed);
        close();
        co_return false;
    }
    // The window is looked up again because the map may have changed during the wait, which would
    // leave the earlier iterator invalid.
    auto found = self->windows_.find(recording);
    if (found == self->windows_.end()) {
        close();
        co_return false;
    }
    TranscriptWindow& window = found->second;
    for (ServerSegment& segment : window.segments) {
        if (segment.speakerBinding && *segment.speakerBinding == binding) {
            // The name the service returned is shown, not the one that was typed: if "Ana" is sent
            // and "Ana B." comes back, "Ana B." appears.
            segment.speaker = saved;
            segment.speakerNamed = true;
        }
    }
    if (window.glance)
        for (MeetingGlance::Speaker& speaker : window.glance->speakers)
            if (speaker.binding && *speaker.binding == binding) speaker.name = saved;
    window.stale = true;
    // Listeners see the saved name at once, marked stale, without waiting for the reload.
    self->changed();
    // The window reference must not be used after this wait, since the reload may replace what it
    // refers to. A failed reload doesn't by itself make the rename false, because the name is
    // already saved; only a change of access does.
    co_await loadTranscriptTask(self, recording, false, anchor);
    const bool result = self->current(*access);
    close();
    co_return result;
}

Task<RecordingDeletionImpact> ServerLibrary::deletionImpact(UUID recording) {
    return impactTask(shared_from_this(), recording);
}

Task<RecordingDeletionImpact> ServerLibrary::impactTask(std::shared_ptr<ServerLibrary> self, UUID recording) {
    const std::optional<LibraryAccess> access = self->currentAccess();
    if (!access) throw ServiceError::unauthorized();
    // Unlike the edits, this request lets its failure reach the caller as an exception and leaves
    // readerErrors_ alone.
    RecordingDeletionImpact impact = co_await self->client_.deletionImpact(recording, access->token);
    if (!self->current(*access)) throw CancellationError();
    co_return impact;
}

Task<bool> ServerLibrary::deleteRecording(UUID recording) { return deleteTask(shared_from_this(), recording); }

Task<bool> ServerLibrary::deleteTask(std::shared_ptr<ServerLibrary> self, UUID recording) {
    const std::optional<LibraryAccess> access = self->currentAccess();
    if (!access) co_return false;
    if (self->deleting_.contains(recording)) co_return false;
    self->deleting_.insert(recording);
    self->changed();
    auto close = [&] {
        if (self->current(*access)) self->deleting_.erase(recording);
        self->changed();
    };
    std::exception_ptr failure = (co_await attempt(self->client_.deleteRecording(recording, access->token))).failure;
    if (!self->current(*access)) {
        close();
        co_return false;
    }
    bool gone = !failure;
    if (failure) {
        const Failure kind = classify(failure);
        // A recording the service no longer has counts as deleted, so the caller gets true
        // although the request itself failed.
        gone = kind == Failure::recordingUnavailable;
        if (!self->commonFailure(kind, recording, false))
            self->readerErrors_[recording] = std::string(Texts::deleteFailed);
    } else {
        self->takeOut(recording);
        self->readerErrors_.erase(recording);
    }
    close();
    co_return gone;
}

Task<bool> ServerLibrary::retryTranscription(UUID recording) { return retryTask(shared_from_this(), recording); }

Task<bool> ServerLibrary::retryTask(std::shared_ptr<ServerLibrary> self, UUID recording) {
    const std::optional<LibraryAccess> access = self->currentAccess();
    if (!access) co_return false;
    if (self->retrying_.contains(recording)) co_return false;
    self->retrying_.insert(recording);
    self->changed();
    auto close = [&] {
        if (self->current(*access)) self->retrying_.erase(recording);
        self->changed();
    };
    ServiceClient::RetryReceipt receipt;
    // A fresh id goes out with each retry, so two retries of the same recording are distinct
    // requests.
    auto got = co_await attempt(self->client_.retryTranscription(recording, UUID::random(), access->token));
    if (got.value) receipt = std::move(*got.value);
    std::exception_ptr failure = got.failure;
    if (!self->current(*access)) {
        close();
        co_return false;
    }
    if (failure) {
        const Failure kind = classify(failure);
        if (!self->commonFailure(kind, recording, true))
            self->readerErrors_[recording] =
                std::string(kind == Failure::seatRequired ? Texts::seatRequired : Texts::retryFailed);
        close();
        co_return false;
    }
    // A queued retry shows as "pending" whatever phase came with it: queued with "processing"
    // gives "pending", not queued with "processing" gives "processing", and a missing phase gives
    // "pending".
    const std::string phase = receipt.queued || !receipt.phase ? std::string("pending") : *receipt.phase;
    auto row = std::find_if(self->recordings_.begin(), self->recordings_.end(),
                            [&recording](const ServerRecording& r) { return r.id == recording; });
    if (row != self->recordings_.end()) {
        // The change is made on a copy and passed through setRecordings() instead of writing to
        // recordings_ directly. The row's index is taken before that call, while the iterator is
        // still valid.
        std::vector<ServerRecording> rows = self->recordings_;
        rows[static_cast<std::size_t>(row - self->recordings_.begin())].phase = phase;
        self->setRecordings(std::move(rows));
    }
    if (auto it = self->windows_.find(recording); it != self->windows_.end()) it->second.phase = phase;
    self->readerErrors_.erase(recording);
    close();
    co_return true;
}

}  // namespace orvan
