#include "recordings/detail/DeliveryCardModel.h"

#include <utility>

#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "recordings/controller/RecordingDelivery.h"
#include "recordings/controller/RecordingOperations.h"
#include "recordings/controller/RecordingsShown.h"
#include "recordings/detail/DetailScreenModels.h"
#include "recordings/screens/RecordingsScreens.h"

namespace orvan {

DeliveryCardModel::DeliveryCardModel(std::shared_ptr<RecordingsShown> shown, std::shared_ptr<RecordingDelivery> facts,
                                     std::shared_ptr<RecordingOperations> operations, MeetingLibraryEntry entry,
                                     Executor& main, std::shared_ptr<DeliveryFactsMemo> memo)
    : shown_(std::move(shown)),
      facts_(std::move(facts)),
      operations_(std::move(operations)),
      main_(main),
      entry_(std::move(entry)),
      memo_(std::move(memo)),
      followedState_(shown_->entryState(entry_)),
      tasks_(main) {
    watch_ = shown_->follow([this] { refresh(); }, ShowsTime::no);
    load();
    refresh();
}

DeliveryCardModel::~DeliveryCardModel() = default;

void DeliveryCardModel::setEntry(MeetingLibraryEntry entry) {
    // Another recording's facts, or those of the service's recording it is no longer bound to, never stay: the
    // card starts again from the local facts alone.
    const bool other = entry.id() != entry_.id() || entry.serverID != entry_.serverID;
    // The service's facts are read again whenever the list's state of the recording moves on, so that the card
    // says what its row says (a recording sent again read "Transcript · Not started" beside its row's "Ready").
    const MeetingLibraryEntry::State state = shown_->entryState(entry);
    const bool moved = state != followedState_;
    entry_ = std::move(entry);
    // Nothing else of the entry shows: the model's own watch follows the controller's changes.
    if (!other && !moved) return;
    followedState_ = state;
    if (other) {
        server_.reset();
        serverStale_ = false;
        loading_ = false;
    }
    loadedFor_.reset();
    load();
    refresh();
}

void DeliveryCardModel::retryUpload() {
    if (const RecordingManifest* local = localOf(*shown_, entry_.localID))
        spawn(main_, operations_->sendAudio(local->id));
}

void DeliveryCardModel::load() {
    if (!entry_.serverID || (loadedFor_ == entry_.serverID && loadedUnder_ == facts_->accessConfirmedAt())) return;
    loadedFor_ = entry_.serverID;
    loadedUnder_ = facts_->accessConfirmedAt();
    loading_ = true;
    if (memo_) {
        const auto known = memo_->byServerID.find(*entry_.serverID);
        if (known != memo_->byServerID.end()) server_ = known->second;
    }
    tasks_.spawn(loadTask(++generation_, *entry_.serverID));
}

Task<void> DeliveryCardModel::loadTask(std::uint64_t generation, UUID serverID) {
    std::optional<DeliverySteps::Server> facts = co_await facts_->loadDeliverySteps(serverID);
    if (generation != generation_) co_return;  // a later load replaced this one
    loading_ = false;
    // No report (the service was not reached): the last one read stands, said to be possibly out of date.
    const bool found = facts.has_value();
    if (found) {
        if (memo_) memo_->byServerID[serverID] = *facts;
        server_ = std::move(facts);
    }
    serverStale_ = server_ && !found;
    refresh();
    // The service may not have taken in the end of a live recording yet: its report says "live" still.
    const RecordingManifest* local = localOf(*shown_, entry_.localID);
    if (server_ && server_->transcript.state == "live" && local && local->capture == CaptureState::stopped)
        tasks_.spawn(askAgainLater(generation));
}

Task<void> DeliveryCardModel::askAgainLater(std::uint64_t generation) {
    co_await sleepFor(facts_->clock(), kStaleReportWait);
    if (generation != generation_) co_return;  // read again meanwhile
    loadedFor_.reset();
    load();
}

void DeliveryCardModel::refresh() {
    if (entry_.serverID && loadedFor_ == entry_.serverID && loadedUnder_ != facts_->accessConfirmedAt()) load();
    const RecordingsShown& list = *shown_;
    const RecordingDelivery& known = *facts_;
    DeliveryInputs in;
    in.local = localOf(list, entry_.localID);
    in.thisDevice = known.deviceID().value_or("");
    if (in.local) {
        in.facts = known.localStatus(*in.local);
        if (const auto line = known.audioDeliveryLine(*in.local)) {
            in.lineStep = line->step;
            in.lineText = line->text;
        }
        in.capturingThis = list.activeID().get() == in.local->id;
        // One the service no longer has waits here to be sent again, though the service once held all of it.
        in.waitsHere = list.audioWaitsHere(*in.local) || known.goneFromService(*in.local);
    }
    in.server = server_;
    in.serverPending = loading_ && !server_;
    in.serverStale = serverStale_;
    rows_.set(deliveryRows(in));
}

}  // namespace orvan
