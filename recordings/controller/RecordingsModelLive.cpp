// The controller's live lanes: how they are made per account, the hooks they call, the lane presentation of
// the recorder page and the live banner's actions.

#include <algorithm>

#include "base/async/RunLoop.h"
#include "core/jobs/CopyTable.h"
#include "recordings/controller/RecordingIndicator.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/live/LiveDelivery.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/live/LiveStreaming.h"
#include "recordings/live/ServerClock.h"
#include "recordings/store/HeldAudio.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace {

// Ties the controller to its live lanes and to live delivery through callbacks that hold the
// controller weakly, so a callback that comes after it has gone does nothing. Written manifests
// come back into the list; stops and blocks run as tasks that store an error text in the
// recording's manifest through the capture engine. Status reports become the lane views the
// screens watch, changed only when the result differs. Live delivery and live streaming must both
// exist before the callbacks are bound, and the controller must be owned by a shared pointer.
constexpr std::string_view kBlockedKey = "recorder.line.recording.blocked";

// Takes the weak pointer by value, so the coroutine's own frame keeps it; it is locked only once
// the task runs, and a controller gone by then means no credentials.
Task<std::optional<URLSessionLaneTransport::Credentials>> credentialsOn(std::weak_ptr<RecordingsModel> weak) {
    if (auto self = weak.lock()) co_return self->laneCredentials();
    co_return std::nullopt;
}

}  // namespace

std::shared_ptr<URLSessionLaneTransport> RecordingsModel::makeLaneTransport(bool withCredentials) {
    URLSessionLaneTransport::CredentialsSource credentials;
    if (withCredentials) {
        // Asked from the lanes' tasks: the fields are read on the main loop.
        std::weak_ptr<RecordingsModel> weak = weak_from_this();
        ExecutorRef main = loop_.ref();
        credentials = [weak, main]() -> Task<std::optional<URLSessionLaneTransport::Credentials>> {
            // A plain lambda that returns a task, not a coroutine: what it captured is copied into
            // credentialsOn at the call, so nothing dangles if the source is destroyed while the
            // task waits.
            return spawn(main, credentialsOn(weak)).value();
        };
    } else {
        credentials = []() -> Task<std::optional<URLSessionLaneTransport::Credentials>> {
            co_return std::nullopt;  // no account is bound yet
        };
    }
    // Captured as a raw pointer: the clock must outlive the transport, which keeps this function.
    Clock* clock = &clock_;
    ServerClock::Now nowMs = [clock] {
        // Milliseconds since the epoch as a double, fractions kept: 1.5 s after the epoch gives
        // 1500.0.
        return std::chrono::duration<double, std::milli>(clock->wallNow().time_since_epoch()).count();
    };
    return std::make_shared<URLSessionLaneTransport>(
        service_.session(), service_.baseURL().str(), std::make_shared<ServerClock>(nowMs), [] { return true; },
        service_.deviceID(), std::move(credentials), nowMs);
}

std::shared_ptr<LiveStreaming> RecordingsModel::makeLiveStreaming(std::shared_ptr<URLSessionLaneTransport> transport,
                                                                  std::shared_ptr<LiveFirst> liveFirst) {
    LiveStreaming::Options o;
    o.recorder = capture_;
    // Read before the next line moves the transport away; the other way round this would go
    // through a null pointer.
    o.clock = transport->clock();
    o.transport = std::move(transport);
    o.device = "desktop";
    o.client = "macos";
    o.liveFirst = std::move(liveFirst);
    o.time = clock_;
    o.loop = &loop_;
    return LiveStreaming::create(std::move(o));
}

void RecordingsModel::kickLive(const UUID& id) { liveDelivery_->kick(id); }

