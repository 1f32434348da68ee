#include "recordings/live/LiveDelivery.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/live/testdata/FakeRecordingsService.h"
#include "recordings/live/testdata/LiveTestSupport.h"
#include "recordings/service/ServiceError.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/RecordingStoreAccess.h"
#include "recordings/store/SerialRecordingStoreAccess.h"
#include "recordings/store/testdata/StoreTestFixture.h"

namespace orvan {
namespace {

using testing::FakeRecordingsService;
using testing::InlineStoreAccess;

// Answers each range at once, or holds the uploads while `hold` is set until the test lets them go.
class HeldRangeTransfer final : public RangeTransfer {
public:
    std::vector<UUID> sent;
    std::vector<bool> wifiOnly;
    std::optional<RangeReceipt> answer;
    std::exception_ptr failure;
    std::vector<std::set<UUID>> reconciled;
    bool hold = false;
    std::vector<Continuation<void>> held;
    std::function<void()> onUpload;

    Task<RangeReceipt> upload(Bytes, HTTPRequest, Identity, UUID, UUID rangeID, TimePoint, bool wifi) override {
        sent.push_back(rangeID);
        wifiOnly.push_back(wifi);
        if (onUpload) onUpload();
        if (hold) co_await withContinuation<void>([&](Continuation<void> c) { held.push_back(c); });
        if (failure) std::rethrow_exception(failure);
        co_return answer.value_or(RangeReceipt{rangeID, true, false});
    }
    void didReconcile(const Identity&, const UUID&, const std::set<UUID>& durable) override {
        reconciled.push_back(durable);
    }
    void release() {
        auto waiting = std::move(held);
        held.clear();
        for (auto& c : waiting) c.resume();
    }
};

class LiveDeliveryTests : public testing::StoreTest {
protected:
    LiveDeliveryTests() {
        delivery->setContext([this] { return context; });
        delivery->setNetworkAllowed([this] { return allowed; });
        delivery->setNetworkAvailable([] { return true; });
        delivery->setIsStreaming([this](const UUID& id) { return streaming.contains(id); });
        delivery->setOnManifest([this](const RecordingManifest& m) { manifests.push_back(m); });
        delivery->setOnAccessRevoked([this] { ++revoked; });
        delivery->setOnIdle([this] { ++idle; });
    }

    // A live recording of `ranges` ranges of 8,000 samples, bound to the service unless `bound` is false, and
    // stopped when `stopped`.
    RecordingManifest live(int ranges, bool stopped = true, bool bound = true) {
        RecordingManifest m =
            RecordingManifest::make(UUID::random(), identity, "Meeting", std::chrono::system_clock::now(), 16000);
        m.liveCapture = true;
        if (bound) m.serverRecordingID = serverID;
        store->save(m);
        for (int i = 0; i < ranges; ++i) store->append(samplesBytes(8000, std::uint8_t(i + 1)), 8000, m.id);
        if (stopped) store->transition(m.id, CaptureState::stopped, 0);
        return store->load(m.id);
    }
    void run(const UUID& id) { loop.runUntilDone(delivery->run(id, false)); }
    std::string liveErrorOf(const UUID& id) { return store->load(id).liveError.value_or(""); }
    static nlohmann::json checkpointInfo(std::int64_t revision, std::int64_t total, bool sealed) {
        return {{"revision", revision}, {"total_samples", total}, {"sealed", sealed}};
    }

