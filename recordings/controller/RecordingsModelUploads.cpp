// The controller's side of sending audio that waits on this computer: the upload queue's callbacks, the
// user's requests to send, and the passes the tick, the network and wake start.

#include <algorithm>

#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/RunLoop.h"
#include "recordings/capture/UploadDelivery.h"
#include "recordings/capture/UploadQueue.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/live/ForegroundTransfers.h"
#include "recordings/live/LiveDelivery.h"
#include "recordings/live/LiveStreaming.h"
#include "recordings/service/ServiceError.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace {

constexpr std::string_view kNothingWaits =
    "Nothing of this recording waits on this computer: the server has all its audio.";
constexpr std::string_view kCheckBeforeSending = "Check your account again before sending audio.";

// The five and three named here are the same numbers uploadLimitOn falls back to when the service
// sends no limit of its own, so the text and those fallbacks have to change together.
constexpr std::string_view kUploadLimit =
    "Upload limit reached: five recordings at a time, or three alongside a live meeting. This one is saved on this "
    "computer and goes when an upload finishes.";

// An exception_ptr can't be inspected directly, so the error is thrown again here and told by its
// type. A null pointer must be turned away first, because rethrowing one is undefined behaviour.
bool isUploadLimit(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const UploadQueue::UploadLimitReached&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// True only with a valid grant that lacks the native authorization. uploadContext gives nothing in
// that state, and this lets sendAudioOn tell it apart from having no grant at all.
bool RecordingsModel::uploadsHeldBack() const {
    return hasValidGrant() && grant_.get() && !grant_.get()->nativeAuthorization;
}

// Walks the ranges on every call. With ranges a, b, c and durable a, c the answer is true because
// of b. A manifest with no ranges answers false, so callers that need some audio to exist must
// test for that themselves.
bool audioWaitsOnThisMac(const RecordingManifest& m) {
    if (m.deletedLocally || m.localAudioRemoved) return false;
    return std::any_of(m.ranges.begin(), m.ranges.end(),
                       [&](const AudioRange& r) { return !m.durableRangeIDs.contains(r.id); });
}

// The kept facts are found by id, but used only if the argument is an element of the published
// vector, which is told by its address. A copy of a manifest may differ from the published one
// under the same id, so its facts are worked out afresh and not kept.
RangeFacts RecordingsModel::rangeFacts(const RecordingManifest& m) const {
    const std::vector<RecordingManifest>& all = recordings_.get();
    // Kept only for the published manifests themselves, which every write of them goes through.
    if (all.empty() || &m < all.data() || &m >= all.data() + all.size()) return rangeFactsOf(m);
    // try_emplace puts in an empty entry only when the id is new, and only then are the facts
    // computed. Later calls for that id cost one lookup until the entry is dropped.
    const auto [at, made] = rangeFacts_.try_emplace(m.id);
    if (made) at->second = rangeFactsOf(m);
    return at->second;
}

// Asks what audioWaitsOnThisMac asks, but through rangeFacts, so that a published manifest doesn't
// have its ranges walked on each call.
bool RecordingsModel::audioWaitsHere(const RecordingManifest& m) const {
    return !m.deletedLocally && !m.localAudioRemoved && !rangeFacts(m).allDurable;
}

// The recording being captured takes its time from telemetry when there is some. Otherwise samples
// are divided by 16000 per second, less the pause and suspended gaps: an end at 960000 with 160000
// paused gives 800000 / 16000 = 50 seconds. Gaps of other kinds still count as elapsed time, and
// the result never goes below zero.
double RecordingsModel::elapsedSeconds(const RecordingManifest& m) const {
    if (activeID_.get() == m.id && telemetry_.get()) return telemetry_.get()->seconds;
    std::int64_t paused = 0;
    for (const TimelineGap& gap : m.gaps)
        if (gap.kind == gapkind::pause || gap.kind == gapkind::suspended) paused += gap.endSample - gap.startSample;
    return double(std::max<std::int64_t>(0, m.endSample() - paused)) / 16000.0;
}

std::int64_t RecordingsModel::uploadProgress(const RecordingManifest& m) const {
    const auto sent = sentParts_->find(m.id);
    // Nothing in flight: the durable ranges, kept for a listed recording.
    if (sent == sentParts_->end() || sent->second.empty()) return rangeFacts(m).durableRanges;
    // A range that is both durable and in the sent set counts once. With ten ranges, 1 to 4
    // durable and 4 to 6 sent, the progress is 6, not 7.
    std::int64_t count = 0;
    for (const AudioRange& r : m.ranges)
        if (m.durableRangeIDs.contains(r.id) || (sent != sentParts_->end() && sent->second.contains(r.id))) ++count;
    return count;
}

// Builds the delivery and the queue around it, and replaces those in use. The model owns the queue
// and the queue keeps these callbacks, so each captures the model weakly: a strong pointer would
// make a cycle that frees neither. The model must already be owned by a shared_ptr, or
// weak_from_this gives an empty pointer and no callback reaches it.
void RecordingsModel::makeUploads() {
    std::weak_ptr<RecordingsModel> weak = weak_from_this();
    auto delivery = std::make_shared<UploadDelivery>(service_, capture_, transfers_, liveFirst_);
    delivery->setOnManifest([weak](const RecordingManifest& m) {
        if (auto self = weak.lock()) self->applyManifest(m);
    });
    delivery->setCreateExtras([weak](const RecordingManifest& m) -> nlohmann::json {
        auto self = weak.lock();
        if (!self || !self->options_) return nlohmann::json::object();
        const std::optional<RecordingOptions> chosen = self->options_->options(m.id);
        return chosen ? chosen->requestFields() : nlohmann::json::object();
    });
    // With the model gone the answer is true, so the recording counts as deleted on the account
    // instead of as one that may be made there.
    delivery->setDeletedOnAccount([weak](const UUID& serverID) {
        auto self = weak.lock();
        return !self || self->deletedOnServer_->contains(serverID);
    });
    uploadDelivery_ = delivery;
    // This calls the queue's own reset, not the smart pointer's. The old queue can outlive the
    // assignment below, since sendAudioOn and resumeUploadsOn hold it across their waits;
    // uploadQueueChanged ignores what it reports after that.
    if (uploads_) uploads_->reset();
    auto queue = std::make_shared<UploadQueue>(delivery, clock_, loop_);
    // The change callback needs the queue it belongs to. Capturing the shared_ptr there would make
    // the queue keep itself alive.
    std::weak_ptr<UploadQueue> weakQueue = queue;
    queue->setWaiting([weak] {
        auto self = weak.lock();
        return self ? self->waitingUploads() : std::vector<RecordingManifest>{};
    });
    queue->setContext([weak]() -> std::optional<UploadQueue::ContextCheck> {
        auto self = weak.lock();
        return self ? self->uploadContext() : std::nullopt;
    });
    // uploadLimitOn reads the model's state, so it is started on the loop the model was given, and
    // the queue only awaits its value.
    queue->setUploadLimit([weak, main = loop_.ref()]() -> Task<std::optional<UploadQueue::UploadLimitReached>> {
        return spawn(main, uploadLimitOn(weak)).value();
    });
    queue->setOnChange([weak, weakQueue] {
        auto self = weak.lock();
        auto q = weakQueue.lock();
        if (self && q) self->uploadQueueChanged(*q);
    });
    queue->setOnOutcome([weak](const UUID& id, const UploadDelivery::Outcome& outcome, bool asked) {
        if (auto self = weak.lock()) {
            // The outcome is noted at once, before the task that tells the user is spawned. The
            // marks and holds are thus up to date by the time any later pass reads them.
            self->noteUploadOutcome(id, outcome);
            self->spawnTask(self->handleUploadOutcome(outcome, asked));
        }
    });
    // Stored last, so the model never exposes a queue whose callbacks are not all set.
    uploads_ = std::move(queue);
}

std::vector<RecordingManifest> RecordingsModel::waitingUploads() const {
    std::vector<RecordingManifest> waiting;
    const std::optional<UUID> importingID = importing_.get() ? std::optional<UUID>(importing_.get()->id) : std::nullopt;
    for (const RecordingManifest& m : recordings_.get()) {
        // Eligible means the service has not confirmed the recording complete.
        if (!UploadDelivery::eligible(m)) continue;
        // A recording still being captured or imported is left out, even if some of its ranges
        // could go already.
        if (activeID_.get() == m.id || importingID == m.id) continue;
        // With all its audio on the service it is sent again only once the service said the upload was not taken:
        // until then it is asked about (askAboutDelivered), never sent.
        if (!audioWaitsOnThisMac(m) && !uploadsNotTaken_.contains(m.id)) continue;
        waiting.push_back(m);
    }
    // Oldest first. Recordings with the same creation time keep the order of the published list,
    // so the queue's order does not shift between two calls.
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const RecordingManifest& a, const RecordingManifest& b) { return a.createdAt < b.createdAt; });
    return waiting;
}

