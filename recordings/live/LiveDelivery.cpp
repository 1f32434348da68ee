#include "recordings/live/LiveDelivery.h"

#include <algorithm>
#include <vector>

#include "base/Error.h"
#include "base/async/Attempt.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "os/http/HTTPRecords.h"
#include "recordings/live/ForegroundTransfers.h"
#include "recordings/live/LiveCheckpointPlan.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/service/ServiceError.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/RecordingStoreAccess.h"

namespace orvan {

namespace {

[[noreturn]] void conflictingReceipt() { throw RecordingError(RecordingError::Kind::conflictingReceipt); }

// Ends a pass of a recording this computer discards or deletes: no reaction follows.
class LeftAlone final : public Error {
public:
    LeftAlone() : Error("recording left alone") {}
};

}  // namespace

// The variables of one pass; the checkpoint step and the coverage callback change them in place.
struct LiveDelivery::Pass {
    UUID id;
    std::uint64_t generation = 0;
    bool allowMobileData = false;
    bool retryAsked = false;  // the person's retry: a recording the service no longer has is made again
    Context context;
    RecordingManifest manifest;
    RemoteRecording remote;
    UUID serverID;
    std::set<UUID> durable;
    LiveCheckpointMark mark;
    std::int64_t epoch = 0;
    bool coverageFetched = false;
    std::optional<RemoteCoverage> lastCoverage;
    // Receipts and the acknowledged checkpoint not written into the store yet (see flushReceipts), and the write
    // under way.
    std::vector<UUID> unstoredReceipts;
    std::optional<LiveCheckpointMark> unstoredMark;
    std::optional<TaskHandle<void>> storing;
    // Durable receipts the service has not been told of by a checkpoint yet (see sendRange).
    std::size_t uncheckpointed = 0;
};

namespace {

// Receipts gathered before one store write: each write copies the manifest and syncs the journal, which for a
// long recording cost far more than the upload itself. As the write grows with the manifest, so does the batch of a
// long recording, so that a pass over it writes a bounded number of times (not a number that grows with its length).
constexpr std::size_t kReceiptBatch = 256;
constexpr std::size_t kReceiptWritesPerPass = 32;
std::size_t receiptBatch(const RecordingManifest& manifest) {
    return std::max(kReceiptBatch, manifest.ranges.size() / kReceiptWritesPerPass);
}

// Durable ranges one live checkpoint tells the service of while the pass catches up: one checkpoint a range
// doubled the requests of a pass. The checkpoint step also runs whenever the uploads stop (at the end of the
// ranges, for the network or the gate), so the service is told of every durable range before the pass ends.
constexpr std::size_t kRangesPerCheckpoint = 32;
static_assert(kRangesPerCheckpoint <= LiveCheckpointPlan::partLimit, "one body carries them all");

}  // namespace

// ---- store steps ----

namespace livedelivery {

RecordingManifest storeWriterEpoch(RecordingStore& store, const UUID& id, std::int64_t epoch) {
    return store.updateLive(id, [epoch](RecordingManifest& m) { m.writerEpoch = epoch; });
}

RecordingManifest storeCheckpointMark(RecordingStore& store, const UUID& id, LiveCheckpointMark mark) {
    return store.updateLive(id, [mark](RecordingManifest& m) { m.liveCheckpoint = mark; });
}

RecordingManifest storeRangeReceipt(RecordingStore& store, const UUID& id, const UUID& rangeID) {
    return storeRangeReceipts(store, id, {rangeID}, std::nullopt);
}

RecordingManifest storeRangeReceipts(RecordingStore& store, const UUID& id, const std::set<UUID>& rangeIDs,
                                     std::optional<LiveCheckpointMark> mark) {
    const std::int64_t revision = rangeIDs.empty() ? 0 : store.loadShared(id)->revision;
    return store.applyDeliveryReceipt(id, revision, rangeIDs, mark);
}

RecordingManifest storeCoverage(RecordingStore& store, const UUID& id, const RemoteCoverage& coverage) {
    const RecordingManifest m = store.load(id);
    std::map<UUID, const AudioRange*> local;
    for (const AudioRange& r : m.ranges) local.emplace(r.id, &r);
    std::set<UUID> durable, committed;
    for (const RemoteCoverage::Range& r : coverage.ranges) {
        auto it = local.find(r.id);
        if (it == local.end()) continue;
        const AudioRange& mine = *it->second;
        if (mine.sha256 != r.sha256 || mine.startSample != r.startSample || mine.endSample != r.endSample)
            conflictingReceipt();
        if (r.durable) durable.insert(r.id);
        if (r.committed) committed.insert(r.id);
    }
    return store.applyReceipt(id, m.revision, durable, committed, coverage.phase == "complete");
}

RecordingManifest clearCreditWait(RecordingStore& store, const UUID& id) {
    return store.markProcessing(id, ProcessingState::pending, std::nullopt);
}

RecordingManifest markNoCredit(RecordingStore& store, const UUID& id) {
    return store.markProcessing(id, ProcessingState::waitingForCredit, std::string(LiveDelivery::kNoCreditMessage));
}

}  // namespace livedelivery

std::string_view LiveDelivery::failureText(std::string_view code) {
    if (code == "capture_budget_exceeded")
        return "This recording is longer than a day; the rest cannot be transcribed.";
    if (code == "checkpoint_conflict" || code == "live_manifest_mismatch" || code == "receipt")
        return "The server holds a different account of this recording. Send it again to review.";
    if (code == "live_session_fenced" || code == "stale_writer" || code == "live_writer_conflict")
        return "Another device took over this recording. Its audio here stays saved.";
    if (code == "access") return "Verify your access, then retry to continue transcribing.";
    return "Live text stopped. Retry upload to send the rest.";
}

// ---- the object ----

std::shared_ptr<LiveDelivery> LiveDelivery::create(ServiceClient service,
                                                   std::shared_ptr<RecordingStoreAccess> recorder,
                                                   std::shared_ptr<RangeTransfer> transfer,
                                                   std::shared_ptr<LiveFirst> liveFirst, Executor* loop) {
    std::shared_ptr<LiveDelivery> made(new LiveDelivery(std::move(service), std::move(recorder), std::move(transfer),
                                                        std::move(liveFirst), loop ? *loop : RunLoop::main()));
    if (made->liveFirst_) {
        // When the gate opens, every recording that waited for it is run once.
        made->liveFirst_->observe([weak = std::weak_ptr<LiveDelivery>(made)] {
            auto self = weak.lock();
            if (!self) return;
            const std::set<UUID> waiting = self->waitingForLive_.get();
            self->waitingForLive_.set({});
            for (const UUID& id : waiting) spawn(self->loop_, runOn(self, id, false, self->generation_));
        });
    }
    return made;
}

LiveDelivery::LiveDelivery(ServiceClient service, std::shared_ptr<RecordingStoreAccess> recorder,
                           std::shared_ptr<RangeTransfer> transfer, std::shared_ptr<LiveFirst> liveFirst,
                           Executor& loop)
    : service_(std::move(service)),
      recorder_(std::move(recorder)),
      transfer_(std::move(transfer)),
      liveFirst_(std::move(liveFirst)),
      loop_(loop) {}

void LiveDelivery::kick(const UUID& recording) {
    spawn(loop_, runOn(shared_from_this(), recording, false, generation_));
}

Task<void> LiveDelivery::run(UUID recording, bool allowMobileData) {
    return runOn(shared_from_this(), recording, allowMobileData);
}

Task<void> LiveDelivery::retry(UUID recording) {
    retryAsked_.insert(recording);
    return runOn(shared_from_this(), recording, false);
}

void LiveDelivery::cancelAll() {
    ++generation_;
    again_.clear();
    retryAsked_.clear();
    waitingForNetwork_.set({});
    waitingForLive_.set({});
    goneFromService_.set({});
    pausedAcknowledged_.clear();
    trusted_.clear();
    writerEpochs_.clear();
}

void LiveDelivery::leaveAlone(const UUID& recording, bool alone) {
    if (alone) leftAlone_.insert(recording);
    else leftAlone_.erase(recording);
}

void LiveDelivery::mark(ObservableValue<std::set<UUID>>& set, const UUID& id, bool in) {
    std::set<UUID> changed = set.get();
    if (in ? !changed.insert(id).second : changed.erase(id) == 0) return;
    set.set(std::move(changed));
}

Task<void> LiveDelivery::runOn(std::shared_ptr<LiveDelivery> self, UUID id, bool allowMobileData,
                               std::optional<std::uint64_t> askedIn) {
    if (askedIn && *askedIn != self->generation_) co_return;
    if (self->isStreaming_(id) || self->leftAlone_.contains(id)) co_return;
    if (self->running_.contains(id)) {
        self->again_.insert(id);
        co_return;
    }
    self->running_.insert(id);
    auto pass = std::make_shared<Pass>();
    pass->id = id;
    pass->generation = self->generation_;
    pass->allowMobileData = allowMobileData;
    pass->retryAsked = self->retryAsked_.erase(id) > 0;
    std::exception_ptr failure = (co_await attempt(deliver(self, pass))).failure;
    if (failureIs<LeftAlone>(failure)) failure = nullptr;  // ended as asked: nothing to react to
    if (!failure) {
        if (self->generation_ == pass->generation) {
            self->mark(self->waitingForNetwork_, id, false);
            self->mark(self->goneFromService_, id, false);
        }
    } else if (self->generation_ == pass->generation) {
        self->trusted_.erase(id);
        co_await react(self, id, failure);
    }
    self->finish(id);
}

void LiveDelivery::finish(const UUID& id) {
    running_.erase(id);
    // A repetition asked for since the last cancel (which forgets the ones before it) runs now, also after a pass
    // of an earlier generation: the kick of the access that began meanwhile is not lost.
    if (again_.erase(id) > 0) {
        spawn(loop_, runOn(shared_from_this(), id, false, generation_));
        return;
    }
    if (running_.empty() && again_.empty()) onIdle_();
}

Task<void> LiveDelivery::react(std::shared_ptr<LiveDelivery> self, UUID id, std::exception_ptr failure) {
    std::optional<std::string> code;
    bool noCredit = false;
    bool gone = false;
    try {
        std::rethrow_exception(failure);
    } catch (const ServiceError& e) {
        using K = ServiceError::Kind;
        switch (e.kind()) {
            case K::unauthorized: self->onAccessRevoked_(); co_return;
            case K::checkpointRejected: code = e.code(); break;
            case K::validationRequired:
            case K::seatRequired: code = "access"; break;
            case K::insufficientCredit: noCredit = true; break;
            // Waiting as every other refusal, and said as what it is: only the person's retry makes it again.
            case K::recordingUnavailable: gone = true; break;
            default: break;  // 503 and every other refusal: waiting for the network
        }
    } catch (const RecordingError& e) {
        if (e.kind() == RecordingError::Kind::conflictingReceipt) code = "receipt";
    } catch (...) {
        // A transfer without an HTTP answer, and anything else: waiting for the network.
    }
    if (code) {
        co_await recordFailure(self, id, *code);
    } else if (noCredit) {
        try {
            const RecordingManifest m =
                co_await self->stored([id](RecordingStore& store) { return livedelivery::markNoCredit(store, id); });
            self->onManifest_(m);
        } catch (...) {
            // Dropped: the next pass meets the same answer.
        }
    } else {
        self->mark(self->goneFromService_, id, gone);
        self->mark(self->waitingForNetwork_, id, true);
    }
}

Task<void> LiveDelivery::recordFailure(std::shared_ptr<LiveDelivery> self, UUID id, std::string code) {
    const std::string text(failureText(code));
    try {
        const RecordingManifest m = co_await self->stored([id, text](RecordingStore& store) {
            return store.updateLive(id, [&](RecordingManifest& m) { m.liveError = text; });
        });
        self->onManifest_(m);
    } catch (...) {
        // Nothing is recorded for a recording deleted here; nothing is told.
    }
}

Task<RecordingManifest> LiveDelivery::stored(std::function<RecordingManifest(RecordingStore&)> step) const {
    return recorder_->perform<RecordingManifest>(std::move(step));
}

void LiveDelivery::ensureCurrent(const Pass& pass) const {
    if (generation_ != pass.generation) throw ServiceError::unauthorized();
    if (leftAlone_.contains(pass.id)) throw LeftAlone();
    const std::optional<Context> now = context_();
    if (!now || now->token != pass.context.token) throw ServiceError::unauthorized();
}

bool LiveDelivery::networkFor(const Pass& pass) const {
    return pass.allowMobileData ? networkAvailable_() : networkAllowed_();
}

// ---- the pass ----

Task<void> LiveDelivery::deliver(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass) {
    LiveDelivery& d = *self;
    Pass& p = *pass;
    const UUID id = p.id;
    const std::optional<Context> context = d.context_();
    if (!d.networkFor(p) || !context) {
        d.mark(d.waitingForNetwork_, id, true);
        co_return;
    }
    p.context = *context;

    p.manifest = co_await d.stored([id](RecordingStore& store) { return store.load(id); });
    const RecordingManifest& m = p.manifest;
    if (!m.isLive() || m.deletedLocally || m.localAudioRemoved || !(m.identity == p.context.identity) || m.liveError ||
        d.isStreaming_(id))
        co_return;

    if (!p.manifest.serverRecordingID) {
        const RemoteRecording created =
            co_await d.service_.create(p.manifest, p.context.token, true, nlohmann::json::object());
        d.ensureCurrent(p);
        const std::optional<UUID> serverID = UUID::parse(created.recordingID);
        if (!serverID) conflictingReceipt();
        p.manifest =
            co_await d.stored([id, server = *serverID](RecordingStore& store) { return store.bindRemote(id, server); });
        d.onManifest_(p.manifest);
    }

    p.serverID = *p.manifest.serverRecordingID;
    p.remote = RemoteRecording::make(ServiceClient::recordingSegment(p.serverID), p.manifest.writerEpoch);
    p.durable = p.manifest.durableRangeIDs;
    const LiveCheckpointMark startMark = p.manifest.liveCheckpoint.value_or(LiveCheckpointMark{0, 0});
    p.mark = startMark;
    auto epoch = d.writerEpochs_.find(id);
    p.epoch = epoch != d.writerEpochs_.end() ? epoch->second : p.manifest.writerEpoch;

    if (!(d.trusted_.contains(id) && p.manifest.capture != CaptureState::stopped)) {
        RemoteCoverage coverage = co_await firstCoverage(self, pass);
        p.lastCoverage = coverage;
        p.manifest = co_await d.stored(
            [id, coverage](RecordingStore& store) { return livedelivery::storeCoverage(store, id, coverage); });
        p.durable = p.manifest.durableRangeIDs;
        if (coverage.liveCheckpoint && (coverage.liveCheckpoint->revision != startMark.revision ||
                                        coverage.liveCheckpoint->totalSamples != startMark.totalSamples)) {
            p.mark = {coverage.liveCheckpoint->revision, coverage.liveCheckpoint->totalSamples};
            p.manifest = co_await d.stored([id, mark = p.mark](RecordingStore& store) {
                return livedelivery::storeCheckpointMark(store, id, mark);
            });
        }
        d.onManifest_(p.manifest);
    }

    co_await postCheckpoints(self, pass);

    // The ranges to send, in timeline order: only this loop adds to the durable set meanwhile. The ranges ahead are
    // read from the store while the ones before them are sent, receipted and checkpointed; each is used only after its
    // own checks, and a read that failed fails the pass only then.
    std::vector<AudioRange> sends;
    for (const AudioRange& range : p.manifest.ranges)
        if (!p.durable.contains(range.id)) sends.push_back(range);
    RangeReadAhead reads(d.recorder_, std::move(sends), id);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const AudioRange& range = reads[i];
        d.ensureCurrent(p);
        if (!d.networkFor(p)) {
            co_await tellDurable(self, pass);
            co_await flushReceipts(self, pass);
            co_await receiptsWritten(pass);
            d.mark(d.waitingForNetwork_, id, true);
            co_return;
        }
        if (d.liveFirst_ && !d.liveFirst_->isOpen()) {
            co_await tellDurable(self, pass);
            co_await flushReceipts(self, pass);
            co_await receiptsWritten(pass);
            d.mark(d.waitingForLive_, id, true);
            co_return;
        }
        RangeRead read = co_await reads.take(i);
        co_await sendRange(self, pass, range, read.take());
    }
    co_await tellDurable(self, pass);
    co_await flushReceipts(self, pass);
    co_await receiptsWritten(pass);

