#include "recordings/capture/UploadDelivery.h"

#include <map>
#include <tuple>

#include <nlohmann/json.hpp>

#include "recordings/live/ForegroundTransfers.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/service/ServiceError.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/RecordingStoreAccess.h"

namespace orvan {

namespace {

bool isTrue(const std::optional<bool>& flag) { return flag.value_or(false); }

bool sameRange(const RemoteCoverage::Range& remote, const AudioRange& local) {
    return remote.sha256 == local.sha256 && remote.startSample == local.startSample &&
           remote.endSample == local.endSample;
}

[[noreturn]] void conflictingReceipt() { throw RecordingError(RecordingError::Kind::conflictingReceipt); }

std::set<UUID> durableIDs(const RemoteCoverage& coverage) {
    std::set<UUID> ids;
    for (const RemoteCoverage::Range& r : coverage.ranges)
        if (r.durable) ids.insert(r.id);
    return ids;
}

}  // namespace

// What one run keeps: its account, its validity check, the recording chosen last and the credit flag.
struct UploadDelivery::Run {
    Context context;
    std::function<bool()> stillValid;
    std::optional<UUID> remembered;
    bool waitingForCredit = false;

    void check() const {
        if (!stillValid || !stillValid()) throw RecordingError(RecordingError::Kind::unauthorized);
    }
};

UploadDelivery::UploadDelivery(ServiceClient service, std::shared_ptr<RecordingStoreAccess> recorder,
                               std::shared_ptr<RangeTransfer> transfer, std::shared_ptr<LiveFirst> liveFirst)
    : state_(std::make_shared<State>(State{std::move(service),
                                           std::move(recorder),
                                           std::move(transfer),
                                           std::move(liveFirst),
                                           {},
                                           {},
                                           std::nullopt,
                                           {}})) {}

bool UploadDelivery::eligible(const RecordingManifest& m) {
    return !m.deletedLocally && !m.localAudioRemoved && m.capture == CaptureState::stopped && !isTrue(m.liveCapture) &&
           (!isTrue(m.recordedOffline) || isTrue(m.queuedForTranscription)) && !m.ranges.empty() &&
           !isTrue(m.serverCompletionConfirmed);
}

Task<UploadDelivery::Outcome> UploadDelivery::run(std::vector<RecordingManifest> manifests, Context context,
                                                  std::function<bool()> stillValid) {
    return runOn(state_, std::move(manifests), std::move(context), std::move(stillValid));
}

Task<UploadDelivery::Outcome> UploadDelivery::runOn(std::shared_ptr<State> state,
                                                    std::vector<RecordingManifest> manifests, Context context,
                                                    std::function<bool()> stillValid) {
    auto run = std::make_shared<Run>(Run{std::move(context), std::move(stillValid), std::nullopt, false});
    std::exception_ptr failure;
    try {  // a pass's steps fail as one: the service's capabilities checked, then the recording delivered
        const ServiceCapabilities capabilities = co_await state->service.capabilities();
        run->check();
        if (!capabilities.available || capabilities.protocolVersion != 2 || !capabilities.rangeUpload)
            throw ServiceError::unavailable();
        for (RecordingManifest& manifest : manifests) {
            if (!eligible(manifest)) continue;
            co_await deliverOne(state, run, std::move(manifest));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    state->current.reset();
    if (!failure) co_return Outcome::delivered(run->waitingForCredit);
    co_return co_await outcomeOf(state, run, failure);
}

Task<void> UploadDelivery::deliverOne(std::shared_ptr<State> state, std::shared_ptr<Run> run,
                                      RecordingManifest manifest) {
    const Context& context = run->context;
    run->remembered = manifest.id;
    state->current = manifest.id;
    run->check();

    // A recording the person deleted on the account is not made there again.
    if (manifest.serverRecordingID && state->deletedOnAccount && state->deletedOnAccount(*manifest.serverRecordingID))
        conflictingReceipt();
    nlohmann::json extra = state->createExtras ? state->createExtras(manifest) : nlohmann::json::object();
    RemoteRecording remote;
    try {
        remote = co_await state->service.create(manifest, context.token, false, std::move(extra));
    } catch (const ServiceError& e) {
        if (e.kind() == ServiceError::Kind::rejected && e.status() == 409) throw CreateConflict();
        throw;
    }
    run->check();
    const std::optional<UUID> serverID = UUID::parse(remote.recordingID);
    if (!serverID) conflictingReceipt();

    const UUID id = manifest.id;
    RecordingManifest bound;
    if (manifest.serverRecordingID && *manifest.serverRecordingID != *serverID) {
        // The service made the recording anew: it lost the one this recording was sent to (else the binding stands
        // and the run ends as a conflicting copy). All the audio goes to the new one.
        const UUID lost = *manifest.serverRecordingID;
        bool gone = false;
        try {
            (void)co_await state->service.coverage(ServiceClient::recordingSegment(lost), context.token);
        } catch (const ServiceError& e) {
            if (e.kind() != ServiceError::Kind::recordingUnavailable) throw;
            gone = true;
        }
        run->check();
        if (!gone) conflictingReceipt();
        bound = co_await state->recorder->perform<RecordingManifest>(
            [id, lost, server = *serverID](RecordingStore& store) { return store.rebindLostRemote(id, lost, server); });
        manifest = bound;
    } else {
        bound = co_await state->recorder->perform<RecordingManifest>(
            [id, server = *serverID](RecordingStore& store) { return store.bindRemote(id, server); });
    }
    if (state->onManifest) state->onManifest(bound);

    const RemoteCoverage first = co_await state->service.coverage(remote.recordingID, context.token);
    run->check();
    if (state->onConfirmed) state->onConfirmed(id, durableIDs(first), true);

    // The walk over the stored ranges, in order: the ranges the service does not hold durably, up to the first
    // one whose coverage disagrees with the store (the walk ends there, after the ranges before it were sent).
    // The first coverage range of each id is looked up once per range (a long recording has thousands).
    std::map<UUID, const RemoteCoverage::Range*> covered;
    for (const RemoteCoverage::Range& r : first.ranges) covered.emplace(r.id, &r);
    std::vector<const AudioRange*> sends;
    bool conflict = false;
    for (const AudioRange& range : manifest.ranges) {
        const auto found = covered.find(range.id);
        if (found != covered.end()) {
            const RemoteCoverage::Range* known = found->second;
            if (!sameRange(*known, range)) {
                conflict = true;
                break;
            }
            if (known->durable) continue;
        }
        sends.push_back(&range);
    }

    // Each range is sent after the gate's turn and the validity check. The ranges ahead are read from the store
    // while the ones before it upload; what was read ahead is used only once its own turn and check have passed,
    // and a read that failed fails the run only then. Cancelling or ending the run drops it.
    std::vector<AudioRange> toSend;
    for (const AudioRange* range : sends) toSend.push_back(*range);
    RangeReadAhead reads(state->recorder, std::move(toSend), id);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const AudioRange& range = reads[i];
        if (state->liveFirst) co_await state->liveFirst->turn();
        run->check();
        RangeRead read = co_await reads.take(i);
        Bytes audio = read.take();
        HTTPRequest request = state->service.uploadRequest(range, remote, context.token, context.nativeAuthorization);
        Task<RangeReceipt> upload = state->transfer->upload(std::move(audio), std::move(request), context.identity, id,
                                                            range.id, context.authorizationUntil, false);
        const RangeReceipt receipt = co_await std::move(upload);
        run->check();
        if (receipt.rangeID != range.id || !receipt.durable) conflictingReceipt();
        if (state->onConfirmed) state->onConfirmed(id, {range.id}, false);
    }
    if (conflict) conflictingReceipt();

    co_await state->service.seal(manifest, remote, context.token, context.nativeAuthorization);
    run->check();

    RemoteCoverage coverage = co_await state->service.coverage(remote.recordingID, context.token);
    run->check();
    if (coverage.phase == "pending_credit") {
        try {  // a catch of its own: a seat or sign-in refusal ends the delivery, any other failure is dropped
            co_await state->service.retryTranscription(*serverID, UUID::random(), context.token);
        } catch (const ServiceError& e) {
            if (e.kind() == ServiceError::Kind::seatRequired || e.kind() == ServiceError::Kind::unauthorized) throw;
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            // Any other failure of the request is dropped: the coverage read next tells how things stand.
        }
        run->check();
        coverage = co_await state->service.coverage(remote.recordingID, context.token);
        run->check();
    }

    std::map<UUID, const AudioRange*> stored;
    for (const AudioRange& local : manifest.ranges) stored.emplace(local.id, &local);
    for (const RemoteCoverage::Range& r : coverage.ranges) {
        const auto local = stored.find(r.id);
        if (local == stored.end() || !sameRange(r, *local->second)) conflictingReceipt();
    }

    std::set<UUID> durable = durableIDs(coverage);
    std::set<UUID> committed;
    for (const RemoteCoverage::Range& r : coverage.ranges)
        if (r.committed) committed.insert(r.id);
    const bool complete = coverage.phase == "complete";
    const std::int64_t revision = manifest.revision;
    RecordingManifest updated = co_await state->recorder->perform<RecordingManifest>(
        [id, revision, durable, committed, complete](RecordingStore& store) {
            return store.applyReceipt(id, revision, durable, committed, complete);
        });
    if (coverage.phase == "pending_credit") {
        updated = co_await state->recorder->perform<RecordingManifest>([id](RecordingStore& store) {
            return store.markProcessing(id, ProcessingState::waitingForCredit, std::string(AccessNotice::noCredit));
        });
        run->waitingForCredit = true;
    } else if (updated.processing == ProcessingState::waitingForCredit) {
        updated = co_await state->recorder->perform<RecordingManifest>(
            [id](RecordingStore& store) { return store.markProcessing(id, ProcessingState::pending, std::nullopt); });
    }
    if (state->onManifest) state->onManifest(updated);
    state->transfer->didReconcile(context.identity, id, updated.durableRangeIDs);
}

Task<UploadDelivery::Outcome> UploadDelivery::outcomeOf(std::shared_ptr<State> state, std::shared_ptr<Run> run,
                                                        std::exception_ptr error) {
    std::optional<ServiceError::Kind> service;
    bool interrupted = false;
    try {
        std::rethrow_exception(error);
    } catch (const ServiceError& e) {
        service = e.kind();
    } catch (const RecordingError& e) {
        interrupted = e.kind() == RecordingError::Kind::unauthorized;
    } catch (...) {}
    if (service == ServiceError::Kind::seatRequired) co_return Outcome::of(Outcome::Kind::seatRequired);
    if (service == ServiceError::Kind::insufficientCredit) {
        if (run->remembered) {
            std::optional<RecordingManifest> marked;
            try {
                marked = co_await state->recorder->perform<RecordingManifest>(
                    [id = *run->remembered](RecordingStore& store) {
                        return store.markProcessing(id, ProcessingState::waitingForCredit,
                                                    std::string(AccessNotice::noCredit));
                    });
            } catch (...) {
                // The marking is a courtesy to the screens; the outcome says what happened.
            }
            if (marked && state->onManifest) state->onManifest(*marked);
        }
        co_return Outcome::of(Outcome::Kind::insufficientCredit);
    }
    if (service == ServiceError::Kind::unauthorized) co_return Outcome::of(Outcome::Kind::unauthorized);
    if (interrupted) co_return Outcome::of(Outcome::Kind::interrupted);
    co_return Outcome::failed(error);
}

}  // namespace orvan
