/*
 * Drives live streaming against a scripted transport, a manual clock and a store, with one run
 * loop serving both the streaming object and its lanes. A test saves a live recording, hands its
 * manifest to update, allows the network and runs the loop; it then looks at the requests the
 * transport kept, the calls the callbacks gathered and what the store holds. Work queued on the
 * loop waits until the loop is run, so a test can change things between a call and its effects.
 * The fixture's switches for refused uploads and checkpoints are read at each request, so they can
 * be flipped midway through a test.
 */
#include "recordings/live/LiveStreaming.h"

#include <gtest/gtest.h>

#include "base/Json.h"
#include "base/async/RunLoop.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/live/ServerClock.h"
#include "recordings/live/testdata/LiveTestSupport.h"
#include "recordings/store/HeldAudio.h"
#include "recordings/store/testdata/StoreTestFixture.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using testing::InlineStoreAccess;
using testing::ScriptedTransport;

// Scripted replies are written as JSON values and go out as bytes, the form the handler has to
// return.
Bytes streamBytes(const nlohmann::json& j) { return toBytes(j.dump()); }

class LiveStreamingTests : public testing::StoreTest {
protected:
    LiveStreamingTests() {
        // The method is looked at before the path, so every PUT is answered as a range upload. The
        // last path segment is echoed as the range's id: a path ending in "/ranges/abc" is
        // answered with range_id "abc" and durable true.
        transport->handler = [this](const ScriptedTransport::Request& r) -> std::optional<Bytes> {
            if (r.method == "PUT") {
                if (putStatus) throw LaneError(putStatus, putCode, false);
                return streamBytes({{"range_id", r.path.substr(r.path.rfind('/') + 1)}, {"durable", true}});
            }
            if (r.path.ends_with("/live/checkpoint")) {
                if (budgetCheckpoint) throw LaneError(402, "capture_budget_exceeded", false);
                // The reply repeats the revision and total that were sent, so a checkpoint is
                // acknowledged exactly as asked for, whatever revision the lane started from.
                const auto body = parseJson(r.body);
                return streamBytes({{"revision", body["revision"]}, {"total_samples", body["total_samples"]}});
            }
            if (r.path.ends_with("/seal")) return toBytes("{\"phase\":\"sealed\"}");
            return streamBytes(nlohmann::json::object());
        };
        // The callbacks only append to the fixture's vectors, so tests can compare both the order
        // and the number of calls after running the loop.
        streaming->setOnManifest([this](const RecordingManifest& m) { manifests.push_back(m); });
        streaming->setOnStop([this](const UUID& id, const std::string& reason) { stops.push_back({id, reason}); });
        streaming->setOnBlocked([this](const UUID& id, const std::string& code) { blocks.push_back({id, code}); });
        streaming->setOnStatus([this](const UUID& id, const LiveLane::Status& s, bool slow) {
            statuses.push_back({id, s, slow});
        });
    }
    // Settles everything while the fixture's members still exist, since the callbacks and the
    // transport's handler use them through this. Streams are ended first, then requests still held
    // by the transport are failed until none is left.
    ~LiveStreamingTests() override {
        streaming->endAll();
        loop.runUntilIdle();
        while (!transport->held.empty()) {
            // The held requests are moved out before any is resumed, because resuming one may lead
            // to another being held, which would change the container during the loop. New ones
            // are picked up by the next round of the while.
            auto held = std::move(transport->held);
            transport->held.clear();
            for (auto& [i, c] : held) c.resumeThrowing(LaneError(0, "network_error", true));
            loop.runUntilIdle();
        }
        loop.advance(60s);
    }