    const RecordingManifest fresh = co_await d.stored([id](RecordingStore& store) { return store.load(id); });
    bool complete =
        fresh.capture == CaptureState::stopped && fresh.totalSamples && p.mark.totalSamples == *fresh.totalSamples;
    for (const AudioRange& range : fresh.ranges)
        if (!p.durable.contains(range.id)) complete = false;
    if (!complete) {
        if (p.coverageFetched) d.trusted_.insert(id);
        co_return;
    }

    d.trusted_.erase(id);
    if (!p.lastCoverage) p.lastCoverage = co_await refreshCoverage(self, pass);
    const RemoteCoverage& last = *p.lastCoverage;
    const bool seal = last.phase == "recording" || (last.liveCheckpoint && !last.liveCheckpoint->sealed);
    if (seal) {
        d.ensureCurrent(p);  // nothing is sealed for a recording left alone meanwhile
        co_await d.service_.seal(fresh, p.remote, p.context.token, p.context.nativeAuthorization);
        d.ensureCurrent(p);
    }

    const RemoteCoverage final = co_await refreshCoverage(self, pass);
    p.manifest =
        co_await d.stored([id, final](RecordingStore& store) { return livedelivery::storeCoverage(store, id, final); });
    if (p.manifest.processing == ProcessingState::waitingForCredit && final.phase != "pending_credit")
        p.manifest =
            co_await d.stored([id](RecordingStore& store) { return livedelivery::clearCreditWait(store, id); });
    d.onManifest_(p.manifest);
    d.transfer_->didReconcile(p.context.identity, id, p.durable);
}