// Gives the queue what it sends with, or nothing when the grant, token, network or native
// authorization is lacking. The context holds the values of this moment, and the check beside it
// tells later whether they still apply.
std::optional<UploadQueue::ContextCheck> RecordingsModel::uploadContext() {
    if (!hasValidGrant() || !networkAllowed_.get() || !token_ || !grant_.get() || !grant_.get()->nativeAuthorization)
        return std::nullopt;
    const AccessGrant& g = *grant_.get();
    UploadDelivery::Context context{*token_, g.identity, *g.nativeAuthorization, g.validUntil};
    std::weak_ptr<RecordingsModel> weak = weak_from_this();
    // Captures copies of the token, identity and generation and compares them with the model's
    // present ones. If the generation was 4 when captured and is 5 now, the answer is false even
    // with the same token and identity. The network is not captured but read on each call, so this
    // can turn false and then true again.
    std::function<bool()> current = [weak, token = *token_, identity = g.identity, generation = transferGeneration_] {
        auto self = weak.lock();
        if (!self || !self->hasValidGrant() || self->token_ != token || !self->grant_.get() ||
            !(self->grant_.get()->identity == identity) || self->transferGeneration_ != generation)
            return false;
        return self->networkAllowed_.get();
    };
    return UploadQueue::ContextCheck{std::move(context), std::move(current)};
}

