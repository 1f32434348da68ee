// The controller's store: activation for a confirmed grant, loading the recordings of an opened store,
// reconciling what an earlier run left, and discarding empty recordings.

#include <algorithm>

#include "base/async/RunLoop.h"
#include "base/async/Attempt.h"
#include "recordings/assistant/ActionTemplates.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/library/RecordingTranslation.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/live/LiveDelivery.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace {

using Manifests = std::vector<RecordingManifest>;

}  // namespace

// ---- Activation ----

Task<void> RecordingsModel::applyGrant(AccessGrant grant, std::string token) {
    return applyGrantOn(shared_from_this(), std::move(grant), std::move(token));
}

Task<void> RecordingsModel::applyGrantOn(std::shared_ptr<RecordingsModel> self, AccessGrant confirmed,
                                         std::string token) {
    if (co_await self->lacksLastingKeys()) co_return;
    const Identity identity = confirmed.identity;
    const std::optional<Identity> inUse = self->identityInUse();
    // Another identity's store replaces this one: no capture may start or run on in it meanwhile.
    std::optional<AccountChange> change;
    if (inUse && !(*inUse == identity)) {
        change.emplace(*self);
        co_await finishForAccountChangeOn(self);
        self->publishRecordings({});
    }
    co_await self->rememberIdentity(identity);
    self->offlineIdentity_.publish(identity);

    OpenedStore opened = co_await self->openStoreOf(identity);  // throws the keychain's or the store's error
    // A check applied again (a refreshed grant, the account checked once more) finds the store it opened before:
    // that object stays, so a running capture goes on writing through the store the controller reads. Another
    // folder for the identity (its key was made again) ends the capture in the store it records into first.
    if (const std::shared_ptr<RecordingStore> current = self->store_; current && current->ownerIdentity() == identity) {
        if (current->root().lexically_normal() == opened.store->root().lexically_normal()) {
            opened.store = current;
        } else {
            if (!change) change.emplace(*self);
            co_await finishForAccountChangeOn(self);
        }
    }
    const double validatedUptime = self->uptime();
    if (const auto& list = self->library_.get()) {
        list->activate(confirmed, token);
        self->spawnTask(refreshLibraryOn(self));
    }

    // A start waits for the whole opening, not only its reading: it records into the store configured here and
    // its recording is in the list published here.
    TaskHandle<void> activating =
        self->tasks_.spawn(activateOn(self, std::move(confirmed), std::move(token), std::move(opened), validatedUptime));
    auto waiter = std::make_shared<const TaskHandle<void>>(self->tasks_.spawn(awaitHandle(activating)));
    self->opening_ = waiter;
    std::exception_ptr failure = (co_await attempt(activating.value())).failure;
    if (self->opening_ == waiter) self->opening_.reset();
    if (failure) std::rethrow_exception(failure);
}

Task<void> RecordingsModel::activateOn(std::shared_ptr<RecordingsModel> self, AccessGrant confirmed,
                                       std::string token, OpenedStore opened, double validatedUptime) {
    const Identity identity = confirmed.identity;
    // A sign-out or a newer check came meanwhile: the newest state wins.
    auto superseded = [&] {
        return self->token_ != token || !self->offlineIdentity_.get() || !(*self->offlineIdentity_.get() == identity);
    };
    std::exception_ptr loadFailure;
    Manifests loaded;
    // Noted before each read: a change made while the store is read may be missing from what the read returns.
    std::int64_t readAt = self->recordingsChanges_;
    try {  // a failure is kept: the store and the grant are installed before it is thrown
        loaded = co_await self->loadRecordings(opened.store, identity, opened.root);
    } catch (...) {
        loadFailure = std::current_exception();
    }
    if (superseded()) co_return;

    // The store kept from before is the capture engine's already, and its options are the ones in memory.
    const bool kept = opened.store == self->store_;
    if (!kept) {
        // The engine never changes stores under a running capture: one still running in the store it leaves ends
        // there first.
        if (self->activeID_.get() || self->engineStarting_) {
            const AccountChange change(*self);
            co_await finishForAccountChangeOn(self);
            if (superseded()) co_return;
        }
        co_await self->capture_->configure(opened.store);
        if (superseded()) co_return;
    }
    // What changed the list since it was read (a running capture's ranges, a reconciled recording) is newer than
    // the list: it is read again rather than published over those changes. A capture changes it twice a second,
    // and reading many long recordings can take longer than that, so this gives up after a few reads: the list in
    // memory of a store kept from before has taken every change since and stays as it is.
    for (int read = 0; !loadFailure && self->recordingsChanges_ != readAt && read < 3; ++read) {
        readAt = self->recordingsChanges_;
        try {  // a failure is kept: the store and the grant are installed before it is thrown
            loaded =
                co_await self->capture_->queue<Manifests>(opened.store, [](RecordingStore& s) { return s.list(); })
                    ->value();
        } catch (...) {
            loadFailure = std::current_exception();
        }
        if (superseded()) co_return;
    }
    self->store_ = opened.store;
    if (!kept) self->options_ = std::move(opened.options);
    self->grantToken_ = token;
    self->grant_.publish(std::move(confirmed));
    self->validationUptime_ = validatedUptime;
    self->now_.publish(self->clock_.wallNow());
    if (const auto& templates = self->actions_.get()) templates->activate(token);
    if (const auto& translating = self->translations_.get())
        translating->activate(*self->grant_.get(), token, opened.store);
    if (loadFailure) std::rethrow_exception(loadFailure);

    if (!kept || self->recordingsChanges_ == readAt) self->publishRecordings(std::move(loaded));
    co_await self->reconcileRecordings();
    self->spawnTask(afterActivationOn(self));
    for (const UUID& id : self->liveRecordingsToResume()) self->kickLive(id);
    self->setNotice(std::nullopt);
    self->captureCutShort_.set(false);
}