Task<RemoteCoverage> LiveDelivery::refreshCoverage(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass) {
    LiveDelivery& d = *self;
    Pass& p = *pass;
    const UUID id = p.id;
    RemoteCoverage coverage = co_await d.service_.coverage(p.remote.recordingID, p.context.token);
    d.ensureCurrent(p);
    if (coverage.phase == "deleted") conflictingReceipt();
    p.coverageFetched = true;
    p.epoch = coverage.writerEpoch.value_or(p.manifest.writerEpoch);
    d.writerEpochs_[id] = p.epoch;
    co_await receiptsWritten(pass);  // the pass's manifest is the receipts' one from here
    if (p.epoch != p.manifest.writerEpoch)
        p.manifest = co_await d.stored(
            [id, epoch = p.epoch](RecordingStore& store) { return livedelivery::storeWriterEpoch(store, id, epoch); });
    co_return coverage;
}

Task<RemoteCoverage> LiveDelivery::firstCoverage(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass) {
    try {
        co_return co_await refreshCoverage(self, pass);
    } catch (const ServiceError& e) {
        if (e.kind() != ServiceError::Kind::recordingUnavailable || !pass->retryAsked) throw;
    }
    co_await remakeLost(self, pass);
    co_return co_await refreshCoverage(self, pass);
}