    AllowBlocking allowBlocking;
    ManualClock clock;
    RunLoop loop{clock};
    UUID serverID = *UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    FakeRecordingsService service;
    std::shared_ptr<HeldRangeTransfer> transfer = std::make_shared<HeldRangeTransfer>();
    std::shared_ptr<InlineStoreAccess> access = std::make_shared<InlineStoreAccess>(store);
    std::shared_ptr<LiveFirst> gate = std::make_shared<LiveFirst>(loop);
    std::shared_ptr<LiveDelivery> delivery =
        LiveDelivery::create(ServiceClient("https://svc.test", service.http, "dev"), access, transfer, gate, &loop);
    std::optional<LiveDelivery::Context> context = LiveDelivery::Context{
        "tok", identity, "native", std::chrono::system_clock::now() + std::chrono::hours(1), false};
    bool allowed = true;
    std::set<UUID> streaming;
    std::vector<RecordingManifest> manifests;
    int revoked = 0;
    int idle = 0;
};

TEST_F(LiveDeliveryTests, RecordingsItDoesNotServeAreLeftAlone) {
    const std::vector<std::pair<const char*, std::function<void(RecordingManifest&)>>> refusals = {
        {"not live", [](RecordingManifest& m) { m.liveCapture.reset(); }},
        {"live false", [](RecordingManifest& m) { m.liveCapture = false; }},
        {"deleted", [](RecordingManifest& m) { m.deletedLocally = true; }},
        {"audio removed", [](RecordingManifest& m) { m.localAudioRemoved = true; }},
        {"live error", [](RecordingManifest& m) { m.liveError = "x"; }},
    };
    for (const auto& [name, change] : refusals) {
        RecordingManifest m = live(1);
        change(m);
        store->save(m);
        run(m.id);
        EXPECT_TRUE(service.counts.empty()) << name;
    }
    const RecordingManifest streamed = live(1);
    streaming.insert(streamed.id);
    run(streamed.id);
    EXPECT_TRUE(service.counts.empty());
    context->identity.workspaceID = "another";
    run(live(1).id);
    EXPECT_TRUE(service.counts.empty());
    context->identity = identity;
    EXPECT_TRUE(transfer->sent.empty());
    EXPECT_TRUE(manifests.empty());

    // Without a context nothing is loaded.
    context.reset();
    const int bodies = access->bodies;
    run(live(1).id);
    EXPECT_EQ(access->bodies, bodies);
    EXPECT_TRUE(delivery->waitingForNetwork().get().empty());  // marked by the pass, cleared by its end
}

TEST_F(LiveDeliveryTests, AStoppedRecordingIsCreatedSentCheckpointedSealedAndReconciled) {
    const RecordingManifest m = live(2, true, false);
    service.serverID = serverID.uppercase();
    service.coverages = {FakeRecordingsService::coverage({}, "recording"),
                         FakeRecordingsService::holdingAll(store->load(m.id))};
    run(m.id);

    EXPECT_EQ(service.counts["create"], 1);
    EXPECT_EQ(service.creates[0]["mode"], "live");
    EXPECT_EQ(transfer->sent, (std::vector<UUID>{m.ranges[0].id, m.ranges[1].id}));
    // One checkpoint tells of both ranges once they are sent.
    EXPECT_EQ(service.order, (std::vector<std::string>{"coverage", "checkpoint", "seal", "coverage"}));
    EXPECT_EQ(service.checkpoints[0]["from_sample"], 0);
    EXPECT_EQ(service.checkpoints[0]["total_samples"], 16000);
    EXPECT_EQ(service.checkpoints[0]["ranges"].size(), 2u);
    const RecordingManifest stored = store->load(m.id);
    EXPECT_EQ(stored.serverRecordingID, serverID);
    EXPECT_EQ(stored.liveCheckpoint, (LiveCheckpointMark{1, 16000}));
    EXPECT_TRUE(stored.serverCompletionConfirmed.value_or(false));
    EXPECT_EQ(stored.durableRangeIDs, (std::set<UUID>{m.ranges[0].id, m.ranges[1].id}));
    EXPECT_EQ(transfer->reconciled, (std::vector<std::set<UUID>>{stored.durableRangeIDs}));
    EXPECT_EQ(manifests.back().revision, stored.revision);
    EXPECT_TRUE(delivery->trusted().empty());
    EXPECT_EQ(delivery->writerEpochs().at(m.id), stored.writerEpoch);
    EXPECT_EQ(idle, 1);
    EXPECT_TRUE(delivery->isIdle());
}

// The three answers of a service that no longer has a recording: deleted there (404 and 410) or forgotten.
const std::vector<std::pair<int, std::string>> kGoneReplies = {
    {404, R"({"detail": {"code": "recording_deleted"}})"},
    {410, R"({"detail": {"code": "recording_deleted"}})"},
    {404, R"({"detail": {"code": "recording_not_found"}})"},
};

TEST_F(LiveDeliveryTests, ARecordingTheServiceNoLongerHasStaysGoneUntilThePersonRetriesItThenAllItsAudioGoesToANewOne) {
    const UUID again = *UUID::parse("0B9B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D");
    for (const auto& gone : kGoneReplies) {
        SCOPED_TRACE(std::to_string(gone.first) + " " + gone.second);
        service.counts.clear();
        service.creates.clear();
        service.checkpoints.clear();
        service.coverages.clear();
        transfer->sent.clear();
        RecordingManifest m = live(3);
        // Two of its parts had reached the service before it lost the recording.
        m.durableRangeIDs = {m.ranges[0].id, m.ranges[1].id};
        m.liveCheckpoint = LiveCheckpointMark{4, 16000};
        store->save(m);
        service.lostID = serverID.uppercase();
        service.lostReply = gone;
        service.serverID = again.uppercase();

        // Every pass that nobody asked for leaves it gone: nothing is made, sent, checkpointed or sealed.
        run(m.id);
        run(m.id);
        EXPECT_EQ(service.counts["create"], 0);
        EXPECT_EQ(service.counts["checkpoint"], 0);
        EXPECT_EQ(service.counts["seal"], 0);
        EXPECT_TRUE(transfer->sent.empty());
        EXPECT_TRUE(delivery->goneFromService().get().contains(m.id));
        EXPECT_TRUE(delivery->waitingForNetwork().get().contains(m.id));
        EXPECT_EQ(store->load(m.id).serverRecordingID, serverID);
        EXPECT_FALSE(store->load(m.id).liveError);

        // The person's retry makes it again, as a new recording: the service still knows the key the lost one was
        // made under. A remake that fails is made under the same key of its own when it is retried.
        service.keptKeys = {{m.id.uppercase(), serverID.uppercase()}};
        service.createReplies = {{503, "{}"}};
        loop.runUntilDone(delivery->retry(m.id));
        EXPECT_EQ(service.counts["create"], 1);
        EXPECT_TRUE(transfer->sent.empty());
        service.coverages = {FakeRecordingsService::coverage({}, "recording"),
                             FakeRecordingsService::holdingAll(store->load(m.id))};
        loop.runUntilDone(delivery->retry(m.id));
        ASSERT_EQ(service.counts["create"], 2);
        EXPECT_NE(service.creates[1]["idempotency_key"], m.id.uppercase());
        EXPECT_EQ(service.creates[1]["idempotency_key"], service.creates[0]["idempotency_key"]);
        EXPECT_EQ(transfer->sent, (std::vector<UUID>{m.ranges[0].id, m.ranges[1].id, m.ranges[2].id}));
        ASSERT_FALSE(service.checkpoints.empty());
        EXPECT_EQ(service.checkpoints[0]["from_sample"], 0);
        const RecordingManifest stored = store->load(m.id);
        EXPECT_EQ(stored.serverRecordingID, again);
        EXPECT_EQ(stored.durableRangeIDs.size(), 3u);
        EXPECT_FALSE(stored.liveError);
        EXPECT_FALSE(delivery->waitingForNetwork().get().contains(m.id));
        EXPECT_FALSE(delivery->goneFromService().get().contains(m.id));
        EXPECT_TRUE(stored.serverCompletionConfirmed.value_or(false));
    }
}

TEST_F(LiveDeliveryTests, ARecordingDeletedOnTheServiceWhileTheAppWasDownIsNotMadeAgainByTheStoreReopened) {
    RecordingManifest m = live(2, false);
    m.durableRangeIDs = {m.ranges[0].id};
    store->save(m);
    // Killed mid-meeting; deleted on the service meanwhile; the next start reopens the store and recovers it.
    store = makeStore();
    store->recover();
    ASSERT_EQ(store->load(m.id).capture, CaptureState::interrupted);
    store->transition(m.id, CaptureState::stopped, 0);
    auto reopened = std::make_shared<InlineStoreAccess>(store);
    auto after = LiveDelivery::create(ServiceClient("https://svc.test", service.http, "dev"), reopened, transfer,
                                      gate, &loop);
    after->setContext([this] { return context; });
    after->setNetworkAllowed([this] { return allowed; });
    service.lostID = serverID.uppercase();
    service.lostReply = kGoneReplies[1];
    loop.runUntilDone(after->run(m.id, false));
    EXPECT_EQ(service.counts["create"], 0);
    EXPECT_TRUE(transfer->sent.empty());
    EXPECT_TRUE(after->goneFromService().get().contains(m.id));
    EXPECT_EQ(store->load(m.id).serverRecordingID, serverID);
}

// Another account's session begins: what the service of the earlier one no longer had is not said of any recording,
// whether the pass that found it ended before the change or came back after it.
TEST_F(LiveDeliveryTests, AfterAnAccountChangeNoRecordingOfTheEarlierAccountIsMarkedGoneFromTheService) {
    service.lostID = serverID.uppercase();
    for (const bool inFlight : {false, true}) {
        SCOPED_TRACE(inFlight ? "the pass answered after the change" : "the pass ended before the change");
        const RecordingManifest m = live(1);
        if (inFlight) {
            service.onRequest = [&](const std::string& url) {
                if (url.ends_with("/coverage")) delivery->cancelAll();
            };
        }
        run(m.id);
        if (!inFlight) {
            ASSERT_TRUE(delivery->goneFromService().get().contains(m.id));
            delivery->cancelAll();
        }
        service.onRequest = nullptr;
        EXPECT_TRUE(delivery->goneFromService().get().empty());
        EXPECT_TRUE(delivery->waitingForNetwork().get().empty());
    }
}

TEST_F(LiveDeliveryTests, ARetryThatMeetsAServiceNamingTheLostRecordingAgainGivesAConflictingReceipt) {
    RecordingManifest m = live(2);
    m.durableRangeIDs = {m.ranges[0].id};
    m.liveCheckpoint = LiveCheckpointMark{3, 8000};
    store->save(m);
    service.lostID = serverID.uppercase();
    service.serverID = serverID.uppercase();  // "made again" as the very recording it does not have
    loop.runUntilDone(delivery->retry(m.id));
    EXPECT_EQ(service.counts["create"], 1);
    EXPECT_TRUE(transfer->sent.empty());
    const RecordingManifest stored = store->load(m.id);
    EXPECT_EQ(stored.liveError, std::string(LiveDelivery::failureText("receipt")));
    EXPECT_EQ(stored.serverRecordingID, serverID);
    EXPECT_EQ(stored.liveCheckpoint, (LiveCheckpointMark{3, 8000}));  // nothing of the refused remake is stored
}

TEST_F(LiveDeliveryTests, ARemadeRecordingStoresTheCheckpointAtZeroBeforeTheFirstAnswer) {
    RecordingManifest m = live(2);
    m.durableRangeIDs = {m.ranges[0].id, m.ranges[1].id};
    m.liveCheckpoint = LiveCheckpointMark{5, 16000};
    store->save(m);
    const UUID again = *UUID::parse("0B9B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D");
    service.lostID = serverID.uppercase();
    service.serverID = again.uppercase();
    // What the store holds when the new recording's first coverage is asked for, and when the first checkpoint is.
    std::vector<std::optional<LiveCheckpointMark>> seen;
    std::vector<std::optional<UUID>> boundTo;
    service.onRequest = [&](const std::string& url) {
        if (url.find(again.uppercase()) == std::string::npos) return;
        const RecordingManifest now = store->load(m.id);
        seen.push_back(now.liveCheckpoint);
        boundTo.push_back(now.serverRecordingID);
    };
    service.checkpointReplies = {{503, "{}"}};  // the first checkpoint of the new recording is not answered
    loop.runUntilDone(delivery->retry(m.id));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], (LiveCheckpointMark{0, 0}));
    EXPECT_EQ(boundTo[0], again);
    const RecordingManifest stored = store->load(m.id);
    EXPECT_EQ(stored.liveCheckpoint, (LiveCheckpointMark{0, 0}));
    EXPECT_TRUE(stored.durableRangeIDs.empty());
    EXPECT_EQ(stored.serverRecordingID, again);
}