Task<void> RecordingsModel::refreshLibraryOn(std::shared_ptr<RecordingsModel> self) {
    if (const std::shared_ptr<ServerLibrary> list = self->library_.get()) co_await list->refresh(std::nullopt, false);
}

// ---- Loading ----

Task<Manifests> RecordingsModel::loadRecordings(std::shared_ptr<RecordingStore> store, Identity identity,
                                                std::filesystem::path root) {
    return loadRecordingsOn(shared_from_this(), std::move(store), std::move(identity), std::move(root));
}

Task<Manifests> RecordingsModel::loadRecordingsOn(std::shared_ptr<RecordingsModel> self,
                                                  std::shared_ptr<RecordingStore> store, Identity identity,
                                                  std::filesystem::path root) {
    co_return co_await loadingOn(std::move(self), std::move(store), std::move(identity), std::move(root));
}

Task<Manifests> RecordingsModel::loadingOn(std::shared_ptr<RecordingsModel> self, std::shared_ptr<RecordingStore> store,
                                           Identity identity, std::filesystem::path root) {
    std::optional<StoreOpening::Offline> offline;
    if (self->offlineOpening_) {
        // The offline opening ends first, all of it: its recovery (of this identity and folder, it is not run a
        // second time), the list it publishes and its reconciling, which would otherwise run beside this one's.
        if (const std::shared_ptr<const TaskHandle<void>> applying = self->offlineOpening_->applying)
            co_await awaitHandle(*applying);
        if (self->offlineOpening_) offline = self->offlineOpening_->state;
    }
    const bool idle = !self->activeID_.get() && !self->importing_.get();
    const StoreOpening::Read read = StoreOpening::read(idle, identity, root, offline);
    const std::int64_t changes = self->recordingsChanges_;
    Manifests list = co_await self->capture_
                         ->queue<Manifests>(store,
                                            [read](RecordingStore& s) {
                                                return read == StoreOpening::Read::recover ? s.recover() : s.list();
                                            })
                         ->value();
    if (self->recordingsChanges_ == changes) co_return list;
    // Something changed the list while the store was read: read it again.
    co_return co_await self->capture_->queue<Manifests>(store, [](RecordingStore& s) { return s.list(); })->value();
}

// ---- Reconciling ----

Task<void> RecordingsModel::reconcileRecordings() { return reconcileOn(shared_from_this()); }