Task<void> LiveDelivery::remakeLost(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass) {
    LiveDelivery& d = *self;
    Pass& p = *pass;
    const UUID id = p.id;
    const UUID lost = p.serverID;
    // A key of its own: under the first one's key an idempotent service answers with the recording it lost. The
    // key follows from the recording and the one lost, so that the retries of this remake make it once.
    const UUID remakeKey = UUID::nameBased(id, "made again after " + lost.uppercase());
    const RemoteRecording created =
        co_await d.service_.create(p.manifest, p.context.token, true, nlohmann::json::object(), remakeKey);
    d.ensureCurrent(p);
    const std::optional<UUID> serverID = UUID::parse(created.recordingID);
    // The same recording named again, though it is not there: the service's account of it cannot be followed.
    if (!serverID || *serverID == lost) conflictingReceipt();
    const std::int64_t epoch = created.writerEpoch;
    p.manifest = co_await d.stored([id, lost, server = *serverID, epoch](RecordingStore& store) {
        store.rebindLostRemote(id, lost, server);
        livedelivery::storeCheckpointMark(store, id, LiveCheckpointMark{0, 0});
        return livedelivery::storeWriterEpoch(store, id, epoch);
    });
    d.onManifest_(p.manifest);
    p.serverID = *serverID;
    p.remote = RemoteRecording::make(ServiceClient::recordingSegment(p.serverID), epoch);
    p.durable = p.manifest.durableRangeIDs;
    p.mark = LiveCheckpointMark{0, 0};
    p.epoch = epoch;
    d.writerEpochs_[id] = epoch;
}