// Takes a weak pointer so that a waiting check alone does not keep the model alive; once locked,
// self holds it across the refresh. An empty result means that nothing known stops the upload.
Task<std::optional<UploadQueue::UploadLimitReached>> RecordingsModel::uploadLimitOn(
    std::weak_ptr<RecordingsModel> weak) {
    std::shared_ptr<RecordingsModel> self = weak.lock();
    if (!self) co_return std::nullopt;
    co_await self->refreshCaptureActivity();
    const std::optional<CaptureActivity>& activity = self->captureActivity_.get();
    if (!activity || !activity->uploads) co_return std::nullopt;
    // The service's own limit wins over the fallbacks. Without one, three uploads during a meeting
    // reach the limit (3 >= 3), while three without a meeting do not (3 < 5).
    const std::int64_t limit = activity->uploadLimit.value_or(activity->activeMeeting ? 3 : 5);
    if (*activity->uploads >= limit) co_return UploadQueue::UploadLimitReached(activity->uploads, limit);
    co_return std::nullopt;
}

void RecordingsModel::uploadQueueChanged(const UploadQueue& queue) {
    if (uploads_.get() != &queue) return;  // a queue of an earlier account
    setUploadProgress(queue.states(), queue.confirmed());
    const std::optional<UUID> current = queue.current();
    if (sending_.get() != current.has_value() || sendingID_.get() != current) {
        sending_.publish(current.has_value());
        sendingID_.publish(current);
    }
}

// Compares before publishing, so that observers are not notified by a queue change that altered
// neither map.
void RecordingsModel::setUploadProgress(const std::map<UUID, UploadQueue::State>& states,
                                        const std::map<UUID, std::set<UUID>>& parts) {
    if (uploadStates_.get() != states) uploadStates_.publish(states);
    if (sentParts_.get() != parts) sentParts_.publish(parts);
}

void RecordingsModel::noteUploadOutcome(const UUID& id, const UploadDelivery::Outcome& outcome) {
    if (outcome.kind != UploadDelivery::Outcome::Kind::delivered) return;
    uploadsNotTaken_.erase(id);  // sealed by this delivery
    holdForConfirmation(id, "sent, its transcript not confirmed by the service yet");
}