TEST_F(LiveDeliveryTests, ARecordingLeftAloneWhileItIsDiscardedGetsNoCheckpointOrSealAndNoReaction) {
    const RecordingManifest m = live(2);
    service.coverages = {FakeRecordingsService::coverage({}, "recording")};
    // Discarded while its pass sends its first range: the pass ends there, with nothing more posted.
    transfer->hold = true;
    auto pass = spawn(loop, delivery->run(m.id, false));
    loop.runUntilIdle();
    ASSERT_EQ(transfer->held.size(), 1u);
    const int checkpoints = service.counts["checkpoint"];
    delivery->leaveAlone(m.id, true);
    transfer->hold = false;
    transfer->release();
    loop.runUntilDone(pass.value());
    EXPECT_EQ(transfer->sent.size(), 1u);
    EXPECT_EQ(service.counts["checkpoint"], checkpoints);
    EXPECT_EQ(service.counts["seal"], 0);
    EXPECT_EQ(revoked, 0);
    EXPECT_FALSE(store->load(m.id).liveError);
    EXPECT_FALSE(delivery->waitingForNetwork().get().contains(m.id));
    // While it is left alone no pass starts; taken up again, it is delivered.
    run(m.id);
    EXPECT_EQ(service.counts["coverage"], 1);
    delivery->leaveAlone(m.id, false);
    service.coverages = {FakeRecordingsService::coverage({}, "recording"),
                         FakeRecordingsService::holdingAll(store->load(m.id))};
    run(m.id);
    EXPECT_EQ(service.counts["seal"], 1);
}

