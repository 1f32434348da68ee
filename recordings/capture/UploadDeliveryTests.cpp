/*
 * Checks UploadDelivery's choice of recordings and its runs against a scripted service: a test
 * sets the coverages, statuses or gate state, runs a list, then compares the Outcome with what was
 * sent, requested and stored. The fixture hooks the delivery's manifest and confirmation
 * callbacks, so their calls collect in order over all the runs of one test. The fixture's run()
 * drives the loop until the task ends, while the two tests that look at a run waiting at the gate
 * spawn it and drive the loop themselves. Scripts, request counts and sent lists outlast a single
 * run, so tests that loop over cases reset the ones they compare.
 */
#include "recordings/capture/UploadDelivery.h"

#include <gtest/gtest.h>

#include "base/async/Spawn.h"
#include "recordings/capture/testdata/FakeRecordingsService.h"
#include "recordings/service/ServiceError.h"
#include "recordings/store/RecordingError.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using OutcomeKind = UploadDelivery::Outcome::Kind;
using testing::FakeRecordingsService;

class UploadDeliveryTests : public testing::UploadTest {
protected:
    UploadDeliveryTests() {
        // Both handlers capture the fixture and are kept in the delivery's shared state, which a
        // waiting run also holds, so a run must not go on after the fixture is gone.
        delivery->setOnManifest([this](const RecordingManifest& m) { manifests.push_back(m); });
        delivery->setOnConfirmed([this](const UUID& id, const std::set<UUID>& ranges, bool first) {
            confirmations.push_back({id, ranges, first});
        });
    }

    // Equality over all three fields lets a test compare the whole list at once, which checks
    // order, grouping and the first flag together.
    struct Confirmation {
        UUID recording;
        std::set<UUID> ranges;
        bool first;
        bool operator==(const Confirmation&) const = default;
    };

    // Two ranges unless a test asks for another number. This hides the base's function of the same
    // name, so the call must stay qualified or it would call itself without end.
    RecordingManifest finished(int ranges = 2) { return UploadTest::finished(ranges); }

    // The validity callback reads `valid` each time it is asked, so a test can change the flag
    // while the run is under way, not just before it.
    UploadDelivery::Outcome run(std::vector<RecordingManifest> list) {
        return loop.runUntilDone(delivery->run(std::move(list), context, [this] { return valid; }));
    }
    // Gets the typed error out of a failed outcome by rethrowing it, and returns a copy. Another
    // std::exception is reported with its text first; that case and a missing error both end in
    // the throw below, because there is no E to hand back. The throw also ends the test there,
    // which the EXPECT above does not do.
    template <class E>
    static E errorOf(const UploadDelivery::Outcome& outcome) {
        EXPECT_EQ(outcome.kind, OutcomeKind::failed);
        try {
            // Rethrowing a null exception_ptr is undefined, so an outcome without an error falls
            // through to the throw at the end instead.
            if (outcome.error) std::rethrow_exception(outcome.error);
        } catch (const E& e) {
            return e;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "another error: " << e.what();
        }
        throw std::logic_error("no error of that type");
    }

    // What the account check answers; false stands for an account that ended, which a run reports
    // as interrupted.
    bool valid = true;
    // Grows over all runs of a test, so tests mostly look at back(), the newest state the delivery
    // reported.
    std::vector<RecordingManifest> manifests;
    std::vector<Confirmation> confirmations;
};