Task<void> RecordingsModel::reconcileOn(std::shared_ptr<RecordingsModel> self) {
    auto busy = [&] { return self->activeID_.get() || self->importing_.get(); };
    if (busy()) co_return;
    const Manifests current = self->recordings_.get();
    for (const RecordingManifest& m : current) {
        const bool ownCapture = m.liveCapture.value_or(false) || m.recordedOffline.value_or(false);
        if (!ownCapture || m.capture != CaptureState::interrupted || m.deletedLocally || m.localAudioRemoved ||
            m.processing == ProcessingState::needsAttention)
            continue;
        if (busy()) co_return;  // a capture or an import began while the store worked
        std::optional<RecordingManifest> stopped;
        try {
            const UUID id = m.id;
            stopped = co_await self->capture_->perform<RecordingManifest>(
                [id](RecordingStore& s) { return s.transition(id, CaptureState::stopped, 0); });
        } catch (...) {
            continue;  // left as it is; the others are still handled
        }
        self->applyManifest(*stopped);
        if (self->config_.log)
            self->config_.log("recording " + stopped->id.lowercase() + " left capturing by an earlier run ended: " +
                              std::to_string(stopped->ranges.size()) + " parts kept");
        if (stopped->liveCapture.value_or(false) && !stopped->ranges.empty()) self->kickLive(stopped->id);
    }
    if (busy()) co_return;
    const Manifests now = self->recordings_.get();
    for (const RecordingManifest& m : now) {
        if (m.ranges.empty() && m.capture == CaptureState::stopped && self->activeID_.get() != m.id)
            self->discardIfEmpty(m.id, false);
    }
}

std::vector<UUID> RecordingsModel::liveRecordingsToResume() const {
    std::vector<UUID> ids;
    for (const RecordingManifest& m : recordings_.get()) {
        if (!m.liveCapture.value_or(false) || m.localAudioRemoved || m.deletedLocally || m.liveError) continue;
        if (activeID_.get() == m.id || liveHolds_->contains(m.id)) continue;
        if (m.serverCompletionConfirmed.value_or(false) && m.capture == CaptureState::stopped) continue;
        ids.push_back(m.id);
    }
    return ids;
}

// ---- Empty recordings ----

bool RecordingsModel::discardIfEmpty(const UUID& id, bool notify) {
    const Manifests& list = recordings_.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const RecordingManifest& m) { return m.id == id; });
    if (it == list.end()) return false;
    const RecordingManifest& m = *it;
    if (!m.ranges.empty() || m.importedSourceName || m.deletedLocally || m.localAudioRemoved) return false;
    if (m.capture != CaptureState::stopped && m.capture != CaptureState::interrupted) return false;
    if (activeID_.get() == id) return false;
    if (!discarding_.insert(id).second) return true;  // its removal is under way
    // Nothing more is sent for it while it may be deleted on the service, nor after.
    if (liveDelivery_) liveDelivery_->leaveAlone(id, true);
    endedHere(m);
    spawnTask(removeEmptyOn(shared_from_this(), id, m, notify));
    return true;
}

Task<void> RecordingsModel::removeEmptyOn(std::shared_ptr<RecordingsModel> self, UUID id, RecordingManifest m,
                                          bool notify) {
    // A recording the service knows may hold audio there: it stays here, and a stopped live one goes to live
    // delivery.
    bool removeHere = !m.serverRecordingID;
    if (m.serverRecordingID) {
        bool deletedThere = false;
        const std::shared_ptr<ServerLibrary> list = self->library_.get();
        if (self->hasValidGrant() && self->token_ && list) {
            try {
                const RemoteCoverage coverage =
                    co_await ServiceClient(self->service_)
                        .coverage(ServiceClient::recordingSegment(*m.serverRecordingID), *self->token_);
                if (coverage.ranges.empty()) deletedThere = co_await list->deleteRecording(*m.serverRecordingID);
            } catch (...) {
                // the service may hold its audio: it stays
            }
        }
        if (deletedThere) {
            removeHere = true;
        } else {
            if (self->liveDelivery_) self->liveDelivery_->leaveAlone(id, false);  // it stays: delivered as any other
            if (m.liveCapture.value_or(false) && m.capture == CaptureState::stopped) self->kickLive(id);
        }
    }
    if (removeHere && self->activeID_.get() != id) {
        std::exception_ptr failure;
        try {  // the discard and the list read after it fail as one
            co_await self->capture_->perform<void>([id](RecordingStore& s) { s.discardEmpty(id); });
            Manifests list = co_await self->capture_->perform<Manifests>([](RecordingStore& s) { return s.list(); });
            self->publishRecordings(std::move(list));
            if (self->config_.log) self->config_.log("recording " + id.lowercase() + " held no audio: discarded");
            if (notify) self->setNotice(std::string(RecordingsNotice::nothingRecorded));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) self->describeCaptureError(failure, false);
    }
    self->discarding_.erase(id);
}

}  // namespace orvan