// Sets when the service may next be asked about this recording. The first hold lasts
// kFirstConfirmationWait, and each later one doubles the last, up to kLongestConfirmationWait: w,
// 2w, 4w and so on. Erasing the entry is what starts the series over, so a hold whose time has
// passed must stay in the map for the doubling to go on.
void RecordingsModel::holdForConfirmation(const UUID& id, std::string_view why) {
    const auto& all = recordings_.get();
    const auto m = std::find_if(all.begin(), all.end(), [&](const RecordingManifest& r) { return r.id == id; });
    if (m == all.end() || !UploadDelivery::eligible(*m) || audioWaitsOnThisMac(*m)) {
        confirmationHolds_.erase(id);  // confirmed (or gone, or with audio still to send)
        return;
    }
    auto [hold, first] = confirmationHolds_.try_emplace(id, ConfirmationHold{{}, kFirstConfirmationWait});
    if (!first) hold->second.wait = std::min<Duration>(hold->second.wait * 2, kLongestConfirmationWait);
    // Uses the monotonic clock, so a change of the computer's date or time neither shortens nor
    // stretches the wait.
    hold->second.until = clock_.monotonicNow() + hold->second.wait;
    if (config_.log)
        config_.log("upload of recording " + id.lowercase() + " " + std::string(why) + ": asked again in " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(hold->second.wait).count()) + " s");
}

// The work is in a static coroutine that takes the shared_ptr by value. The pointer lives in the
// coroutine's frame and keeps the model alive through every wait, which a member coroutine's bare
// this would not. The other pairs of this form work the same way.
Task<void> RecordingsModel::askAboutDelivered() { return askAboutDeliveredOn(shared_from_this()); }

Task<void> RecordingsModel::askAboutDeliveredOn(std::shared_ptr<RecordingsModel> self) {
    if (!self->hasValidGrant() || !self->token_ || !self->networkAllowed_.get()) co_return;
    const std::string token = *self->token_;
    const MonotonicTime now = self->clock_.monotonicNow();
    // The manifests are copied out first, because the published list may be replaced while an
    // answer is awaited.
    std::vector<RecordingManifest> asked;
    for (const RecordingManifest& m : self->recordings_.get()) {
        if (!UploadDelivery::eligible(m) || audioWaitsOnThisMac(m) || !m.serverRecordingID ||
            self->uploadsNotTaken_.contains(m.id) || self->askingAbout_.contains(m.id) || self->activeID_.get() == m.id)
            continue;
        // Still within its hold, so this pass leaves it; a later one finds the time passed and
        // asks.
        if (auto hold = self->confirmationHolds_.find(m.id);
            hold != self->confirmationHolds_.end() && now < hold->second.until)
            continue;
        asked.push_back(m);
    }
    // Each is taken up by no other question until its own answer is in.
    for (const RecordingManifest& m : asked) self->askingAbout_.insert(m.id);
    for (const RecordingManifest& m : asked) {
        co_await askAboutOn(self, m, token);
        self->askingAbout_.erase(m.id);
    }
}