Task<void> LiveDelivery::postCheckpoints(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass) {
    LiveDelivery& d = *self;
    Pass& p = *pass;
    const UUID id = p.id;
    int resyncs = 0;
    for (;;) {
        // A fresh manifest: as the store holds it when nothing is queued for it (most of the time between two
        // batches of reads), else loaded behind what is queued.
        std::shared_ptr<const RecordingManifest> fresh = d.recorder_->settledManifest(id);
        if (!fresh)
            fresh = co_await d.recorder_->perform<std::shared_ptr<const RecordingManifest>>(
                [id](RecordingStore& store) { return store.loadShared(id); });
        const bool paused = fresh->capture == CaptureState::paused;
        auto acknowledged = d.pausedAcknowledged_.find(id);
        const bool pausedAcknowledged = acknowledged != d.pausedAcknowledged_.end() && acknowledged->second;
        const std::optional<LiveCheckpointBody> body =
            LiveCheckpointPlan::next(*fresh, p.durable, p.mark, paused, pausedAcknowledged, p.epoch);
        if (!body) co_return;

        d.ensureCurrent(p);  // nor is a checkpoint posted for one
        std::optional<LiveCheckpointReceipt> receipt;
        auto got =
            co_await attempt(d.service_.checkpoint(*body, p.serverID, p.context.token, p.context.nativeAuthorization));
        if (got.value) receipt = std::move(*got.value);
        std::exception_ptr failure = got.failure;
        if (receipt) {
            d.ensureCurrent(p);
            p.mark = {receipt->revision, receipt->totalSamples};
            d.pausedAcknowledged_[id] = body->paused;
            // Written with the receipts (see flushReceipts): the service holds the mark meanwhile.
            p.unstoredMark = p.mark;
            continue;
        }
        bool stale = false;
        try {
            std::rethrow_exception(failure);
        } catch (const ServiceError& e) {
            stale = e.kind() == ServiceError::Kind::checkpointRejected && e.code() == "stale_checkpoint";
        } catch (...) {}
        if (!stale || resyncs >= 2) std::rethrow_exception(failure);
        d.ensureCurrent(p);
        RemoteCoverage coverage = co_await refreshCoverage(self, pass);
        p.lastCoverage = coverage;
        if (!coverage.liveCheckpoint) throw ServiceError::checkpointRejected("stale_checkpoint");
        p.mark = {coverage.liveCheckpoint->revision, coverage.liveCheckpoint->totalSamples};
        co_await receiptsWritten(pass);
        p.manifest = co_await d.stored(
            [id, mark = p.mark](RecordingStore& store) { return livedelivery::storeCheckpointMark(store, id, mark); });
        p.unstoredMark.reset();
        ++resyncs;
    }
}