void RecordingsModel::bindLiveCallbacks() {
    std::weak_ptr<RecordingsModel> weak = weak_from_this();
    // The lanes are looked up at each call, so delivery asks whichever live streaming object the
    // controller holds then.
    liveDelivery_->setIsStreaming([weak](const UUID& id) {
        auto self = weak.lock();
        return self && self->liveStreaming_->isStreaming(id);
    });
    // Built anew at each call from the current token and grant. Without a valid grant, a token or
    // a native authorization there is no context at all, never a partly filled one.
    liveDelivery_->setContext([weak]() -> std::optional<LiveDelivery::Context> {
        auto self = weak.lock();
        if (!self || !self->hasValidGrant() || !self->token_ || !self->grant_.get() ||
            !self->grant_.get()->nativeAuthorization)
            return std::nullopt;
        const AccessGrant& g = *self->grant_.get();
        return LiveDelivery::Context{*self->token_, g.identity, *g.nativeAuthorization, g.validUntil, false};
    });
    liveDelivery_->setNetworkAllowed([weak] {
        auto self = weak.lock();
        return self && self->networkAllowed_.get();
    });
    liveDelivery_->setNetworkAvailable([weak] {
        auto self = weak.lock();
        return self && self->networkSatisfied_;
    });
    liveDelivery_->setOnManifest([weak](const RecordingManifest& m) {
        if (auto self = weak.lock()) self->applyManifest(m);
    });
    liveDelivery_->setOnAccessRevoked([weak] {
        if (auto self = weak.lock()) self->spawnTask(self->accessRefused(std::nullopt));
    });
    // What live delivery waits for is part of each recording's delivery state: the screens read it again.
    const auto retell = [weak] {
        if (auto self = weak.lock()) self->changed_.notify();
    };
    // Binding again starts from an empty list, so the watches of an earlier binding do not pile
    // up.
    liveDeliveryWatches_.clear();
    liveDeliveryWatches_.push_back(liveDelivery_->waitingForNetwork().observe(retell));
    liveDeliveryWatches_.push_back(liveDelivery_->waitingForLive().observe(retell));
    liveDeliveryWatches_.push_back(liveDelivery_->goneFromService().observe(retell));
    liveStreaming_->setOnManifest([weak](const RecordingManifest& m) {
        if (auto self = weak.lock()) self->applyManifest(m);
    });
    liveStreaming_->setOnStop([weak](const UUID& id, const std::string& reason) {
        if (auto self = weak.lock()) self->spawnTask(self->liveStreamDidStop(id, reason));
    });
    // The reason passed here is dropped: a block is explained with the same words whatever caused
    // it.
    liveStreaming_->setOnBlocked([weak](const UUID& id, const std::string&) {
        if (auto self = weak.lock()) self->spawnTask(self->liveStreamDidBlock(id));
    });
    liveStreaming_->setOnStatus([weak](const UUID& id, const LiveLane::Status& status, bool slow) {
        if (auto self = weak.lock()) self->liveStreamDidReportStatus(id, status, slow);
    });
}

// Reads fields that belong to the main loop, so callers on other threads come through
// credentialsOn.
std::optional<URLSessionLaneTransport::Credentials> RecordingsModel::laneCredentials() const {
    if (!hasValidGrant() || !token_ || !grant_.get() || !grant_.get()->nativeAuthorization) return std::nullopt;
    return URLSessionLaneTransport::Credentials{*token_, *grant_.get()->nativeAuthorization};
}

// Holds the controller by shared pointer across the wait. With `update` the lanes are given the
// saved manifest too, as after a block; a stop has already ended or sealed its lane and passes
// false.
Task<void> RecordingsModel::storeLiveErrorOn(std::shared_ptr<RecordingsModel> self, UUID id, std::string text,
                                             bool update) {
    std::optional<RecordingManifest> saved;
    try {
        // Loads, changes and saves in one step on the engine's store, so the error is added to the
        // manifest as stored and not to an older copy from the list.
        saved = co_await self->capture_->perform<RecordingManifest>([id, text](RecordingStore& s) {
            RecordingManifest m = s.load(id);
            // Thrown before the save, so a recording deleted here is not written again; the catch
            // below ends the task quietly.
            if (m.deletedLocally) throw RecordingError(RecordingError::Kind::localDeleted);
            m.liveError = text;
            s.save(m);
            return m;
        });
    } catch (...) {
        co_return;  // dropped: the stop still counts
    }
    self->applyManifest(*saved);
    if (update) self->liveStreaming_->update(*saved);
}

Task<void> RecordingsModel::liveStreamDidStop(UUID id, std::string reason) {
    return liveStopOn(shared_from_this(), id, std::move(reason));
}