Task<void> RecordingsModel::askAboutOn(std::shared_ptr<RecordingsModel> self, RecordingManifest m, std::string token) {
    // Earlier questions of the same pass were awaited before this one, so the grant or token may
    // have changed since the list was made.
    if (!self->hasValidGrant() || self->token_ != token) co_return;
    Attempt<RemoteCoverage> answer = co_await attemptUnlessCancelled(
        ServiceClient(self->service_).coverage(ServiceClient::recordingSegment(*m.serverRecordingID), token));
    if (!answer.succeeded()) {
        // A service that no longer has it gets it from the upload queue, which knows one deleted on the account.
        bool gone = false;
        try {
            std::rethrow_exception(answer.failure);
        } catch (const ServiceError& e) {  // only the service's own answer that it has no such recording
            gone = e.kind() == ServiceError::Kind::recordingUnavailable;
        } catch (...) {
        }
        if (gone) {
            // This mark is what lets waitingUploads pick the recording, since none of its ranges
            // waits any more. A delivery clears it again in noteUploadOutcome.
            self->uploadsNotTaken_.insert(m.id);
            self->confirmationHolds_.erase(m.id);
        } else {
            self->holdForConfirmation(m.id, "not asked about: the service did not answer");
        }
        co_return;
    }
    const RemoteCoverage& coverage = *answer.value;
    // Taken: the service holds every range of it, as this computer stored them, and sealed it (past
    // "uploading"). Anything else is sent again, which also seals it.
    std::map<UUID, const RemoteCoverage::Range*> there;
    // The map points into the coverage held by answer, which stays in this frame for as long as
    // the map is used.
    for (const RemoteCoverage::Range& r : coverage.ranges) there.emplace(r.id, &r);
    // A missing phase counts as not taken. With phase "transcribing" and ranges a and b, a durable
    // a and a b with another sha256 still give false: one range that is missing, not durable or
    // different is enough.
    bool taken = coverage.phase && *coverage.phase != "uploading" && *coverage.phase != "recording" &&
                 *coverage.phase != "live" && *coverage.phase != "deleted";
    for (const AudioRange& r : m.ranges) {
        const auto found = there.find(r.id);
        if (found == there.end() || !found->second->durable || found->second->sha256 != r.sha256) taken = false;
    }
    if (!taken) {
        self->uploadsNotTaken_.insert(m.id);
        self->confirmationHolds_.erase(m.id);
        co_return;
    }
    std::set<UUID> durable, committed;
    for (const RemoteCoverage::Range& r : coverage.ranges) {
        if (r.durable) durable.insert(r.id);
        if (r.committed) committed.insert(r.id);
    }
    const bool complete = coverage.phase == "complete";
    // The receipt carries the revision the question was asked about, because the recording in the
    // store may have moved on while the service answered.
    Attempt<RecordingManifest> stored = co_await attemptUnlessCancelled(self->capture_->perform<RecordingManifest>(
        [id = m.id, revision = m.revision, durable, committed, complete](RecordingStore& store) {
            return store.applyReceipt(id, revision, durable, committed, complete);
        }));
    if (stored.value) self->applyManifest(*stored.value);
    // Must follow applyManifest, since it looks the recording up in the published list. If the
    // receipt made it complete, it is no longer eligible and its hold is dropped; if the store
    // failed, the hold is set and the question comes again later.
    self->holdForConfirmation(m.id, "held by the service, its transcript not confirmed yet");
}

// Not a coroutine: the notices are set during the call itself, and only the returned task is left
// to run. An interrupted upload gives no notice.
Task<void> RecordingsModel::handleUploadOutcome(UploadDelivery::Outcome outcome, bool asked) {
    using K = UploadDelivery::Outcome::Kind;
    switch (outcome.kind) {
        case K::delivered:
            if (outcome.waitingForCredit)
                setNotice(std::string(AccessNotice::noCredit) +
                          ". The audio stays on this computer until the transcript is confirmed.");
            break;
        case K::failed:
            if (isUploadLimit(outcome.error)) {
                // A pass that runs into the limit says nothing; only a person who asked to send is
                // told.
                if (asked) setNotice(std::string(kUploadLimit));
            } else if (asked || UploadQueue::stateAfter(outcome)) {
                // A failure nobody asked about is described only when stateAfter gives a state for
                // it.
                describeCaptureError(outcome.error, false);
            }
            break;
        case K::insufficientCredit:
            setNotice(std::string(AccessNotice::noCredit) + ". The audio stays on this computer.");
            break;
        case K::seatRequired:
            setNotice(std::string(AccessNotice::readOnlySeat) + " The audio stays on this computer.");
            break;
        case K::unauthorized: return accessRefused(std::nullopt);
        case K::interrupted: break;
    }
    return noWork();
}

Task<void> RecordingsModel::noWork() { co_return; }

// ---- Sending ----

Task<void> RecordingsModel::sendAudio(std::optional<UUID> recordingID) {
    return sendAudioOn(shared_from_this(), std::move(recordingID));
}