TEST_F(LiveDeliveryTests, ARecordingStillCapturedBecomesTrustedAndIsNotAskedForCoverageAgain) {
    const RecordingManifest m = live(1, false);
    service.coverages = {nlohmann::json{{"ranges", nlohmann::json::array()}, {"writer_epoch", 7}}};
    run(m.id);
    EXPECT_EQ(service.counts["coverage"], 1);
    EXPECT_EQ(service.counts["seal"], 0);
    EXPECT_TRUE(delivery->trusted().contains(m.id));
    EXPECT_EQ(store->load(m.id).writerEpoch, 7);  // the service's epoch is stored and used
    EXPECT_EQ(service.checkpoints[0]["writer_epoch"], 7);

    store->append(samplesBytes(8000, 9), 8000, m.id);
    run(m.id);
    EXPECT_EQ(service.counts["coverage"], 1);
    EXPECT_EQ(transfer->sent.size(), 2u);
    EXPECT_EQ(service.checkpoints.back()["total_samples"], 16000);

    // Once the capture stops, the pass asks again, seals and leaves the trusted set.
    store->transition(m.id, CaptureState::stopped, 0);
    service.coverages = {FakeRecordingsService::coverage({}, "recording")};
    run(m.id);
    EXPECT_EQ(service.counts["seal"], 1);
    EXPECT_FALSE(delivery->trusted().contains(m.id));

    // After cancelAll() nothing learned is kept.
    delivery->cancelAll();
    EXPECT_TRUE(delivery->writerEpochs().empty());
    EXPECT_TRUE(delivery->trusted().empty());
}

TEST_F(LiveDeliveryTests, TheSealFollowsTheLastCoverage) {
    struct Case {
        const char* name;
        nlohmann::json coverage;
        int seals;
    };
    const std::vector<Case> cases = {
        {"recording", FakeRecordingsService::coverage({}, "recording"), 1},
        {"other phase, sealed checkpoint",
         nlohmann::json{
             {"ranges", nlohmann::json::array()}, {"phase", "ready"}, {"live_checkpoint", checkpointInfo(1, 0, true)}},
         0},
        {"no phase, no checkpoint", FakeRecordingsService::coverage({}), 0},
        {"other phase, open checkpoint",
         nlohmann::json{
             {"ranges", nlohmann::json::array()}, {"phase", "ready"}, {"live_checkpoint", checkpointInfo(0, 0, false)}},
         1},
    };
    for (const Case& c : cases) {
        service.counts.clear();
        const RecordingManifest m = live(1);
        service.coverages = {c.coverage};
        run(m.id);
        EXPECT_EQ(service.counts["seal"], c.seals) << c.name;
        EXPECT_EQ(service.counts["coverage"], 2) << c.name;  // the final coverage is read either way
    }
}

TEST_F(LiveDeliveryTests, ARecordingIsNotCompleteUntilTheMarkCoversItsTotal) {
    const RecordingManifest m = live(1);
    // The service acknowledges less than the body carried; the range does not continue from there.
    service.checkpointReplies = {{200, R"({"revision": 1, "total_samples": 4000})"}};
    service.coverages = {FakeRecordingsService::coverage({}, "recording")};
    run(m.id);
    EXPECT_EQ(service.counts["checkpoint"], 1);
    EXPECT_EQ(store->load(m.id).liveCheckpoint, (LiveCheckpointMark{1, 4000}));
    EXPECT_EQ(service.counts["seal"], 0);
    EXPECT_TRUE(delivery->trusted().contains(m.id));
}