    // A live recording bound to the service, with `ranges` stored ranges of 8,000 samples.
    RecordingManifest live(int ranges = 0, std::optional<LiveCheckpointMark> mark = {}) {
        // The sample rate is 16,000, so a range of 8,000 samples is half a second of audio; the
        // expected seconds in the tests follow from this.
        RecordingManifest m =
            RecordingManifest::make(UUID::random(), identity, "Meeting", std::chrono::system_clock::now(), 16000);
        m.liveCapture = true;
        m.serverRecordingID = remote;
        m.liveCheckpoint = mark;
        // The manifest has to be in the store before the ranges are added, because append finds
        // the recording by its id alone.
        store->save(m);
        // Ranges lie end to end, starting at samples 0, 8,000 and so on. Each is filled from a
        // different value, i + 1, and append hands back the manifest with the new range in it.
        for (int i = 0; i < ranges; ++i) m = store->append(samplesBytes(8000, std::uint8_t(i + 1)), 8000, m.id);
        return store->load(m.id);
    }
    TimePoint now() const { return clock.wallNow(); }
    std::vector<ScriptedTransport::Request> reports() const { return transport->to("/diagnostics"); }
    // Needs at least one report to have been sent, as it takes the last element without checking.
    nlohmann::json lastReport() const { return parseJson(reports().back().body); }

    // Shared by the stop and blocked callbacks: text is the reason for the one and the code for
    // the other. The comparison lets whole vectors be checked at once.
    struct Call {
        UUID id;
        std::string text;
        bool operator==(const Call&) const = default;
    };
    struct Polled {
        UUID id;
        LiveLane::Status status;
        bool slow;
    };

    AllowBlocking allowBlocking;
    // Members are built in this order, and later ones take earlier ones: the loop needs the clock,
    // and the streaming object needs the transport, server clock, store access and gate. Moving
    // one above what it uses would hand over something not yet built.
    ManualClock clock;
    RunLoop loop{clock};
    UUID remote = *UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // Zero lets uploads succeed; any other value is thrown as the status of each PUT, together
    // with putCode.
    int putStatus = 0;
    bool budgetCheckpoint = false;
    std::optional<std::string> putCode;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    // Server time is derived from the manual clock, so it moves only when a test advances that
    // clock and capture times can be compared exactly.
    std::shared_ptr<ServerClock> serverClock = std::make_shared<ServerClock>(
        [this] { return std::chrono::duration<double, std::milli>(clock.wallNow().time_since_epoch()).count(); });
    std::shared_ptr<InlineStoreAccess> access = std::make_shared<InlineStoreAccess>(store);
    std::shared_ptr<LiveFirst> gate = std::make_shared<LiveFirst>(loop);
    // Callbacks and lanes get the same loop, so one runUntilIdle carries a range from the store
    // through the upload to the callbacks.
    std::shared_ptr<LiveStreaming> streaming = LiveStreaming::create({.recorder = access,
                                                                      .transport = transport,
                                                                      .clock = serverClock,
                                                                      .device = "desktop",
                                                                      .client = "macos",
                                                                      .liveFirst = gate,
                                                                      .time = clock,
                                                                      .loop = &loop,
                                                                      .lanes = &loop});
    std::vector<RecordingManifest> manifests;
    std::vector<Call> stops;
    std::vector<Call> blocks;
    std::vector<Polled> statuses;
};

// A manifest that is not live, is deleted or has no server recording is passed over entirely: it
// neither starts a stream nor ends one.
TEST_F(LiveStreamingTests, OnlyALiveBoundRecordingStreams) {
    const std::vector<std::pair<const char*, std::function<void(RecordingManifest&)>>> refusals = {
        {"not live", [](RecordingManifest& m) { m.liveCapture.reset(); }},
        {"live false", [](RecordingManifest& m) { m.liveCapture = false; }},
        {"deleted", [](RecordingManifest& m) { m.deletedLocally = true; }},
        {"unbound", [](RecordingManifest& m) { m.serverRecordingID.reset(); }},
    };
    const RecordingManifest base = live(1);
    for (const auto& [name, change] : refusals) {
        RecordingManifest m = base;
        change(m);
        streaming->update(m);
        EXPECT_FALSE(streaming->isStreaming(m.id)) << name;
    }
    // Nor do they end a stream that runs.
    streaming->update(base);
    for (const auto& [name, change] : refusals) {
        RecordingManifest m = base;
        // A stopped capture would by itself end a running stream, so the stream surviving here
        // shows that the refusal is decided before the capture state is looked at.
        m.capture = CaptureState::stopped;
        change(m);
        streaming->update(m);
        EXPECT_TRUE(streaming->isStreaming(m.id)) << name;
    }
    loop.runUntilIdle();
    // Ending a stream sends a stop report, so having none confirms that no stream was ended and
    // restarted along the way.
    EXPECT_TRUE(reports().empty());
}