// The base is eligible as it stands and every case changes a fresh copy of it, so a refusal can
// come only from that one condition and not from a leftover of the case before.
TEST_F(UploadDeliveryTests, EligibleRefusesEachConditionAlone) {
    RecordingManifest base =
        RecordingManifest::make(UUID::random(), identity, "M", std::chrono::system_clock::now(), 16000);
    base.capture = CaptureState::stopped;
    // eligible() is given the manifest alone, so a range with a made-up hash and no audio behind
    // it is enough here.
    base.ranges.push_back(AudioRange{UUID::random(), 0, 8000, "x", std::nullopt});
    EXPECT_TRUE(UploadDelivery::eligible(base));
    const std::vector<std::pair<const char*, std::function<void(RecordingManifest&)>>> refusals = {
        {"deleted", [](RecordingManifest& m) { m.deletedLocally = true; }},
        {"audio removed", [](RecordingManifest& m) { m.localAudioRemoved = true; }},
        {"paused", [](RecordingManifest& m) { m.capture = CaptureState::paused; }},
        {"recording", [](RecordingManifest& m) { m.capture = CaptureState::recording; }},
        {"interrupted", [](RecordingManifest& m) { m.capture = CaptureState::interrupted; }},
        {"importing", [](RecordingManifest& m) { m.capture = CaptureState::importing; }},
        {"live", [](RecordingManifest& m) { m.liveCapture = true; }},
        {"offline, not queued", [](RecordingManifest& m) { m.recordedOffline = true; }},
        {"offline, queued false",
         [](RecordingManifest& m) {
             // A queue flag explicitly set to false must refuse just like the untouched flag of
             // the case above; only true lets an offline recording through.
             m.recordedOffline = true;
             m.queuedForTranscription = false;
         }},
        {"no ranges", [](RecordingManifest& m) { m.ranges.clear(); }},
        {"complete", [](RecordingManifest& m) { m.serverCompletionConfirmed = true; }},
    };
    for (const auto& [name, change] : refusals) {
        RecordingManifest m = base;
        change(m);
        EXPECT_FALSE(UploadDelivery::eligible(m)) << name;
    }
    RecordingManifest offline = base;
    offline.recordedOffline = true;
    offline.queuedForTranscription = true;
    // Live and complete written out as false must not refuse; only true does, as the cases above
    // show.
    offline.liveCapture = false;
    offline.serverCompletionConfirmed = false;
    EXPECT_TRUE(UploadDelivery::eligible(offline));
}

TEST_F(UploadDeliveryTests, CreatesSendsSealsAndWritesTheReceipt) {
    const RecordingManifest m = finished();
    // The first coverage holds nothing, so both ranges are sent; the second, read after the seal,
    // holds both and lets the receipt mark the recording complete.
    service.coverages = {FakeRecordingsService::coverage({}), FakeRecordingsService::holdingAll(m)};
    delivery->setCreateExtras([](const RecordingManifest&) { return nlohmann::json{{"language", "en"}}; });

    const UploadDelivery::Outcome outcome = run({m});

    EXPECT_EQ(outcome.kind, OutcomeKind::delivered);
    EXPECT_FALSE(outcome.waitingForCredit);
    EXPECT_EQ(delivery->current(), std::nullopt);
    EXPECT_EQ(transfer->sent, (std::vector<UUID>{m.ranges[0].id, m.ranges[1].id}));
    EXPECT_EQ(transfer->sizes, (std::vector<std::size_t>{16000, 16000}));
    EXPECT_EQ(service.counts["create"], 1);
    EXPECT_EQ(service.creates[0]["language"], "en");
    EXPECT_FALSE(service.creates[0].contains("mode"));
    EXPECT_EQ(service.counts["seal"], 1);
    EXPECT_EQ(service.counts["coverage"], 2);
    EXPECT_EQ(service.counts["retry"], 0);
    // The first coverage is reported even when it is empty, with the flag true; then each range
    // follows on its own as its upload is confirmed, in manifest order.
    EXPECT_EQ(confirmations, (std::vector<Confirmation>{
                                 {m.id, {}, true}, {m.id, {m.ranges[0].id}, false}, {m.id, {m.ranges[1].id}, false}}));
    const RecordingManifest stored = store->load(m.id);
    EXPECT_EQ(stored.serverRecordingID, UUID::parse(service.serverID));
    EXPECT_TRUE(stored.serverCompletionConfirmed.value_or(false));
    EXPECT_EQ(stored.durableRangeIDs, (std::set<UUID>{m.ranges[0].id, m.ranges[1].id}));
    ASSERT_EQ(manifests.size(), 2u);  // bound, then the receipt
    // The last manifest handed to the callback has the revision now in the store, so an owner that
    // keeps it is not left with an outdated copy.
    EXPECT_EQ(manifests.back().revision, stored.revision);
    EXPECT_EQ(manifests.back().processing, stored.processing);
    EXPECT_EQ(transfer->reconciled, (std::vector<std::set<UUID>>{stored.durableRangeIDs}));
    // The receipt is what takes a recording out of later runs: given this manifest again, a run
    // would pass it over.
    EXPECT_FALSE(UploadDelivery::eligible(stored));
}