TEST_F(LiveDeliveryTests, FailuresBecomeStatesTextsOrTheEndOfAccess) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string liveError;
        bool waitingForNetwork;
        bool noCredit;
    };
    const std::string stopped = "Live text stopped. Retry upload to send the rest.";
    const std::vector<Case> cases = {
        {"503", 503, "{}", "", true, false},
        {"500", 500, "{}", "", true, false},
        {"recording gone", 404, R"({"detail": {"code": "recording_not_found"}})", "", true, false},
        {"writer conflict", 409, R"({"detail": {"code": "live_writer_conflict"}})",
         "Another device took over this recording. Its audio here stays saved.", false, false},
        {"durable audio", 409, R"({"detail": {"code": "durable_audio_required"}})", stopped, false, false},
        {"context changed", 409, R"({"detail": {"code": "live_context_changed"}})", stopped, false, false},
        {"budget as conflict", 409, R"({"detail": {"code": "capture_budget_exceeded"}})",
         "This recording is longer than a day; the rest cannot be transcribed.", false, false},
        {"budget as credit", 402, R"({"detail": {"code": "capture_budget_exceeded"}})", "", false, true},
        {"validation", 403, R"({"detail": {"code": "native_authorization_expired"}})",
         "Verify your access, then retry to continue transcribing.", false, false},
        {"seat", 403, R"({"detail": {"code": "seat_required"}})",
         "Verify your access, then retry to continue transcribing.", false, false},
    };
    for (const Case& c : cases) {
        const RecordingManifest m = live(1);
        service.checkpointReplies = {{c.status, c.body}};
        run(m.id);
        const RecordingManifest stored = store->load(m.id);
        EXPECT_EQ(stored.liveError.value_or(""), c.liveError) << c.name;
        EXPECT_EQ(delivery->waitingForNetwork().get().contains(m.id), c.waitingForNetwork) << c.name;
        EXPECT_EQ(stored.processing == ProcessingState::waitingForCredit, c.noCredit) << c.name;
        if (c.noCredit) {
            EXPECT_EQ(stored.lastError, std::string(LiveDelivery::kNoCreditMessage));
        }
        EXPECT_EQ(revoked, 0) << c.name;
    }
    // A refused token ends the account's access, and nothing is recorded.
    const RecordingManifest m = live(1);
    service.checkpointReplies = {{401, "{}"}};
    run(m.id);
    EXPECT_EQ(revoked, 1);
    EXPECT_FALSE(store->load(m.id).liveError);

    // A store without an open store, or held audio that is gone, waits for the network too.
    const RecordingManifest n = live(1);
    access->failFrom = access->bodies + 1;
    run(n.id);
    EXPECT_TRUE(delivery->waitingForNetwork().get().contains(n.id));
    access->failFrom = std::numeric_limits<int>::max();

    // The next pass that ends normally clears the mark.
    run(n.id);
    EXPECT_FALSE(delivery->waitingForNetwork().get().contains(n.id));
}

TEST_F(LiveDeliveryTests, ReceiptsAndRepliesThatDoNotMatchAreRecordedAsConflicts) {
    const std::string text = "The server holds a different account of this recording. Send it again to review.";
    // A receipt for another range.
    const RecordingManifest m = live(1);
    transfer->answer = RangeReceipt{UUID::random(), true, false};
    run(m.id);
    EXPECT_EQ(liveErrorOf(m.id), text);
    EXPECT_TRUE(store->load(m.id).durableRangeIDs.empty());
    transfer->answer.reset();

    // A created id that is not a UUID: nothing is bound.
    const RecordingManifest unbound = live(1, true, false);
    service.serverID = "not-a-uuid";
    run(unbound.id);
    EXPECT_EQ(liveErrorOf(unbound.id), text);
    EXPECT_FALSE(store->load(unbound.id).serverRecordingID);

    // A coverage range with the local id but another digest; a coverage that says the recording was deleted.
    const RecordingManifest changed = live(1);
    AudioRange other = changed.ranges[0];
    other.sha256 = std::string(64, '0');
    service.coverages = {FakeRecordingsService::coverage({FakeRecordingsService::range(other, true)})};
    run(changed.id);
    EXPECT_EQ(liveErrorOf(changed.id), text);
    EXPECT_TRUE(store->load(changed.id).durableRangeIDs.empty());

    const RecordingManifest deleted = live(1);
    service.coverages = {FakeRecordingsService::coverage({}, "deleted")};
    run(deleted.id);
    EXPECT_EQ(liveErrorOf(deleted.id), text);
    EXPECT_FALSE(delivery->writerEpochs().contains(deleted.id));

    // A coverage range that is not local is ignored.
    const RecordingManifest foreign = live(1);
    AudioRange stranger{UUID::random(), 0, 8000, std::string(64, 'f'), std::nullopt};
    service.coverages = {FakeRecordingsService::coverage({FakeRecordingsService::range(stranger, true)}, "recording")};
    run(foreign.id);
    EXPECT_EQ(liveErrorOf(foreign.id), "");
    EXPECT_EQ(transfer->sent.back(), foreign.ranges[0].id);
}

TEST_F(LiveDeliveryTests, StaleCheckpointsResyncTwiceThenFail) {
    const std::string stale = R"({"detail": {"code": "stale_checkpoint"}})";
    const RecordingManifest m = live(1, false);
    service.checkpointReplies = {{409, stale}, {409, stale}, {409, stale}};
    service.coverages = {
        nlohmann::json{{"ranges", nlohmann::json::array()}, {"live_checkpoint", checkpointInfo(3, 0, false)}}};
    run(m.id);
    EXPECT_EQ(service.counts["checkpoint"], 3);
    EXPECT_EQ(service.counts["coverage"], 3);  // the pass's own, then two re-syncs
    EXPECT_EQ(liveErrorOf(m.id), "Live text stopped. Retry upload to send the rest.");
    EXPECT_EQ(store->load(m.id).liveCheckpoint, (LiveCheckpointMark{3, 0}));

    // A re-sync whose coverage has no live checkpoint fails at once.
    service.counts.clear();
    const RecordingManifest n = live(1, false);
    service.checkpointReplies = {{409, stale}};
    service.coverages = {FakeRecordingsService::coverage({})};
    run(n.id);
    EXPECT_EQ(service.counts["checkpoint"], 1);
    EXPECT_EQ(service.counts["coverage"], 2);
    EXPECT_EQ(liveErrorOf(n.id), "Live text stopped. Retry upload to send the rest.");
}