// Sends one recording, or all that wait when no id is given. Each precondition that fails leaves
// its own notice, so that a request does not end in silence; only an id no longer in the list
// does.
Task<void> RecordingsModel::sendAudioOn(std::shared_ptr<RecordingsModel> self, std::optional<UUID> recordingID) {
    if (!self->hasValidGrant() || !self->token_ || !self->grant_.get()) {
        self->setNotice(std::string(RecordingsNotice::connectToCheck));
        co_return;
    }
    if (!self->networkAllowed_.get()) {
        self->setNotice(std::string(RecordingsNotice::waitingForConnection));
        co_return;
    }
    // A local shared_ptr, because makeUploads may replace uploads_ while this coroutine waits on
    // the queue.
    std::shared_ptr<UploadQueue> queue = self->uploads_;
    if (!queue) {
        self->setNotice(std::string(kCheckBeforeSending));
        co_return;
    }
    // Without it the queue has no context to send with and would wait without a word.
    if (self->uploadsHeldBack()) {
        self->setNotice(std::string(RecordingsNotice::noUploadAuthorization));
        co_return;
    }
    if (!recordingID) {
        co_await queue->resume(true);
        co_return;
    }
    const auto& list = self->recordings_.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const RecordingManifest& m) { return m.id == *recordingID; });
    if (it == list.end()) co_return;
    // Copied, since the list may change during the waits below and leave the iterator dangling.
    const RecordingManifest m = *it;
    // Live recordings go through retryLiveRecording and not the upload queue. One with all its
    // audio sent is still retried if it has an error or the service has not confirmed it.
    if (m.liveCapture.value_or(false)) {
        if (audioWaitsOnThisMac(m) || m.liveError || !m.serverCompletionConfirmed.value_or(false))
            co_await self->retryLiveRecording(m.id);
        else self->setNotice(std::string(kNothingWaits));
        co_return;
    }
    if (UploadDelivery::eligible(m)) co_await queue->send(m);
    else self->setNotice(std::string(kNothingWaits));
}

Task<void> RecordingsModel::sendQueuedOfflineAudio() { return sendQueuedOn(shared_from_this()); }

Task<void> RecordingsModel::sendQueuedOn(std::shared_ptr<RecordingsModel> self) {
    if (!self->hasValidGrant() || !self->networkAllowed_.get()) co_return;
    std::vector<UUID> queued;
    for (const RecordingManifest& m : self->recordings_.get()) {
        if (!m.recordedOffline.value_or(false) || !m.queuedForTranscription.value_or(false) || m.deletedLocally ||
            m.localAudioRemoved || m.capture != CaptureState::stopped || m.serverCompletionConfirmed.value_or(false))
            continue;
        const bool pending = std::any_of(m.ranges.begin(), m.ranges.end(),
                                         [&](const AudioRange& r) { return !m.durableRangeIDs.contains(r.id); });
        // A recording the service doesn't know yet is queued even if no range is pending. Only ids
        // are kept: sendAudio looks each up again when its turn comes, as the earlier sends may
        // have changed the list.
        if (!m.serverRecordingID || pending) queued.push_back(m.id);
    }
    for (const UUID& id : queued) co_await self->sendAudio(id);
}

Task<void> RecordingsModel::resumeUploads() { return resumeUploadsOn(shared_from_this()); }

Task<void> RecordingsModel::resumeUploadsOn(std::shared_ptr<RecordingsModel> self) {
    std::shared_ptr<UploadQueue> queue = self->uploads_;
    if (self->hasValidGrant() && self->networkAllowed_.get() && queue) co_await queue->resume(false);
}

namespace {

// Whether a recording sent from here waits for its transcript on the service: all its audio is there, the service
// has not confirmed it complete, and the service's list, as last read, says it is being transcribed. Nothing
// tells this computer when that ends (its audio no longer waits, so no delivery asks again); only the list does.
bool awaitsItsTranscript(const std::vector<RecordingManifest>& local, const std::vector<ServerRecording>& listed) {
    for (const RecordingManifest& m : local) {
        // The test for empty ranges is needed because audioWaitsOnThisMac answers false for them,
        // which would otherwise read as all audio sent.
        if (!m.serverRecordingID || m.deletedLocally || m.localAudioRemoved || m.capture != CaptureState::stopped ||
            m.serverCompletionConfirmed.value_or(false) || m.ranges.empty() || audioWaitsOnThisMac(m))
            continue;
        const auto row = std::find_if(listed.begin(), listed.end(),
                                      [&](const ServerRecording& r) { return r.id == *m.serverRecordingID; });
        if (row != listed.end() && row->phase == "transcribing") return true;
    }
    return false;
}

}  // namespace

