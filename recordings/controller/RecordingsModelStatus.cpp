// The controller's answers about one recording or all of them, for the screens: what this computer knows of a
// recording's delivery, its one-line audio state, the service's delivery report and the rows of the list.
// Each answer is worked out again from the published state at every call and changes nothing.

#include <algorithm>

#include "base/CountText.h"
#include "core/jobs/CopyTable.h"
#include "core/service/PathSegment.h"
#include "recordings/capture/UploadDelivery.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/live/LiveDelivery.h"
#include "recordings/store/HeldAudio.h"

namespace orvan {

namespace {

// Held audio is 16-bit samples at 16,000 per second.
constexpr double kHeldBytesPerSecond = 32000.0;

}  // namespace

DeliverySteps::Local RecordingsModel::localStatus(const RecordingManifest& m) const {
    using Job = DeliverySteps::Local::DeliveryJob;
    const auto total = std::int64_t(m.ranges.size());
    const std::int64_t durable = rangeFacts(m).durableRanges;
    const std::int64_t sent = uploadProgress(m);
    const std::int64_t percent = total == 0 ? 0 : std::int64_t(double(sent) / double(total) * 100.0);
    const bool stopped = m.capture == CaptureState::stopped;

    DeliverySteps::Local local;
    local.holdsAudio = !m.localAudioRemoved && !m.deletedLocally;
    local.capturing = activeID_.get() == m.id && !stopped;
    local.offlineRecording = m.recordedOffline.value_or(false);
    local.safety = safetyUnavailable_->contains(m.id) ? "unavailable" : "ok";
    if (const std::int64_t held = HeldAudio::shared().bytes(m.id); held > 0)
        local.held = shortDurationText(double(held) / kHeldBytesPerSecond);
    local.allRangesStored = stopped;
    // The time recorded, named as such: the header beside the card counts the audio kept, which can be less.
    local.duration = shortDurationText(elapsedSeconds(m)) + " recorded";

    auto job = [&](JobPhase phase, bool counts) {
        Job j;
        j.phase = phase;
        if (counts) {
            j.done = sent;
            j.total = total;
        }
        return j;
    };
    // Live delivery found that the service no longer has the recording, whatever it held of it before: the step says
    // so, not "Sent" nor "Waiting for a connection", and its Retry upload is the person's way to send it again.
    if (stopped && total > 0 && !m.deletedLocally && networkAllowed_.get() && goneFromService(m)) {
        Job j = job(JobPhase::needsAttention, false);
        j.code = std::string(RecordingsNotice::goneFromService);
        local.deliveryJob = j;
        return local;
    }
    if (stopped && total > 0 && durable == total) {
        local.deliveryJob = job(JobPhase::finished, false);
        return local;
    }
    // Only a stopped recording with audio not yet durable, still here, has a job to show.
    if (!stopped || durable >= total || m.deletedLocally) return local;
    if (m.recordedOffline.value_or(false) && !m.queuedForTranscription.value_or(false)) return local;

    const bool waitsForNetwork =
        !networkAllowed_.get() || (liveDelivery_ && (liveDelivery_->waitingForNetwork().get().contains(m.id) ||
                                                     liveDelivery_->waitingForLive().get().contains(m.id)));
    if (waitsForNetwork) {
        Job j = job(JobPhase::waiting, true);
        j.reason = std::string(JobState::Reason::network);
        local.deliveryJob = j;
    } else if (m.liveError) {
        Job j = job(JobPhase::needsAttention, false);
        j.code = m.liveError;
        local.deliveryJob = j;
    } else if (m.processing == ProcessingState::needsAttention) {
        Job j = job(JobPhase::needsAttention, false);
        j.code = m.lastError;
        local.deliveryJob = j;
    } else if (m.isLive()) {
        Job j = job(JobPhase::running, true);
        j.percent = percent;
        local.deliveryJob = j;
    } else if (const auto state = uploadStates_->find(m.id); state == uploadStates_->end()) {
        local.deliveryJob = job(JobPhase::paused, true);
    } else if (state->second.kind == UploadQueue::State::Kind::waitingForSlot) {
        Job j = job(JobPhase::waiting, true);
        j.reason = std::string(JobState::Reason::slot);
        local.deliveryJob = j;
    } else if (state->second.kind == UploadQueue::State::Kind::failed) {
        // A failure without a code names nothing to show.
        if (!state->second.code.empty()) {
            Job j = job(JobPhase::needsAttention, false);
            j.code = state->second.code;
            local.deliveryJob = j;
        }
    } else {
        Job j = job(JobPhase::running, true);
        j.percent = percent;
        local.deliveryJob = j;
    }
    return local;
}

std::optional<RecordingsModel::DeliveryLine> RecordingsModel::audioDeliveryLine(const RecordingManifest& m) const {
    // The upload queue waits without a word while the account has no upload authorization: the step says why.
    if (uploadsHeldBack() && UploadDelivery::eligible(m) && audioWaitsHere(m)) {
        DeliveryLine line;
        line.step.state = DeliverySteps::State::waiting;
        line.step.copy = CopyRef("delivery.audio.waiting.authorization");
        line.text = std::string(RecordingsNotice::noUploadAuthorizationStep);
        return line;
    }
    const std::optional<DeliverySteps::Local::DeliveryJob> job = localStatus(m).deliveryJob;
    if (!job || !job->done || !job->total) return std::nullopt;
    DeliveryLine line;
    const bool slot = job->phase == JobPhase::waiting && job->reason == JobState::Reason::slot;
    if (job->phase == JobPhase::paused) {
        line.step.state = DeliverySteps::State::notStarted;
        line.step.copy = CopyRef("delivery.audio.attention.parts",
                                 {{"n", std::max<std::int64_t>(0, *job->total - *job->done)}, {"total", *job->total}});
    } else if (slot) {
        line.step.state = DeliverySteps::State::waiting;
        line.step.copy = CopyRef("state.waiting.slot");
    } else {
        return std::nullopt;
    }
    const CopyTable* table = config_.copyTable ? config_.copyTable() : CopyTable::sharedIfLoaded();
    line.text = table ? table->words(line.step.copy) : line.step.copy.key;
    if (slot)
        line.text += " · " + std::to_string(*job->done) + " of " + std::to_string(*job->total) + " " +
                     countNoun(*job->total, "part");
    return line;
}

Task<std::optional<DeliverySteps::Server>> RecordingsModel::loadDeliverySteps(UUID serverID) const {
    const std::optional<Bytes> body =
        co_await authorizedRequest(lowerCaseRecordingPath(serverID), {{"tail", "1"}});
    if (!body) co_return std::nullopt;
    co_return DeliverySteps::Server::fromRecordingReply(*body);  // a reply that does not decode shows nothing
}

std::vector<MeetingLibraryEntry> RecordingsModel::libraryEntries() const {
    const std::vector<RecordingManifest>& all = recordings_.get();
    const std::set<UUID>& deleted = deletedOnServer_.get();
    auto deletedThere = [&](const RecordingManifest& m) {
        return m.serverRecordingID &&
               (deleted.contains(*m.serverRecordingID) || removing_.contains(*m.serverRecordingID));
    };
    static const std::vector<ServerRecording> none;
    const std::shared_ptr<ServerLibrary>& list = library_.get();
    const std::vector<ServerRecording>& listed = list ? list->recordings() : none;
    std::vector<ServerRecording> keptRemote;
    if (!removing_.empty()) {
        std::copy_if(listed.begin(), listed.end(), std::back_inserter(keptRemote),
                     [&](const ServerRecording& r) { return !removing_.contains(r.id); });
    }
    const std::vector<ServerRecording>& remote = removing_.empty() ? listed : keptRemote;
    // The manifests are copied only when some must be left out.
    const auto facts = [this](const RecordingManifest& m) { return rangeFacts(m); };
    if ((deleted.empty() && removing_.empty()) || std::none_of(all.begin(), all.end(), deletedThere))
        return MeetingLibraryEntry::merge(all, remote, {}, false, {}, facts);
    std::vector<RecordingManifest> kept;
    kept.reserve(all.size());
    std::copy_if(all.begin(), all.end(), std::back_inserter(kept),
                 [&](const RecordingManifest& m) { return !deletedThere(m); });
    return MeetingLibraryEntry::merge(kept, remote, {}, false);
}

void RecordingsModel::setRemoving(const UUID& serverID, bool removing) {
    if (removing ? !removing_.insert(serverID).second : removing_.erase(serverID) == 0) return;
    changed_.notify();
}

bool RecordingsModel::goneFromService(const RecordingManifest& m) const {
    return liveDelivery_ && liveDelivery_->goneFromService().get().contains(m.id);
}

MeetingLibraryEntry::State RecordingsModel::entryState(const MeetingLibraryEntry& entry) const {
    using State = MeetingLibraryEntry::State;
    if (entry.localID && (entry.state == State::sending || entry.state == State::transcribing) && liveDelivery_ &&
        liveDelivery_->goneFromService().get().contains(*entry.localID))
        return State::attention;  // the card beside it says why
    if (entry.state != State::transcribing) return entry.state;
    const std::shared_ptr<ServerLibrary>& list = library_.get();
    if (!entry.serverID || !list) return State::transcribing;
    const std::vector<ServerRecording>& remote = list->recordings();
    const auto found =
        std::find_if(remote.begin(), remote.end(), [&](const ServerRecording& r) { return r.id == *entry.serverID; });
    return found != remote.end() && found->phase == "needs_attention" ? State::attention : State::transcribing;
}

}  // namespace orvan