TEST_F(LiveDeliveryTests, PassesOfOneRecordingNeverOverlapAndRequestsCollapseIntoOneRepetition) {
    const RecordingManifest m = live(1, false);
    transfer->hold = true;
    delivery->kick(m.id);
    loop.runUntilIdle();
    ASSERT_EQ(transfer->held.size(), 1u);
    for (int i = 0; i < 3; ++i) delivery->kick(m.id);
    loop.runUntilIdle();
    EXPECT_TRUE(delivery->isRunning(m.id));
    EXPECT_EQ(transfer->sent.size(), 1u);
    transfer->hold = false;
    transfer->release();
    loop.runUntilIdle();
    EXPECT_EQ(service.counts["coverage"], 1);  // the repetition trusts the first pass
    EXPECT_GE(service.counts["checkpoint"], 1);
    EXPECT_EQ(idle, 1);  // after the repetition, not before it
    EXPECT_TRUE(delivery->isIdle());
}

TEST_F(LiveDeliveryTests, CancelAllMakesAPassEndWithoutEffect) {
    const RecordingManifest m = live(1);
    transfer->hold = true;
    delivery->kick(m.id);
    loop.runUntilIdle();
    delivery->kick(m.id);  // a repetition, dropped by the cancel
    delivery->cancelAll();
    EXPECT_TRUE(delivery->isRunning(m.id));
    transfer->release();
    loop.runUntilIdle();
    EXPECT_FALSE(delivery->isRunning(m.id));
    EXPECT_EQ(revoked, 0);
    EXPECT_FALSE(store->load(m.id).liveError);
    EXPECT_TRUE(store->load(m.id).durableRangeIDs.empty());  // the receipt after the cancel is not stored
    EXPECT_EQ(transfer->sent.size(), 1u);
    EXPECT_EQ(idle, 1);

    // A context that changed under a pass ends the account's access.
    transfer->hold = true;
    delivery->kick(m.id);
    loop.runUntilIdle();
    context->token = "another";
    transfer->release();
    loop.runUntilIdle();
    EXPECT_EQ(revoked, 1);
}

// Access ended and began again while a pass of the earlier access was still out: the kick of the new access ran
// never, and the recording stayed "Waiting for a connection" while online.
TEST_F(LiveDeliveryTests, AKickAfterACancelRunsOnceThePassOfTheEarlierAccessEnds) {
    const RecordingManifest m = live(1);
    transfer->hold = true;
    delivery->kick(m.id);
    loop.runUntilIdle();
    delivery->cancelAll();
    delivery->kick(m.id);  // the next access asks while the earlier pass is still out
    EXPECT_TRUE(delivery->isRunning(m.id));
    transfer->hold = false;
    transfer->release();
    loop.runUntilIdle();
    EXPECT_TRUE(delivery->isIdle());
    EXPECT_EQ(transfer->sent.size(), 2u);
    EXPECT_EQ(store->load(m.id).durableRangeIDs.size(), 1u);  // the second pass stored what it sent
    EXPECT_TRUE(delivery->waitingForNetwork().get().empty());
}

TEST_F(LiveDeliveryTests, AClosedGateHoldsTheUploadsUntilItOpens) {
    const RecordingManifest m = live(2);
    const UUID lane = UUID::random();
    gate->update(lane, "connecting");
    service.coverages = {FakeRecordingsService::coverage({}, "recording")};
    run(m.id);
    EXPECT_TRUE(transfer->sent.empty());
    EXPECT_EQ(service.counts["checkpoint"], 0);  // nothing durable yet: nothing to tell
    EXPECT_EQ(delivery->waitingForLive().get(), (std::set<UUID>{m.id}));
    gate->update(lane, "live");
    EXPECT_TRUE(delivery->waitingForLive().get().empty());  // emptied at once
    loop.runUntilIdle();
    EXPECT_EQ(transfer->sent.size(), 2u);
    EXPECT_EQ(service.counts["seal"], 1);
}

TEST_F(LiveDeliveryTests, TheNetworkGoingAwayEndsThePassAfterTheRangesSent) {
    const RecordingManifest m = live(3);
    transfer->onUpload = [this] {
        if (transfer->sent.size() == 2) allowed = false;
    };
    run(m.id);
    EXPECT_EQ(transfer->sent.size(), 2u);
    EXPECT_EQ(store->load(m.id).durableRangeIDs.size(), 2u);
    EXPECT_EQ(store->load(m.id).liveCheckpoint, (LiveCheckpointMark{1, 16000}));  // told before the pass ends
    EXPECT_EQ(service.counts["seal"], 0);
}