TEST_F(LiveStreamingTests, ALaneStartsAtTheMarkOfflineUntilTheNetworkIsAllowedThenStoresReceiptsAndMarks) {
    // The stored mark holds revision 4 and no samples, so the first checkpoint sent must carry
    // revision 5.
    const RecordingManifest m = live(2, LiveCheckpointMark{4, 0});
    streaming->update(m);
    EXPECT_TRUE(streaming->isStreaming(m.id));
    EXPECT_FALSE(gate->isOpen());  // "connecting"
    loop.runUntilIdle();
    EXPECT_TRUE(transport->requests.empty());  // device-offline until the network is allowed

    streaming->setNetwork(true);
    loop.runUntilIdle();
    ASSERT_EQ(transport->to("/ranges/").size(), 2u);
    EXPECT_EQ(transport->requests[0].path,
              "/api/v1/recordings/" + remote.lowercase() + "/ranges/" + m.ranges[0].id.lowercase());
    const auto checkpoints = transport->to("/live/checkpoint");
    ASSERT_FALSE(checkpoints.empty());
    EXPECT_EQ(parseJson(checkpoints[0].body)["revision"], 5);  // the lane went on from the stored mark

    const RecordingManifest stored = store->load(m.id);
    // Both receipts reached the store, and the mark covers the two ranges together: 2 × 8,000 =
    // 16,000 samples.
    EXPECT_EQ(stored.durableRangeIDs, (std::set<UUID>{m.ranges[0].id, m.ranges[1].id}));
    ASSERT_TRUE(stored.liveCheckpoint);
    EXPECT_EQ(stored.liveCheckpoint->totalSamples, 16000);
    ASSERT_FALSE(manifests.empty());
    EXPECT_EQ(manifests.back().liveCheckpoint, stored.liveCheckpoint);
    const LiveStreaming::Stream* s = streaming->stream(m.id);
    ASSERT_NE(s, nullptr);
    // Once a range is durable its entry and its capture time are dropped, while its lag stays
    // counted in the diagnostics, one for each of the two ranges.
    EXPECT_TRUE(s->ranges.empty());
    EXPECT_TRUE(s->capturedAt.empty());
    EXPECT_EQ(s->diagnostics.lagCount(), 2u);
}

TEST_F(LiveStreamingTests, RangesAreTimedWhenFirstSeenAndPausesLeftOutOfTheCapturedTime) {
    RecordingManifest m = live(2);
    // Marking the first range durable leaves only the one starting at sample 8,000 to be tracked,
    // which is the key expected in both maps.
    m.durableRangeIDs = {m.ranges[0].id};
    m.gaps.push_back({16000, 24000, "pause"});
    m.gaps.push_back({24000, 32000, "lost"});
    streaming->update(m);
    const double first = serverClock->serverNow();
    const LiveStreaming::Stream* s = streaming->stream(m.id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ranges.size(), 1u);  // the durable range is neither kept nor timed
    EXPECT_EQ(s->capturedAt, (std::map<std::int64_t, double>{{8000, first}}));
    // The ranges give 16,000 samples and the lost gap another 8,000, while the 8,000 of the pause
    // are left out: 24,000 / 16,000 = 1.5 seconds.
    EXPECT_DOUBLE_EQ(s->capturedSeconds, 24000 / 16000.0);

    // Seen again later, and replaced by another range at the same start: the first time stays.
    clock.advance(5s);
    streaming->update(m);
    // Capture times are kept by start sample and not by range id, so a new id at 8,000 replaces
    // the range but not its time, even though the clock is 5 seconds further on.
    AudioRange other = m.ranges[1];
    other.id = UUID::random();
    m.ranges[1] = other;
    streaming->update(m);
    EXPECT_EQ(s->capturedAt.at(8000), first);
    EXPECT_EQ(s->ranges.at(8000).id, other.id);
    loop.runUntilIdle();
}