Task<void> RecordingsModel::liveStopOn(std::shared_ptr<RecordingsModel> self, UUID id, std::string reason) {
    // Every stop says its reason in the log (the service's own reasons are shown as one plain sentence).
    if (self->config_.log) self->config_.log("live text stopped: " + reason);
    // Lost access concerns the whole account: no error is stored in the recording. If the refusal
    // is set aside nothing changes; otherwise the stop is noted and access ended.
    if (reason == "access_revoked") {
        if (self->refusalSetAside(std::nullopt)) co_return;
        self->stops_.change([&](auto& all) { all[id] = RecorderStop{"recorder.stop.signed_out", {}}; });
        co_await self->endAccess(false);
        co_return;
    }
    std::string text;
    if (auto it = MeetingView::stopTexts().find(reason); it != MeetingView::stopTexts().end()) {
        text = it->second;
    } else {
        // A reason of the service's own is not shown as it stands: the plain sentence (the reason is logged).
        text = "Live text stopped";
    }
    // Only a spent budget seals the lane at a boundary; every other reason that gets here ends it.
    // Both happen before the error is stored.
    if (reason == "budget") self->liveStreaming_->sealAtBoundary(id);
    else self->liveStreaming_->end(id);
    // A recording deleted on the service ends as one the service lost while this computer was off: live delivery,
    // which a stored error would keep away from it, finds it gone there (now and at every start) and says so, and
    // the person's Retry upload makes it again with all its audio.
    if (reason != "deleted_elsewhere") co_await storeLiveErrorOn(self, id, text, false);
    // A reason without a key gets no stop notice, though its text may still be stored above.
    if (auto it = MeetingView::stopKeys().find(reason); it != MeetingView::stopKeys().end()) {
        RecorderStop stop{it->second, {}};
        if (reason == "stopped_elsewhere") stop.params["device_name"] = "another device";
        self->stops_.change([&](auto& all) { all[id] = stop; });
    }
    // Compared after the waits above, so a recording that is no longer the active one does not
    // finish another.
    if (self->activeID_.get() == id) co_await self->finishRecording();
    // Comes last because a status reported during the waits may have put a view back.
    self->laneViews_.change([&](auto& all) { all.erase(id); });
}

Task<void> RecordingsModel::liveStreamDidBlock(UUID id) { return liveBlockOn(shared_from_this(), id); }

Task<void> RecordingsModel::liveBlockOn(std::shared_ptr<RecordingsModel> self, UUID id) {
    for (const RecordingManifest& m : self->recordings_.get())
        if (m.id == id) {
            if (m.liveError) co_return;  // the first explanation stands
            break;
        }
    const CopyTable* table = CopyTable::sharedIfLoaded();
    // Without a loaded copy table the key itself is stored as the text.
    std::string text = table ? table->words(kBlockedKey, {}) : std::string(kBlockedKey);
    co_await storeLiveErrorOn(self, id, std::move(text), true);
}

void RecordingsModel::liveStreamDidReportStatus(const UUID& id, const LiveLane::Status& status, bool slow) {
    if (auto it = laneStatuses_->find(id); it == laneStatuses_->end() || !(it->second == status))
        laneStatuses_.change([&](auto& all) { all[id] = status; });
    const auto snoozed = slowSnoozedUntil_.find(id);
    // The snooze ends at its exact time: "stay_live" at 12:00:00 hides the slow notice through
    // 12:04:59, and a report at 12:05:00 shows it again.
    const bool showSlow = slow && (snoozed == slowSnoozedUntil_.end() || snoozed->second <= clock_.wallNow());
    const std::string safety = safetyUnavailable_->contains(id) ? "unavailable" : "ok";
    // Held bytes are halved before they are passed on: 32,000 become 16,000.
    const std::int64_t held = HeldAudio::shared().bytes(id) / 2;
    MeetingView::Result r =
        MeetingView::recorderLane(status.state, status.unsentSamples, showSlow, status.error, safety, held);
    std::optional<MeetingView::Result> view;
    // A state outside laneStates() leaves the view empty, which below removes one already shown.
    if (MeetingView::laneStates().contains(r.state)) view = std::move(r);
    const auto current = laneViews_->find(id);
    const bool had = current != laneViews_->end();
    if (!view && !had) return;
    // Reports may repeat the same result; returning here spares the observers a change that shows
    // nothing new.
    if (view && had && current->second == *view) return;
    laneViews_.change([&](auto& all) {
        if (view) all[id] = *view;
        else all.erase(id);
    });
}

// The three lane actions drop the current view, and the next status report makes it anew. Signing
// in again, or an unknown action, returns before that and leaves the view alone.
void RecordingsModel::performRecorderAction(const UUID& id, std::string_view action) {
    if (action == "continue_offline" || action == "go_live") {
        liveStreaming_->setOffline(id, action == "continue_offline");
    } else if (action == "stay_live") {
        slowSnoozedUntil_[id] = clock_.wallNow() + std::chrono::seconds(300);
    } else {
        if (action == "sign_in_again") signInAgain();
        return;
    }
    laneViews_.change([&](auto& all) { all.erase(id); });
}

void RecordingsModel::updateRecordingIndicator() {
    if (config_.indicator) config_.indicator->update(activeID_.get());
}

}  // namespace orvan