// While a pass catches up, a checkpoint tells of 32 durable ranges at a time, each continuing where the last
// ended; whatever is left is told before the pass ends, and the upload of the range after a checkpoint waits
// for its answer.
TEST_F(LiveDeliveryTests, CheckpointsTellOfManyRangesEachAndOfTheRestAtTheEnd) {
    const RecordingManifest m = live(70);
    service.coverages = {FakeRecordingsService::coverage({}, "recording")};
    std::vector<std::size_t> checkpointsAtUpload;
    transfer->onUpload = [&] { checkpointsAtUpload.push_back(service.checkpoints.size()); };
    run(m.id);
    ASSERT_EQ(service.checkpoints.size(), 3u);
    std::int64_t from = 0;
    for (const auto& [checkpoint, ranges] : std::vector<std::pair<nlohmann::json, std::size_t>>{
             {service.checkpoints[0], 32}, {service.checkpoints[1], 32}, {service.checkpoints[2], 6}}) {
        EXPECT_EQ(checkpoint["from_sample"], from);
        EXPECT_EQ(checkpoint["ranges"].size(), ranges);
        from += static_cast<std::int64_t>(ranges) * 8000;
        EXPECT_EQ(checkpoint["total_samples"], from);
    }
    EXPECT_EQ(checkpointsAtUpload[31], 0u);
    EXPECT_EQ(checkpointsAtUpload[32], 1u);
    EXPECT_EQ(checkpointsAtUpload[64], 2u);
    EXPECT_EQ(store->load(m.id).liveCheckpoint, (LiveCheckpointMark{3, 70 * 8000}));
    EXPECT_EQ(service.counts["seal"], 1);
    transfer->onUpload = nullptr;
}

// Receipts reach the store in batches and at every normal end. A pass that fails in between leaves them with the
// service alone: the next pass asks for the coverage again, so nothing is sent twice.
TEST_F(LiveDeliveryTests, ReceiptsAPassFailedBeforeStoringAreTakenFromTheCoverage) {
    const RecordingManifest m = live(3);
    const auto& r = m.ranges;
    transfer->onUpload = [&] {
        if (transfer->sent.size() == 3)
            transfer->failure = std::make_exception_ptr(HTTPError(HTTPError::Kind::network, "gone"));
    };
    service.coverages = {FakeRecordingsService::coverage({}, "recording")};
    run(m.id);
    EXPECT_TRUE(delivery->waitingForNetwork().get().contains(m.id));
    EXPECT_FALSE(delivery->trusted().contains(m.id));
    const RecordingManifest stored = store->load(m.id);
    EXPECT_TRUE(stored.durableRangeIDs.empty());
    EXPECT_EQ(stored.liveCheckpoint, std::nullopt);

    transfer->onUpload = nullptr;
    transfer->failure = nullptr;
    service.counts.clear();
    service.coverages = {
        nlohmann::json{{"phase", "recording"},
                       {"ranges", {FakeRecordingsService::range(r[0], true), FakeRecordingsService::range(r[1], true)}},
                       {"live_checkpoint", checkpointInfo(2, 16000, false)}}};
    run(m.id);
    EXPECT_EQ(transfer->sent, (std::vector<UUID>{r[0].id, r[1].id, r[2].id, r[2].id}));
    EXPECT_EQ(service.checkpoints.back()["from_sample"], 16000);
    EXPECT_EQ(service.counts["seal"], 1);
    EXPECT_EQ(store->load(m.id).durableRangeIDs, (std::set<UUID>{r[0].id, r[1].id, r[2].id}));
}

// The next range is read while the current one is sent; a read that failed counts only once the range's own
// checks pass. Here the network goes away first: the pass ends normally, storing the receipt it has.
TEST_F(LiveDeliveryTests, ARangeReadAheadFailsThePassOnlyAtItsOwnTurn) {
    for (const bool networkStays : {false, true}) {
        allowed = true;
        const RecordingManifest m = live(3);
        std::filesystem::remove(store->recordingFolder(m.id) / m.ranges[1].filename());
        transfer->sent.clear();
        transfer->onUpload = [&] { allowed = networkStays; };
        service.coverages = {FakeRecordingsService::coverage({}, "recording")};
        run(m.id);
        EXPECT_EQ(transfer->sent, std::vector<UUID>{m.ranges[0].id}) << networkStays;
        // A normal end stores the receipt; the failed read fails the pass before it is stored.
        EXPECT_EQ(store->load(m.id).durableRangeIDs, networkStays ? std::set<UUID>{} : std::set<UUID>{m.ranges[0].id})
            << networkStays;
    }
    transfer->onUpload = nullptr;
}

// The ranges ahead are read eight in one store step, the next eight starting as the first of a batch is taken; each
// keeps its own outcome, a failed read (a removed file, or a store step refused as a whole) counts only at its own
// range, and a range taken out of turn is read anew.
TEST_F(LiveDeliveryTests, RangesAreReadAheadEightInAStepEachWithItsOwnOutcome) {
    const RecordingManifest m = live(20);
    std::filesystem::remove(store->recordingFolder(m.id) / m.ranges[3].filename());
    RangeReadAhead reads(access, m.ranges, m.id);
    const int before = access->bodies;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        RangeRead read = loop.runUntilDone(reads.take(i));
        if (i % RangeReadAhead::kBatch == 0) {
            loop.runUntilIdle();  // the batch after this one is read meanwhile, with no take waiting for it
            EXPECT_EQ(access->bodies - before, std::min<int>(static_cast<int>(i / RangeReadAhead::kBatch) + 2, 3)) << i;
        }
        if (i == 3) {
            EXPECT_ANY_THROW(read.take());
        } else {
            EXPECT_EQ(read.take(), store->audio(m.ranges[i], m.id)) << i;
        }
    }
    EXPECT_EQ(access->bodies - before, 3);  // 8 + 8 + 4

    RangeReadAhead refused(access, m.ranges, m.id);
    access->failFrom = access->bodies + 1;
    RangeRead first = loop.runUntilDone(refused.take(0));
    EXPECT_THROW(first.take(), RecordingError);
    access->failFrom = std::numeric_limits<int>::max();
    EXPECT_EQ(loop.runUntilDone(refused.take(5)).take(), store->audio(m.ranges[5], m.id));
    loop.runUntilIdle();  // the reads started ahead end before the loop does
}