TEST_F(UploadDeliveryTests, DurableRangesAreSkippedAndTheGateIsAwaitedOnlyBeforeASend) {
    const RecordingManifest m = finished(3);
    const auto& r = m.ranges;
    // Three ranges in three states: r[0] is durable, r[1] is known to the service but not durable,
    // and r[2] is not mentioned. Only the first may be skipped, so r[1] and r[2] are sent.
    service.coverages = {FakeRecordingsService::coverage(
                             {FakeRecordingsService::range(r[0], true), FakeRecordingsService::range(r[1], false)}),
                         FakeRecordingsService::holdingAll(m, "processing")};
    const UUID lane = UUID::random();
    // A lane that is behind closes the gate, which parks the run before its first send.
    gate->update(lane, "behind");
    TaskHandle<UploadDelivery::Outcome> running = spawn(loop, delivery->run({m}, context, [] { return true; }));
    loop.driveWhile([&] { return gate->parked() == 0; });
    EXPECT_EQ(gate->parked(), 1u);
    EXPECT_TRUE(transfer->sent.empty());
    // The first coverage is reported before the wait at the gate, so the owner learns what is
    // already held even while live work keeps the upload back.
    EXPECT_EQ(confirmations.at(0), (Confirmation{m.id, {r[0].id}, true}));
    gate->update(lane, "live");
    loop.driveWhile([&] { return !running.isDone(); });
    EXPECT_EQ(transfer->sent, (std::vector<UUID>{r[1].id, r[2].id}));
    EXPECT_EQ(running.wait().kind, OutcomeKind::delivered);
}

// The next range is read while the current one uploads, yet it is sent only after its own turn and validity
// check, and a read that failed counts only then: an ended account outranks it.
TEST_F(UploadDeliveryTests, ARangeReadAheadStillWaitsForItsTurnAndCheck) {
    // Both passes park at the same point with the same failed read. In the first the account ends
    // during the wait, so the run is interrupted; in the second it stays valid, so the read error
    // comes out as failed.
    for (const bool stillValid : {false, true}) {
        const RecordingManifest m = finished(3);
        // Without its file the second range cannot be read, while the first and third still can.
        std::filesystem::remove(store->recordingFolder(m.id) / m.ranges[1].filename());
        service.coverages = {FakeRecordingsService::coverage({})};
        transfer->sent.clear();
        const UUID lane = UUID::random();
        // The gate is open for the first range and closes during its upload, so the run parks just
        // before the second. The handler refers to this pass's lane, so it is cleared before the
        // pass ends.
        transfer->onUpload = [&](const UUID&) { gate->update(lane, "behind"); };
        valid = true;
        TaskHandle<UploadDelivery::Outcome> running =
            spawn(loop, delivery->run({m}, context, [this] { return valid; }));
        // Also stops when the run ends without parking; the assertion below then fails instead of
        // the loop being driven for ever.
        loop.driveWhile([&] { return gate->parked() == 0 && !running.isDone(); });
        ASSERT_EQ(gate->parked(), 1u);
        EXPECT_EQ(transfer->sent, std::vector<UUID>{m.ranges[0].id});
        valid = stillValid;
        // Clearing the lane's state opens the gate again, and only then does the run look at the
        // validity set above.
        gate->update(lane, std::nullopt);
        loop.driveWhile([&] { return !running.isDone(); });
        const UploadDelivery::Outcome outcome = running.wait();
        EXPECT_EQ(outcome.kind, stillValid ? OutcomeKind::failed : OutcomeKind::interrupted) << stillValid;
        // Neither ending goes on to the third range: a range that cannot be read stops the
        // recording and is not skipped.
        EXPECT_EQ(transfer->sent, std::vector<UUID>{m.ranges[0].id}) << stillValid;
        EXPECT_EQ(service.counts["seal"], 0);
        transfer->onUpload = nullptr;
    }
}

TEST_F(UploadDeliveryTests, ACoverageHoldingEverythingSendsNothingButStillSeals) {
    const RecordingManifest m = finished();
    // All ranges are durable but the state is not complete, as after a run that ended between its
    // last upload and the seal. The seal must still be sent, or the recording would stay open on
    // the service.
    service.coverages = {FakeRecordingsService::holdingAll(m, "processing")};
    gate->update(UUID::random(), "connecting");  // closed: never waited for
    const UploadDelivery::Outcome outcome = run({m});
    // Delivered says that the run got through its list, not that the service has finished with the
    // recording.
    EXPECT_EQ(outcome.kind, OutcomeKind::delivered);
    EXPECT_TRUE(transfer->sent.empty());
    EXPECT_EQ(service.counts["seal"], 1);
    EXPECT_EQ(confirmations, (std::vector<Confirmation>{{m.id, {m.ranges[0].id, m.ranges[1].id}, true}}));
    const RecordingManifest stored = store->load(m.id);
    EXPECT_FALSE(stored.serverCompletionConfirmed.value_or(false));  // not "complete": it stays eligible
    EXPECT_TRUE(UploadDelivery::eligible(stored));
}