// Holds are not considered: this can be true while every delivered recording is still within its
// wait, and the pass then asks about none of them.
bool RecordingsModel::uploadPassHasWork() const {
    if (!waitingUploads().empty() || !liveRecordingsToResume().empty()) return true;
    // A recording whose audio the service holds whole still waits for the service's confirmation: it is asked
    // about (askAboutDelivered).
    for (const RecordingManifest& m : recordings_.get())
        if (UploadDelivery::eligible(m) && m.serverRecordingID && !audioWaitsOnThisMac(m)) return true;
    const std::shared_ptr<ServerLibrary> server = library_.get();
    return server && awaitsItsTranscript(recordings_.get(), server->recordings());
}

void RecordingsModel::runUploadPass() {
    // Returns before lastPass_ is touched, so a call turned away here does not use up the 30
    // seconds.
    if (!hasValidGrant() || !networkAllowed_.get() || opening_ || passRunning_) return;
    // At most one pass per 30 seconds, counted from the start of the last: after one at 100 s, a
    // call at 120 s returns and one at 130 s runs.
    if (now_.get() - lastPass_ < std::chrono::seconds(30)) return;
    lastPass_ = now_.get();
    passRunning_ = true;
    for (const UUID& id : liveRecordingsToResume()) kickLive(id);
    spawnTask(uploadPassOn(shared_from_this()));
    // The list is read again at each pass while it shows a recording of this computer being transcribed, so that
    // its tag turns when the transcript is done.
    if (const std::shared_ptr<ServerLibrary> server = library_.get();
        server && awaitsItsTranscript(recordings_.get(), server->recordings()))
        spawnTask(server->refresh(std::nullopt, false));
}

// Asking comes first so that a recording found not taken is already marked when resumeUploads has
// the queue look for work. Errors are swallowed because passRunning_ has to be cleared at the end;
// left set, it would block every later pass.
Task<void> RecordingsModel::uploadPassOn(std::shared_ptr<RecordingsModel> self) {
    try {
        co_await self->askAboutDelivered();
        co_await self->resumeUploads();
    } catch (...) {}
    self->passRunning_ = false;
}

Task<void> RecordingsModel::sendAfterReconnect() { return reconnectOn(shared_from_this()); }

Task<void> RecordingsModel::reconnectOn(std::shared_ptr<RecordingsModel> self) {
    // The two sends below do nothing, or only give a notice, without a valid grant, so access is
    // checked first if there is a token to check it with.
    if (!self->hasValidGrant() && self->token_) co_await self->validateAccess();
    co_await self->sendQueuedOfflineAudio();
    co_await self->resumeUploads();
}

Task<void> RecordingsModel::resumeLiveAfterReconnect() { return resumeLiveOn(shared_from_this()); }

Task<void> RecordingsModel::resumeLiveOn(std::shared_ptr<RecordingsModel> self) {
    // Waits for an opening under way, and for a newer one that took its place meanwhile. The loop
    // ends if the same handle is still there after it finished, since awaiting it again would
    // bring nothing new.
    while (std::shared_ptr<const TaskHandle<void>> waiting = self->opening_) {
        co_await awaitHandle(*waiting);
        if (!self->opening_ || self->opening_ == waiting) break;
    }
    const std::vector<RecordingManifest> list = self->recordings_.get();
    for (const RecordingManifest& m : list)
        if (m.liveCapture.value_or(false) && !m.localAudioRemoved && !m.deletedLocally) self->kickLive(m.id);
}

Task<void> RecordingsModel::afterActivationOn(std::shared_ptr<RecordingsModel> self) {
    co_await self->sendQueuedOfflineAudio();
    co_await self->resumeUploads();
}

// ---- Retrying a live recording ----

Task<void> RecordingsModel::retryLiveRecording(UUID id) { return retryLiveOn(shared_from_this(), id); }

// Loads, changes and saves within one store operation, starting from the stored manifest and not
// the published copy, which may be behind. A recording deleted here throws before the save, and
// that or any other failed attempt comes back as an empty result.
Task<std::optional<RecordingManifest>> RecordingsModel::clearLiveErrorOn(std::shared_ptr<MacCapture> capture, UUID id) {
    Attempt<RecordingManifest> cleared =
        co_await attemptUnlessCancelled(capture->perform<RecordingManifest>([id](RecordingStore& s) {
            RecordingManifest m = s.load(id);
            if (m.deletedLocally) throw RecordingError(RecordingError::Kind::localDeleted);
            m.liveError.reset();
            s.save(m);
            return m;
        }));
    co_return std::move(cleared.value);
}