TEST_F(LiveStreamingTests, AManifestThatNoLongerStreamsEndsTheStreamWithAStopReport) {
    for (auto change : std::vector<std::function<void(RecordingManifest&)>>{
             [](RecordingManifest& m) { m.capture = CaptureState::stopped; },
             [](RecordingManifest& m) { m.capture = CaptureState::interrupted; },
             [](RecordingManifest& m) { m.capture = CaptureState::importing; },
             [](RecordingManifest& m) { m.liveError = "Live text stopped."; }}) {
        // Reports pile up over the four cases, so each case counts from the number it found.
        const std::size_t before = reports().size();
        RecordingManifest m = live(1);
        streaming->update(m);
        change(m);
        streaming->update(m);
        EXPECT_FALSE(streaming->isStreaming(m.id));
        // The gate opens as soon as the stream ends, before the loop has run and sent the report.
        EXPECT_TRUE(gate->isOpen());
        loop.runUntilIdle();
        ASSERT_EQ(reports().size(), before + 1);
        EXPECT_EQ(reports().back().path, "/api/v1/recordings/" + remote.lowercase() + "/diagnostics");
        EXPECT_EQ(reports().back().headers.value("Content-Type"), "application/json");
        EXPECT_EQ(lastReport()["reason"], "stop");
        // A second ending, or the ending of a recording that never streamed, sends nothing.
        streaming->update(m);
        streaming->end(UUID::random());
        loop.runUntilIdle();
        EXPECT_EQ(reports().size(), before + 1);
    }
    // A paused recording keeps streaming.
    RecordingManifest paused = live(1);
    // Paused is the one capture state tried here that does not end the stream.
    paused.capture = CaptureState::paused;
    streaming->update(paused);
    EXPECT_TRUE(streaming->isStreaming(paused.id));
}

TEST_F(LiveStreamingTests, TicksWorkOnceASecondAndReportEveryThirtySeconds) {
    const RecordingManifest m = live(1);
    streaming->update(m);
    streaming->setNetwork(true);
    loop.runUntilIdle();
    // The clock stands still for the first ticks; the time given to tick is what decides whether
    // it works.
    const TimePoint t0 = now();
    streaming->tick(t0);  // the first tick always works
    loop.runUntilIdle();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].status.state, "live");
    EXPECT_FALSE(statuses[0].slow);
    EXPECT_TRUE(gate->isOpen());
    // Ticks at 250, 500 and 750 ms fall within the second after the first one and poll nothing;
    // the tick at exactly 1 s polls again.
    for (int i = 1; i < 4; ++i) streaming->tick(t0 + i * 250ms);
    loop.runUntilIdle();
    EXPECT_EQ(statuses.size(), 1u);
    streaming->tick(t0 + 1s);
    loop.runUntilIdle();
    EXPECT_EQ(statuses.size(), 2u);

    // An "interrupt" report counts as the last one for the interval.
    clock.advance(10s);
    streaming->report(m.id, "interrupt");
    const TimePoint reported = now();
    // The last tick of this loop comes 29 s after the interrupt report, so no interval report may
    // be sent yet. Counted from t0 instead, one would have been due at 30 s, which is 20 s into
    // this loop.
    while (now() < reported + 29s) {
        clock.advance(1s);
        streaming->tick(now());
    }
    loop.runUntilIdle();
    ASSERT_EQ(reports().size(), 1u);
    clock.advance(1s);
    // Exactly 30 s after the interrupt report the interval is reached, so the limit itself counts.
    streaming->tick(now());
    loop.runUntilIdle();
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(lastReport()["reason"], "interval");
    EXPECT_EQ(lastReport()["live_state"], "live");
}