Task<void> LiveDelivery::tellDurable(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass) {
    if (pass->uncheckpointed == 0) co_return;
    pass->uncheckpointed = 0;
    co_await postCheckpoints(std::move(self), std::move(pass));
}

// One range: the upload, its receipt, and every kRangesPerCheckpoint receipts the checkpoint step.
Task<void> LiveDelivery::sendRange(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass, AudioRange range,
                                   Bytes audio) {
    LiveDelivery& d = *self;
    Pass& p = *pass;
    HTTPRequest request = d.service_.uploadRequest(range, p.remote, p.context.token, p.context.nativeAuthorization);
    const RangeReceipt receipt =
        co_await d.transfer_->upload(std::move(audio), std::move(request), p.context.identity, p.id, range.id,
                                     p.context.authorizationUntil, p.allowMobileData ? false : p.context.wifiOnly);
    d.ensureCurrent(p);
    if (receipt.rangeID != range.id || !receipt.durable) conflictingReceipt();
    p.durable.insert(range.id);
    p.unstoredReceipts.push_back(range.id);
    if (p.unstoredReceipts.size() >= receiptBatch(p.manifest)) co_await flushReceipts(self, pass);
    if (++p.uncheckpointed >= kRangesPerCheckpoint) co_await tellDurable(self, pass);
}