TEST_F(UploadDeliveryTests, TheServiceMustOfferProtocol2WithRangeUpload) {
    const RecordingManifest m = finished();
    // Each pass spoils one capability and puts it back afterwards, so every refusal has a single
    // cause. The create count of 0 shows that the check comes before anything is made on the
    // service.
    for (const auto& [key, value] : std::vector<std::pair<std::string, nlohmann::json>>{
             {"protocol_version", 1}, {"range_upload", false}, {"available", false}}) {
        service.capabilities[key] = value;
        EXPECT_EQ(errorOf<ServiceError>(run({m})), ServiceError::unavailable()) << key;
        service.capabilities[key] = key == "protocol_version" ? nlohmann::json(2) : nlohmann::json(true);
    }
    EXPECT_EQ(service.counts["create"], 0);
}

TEST_F(UploadDeliveryTests, AnEmptyListStillAsksForTheCapabilities) {
    const RecordingManifest paused = created(CaptureState::paused);
    EXPECT_EQ(run({}).kind, OutcomeKind::delivered);
    EXPECT_EQ(run({paused}).kind, OutcomeKind::delivered);
    // One request for each of the two runs: the capabilities are asked for, and nothing is sent
    // for the paused recording.
    EXPECT_EQ(service.http->requestCount(), 2u);
    // Because even an empty run asks the service, a rejected token shows up without any recording
    // to deliver.
    service.http->reply(401, "");
    EXPECT_EQ(run({}).kind, OutcomeKind::unauthorized);
}

TEST_F(UploadDeliveryTests, RefusalsBecomeOutcomes) {
    const RecordingManifest m = finished();
    struct Case {
        const char* name;
        int status;
        const char* body;
        OutcomeKind kind;
    };
    // The same recording goes through all the cases, so the order matters: credit comes before
    // seat and token, and the checks after the loop show that the later refusals leave its waiting
    // mark in place. That mark does not make it ineligible either, since the later cases still
    // reach the create request.
    for (const Case& c : {Case{"409", 409, "", OutcomeKind::failed},
                          Case{"credit", 402, R"({"detail": "insufficient_credit"})", OutcomeKind::insufficientCredit},
                          Case{"seat", 403, R"({"detail": {"code": "seat_required"}})", OutcomeKind::seatRequired},
                          Case{"token", 401, "", OutcomeKind::unauthorized}}) {
        service.createStatus = c.status;
        service.createBody = c.body;
        const UploadDelivery::Outcome outcome = run({m});
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        EXPECT_EQ(delivery->current(), std::nullopt);
        // The returned error is not needed; the call fails the test if the error is of another
        // type.
        if (c.kind == OutcomeKind::failed) errorOf<UploadDelivery::CreateConflict>(outcome);
    }
    EXPECT_EQ(store->load(m.id).processing, ProcessingState::waitingForCredit);
    EXPECT_EQ(store->load(m.id).lastError, std::string(AccessNotice::noCredit));

    // The create request would succeed again, so the ended account is the only reason left for
    // this run to stop.
    service.createStatus = 200;
    valid = false;
    EXPECT_EQ(run({m}).kind, OutcomeKind::interrupted);
}

TEST_F(UploadDeliveryTests, LackOfCreditAtTheSecondRecordingKeepsTheFirstReceipt) {
    const RecordingManifest first = finished(1);
    const RecordingManifest second = finished(1);
    // Both coverages are for the first recording, before its upload and after its seal. The second
    // recording is refused at create and never gets as far as a coverage.
    service.coverages = {FakeRecordingsService::coverage({}), FakeRecordingsService::holdingAll(first)};
    service.createReplies = {{200, ""}, {402, R"({"detail": "insufficient_credit"})"}};
    EXPECT_EQ(run({first, second}).kind, OutcomeKind::insufficientCredit);
    // The first receipt was written before the second recording began, so the end of the run does
    // not take it back.
    EXPECT_TRUE(store->load(first.id).serverCompletionConfirmed.value_or(false));
    const RecordingManifest marked = store->load(second.id);
    EXPECT_EQ(marked.processing, ProcessingState::waitingForCredit);
    EXPECT_EQ(marked.lastError, std::string(AccessNotice::noCredit));
    EXPECT_EQ(manifests.back().id, marked.id);
    EXPECT_EQ(manifests.back().processing, ProcessingState::waitingForCredit);
    EXPECT_EQ(delivery->current(), std::nullopt);
}