TEST_F(LiveStreamingTests, AStoppedLaneIsToldOnceAndThenReportedBlockedAtEachPoll) {
    putStatus = 403;  // access revoked
    const RecordingManifest m = live(1);
    streaming->update(m);
    streaming->setNetwork(true);
    loop.runUntilIdle();
    // The refused upload reaches the owner as a reason, not as a status: 403 becomes
    // "access_revoked". The stream is left in place for the owner to end.
    EXPECT_EQ(stops, (std::vector<Call>{{m.id, "access_revoked"}}));
    EXPECT_TRUE(streaming->isStreaming(m.id));  // until the owner ends it
    streaming->tick(now());
    // The later time is passed in without moving the clock, so two polls are queued before the
    // loop answers either. Each gives one status and one blocked call.
    streaming->tick(now() + 1s);
    loop.runUntilIdle();
    EXPECT_EQ(blocks, (std::vector<Call>{{m.id, "access_revoked"}, {m.id, "access_revoked"}}));
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_TRUE(statuses[0].status.held);

    // A poll whose stream ended while the lane was asked calls nothing.
    streaming->tick(now() + 2s);
    // The poll has been asked for but not answered when the stream ends, so the answer must find
    // the stream gone and be dropped; the counts stay at two.
    streaming->end(m.id);
    loop.runUntilIdle();
    EXPECT_EQ(statuses.size(), 2u);
    EXPECT_EQ(blocks.size(), 2u);
}

TEST_F(LiveStreamingTests, ReportsCarryThePolledStateSafetyAndVisibility) {
    const RecordingManifest m = live(2);
    streaming->update(m);  // offline: nothing is sent
    streaming->report(m.id, "interrupt");
    loop.runUntilIdle();
    nlohmann::json r = lastReport();
    EXPECT_FALSE(r.contains("live_state"));  // no status polled yet
    // The pending time comes from the last poll, so it is zero here although two ranges are
    // already waiting.
    EXPECT_EQ(r["pending_seconds"], 0.0);
    EXPECT_EQ(r["safety_state"], "ok");
    EXPECT_EQ(r["client"], "macos");
    EXPECT_EQ(r["device"], "desktop");

    streaming->tick(now());
    loop.runUntilIdle();
    streaming->setSafety(m.id, "disk_low");
    streaming->setSafety(m.id, "disk_low");
    // The 250 changes name no recording, yet they reach the running stream, whose list stops
    // growing at 200 entries.
    for (int i = 0; i < 250; ++i) streaming->seen(i % 2 ? "visible" : "hidden");
    streaming->report(m.id, "interrupt");
    loop.runUntilIdle();
    r = lastReport();
    EXPECT_EQ(r["live_state"], "offline");
    EXPECT_EQ(r["pending_seconds"], 1.0);  // 16,000 unsent samples
    // The report states a general "unavailable" for the safety code, while the code itself appears
    // in the event's name, after "safety_".
    EXPECT_EQ(r["safety_state"], "unavailable");
    EXPECT_EQ(r["events"].size(), 2u);
    EXPECT_EQ(r["events"][0]["code"], "safety_disk_low");
    EXPECT_EQ(r["events"][0]["severity"], "warning");
    EXPECT_EQ(streaming->stream(m.id)->diagnostics.visibility().size(), 200u);

    // Clearing the code brings the state back to "ok" and leaves the number of events at two.
    streaming->setSafety(m.id, std::nullopt);
    streaming->report(m.id, "interrupt");
    loop.runUntilIdle();
    EXPECT_EQ(lastReport()["safety_state"], "ok");
    EXPECT_EQ(lastReport()["events"].size(), 2u);
    streaming->setSafety(UUID::random(), "x");  // no stream: nothing
}