// Receipts and checkpoint acknowledgements are written in batches: after receiptBatch() receipts and whenever
// the pass ends normally, so that the next pass (which may trust the store and skip the coverage) starts from
// everything this one learned. A pass that fails or is killed before a write loses nothing the service holds:
// the next pass reads the coverage again, which names the durable ranges and the acknowledged checkpoint.
//
// The uploads go on while a batch is written (a long recording's write takes as long as dozens of uploads): the
// write is started here and awaited before the next one, before any other store step of the pass that gives it a
// manifest, and before the pass ends normally, so that its failure still fails the pass. Writes reach the store in
// the order they were started (the store's steps run in turn).
Task<void> LiveDelivery::flushReceipts(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass) {
    Pass& p = *pass;
    if (p.unstoredReceipts.empty() && !p.unstoredMark) co_return;
    co_await receiptsWritten(pass);
    std::set<UUID> receipts(p.unstoredReceipts.begin(), p.unstoredReceipts.end());
    const std::optional<LiveCheckpointMark> mark = p.unstoredMark;
    p.unstoredReceipts.clear();
    p.unstoredMark.reset();
    p.storing = spawn(self->loop_, writeReceipts(self, pass, std::move(receipts), mark));
}

Task<void> LiveDelivery::writeReceipts(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass,
                                       std::set<UUID> receipts, std::optional<LiveCheckpointMark> mark) {
    Pass& p = *pass;
    const UUID id = p.id;
    p.manifest = co_await self->stored([id, receipts = std::move(receipts), mark](RecordingStore& store) {
        return livedelivery::storeRangeReceipts(store, id, receipts, mark);
    });
    self->onManifest_(p.manifest);
}

Task<void> LiveDelivery::receiptsWritten(std::shared_ptr<Pass> pass) {
    if (!pass->storing) co_return;
    const TaskHandle<void> storing = *pass->storing;
    pass->storing.reset();
    co_await storing.value();
}

}  // namespace orvan