// A long pass writes each batch of receipts while the uploads after it go on. A write that fails still fails the
// pass, once the uploads it overlapped are done; the next pass takes what the service holds from the coverage.
TEST_F(LiveDeliveryTests, AFailedReceiptWriteFailsThePassAndTheNextPassSendsNothingTheServiceHolds) {
    const RecordingManifest m = live(260);
    service.coverages = {FakeRecordingsService::coverage({}, "recording")};
    transfer->hold = true;
    // The first 256 receipts are written while range 257 uploads, and that write fails.
    transfer->onUpload = [&] {
        if (transfer->sent.size() == 257) access->failFrom = access->bodies + 1;
        if (transfer->sent.size() == 258) access->failFrom = std::numeric_limits<int>::max();
    };
    const TaskHandle<void> pass = spawn(loop, delivery->run(m.id, false));
    for (loop.runUntilIdle(); !pass.isDone(); loop.runUntilIdle()) transfer->release();
    transfer->hold = false;
    transfer->onUpload = nullptr;
    EXPECT_EQ(transfer->sent.size(), 260u);
    EXPECT_EQ(service.checkpoints.size(), 9u);
    EXPECT_TRUE(delivery->waitingForNetwork().get().contains(m.id));
    EXPECT_FALSE(delivery->trusted().contains(m.id));
    const RecordingManifest stored = store->load(m.id);
    EXPECT_TRUE(stored.durableRangeIDs.empty());  // the last batch waited for the failed one
    EXPECT_EQ(stored.liveCheckpoint, std::nullopt);

    std::vector<nlohmann::json> held;
    for (const AudioRange& r : m.ranges) held.push_back(FakeRecordingsService::range(r, true));
    nlohmann::json coverage = FakeRecordingsService::coverage(held, "recording");
    coverage["live_checkpoint"] = checkpointInfo(9, 260 * 8000, false);
    service.coverages = {coverage};
    run(m.id);
    EXPECT_EQ(transfer->sent.size(), 260u);
    EXPECT_EQ(service.checkpoints.size(), 9u);
    EXPECT_EQ(service.counts["seal"], 1);
    EXPECT_EQ(store->load(m.id).durableRangeIDs.size(), 260u);
    EXPECT_FALSE(delivery->waitingForNetwork().get().contains(m.id));
}

// A checkpoint reads the manifest as a load handed over at its moment would: a change made just before is in it,
// and one handed to the store before it and still running is waited for.
TEST_F(LiveDeliveryTests, ACheckpointSeesTheChangesHandedToTheStoreBeforeIt) {
    for (const bool queued : {false, true}) {
        const RecordingManifest m = live(33, false);
        auto serial = std::make_shared<SerialRecordingStoreAccess>(store);
        auto overQueue =
            LiveDelivery::create(ServiceClient("https://svc.test", service.http, "dev"), serial, transfer, gate, &loop);
        overQueue->setContext([this] { return context; });
        overQueue->setNetworkAllowed([] { return true; });
        service.coverages = {FakeRecordingsService::coverage({}, "recording")};
        service.checkpoints.clear();
        transfer->sent.clear();
        OnceSignal reached;
        transfer->onUpload = [&] {
            if (transfer->sent.size() != 32) return;
            if (queued) {
                transfer->hold = true;  // this upload waits while the change is handed over
                spawn(loop, serial->perform<void>([id = m.id](RecordingStore& s) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    s.transition(id, CaptureState::paused, 0);
                }));
            } else {
                store->transition(m.id, CaptureState::paused, 0);
            }
            reached.fire();
        };
        const TaskHandle<void> pass = spawn(loop, overQueue->run(m.id, false));
        loop.runUntilDone([&]() -> Task<void> { co_await waitFor(reached); }());
        loop.runUntilIdle();  // the change is on the store's queue now
        transfer->hold = false;
        transfer->release();
        loop.runUntilDone(pass.value());
        transfer->onUpload = nullptr;
        ASSERT_FALSE(service.checkpoints.empty()) << queued;
        EXPECT_EQ(service.checkpoints[0]["ranges"].size(), 32u) << queued;
        EXPECT_EQ(service.checkpoints[0]["paused"], true) << queued;
        EXPECT_EQ(store->load(m.id).capture, CaptureState::paused) << queued;
    }
}

TEST_F(LiveDeliveryTests, TheCreditWaitIsClearedUnlessTheServiceStillHoldsItForCredit) {
    for (const auto& [phase, cleared] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {"pending_credit", false}, {"complete", true}, {std::nullopt, true}}) {
        const RecordingManifest m = live(1);
        store->markProcessing(m.id, ProcessingState::waitingForCredit, std::string(LiveDelivery::kNoCreditMessage));
        service.coverages = {FakeRecordingsService::coverage({}, "recording"),
                             FakeRecordingsService::coverage({}, phase)};
        run(m.id);
        const RecordingManifest stored = store->load(m.id);
        EXPECT_EQ(stored.processing != ProcessingState::waitingForCredit, cleared) << phase.value_or("none");
    }
}

}  // namespace
}  // namespace orvan