TEST_F(LiveStreamingTests, SealAtBoundaryEndsTheStreamAtOnceWhileTheLaneDrainsAndSeals) {
    const RecordingManifest m = live(2);
    streaming->update(m);
    // The lane is fetched before sealing, because afterwards the stream is gone and the test could
    // no longer reach the lane to close it.
    const std::shared_ptr<LiveLane> draining = streaming->stream(m.id)->lane;
    streaming->sealAtBoundary(m.id);
    EXPECT_FALSE(streaming->isStreaming(m.id));
    loop.runUntilIdle();
    EXPECT_TRUE(transport->to("/seal").empty());  // the lane is device-offline: it cannot drain yet
    EXPECT_EQ(lastReport()["reason"], "stop");
    EXPECT_TRUE(gate->isOpen());
    streaming->setNetwork(true);  // reaches running streams only
    loop.runUntilIdle();
    EXPECT_TRUE(transport->to("/seal").empty());

    // After a budget stop the owner seals at the boundary: the lane seals what was acknowledged.
    budgetCheckpoint = true;
    streaming->setOnStop([this](const UUID& id, const std::string& reason) {
        stops.push_back({id, reason});
        // The owner seals from inside the stop callback, so the streaming object has to cope with
        // a stream being removed while it is reporting on it.
        if (reason == "budget") streaming->sealAtBoundary(id);
    });
    const RecordingManifest n = live(1);
    // The network was allowed earlier in the test and the setting is kept, so this new stream goes
    // online without another call.
    streaming->update(n);
    loop.runUntilIdle();
    EXPECT_EQ(stops, (std::vector<Call>{{n.id, "budget"}}));
    EXPECT_FALSE(streaming->isStreaming(n.id));
    // The one seal belongs to the second recording, as the first lane is still offline. That lane
    // is closed by hand so that it does not wait on.
    EXPECT_EQ(transport->to("/seal").size(), 1u);
    loop.runUntilDone(draining->close());
}

TEST_F(LiveStreamingTests, StoreStepsThatFailCallNothing) {
    const RecordingManifest m = live(1);
    streaming->setNetwork(true);
    // The limit is set from the current count just before update, so store steps taken earlier do
    // not shift which one is the first to fail.
    access->failFrom = access->bodies + 2;  // the range is read; the receipt and the mark are refused
    streaming->update(m);
    loop.runUntilIdle();
    EXPECT_EQ(transport->to("/ranges/").size(), 1u);
    EXPECT_FALSE(transport->to("/live/checkpoint").empty());
    // The manifest callback follows a successful write, so refused writes give no call even though
    // the service accepted both the range and the checkpoint.
    EXPECT_TRUE(manifests.empty());
    EXPECT_TRUE(store->load(m.id).durableRangeIDs.empty());
    // The bookkeeping of the range is done all the same.
    EXPECT_TRUE(streaming->stream(m.id)->ranges.empty());
    EXPECT_EQ(streaming->stream(m.id)->diagnostics.lagCount(), 1u);
}

TEST_F(LiveStreamingTests, TasksAfterTheObjectIsGoneDoNothing) {
    const RecordingManifest m = live(1);
    streaming->setNetwork(true);
    streaming->update(m);
    // Holding the lane here keeps it alive after the streaming object is gone, so that it can be
    // closed afterwards.
    std::shared_ptr<LiveLane> lane = streaming->stream(m.id)->lane;
    streaming.reset();  // destroying closes no lane
    loop.runUntilIdle();
    EXPECT_TRUE(transport->to("/ranges/").empty());  // the read finds no object and gives nothing
    EXPECT_TRUE(manifests.empty());
    loop.runUntilDone(lane->close());
    // The fixture's destructor calls endAll through this pointer, so an object must be in place
    // again before the test returns.
    streaming = LiveStreaming::create({.recorder = access,
                                       .transport = transport,
                                       .clock = serverClock,
                                       .time = clock,
                                       .loop = &loop,
                                       .lanes = &loop});
}

}  // namespace
}  // namespace orvan