TEST_F(UploadDeliveryTests, CoverageThatDisagreesWithTheStoreIsAConflict) {
    const RecordingManifest m = finished();
    // Keeps the id of a stored range and changes only the hash, so matching by id alone would miss
    // the conflict.
    AudioRange changed = m.ranges[0];
    changed.sha256 = std::string(64, '0');
    AudioRange unknown{UUID::random(), 16000, 24000, std::string(64, '1'), std::nullopt};
    struct Case {
        // `sent` and `seals` tell how far the run got: a bad first coverage stops it before any
        // upload (0 and 0), a bad final one is found only after both ranges and the seal (2 and
        // 1).
        const char* name;
        std::deque<nlohmann::json> coverages;
        std::size_t sent;
        int seals;
    };
    const std::vector<Case> cases = {
        {"first coverage, another sha256",
         {FakeRecordingsService::coverage({FakeRecordingsService::range(changed, false)})},
         0,
         0},
        {"final coverage, an unknown range",
         {FakeRecordingsService::coverage({}),
          FakeRecordingsService::coverage({FakeRecordingsService::range(unknown, true)}, "complete")},
         2,
         1},
        // Neither durable nor committed: only the walk over the coverage can find it, not the receipt.
        {"final coverage, an unknown range it does not hold yet",
         {FakeRecordingsService::coverage({}),
          FakeRecordingsService::coverage(
              {FakeRecordingsService::range(m.ranges[0], true, true), FakeRecordingsService::range(m.ranges[1], true, true),
               FakeRecordingsService::range(unknown, false)},
              "complete")},
         2,
         1},
        {"final coverage, a changed range",
         {FakeRecordingsService::coverage({}),
          FakeRecordingsService::coverage({FakeRecordingsService::range(changed, true)}, "complete")},
         2,
         1},
    };
    // All cases reuse one recording. That works because a conflict leaves it without a completed
    // receipt, and because binding it again to the same service recording is accepted.
    for (const Case& c : cases) {
        service.coverages = c.coverages;
        service.counts.clear();
        transfer->sent.clear();
        EXPECT_EQ(errorOf<RecordingError>(run({m})), RecordingError::Kind::conflictingReceipt) << c.name;
        EXPECT_EQ(transfer->sent.size(), c.sent) << c.name;
        EXPECT_EQ(service.counts["seal"], c.seals) << c.name;
    }
    EXPECT_FALSE(store->load(m.id).serverCompletionConfirmed.value_or(false));
}

TEST_F(UploadDeliveryTests, AReceiptForAnotherRangeOrNotDurableIsAConflict) {
    const RecordingManifest m = finished();
    // The first receipt names a range that was not sent; the second names the right one but does
    // not call it durable. Either stops the run after one upload, so the second range is not sent
    // and nothing is sealed.
    for (const RangeReceipt& receipt :
         {RangeReceipt{UUID::random(), true, true}, RangeReceipt{m.ranges[0].id, false, true}}) {
        transfer->answer = receipt;
        transfer->sent.clear();
        EXPECT_EQ(errorOf<RecordingError>(run({m})), RecordingError::Kind::conflictingReceipt);
        EXPECT_EQ(transfer->sent.size(), 1u);
    }
    EXPECT_EQ(service.counts["seal"], 0);
}

TEST_F(UploadDeliveryTests, ARecordingBoundToAnotherServiceRecordingIsRefusedAtBinding) {
    const RecordingManifest m = finished();
    // The store already holds another service id. The create request is still made, since only its
    // answer shows the mismatch, and the run stops at binding before it asks for a coverage.
    store->bindRemote(m.id, UUID::random());
    EXPECT_EQ(errorOf<RecordingError>(run({m})), RecordingError::Kind::conflictingReceipt);
    EXPECT_EQ(service.counts["create"], 1);
    EXPECT_EQ(service.counts["coverage"], 0);
}