Task<void> RecordingsModel::retryAllUploads() { return retryAllOn(shared_from_this()); }

Task<void> RecordingsModel::retryAllOn(std::shared_ptr<RecordingsModel> self) {
    // Live recordings whose audio waits here (never the one being captured) start their delivery again.
    std::vector<UUID> live;
    for (const RecordingManifest& m : self->recordings_.get())
        if (m.liveCapture.value_or(false) && audioWaitsOnThisMac(m) && self->activeID_.get() != m.id)
            live.push_back(m.id);
    for (const UUID& id : live) {
        if (const std::optional<RecordingManifest> cleared = co_await clearLiveErrorOn(self->capture_, id))
            self->applyManifest(*cleared);
        // Spawned and not awaited, so one slow live delivery does not hold up the next or the
        // queued uploads. It starts even when the error could not be cleared.
        self->spawnTask(self->liveDelivery_->retry(id));
    }
    co_await self->sendAudio(std::nullopt);
}

// The order matters: the stored error is cleared and the live lane woken, then a held
// transcription is asked for again, and last the delivery is retried. The token is copied at the
// start so that a change of account during these waits can be noticed.
Task<void> RecordingsModel::retryLiveOn(std::shared_ptr<RecordingsModel> self, UUID id) {
    if (!self->hasValidGrant() || !self->token_) {
        self->setNotice(std::string(RecordingsNotice::connectToCheck));
        co_return;
    }
    const std::string token = *self->token_;
    if (!self->networkAllowed_.get()) {
        self->setNotice(std::string(RecordingsNotice::waitingForConnection));
        co_return;
    }
    // Without the store's word the retry goes on without restarting the lane.
    const std::optional<RecordingManifest> cleared = co_await clearLiveErrorOn(self->capture_, id);
    if (cleared) {
        self->applyManifest(*cleared);
        self->liveStreaming_->update(*cleared);
        self->liveStreaming_->wake(id);
    }
    std::optional<UUID> serverID;
    for (const RecordingManifest& m : self->recordings_.get())
        if (m.id == id) {
            serverID = m.serverRecordingID;
            break;
        }
    if (serverID && self->liveHolds_->contains(id)) {
        std::exception_ptr failure;
        // C++ does not allow co_await inside a catch block, so the handlers only record what
        // happened and accessRefused is awaited after them.
        bool revoked = false;
        try {  // a catch of its own: a refusal for want of access is told by its kind
            co_await ServiceClient(self->service_).retryTranscription(*serverID, UUID::random(), token);
            // The hold goes only after the service accepted the request; a failure leaves it for
            // the next retry.
            self->liveHolds_.change([&](auto& all) { all.erase(id); });
        } catch (const ServiceError& e) {
            revoked = e.kind() == ServiceError::Kind::unauthorized;
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (revoked) {
            co_await self->accessRefused(token);
            co_return;
        }
        // Any failure other than refused access is shown, but does not end the retry: the delivery
        // below still runs.
        if (failure) self->describeCaptureError(failure, false);
    }
    // The account did not change while the retry waited.
    // The person asked: a recording the service no longer has is made there again.
    if (!self->hasValidGrant() || self->token_ != token) co_return;
    co_await self->liveDelivery_->retry(id);
    // Made again there: the stop that said it was deleted there, with its Retry upload, has nothing more to say.
    const bool madeAgain = !self->liveDelivery_->goneFromService().get().contains(id) &&
                           !self->liveDelivery_->waitingForNetwork().get().contains(id);
    // Only a stop with this key is removed, and only if the delivery neither found the recording
    // gone nor waits for the network. A stop for any other reason stays.
    if (auto stop = self->stops_->find(id);
        madeAgain && stop != self->stops_->end() && stop->second.key == "recorder.stop.deleted_elsewhere")
        self->stops_.change([&](auto& all) { all.erase(id); });
}

}  // namespace orvan