TEST_F(UploadDeliveryTests, PendingCreditAsksOnceForATranscriptionAndMarksTheRecording) {
    const RecordingManifest m = finished(1);
    service.coverages = {FakeRecordingsService::coverage({}), FakeRecordingsService::holdingAll(m, "pending_credit")};
    // The refusal of the transcription request is dropped, so the outcome stays delivered: the
    // audio has arrived and only the transcription waits.
    service.retryStatus = 402;
    service.retryBody = R"({"detail": "insufficient_credit"})";  // dropped
    const UploadDelivery::Outcome outcome = run({m});
    EXPECT_EQ(outcome.kind, OutcomeKind::delivered);
    EXPECT_TRUE(outcome.waitingForCredit);
    EXPECT_EQ(service.counts["retry"], 1);
    // One coverage before the upload, one after the seal, and one more after the transcription
    // request to see whether the recording is still held back.
    EXPECT_EQ(service.counts["coverage"], 3);
    RecordingManifest stored = store->load(m.id);
    EXPECT_EQ(stored.processing, ProcessingState::waitingForCredit);
    EXPECT_EQ(manifests.back().revision, stored.revision);
    EXPECT_EQ(manifests.back().processing, stored.processing);

    // Credit came back: the final coverage no longer holds it back, so the recording goes back to pending.
    service.coverages = {FakeRecordingsService::holdingAll(m, "processing")};
    EXPECT_EQ(run({stored}).kind, OutcomeKind::delivered);
    stored = store->load(m.id);
    EXPECT_EQ(stored.processing, ProcessingState::pending);
    EXPECT_EQ(stored.lastError, std::nullopt);
    // The count covers both runs, so the second made no transcription request: its coverage no
    // longer reported pending credit.
    EXPECT_EQ(service.counts["retry"], 1);
}

TEST_F(UploadDeliveryTests, ASeatRequiredAnswerToTheTranscriptionRequestEndsTheRun) {
    const RecordingManifest m = finished(1);
    service.coverages = {FakeRecordingsService::coverage({}), FakeRecordingsService::holdingAll(m, "pending_credit")};
    // Unlike lack of credit, a missing seat is not dropped here but ends the run with its own
    // outcome.
    service.retryStatus = 403;
    service.retryBody = R"({"detail": {"code": "seat_required"}})";
    EXPECT_EQ(run({m}).kind, OutcomeKind::seatRequired);
    // The service held the range, but the run ended before the receipt, so the store does not yet
    // record it as durable.
    EXPECT_EQ(store->load(m.id).durableRangeIDs, std::set<UUID>{});  // no receipt written
}

TEST_F(UploadDeliveryTests, LocalFailuresAndAnExpiredAuthorization) {
    const RecordingManifest m = finished();
    // The very first range cannot be read, so the run fails before any upload.
    std::filesystem::remove(store->recordingFolder(m.id) / m.ranges[0].filename());
    const UploadDelivery::Outcome unreadable = run({m});
    EXPECT_EQ(unreadable.kind, OutcomeKind::failed);
    EXPECT_TRUE(transfer->sent.empty());

    // An unauthorized error raised by the transfer ends the run as interrupted; the unauthorized
    // outcome is the one seen when the service itself answers 401.
    transfer->failure = std::make_exception_ptr(RecordingError(RecordingError::Kind::unauthorized));
    const RecordingManifest other = finished(1);
    EXPECT_EQ(run({other}).kind, OutcomeKind::interrupted);
}

TEST_F(UploadDeliveryTests, RecordingsAreDeliveredInListOrder) {
    const RecordingManifest a = finished(1);
    const RecordingManifest b = finished(1);
    std::vector<std::optional<UUID>> seen;
    // The extras are asked for while a recording's create request is built, so current() must
    // already name that recording.
    delivery->setCreateExtras([&](const RecordingManifest&) {
        seen.push_back(delivery->current());
        return nlohmann::json::object();
    });
    service.coverages = {FakeRecordingsService::coverage({})};
    EXPECT_EQ(run({a, b}).kind, OutcomeKind::delivered);
    EXPECT_EQ(seen, (std::vector<std::optional<UUID>>{a.id, b.id}));
    // The first recording's range goes out before the second's: recordings are worked through one
    // after another.
    EXPECT_EQ(transfer->sent, (std::vector<UUID>{a.ranges[0].id, b.ranges[0].id}));
    EXPECT_EQ(service.counts["seal"], 2);
}

}  // namespace
}  // namespace orvan
