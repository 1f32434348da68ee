/*
 * Drives a LiveLane against a scripted transport and a clock moved by hand, so that uploads,
 * checkpoints, backoffs and seals happen in a fixed order without real waiting. The transport's
 * handler decides the fate of a call: bytes answer it, a thrown LaneError fails it, and nullopt
 * leaves it in `held` until the test resumes it. Lane calls mostly go through `run`, which drains
 * the loop without moving time, so the checks that follow see everything the lane could do at that
 * moment. Outcomes are read from the recorded events, the transport's requests and the lane's own
 * parts, state and status.
 */
#include "recordings/live/LiveLane.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <mutex>

#include "base/Json.h"
#include "base/async/RunLoop.h"
#include "recordings/live/testdata/LiveTestSupport.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using Event = LiveLane::Event;

using testing::ScriptedTransport;

Bytes laneBytes(const nlohmann::json& j) { return toBytes(j.dump()); }

class LiveLaneTests : public ::testing::Test {
protected:
    // Declared before the loop, which is built from it: members are constructed in this order and
    // destroyed in reverse.
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    UUID remote = UUID::random();
    Identity identity{"u1", "w1"};
    std::vector<Event> events;
    std::vector<UUID> ids;
    // While false, bytesAt gives the lane nothing to upload, as if the audio of a range could not
    // be read.
    bool readable = true;
    std::shared_ptr<LiveLane> lane;
    // Keeps each lane of a test that calls make more than once, since `lane` points only to the
    // latest and TearDown has to close them all.
    std::vector<std::shared_ptr<LiveLane>> lanes;
    // A copy of the confirming handler, so that a test can wrap it or put it back after replacing
    // the transport's own.
    std::function<std::optional<Bytes>(const ScriptedTransport::Request&)> defaultHandler;

    void SetUp() override {
        for (int i = 0; i < 8; ++i) ids.push_back(UUID::random());
        // By default the service confirms every range and every checkpoint.
        transport->handler = defaultHandler = [](const ScriptedTransport::Request& r) -> std::optional<Bytes> {
            // The id is echoed from the path because the lane takes a range as durable only when
            // the reply names that range and says durable.
            if (r.method == "PUT") return laneBytes({{"range_id", idInPath(r.path)}, {"durable", true}});
            if (r.path.ends_with("/live/checkpoint")) {
                const auto body = parseJson(r.body);
                // Both values must match what was posted. A different total is treated as an
                // invalid acknowledgement and sends the lane to ask for coverage.
                return laneBytes({{"revision", body["revision"]}, {"total_samples", body["total_samples"]}});
            }
            if (r.path.ends_with("/seal")) return toBytes("{\"phase\":\"sealed\"}");
            return laneBytes(nlohmann::json::object());
        };
    }
    // Makes a new current lane on the transport held at this moment; an earlier lane stays open
    // unless the test closes it. The 4 is the writer epoch seen in the headers and bodies below,
    // and the callbacks write to the fixture, so events of successive lanes share one list.
    void make(LiveLane::Mode mode = LiveLane::Mode::live, bool bearer = true) {
        lane = LiveLane::create({transport,
                                 remote,
                                 4,
                                 identity,
                                 mode,
                                 bearer,
                                 {0, 0},
                                 [this](std::int64_t start) -> Task<std::optional<Bytes>> { return bytesAt(start); },
                                 [this](const Event& e) { events.push_back(e); },
                                 LiveLane::wallNow(clock),
                                 LiveLane::sleepOn(clock)},
                                loop);
        lanes.push_back(lane);
    }
    void TearDown() override {
        // Every lane of the test is closed and every held call answered, so that no task is left waiting.
        for (const auto& made : lanes) run(made->close());
        while (!transport->held.empty()) {
            // The held calls are moved out before any is resumed, because a resumed lane may make
            // new calls that are held in turn. The outer loop goes on until none are left.
            auto held = std::move(transport->held);
            transport->held.clear();
            for (auto& [i, c] : held) c.resumeThrowing(LaneError(0, "network_error", true));
            loop.runUntilIdle();
        }
        // Lets timers that are still pending, such as a backoff, come due before the fixture goes
        // away.
        loop.advance(std::chrono::seconds(60));
    }
    // Gives 16 bytes whatever the length of the range, so bytesSent grows by 16 for each accepted
    // upload. The fill byte depends on the start sample.
    Task<std::optional<Bytes>> bytesAt(std::int64_t start) {
        if (!readable) co_return std::nullopt;
        co_return Bytes(16, std::uint8_t(start % 251));
    }
    // Takes what follows the last slash. With no slash, npos + 1 wraps to 0 and the whole string
    // is returned.
    static std::string idInPath(const std::string& path) { return path.substr(path.rfind('/') + 1); }
    // Runs a task as far as it can go without time passing, then returns its result or rethrows
    // its error. A task that needs the clock or a held reply throws "task still waiting" here, so
    // tests that expect a wait use spawn instead.
    template <class T>
    T run(Task<T> task) {
        TaskHandle<T> h = spawn(loop, std::move(task));
        loop.runUntilIdle();
        if (!h.isDone()) throw Error("task still waiting");
        return h.wait();
    }
    // Adds range i with the i-th id, so i must stay below 8. Because run drains the loop, the
    // upload and checkpoint it sets off have already been answered on return, unless the handler
    // holds or fails them.
    void range(int i, std::int64_t start, std::int64_t end, std::optional<double> capturedAt = {}) {
        run(lane->addRange(start, end, ids[i], "sha" + std::to_string(i), capturedAt, false));
    }
    std::vector<Event> eventsOf(Event::Kind kind) const {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }
    // Seconds since the epoch on the manual clock, the unit of a part's retryAt. Comparisons allow
    // 1e-6 for rounding in the double.
    double now() const { return std::chrono::duration<double>(clock.wallNow().time_since_epoch()).count(); }
};

TEST_F(LiveLaneTests, TheQueueTakesOnlyPartsThatContinueIt) {
    make();
    run(lane->setDeviceOffline(true));  // nothing is sent while the queue is looked at
    range(0, 0, 8000);
    // Refused because it starts at 16000 while the queue ends at 8000. The next one starts in the
    // right place but is empty, and is refused too, which makes the two events.
    range(1, 16000, 24000);
    range(2, 8000, 8000);
    EXPECT_EQ(eventsOf(Event::Kind::event).size(), 2u);
    EXPECT_EQ(events[0], Event::diagnostic("lane_timeline_mismatch", "bug"));
    run(lane->addGap("pause", 8000, 9000));
    // Continues the previous gap with the same kind, so both become one part from 8000 to 12000.
    // The "lost" gap is of another kind and gets a part of its own.
    run(lane->addGap("pause", 9000, 12000));
    run(lane->addGap("lost", 12000, 13000));
    auto parts = run(lane->parts());
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].end, 12000);
    // A gap has no audio to upload, so it counts as durable from the start. For the same reason
    // unsentSamples is 8000 below, although the queue ends at 13000.
    EXPECT_TRUE(parts[1].durable);
    EXPECT_EQ(run(lane->end()), 13000);
    EXPECT_EQ(run(lane->unsentSamples()), 8000);

    RecordingManifest m;
    // Listed out of order on purpose. The range at 0 is already queued and is passed over, while
    // the one at 13000 continues the queue and arrives durable because its id is among
    // durableRangeIDs.
    m.ranges = {AudioRange{ids[3], 13000, 14000, "s3", {}}, AudioRange{ids[0], 0, 8000, "sha0", {}}};
    m.gaps = {TimelineGap{12500, 16000, "silence"}};
    m.durableRangeIDs = {ids[3]};
    m.capture = CaptureState::paused;
    events.clear();
    run(lane->feed(m, 5.0));
    parts = run(lane->parts());
    ASSERT_EQ(parts.size(), 4u);  // the range at 13000 first; the gap now starts before the end: a mismatch
    EXPECT_TRUE(parts[3].durable);
    EXPECT_EQ(parts[3].capturedAt, 5.0);
    EXPECT_EQ(events, std::vector<Event>{Event::diagnostic("lane_timeline_mismatch", "bug")});
    events.clear();
    run(lane->feed(m, 6.0));  // the refused gap now starts at the end: it is taken, cut there
    parts = run(lane->parts());
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[4], (LiveLane::Part{"silence", 14000, 16000, std::nullopt, std::nullopt, std::nullopt, true}));
    run(lane->feed(m, 7.0));  // all of it queued: nothing new
    EXPECT_EQ(run(lane->parts()).size(), 5u);
    EXPECT_TRUE(events.empty());

    RecordingManifest straddling;
    // Starts inside the queued timeline, which ends at 16000, so only the tail from 16000 to 20000
    // is added.
    straddling.gaps = {TimelineGap{10000, 20000, "lost"}};
    run(lane->feed(straddling, std::nullopt));
    parts = run(lane->parts());
    EXPECT_EQ(parts.back().start, 16000);
    EXPECT_EQ(parts.back().end, 20000);
}

TEST_F(LiveLaneTests, RangesAreUploadedCheckpointedAndSealed) {
    make();
    EXPECT_EQ(run(lane->state()), "connecting");
    // The capture time is sent in whole seconds with the fraction cut off, 1234.9 as "1234". The
    // NaN of the next range leaves the header out altogether.
    range(0, 0, 8000, 1234.9);
    range(1, 8000, 16000, std::numeric_limits<double>::quiet_NaN());
    run(lane->addGap("pause", 16000, 20000));
    const auto puts = transport->to("/ranges/");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[0].path, "/api/v1/recordings/" + remote.lowercase() + "/ranges/" + ids[0].lowercase());
    EXPECT_EQ(puts[0].headers, (HTTPHeaders{{"X-Writer-Epoch", "4"},
                                            {"X-Start-Sample", "0"},
                                            {"X-End-Sample", "8000"},
                                            {"X-SHA256", "sha0"},
                                            {"Content-Type", "application/octet-stream"},
                                            {"X-Captured-At", "1234"}}));
    // Two uploads of the 16 bytes that bytesAt returns.
    EXPECT_EQ(run(lane->bytesSent()), 32);
    EXPECT_EQ(puts[1].headers.value("X-Captured-At"), std::nullopt);
    EXPECT_EQ(eventsOf(Event::Kind::durable).size(), 2u);
    // A checkpoint follows each confirmed range and the gap.
    const auto posts = transport->to("/live/checkpoint");
    ASSERT_EQ(posts.size(), 3u);
    // Bodies can be compared as exact text because the JSON library writes object keys in sorted
    // order.
    EXPECT_EQ(toString(posts[0].body), R"({"from_sample":0,"gaps":[],"language_hints":[],"paused":false,"ranges":[)"
                                       R"({"end_sample":8000,"id":")" +
                                           ids[0].lowercase() +
                                           R"(","sha256":"sha0","start_sample":0}],)"
                                           R"("revision":1,"total_samples":8000,"vocabulary":[],"writer_epoch":4})");
    // Each checkpoint carries only what follows the last acknowledged sample. The second one was
    // acknowledged up to 16000, so the third starts there and lists the gap alone.
    EXPECT_EQ(toString(posts[2].body),
              R"({"from_sample":16000,"gaps":[{"end_sample":20000,"kind":"pause","start_sample":16000}],)"
              R"("language_hints":[],"paused":false,"ranges":[],"revision":3,"total_samples":20000,"vocabulary":[],)"
              R"("writer_epoch":4})");
    EXPECT_EQ(eventsOf(Event::Kind::acked),
              (std::vector<Event>{Event::ackedTo(8000, 1), Event::ackedTo(16000, 2), Event::ackedTo(20000, 3)}));
    // Acknowledged parts leave the queue; until then even a durable part stays in it.
    EXPECT_TRUE(run(lane->parts()).empty());
    EXPECT_EQ(run(lane->state()), "live");
    EXPECT_EQ(run(lane->status()), (LiveLane::Status{"live", 0, 20000, std::nullopt, false}));

    EXPECT_EQ(toString(run(lane->finish())), "{\"phase\":\"sealed\"}");
    // A live lane seals with just the total, since its checkpoints have already described the
    // ranges and gaps.
    EXPECT_EQ(toString(transport->to("/seal").back().body),
              R"({"mode":"journal","total_samples":20000,"writer_epoch":4})");
    EXPECT_EQ(events.back(), Event::sealedAt(20000));
}

TEST_F(LiveLaneTests, AtMostTwoUploadsWhileLiveAndFourWhileBehind) {
    make();
    // Holds every call, so the number of requests made shows how many uploads the lane allows at
    // once.
    transport->handler = [](const ScriptedTransport::Request&) -> std::optional<Bytes> { return std::nullopt; };
    for (int i = 0; i < 6; ++i) range(i, i * 16000, (i + 1) * 16000);
    EXPECT_EQ(transport->to("/ranges/").size(), 2u);  // "connecting"
    // One confirmed upload: live with 80,000 unsent, which is behind.
    auto [index, first] = transport->held.front();
    // Taken out before it is resumed, because the lane then starts further uploads that are held
    // as well.
    transport->held.pop_front();
    first.resume(laneBytes({{"range_id", idInPath(transport->requests[index].path)}, {"durable", true}}));
    loop.runUntilIdle();
    EXPECT_EQ(run(lane->state()), "behind");
    // Two uploads had gone out and one was answered. The other is still in flight, and three new
    // ones bring the lane to four at a time, so 2 + 3 = 5 requests in all.
    EXPECT_EQ(transport->to("/ranges/").size(), 5u);  // one more in flight and up to four
    for (auto& [i, c] : transport->held) c.resumeThrowing(LaneError(0, "network_error", true));
    transport->held.clear();
    loop.runUntilIdle();
}

TEST_F(LiveLaneTests, AFailedRangeWaitsOutTheBackoffWhileTheLaneGoesOn) {
    make();
    int failures = 0;
    // The current handler is copied into the lambda before the assignment replaces it, so
    // `original` is the confirming one and not this lambda itself.
    transport->handler = [&, original = transport->handler](const ScriptedTransport::Request& r) {
        if (r.method == "PUT" && failures < 2) {
            ++failures;
            throw LaneError(503, std::nullopt, false);
        }
        return original(r);
    };
    range(0, 0, 8000);
    // An error without a code is reported by its status, here "http_503".
    EXPECT_EQ(events.front(), Event::diagnostic("http_503", "warning"));
    EXPECT_NEAR(run(lane->parts())[0].retryAt, now() + 0.5, 1e-6);
    loop.advance(500ms);
    EXPECT_EQ(failures, 2);
    EXPECT_NEAR(run(lane->parts())[0].retryAt, now() + 1.0, 1e-6);
    // Stops one millisecond short of the second wait, to show that the range is not sent early;
    // the next millisecond makes it due.
    loop.advance(999ms);
    EXPECT_EQ(eventsOf(Event::Kind::durable).size(), 0u);
    loop.advance(1ms);
    EXPECT_EQ(eventsOf(Event::Kind::durable).size(), 1u);
}

// The backoff grows with the failures in a row only: a range accepted in between starts it again at its first step.
TEST_F(LiveLaneTests, ARangeRefusedAfterAnAcceptedOneWaitsTheFirstStepOfTheBackoff) {
    make();
    // The first range is refused twice and the second once, with an accepted upload between them.
    std::map<std::string, int> refusalsLeft = {{ids[0].lowercase(), 2}, {ids[1].lowercase(), 1}};
    transport->handler = [&](const ScriptedTransport::Request& r) -> std::optional<Bytes> {
        // With no checkpoint acknowledged, the first range stays queued after its upload, which is
        // why the second is at index 1 below.
        if (r.method != "PUT") return std::nullopt;  // checkpoints wait: only the uploads answer
        if (int& left = refusalsLeft[idInPath(r.path)]; left > 0) {
            --left;
            throw LaneError(503, std::nullopt, false);
        }
        return laneBytes({{"range_id", idInPath(r.path)}, {"durable", true}});
    };
    range(0, 0, 8000);
    loop.advance(500ms);
    EXPECT_NEAR(run(lane->parts())[0].retryAt, now() + 1.0, 1e-6);  // the second step
    loop.advance(1s);
    ASSERT_EQ(eventsOf(Event::Kind::durable).size(), 1u);
    range(1, 8000, 16000);
    // Had the two earlier refusals still counted, this third one would wait two seconds.
    EXPECT_NEAR(run(lane->parts())[1].retryAt, now() + 0.5, 1e-6);
    loop.advance(500ms);
    EXPECT_EQ(eventsOf(Event::Kind::durable).size(), 2u);
}

TEST_F(LiveLaneTests, CallsThatKeepFailingTurnTheLaneOffline) {
    make();
    transport->handler = [](const ScriptedTransport::Request&) -> std::optional<Bytes> {
        throw LaneError(0, "network_error", true);
    };
    range(0, 0, 8000);
    // Nine seconds of failures are not enough to change the state; at ten the lane reads
    // "offline".
    loop.advance(9s);
    EXPECT_EQ(run(lane->state()), "connecting");
    loop.advance(1s);
    EXPECT_EQ(run(lane->state()), "offline");
    // Being switched off by the caller shows as "off" and takes the place of the "offline" found
    // through failing calls.
    run(lane->setOffline(true));
    EXPECT_EQ(run(lane->state()), "off");
    run(lane->close());
}

TEST_F(LiveLaneTests, ARangeTheServiceDoesNotConfirmOrCannotBeRead) {
    make();
    transport->handler = [](const ScriptedTransport::Request& r) -> std::optional<Bytes> {
        // Says durable but names another range, so the lane must not take it as confirmation of
        // its own.
        if (r.method == "PUT") return toBytes(R"({"range_id": "other", "durable": true})");
        return toBytes("{}");
    };
    range(0, 0, 8000);
    EXPECT_EQ(events.front(), Event::diagnostic("durable_not_acknowledged", "warning"));
    run(lane->close());
    transport->handler = defaultHandler;
    make();
    readable = false;
    events.clear();
    range(0, 0, 8000);
    EXPECT_EQ(events.front(), Event::diagnostic("range_bytes_missing", "bug"));
    EXPECT_NEAR(run(lane->parts())[0].retryAt, now() + 0.5, 1e-6);  // not again at once
    // No new call is made for the range: the lane reads the bytes again when the backoff ends, and
    // this time gets them.
    readable = true;
    loop.advance(500ms);
    EXPECT_EQ(eventsOf(Event::Kind::durable).size(), 1u);
    run(lane->close());
}

TEST_F(LiveLaneTests, AnUploadReplyThatDoesNotSayDurableIsSentAgain) {
    struct Case {
        const char* name;
        nlohmann::json reply;  // besides the range's own id
    };
    const std::vector<Case> cases = {
        {"durable false", {{"durable", false}}},
        {"no durable", nlohmann::json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        events.clear();
        int puts = 0;
        transport->handler = [&](const ScriptedTransport::Request& r) -> std::optional<Bytes> {
            // Only the first upload gets the reply of the case. The counter moves on uploads
            // alone, since the method is tested first, and later ones are confirmed by the default
            // handler.
            if (r.method == "PUT" && puts++ == 0) {
                nlohmann::json reply = c.reply;
                reply["range_id"] = idInPath(r.path);
                return laneBytes(reply);
            }
            return defaultHandler(r);
        };
        range(0, 0, 8000);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), Event::diagnostic("durable_not_acknowledged", "warning"));
        const std::vector<LiveLane::Part> parts = run(lane->parts());
        ASSERT_EQ(parts.size(), 1u);  // not taken out by a checkpoint
        EXPECT_FALSE(parts[0].durable);
        // All 8000 samples still count as unsent, although the upload did get a reply.
        EXPECT_EQ(run(lane->status()).unsentSamples, 8000);
        loop.advance(500ms);  // its backoff
        EXPECT_EQ(puts, 2);
        EXPECT_EQ(eventsOf(Event::Kind::durable).size(), 1u);
        run(lane->close());
    }
}

TEST_F(LiveLaneTests, AfterTheFirstConfirmedUploadUpTo48000UnsentSamplesStillReadLive) {
    struct Case {
        std::int64_t unsent;
        const char* state;
    };
    // Gives each lane two ids of its own. The first lane's calls are still held during the second
    // case, and the lookup by id must not find them.
    int next = 0;
    for (const Case& c : {Case{48000, "live"}, Case{48001, "behind"}}) {
        SCOPED_TRACE(c.unsent);
        make();
        transport->handler = [](const ScriptedTransport::Request&) -> std::optional<Bytes> { return std::nullopt; };
        const int first = next;
        next += 2;
        range(first, 0, 8000);
        // Once the first range is confirmed, this one is all that is unsent, so its length is
        // exactly the number under test: 48000 reads live and 48001 reads behind.
        range(first + 1, 8000, 8000 + c.unsent);
        EXPECT_EQ(run(lane->state()), "connecting");
        const std::string confirmed = ids[first].lowercase();
        auto held = std::find_if(transport->held.begin(), transport->held.end(), [&](const auto& call) {
            return transport->requests[call.first].path.ends_with("/ranges/" + confirmed);
        });
        ASSERT_NE(held, transport->held.end());
        // Copied out before the erase, which would leave the iterator invalid.
        auto call = held->second;
        transport->held.erase(held);
        call.resume(laneBytes({{"range_id", confirmed}, {"durable", true}}));
        loop.runUntilIdle();
        EXPECT_EQ(run(lane->state()), c.state);
    }
}

// The first checkpoint is refused as too large, so the lane halves its limit from 256 parts to 128
// and posts again at once. The second is answered with a total of 1 instead of 8000, so the lane
// drops that answer and asks for coverage.
TEST_F(LiveLaneTests, ATooLargeCheckpointIsHalvedAndAMismatchedAckResynchronises) {
    make();
    int checkpoints = 0;
    transport->handler = [&,
                          original = transport->handler](const ScriptedTransport::Request& r) -> std::optional<Bytes> {
        if (r.path.ends_with("/live/checkpoint") && ++checkpoints == 1) throw LaneError(413, std::nullopt, false);
        if (r.path.ends_with("/live/checkpoint") && checkpoints == 2)
            return laneBytes({{"revision", 1}, {"total_samples", 1}});
        // The service reports revision 6 with 8000 samples. The lane carries on from there, so its
        // next checkpoint is revision 7 and starts at sample 8000.
        if (r.path.find("/coverage") != std::string::npos)
            return laneBytes({{"live_checkpoint", {{"revision", 6}, {"total_samples", 8000}}}, {"ranges", {}}});
        return original(r);
    };
    range(0, 0, 8000);
    EXPECT_EQ(run(lane->maxParts()), 128u);
    EXPECT_EQ(eventsOf(Event::Kind::event).back(), Event::diagnostic("checkpoint_ack_invalid", "bug"));
    const auto coverage = transport->to("/coverage");
    ASSERT_EQ(coverage.size(), 1u);
    // Asked from sample 0, because no checkpoint has been validly acknowledged yet.
    EXPECT_EQ(coverage[0].path, lane->base() + "/coverage?from_sample=0");
    range(1, 8000, 16000);
    const auto last = parseJson(transport->to("/live/checkpoint").back().body);
    EXPECT_EQ(last["revision"], 7);  // on from the service's checkpoint
    EXPECT_EQ(last["from_sample"], 8000);
    EXPECT_EQ(eventsOf(Event::Kind::acked).back(), Event::ackedTo(16000, 7));
}

TEST_F(LiveLaneTests, AConflictingRangeIsAdoptedFromCoverageWithoutADurableEvent) {
    make();
    transport->handler = [&](const ScriptedTransport::Request& r) -> std::optional<Bytes> {
        if (r.method == "PUT") throw LaneError(409, "range_conflict", false);
        // The id comes back in upper case while the lane sends lower case, so the match must not
        // depend on case.
        if (r.path.find("/coverage") != std::string::npos)
            return laneBytes({{"ranges", {{{"id", ids[0].uppercase()}, {"durable", true}}}}});
        return std::nullopt;  // checkpoints wait
    };
    range(0, 0, 8000);
    EXPECT_TRUE(run(lane->parts())[0].durable);
    // The range was found in coverage and not accepted from this lane, so neither the event nor
    // the byte count reports an upload.
    EXPECT_TRUE(eventsOf(Event::Kind::durable).empty());
    EXPECT_EQ(run(lane->bytesSent()), 0);
}

TEST_F(LiveLaneTests, ARangeRefusedAsConflictingThatCoverageDoesNotHoldIsSentAgainOnlyAfterTheBackoff) {
    make();
    int puts = 0;
    transport->handler = [&](const ScriptedTransport::Request& r) -> std::optional<Bytes> {
        if (r.method == "PUT") {
            // Held from the tenth on, so that a lane that sends it again at once cannot spin the test for ever.
            if (++puts >= 10) return std::nullopt;
            throw LaneError(409, "range_conflict", false);
        }
        if (r.path.find("/coverage") != std::string::npos) return laneBytes({{"ranges", nlohmann::json::array()}});
        return std::nullopt;  // checkpoints wait
    };
    range(0, 0, 8000);
    EXPECT_EQ(puts, 1);
    // The backoff of one, two, three refusals: half a second, one, two.
    for (const auto& [wait, sent] : {std::pair{400ms, 1}, {100ms, 2}, {900ms, 2}, {100ms, 3}, {1900ms, 3}, {100ms, 4}}) {
        loop.advance(wait);
        EXPECT_EQ(puts, sent);
    }
    EXPECT_FALSE(run(lane->parts())[0].durable);
}

TEST_F(LiveLaneTests, ARefusedBearerChecksTheAccount) {
    // `me` answers the account request that follows a refused bearer; `error` and `held` are what
    // the status must then show. Only an answer that settles the matter, another workspace or a
    // 403, holds the lane.
    struct Case {
        std::function<std::optional<Bytes>()> me;
        std::optional<std::string> error;
        bool held;
    };
    const std::vector<Case> cases{
        {[] {
             return laneBytes({{"user_id", "u1"}, {"workspace_id", "w1"}});
         },
         std::nullopt, false},
        {[]() -> std::optional<Bytes> { throw LaneError(503, std::nullopt, false); }, std::nullopt, false},
        {[] {
             return laneBytes({{"user_id", "u1"}, {"workspace_id", "w2"}});
         },
         "recording_account_changed", true},
        // A slow, busy or garbled answer says nothing about the account: tried again.
        {[] { return toBytes("not json"); }, std::nullopt, false},
        {[]() -> std::optional<Bytes> { throw LaneError(408, std::nullopt, false); }, std::nullopt, false},
        {[]() -> std::optional<Bytes> { throw LaneError(429, "slow_down", false); }, std::nullopt, false},
        {[]() -> std::optional<Bytes> { throw LaneError(403, std::nullopt, false); }, "access_revoked", true},
    };
    for (const Case& c : cases) {
        // A fresh transport for each case, so that requests and held calls do not mix. TearDown
        // sees only the last one, which is why the held calls are failed at the end of the loop
        // body.
        transport = std::make_shared<ScriptedTransport>();
        make();
        bool refused = false;
        transport->handler = [&](const ScriptedTransport::Request& r) -> std::optional<Bytes> {
            if (r.path == "/api/v1/me") return c.me();
            // Refuses the bearer once, so that an upload repeated after the account check can go
            // through.
            if (r.method == "PUT" && !refused) {
                refused = true;
                throw LaneError(401, std::nullopt, false);
            }
            if (r.method == "PUT") return laneBytes({{"range_id", idInPath(r.path)}, {"durable", true}});
            return std::nullopt;
        };
        range(0, 0, 8000);
        const LiveLane::Status s = run(lane->status());
        EXPECT_EQ(s.error, c.error);
        EXPECT_EQ(s.held, c.held);
        if (c.error == "recording_account_changed") {
            // Waking the lane does not clear this error: a changed account keeps it held.
            run(lane->wake());
            EXPECT_EQ(run(lane->status()).error, "recording_account_changed");
        }
        run(lane->close());
        for (auto& [i, k] : transport->held) k.resumeThrowing(LaneError(0, "network_error", true));
        transport->held.clear();
        loop.runUntilIdle();
    }
}

TEST_F(LiveLaneTests, TheBudgetCutsTheQueueAndARefusalStopsTheLane) {
    make();
    transport->handler = [](const ScriptedTransport::Request& r) -> std::optional<Bytes> {
        if (r.method == "PUT") throw LaneError(402, "capture_budget_exceeded", false);
        return std::nullopt;
    };
    range(0, 0, 8000);
    EXPECT_EQ(eventsOf(Event::Kind::stop), std::vector<Event>{Event::stopped("budget")});
    EXPECT_TRUE(run(lane->parts()).empty());
    // Starts at 0, where an emptied queue could take it, yet it is dropped, because the lane
    // accepts no more audio once the budget has stopped it.
    range(1, 0, 8000);
    EXPECT_TRUE(run(lane->parts()).empty());
    EXPECT_NE(run(lane->state()), "blocked");

    make();
    events.clear();
    transport->handler = [](const ScriptedTransport::Request& r) -> std::optional<Bytes> {
        if (r.method == "PUT") throw LaneError(403, std::nullopt, false);
        return std::nullopt;
    };
    range(0, 0, 8000);
    EXPECT_EQ(eventsOf(Event::Kind::stop), std::vector<Event>{Event::stopped("access_revoked")});
    try {
        // Rethrows the reason of the stop with status 0, since no request was made for it. The
        // stop event is not raised a second time.
        run(lane->finish());
        ADD_FAILURE() << "finish sealed a stopped lane";
    } catch (const LaneError& e) {
        EXPECT_EQ(e, LaneError(0, "access_revoked", false));
    }
    EXPECT_EQ(eventsOf(Event::Kind::stop).size(), 1u);
}

TEST_F(LiveLaneTests, ASealAskedAgainThreeTimesBlocks) {
    make();
    transport->handler = [&,
                          original = transport->handler](const ScriptedTransport::Request& r) -> std::optional<Bytes> {
        if (r.path.ends_with("/seal")) throw LaneError(409, "live_checkpoint_pending", false);
        if (r.path.find("/coverage") != std::string::npos) return laneBytes(nlohmann::json::object());
        return original(r);
    };
    range(0, 0, 8000);
    try {
        run(lane->finish());
        ADD_FAILURE() << "sealed";
    } catch (const LaneError& e) {
        EXPECT_EQ(e, LaneError(409, "live_checkpoint_pending", false));
    }
    // Three seals with a coverage request between each two, hence two of those. All of it happens
    // within one run, without the clock moving, and the last refusal is what finish throws.
    EXPECT_EQ(transport->to("/seal").size(), 3u);
    EXPECT_EQ(transport->to("/coverage").size(), 2u);
    EXPECT_EQ(events.back(), Event::diagnostic("live_checkpoint_pending", "bug"));
    EXPECT_TRUE(run(lane->status()).held);
}

TEST_F(LiveLaneTests, OfflineModeSendsNoAudioButTellsTheServiceAndCloseAnswersWaiters) {
    make();
    run(lane->setOffline(true));
    range(0, 0, 8000);
    EXPECT_TRUE(transport->to("/ranges/").empty());
    const auto post = parseJson(transport->to("/live/checkpoint").back().body);
    EXPECT_EQ(post["offline"], true);
    // The queued 8000 samples are left out of the total, since their audio has not been sent.
    EXPECT_EQ(post["total_samples"], 0);

    // Spawned and not run, because the unsent range keeps it waiting until close answers it.
    TaskHandle<void> waiting = spawn(loop, lane->untilDrained());
    loop.runUntilIdle();
    EXPECT_FALSE(waiting.isDone());
    run(lane->close());
    EXPECT_TRUE(waiting.isDone());
    // Closing again is allowed and does nothing more; neither close raises a stop event.
    run(lane->close());
    EXPECT_TRUE(eventsOf(Event::Kind::stop).empty());
    try {
        run(lane->finish());
        ADD_FAILURE() << "sealed";
    } catch (const LaneError& e) {
        EXPECT_EQ(e.code, "closed");
    }
}

TEST_F(LiveLaneTests, ATimedBlockClearsItselfAndAnUploadLaneSealsItsWholeTimeline) {
    make(LiveLane::Mode::upload);
    bool missing = true;
    transport->handler = [&, original = defaultHandler](const ScriptedTransport::Request& r) -> std::optional<Bytes> {
        if (r.method == "PUT" && missing) {
            missing = false;
            throw LaneError(404, std::nullopt, false);
        }
        return original(r);
    };
    range(0, 0, 8000);
    // The lane is blocked but not held: it tries again by itself after 30 seconds, without a call
    // to wake.
    EXPECT_EQ(run(lane->status()), (LiveLane::Status{"blocked", 8000, 0, "http_404", false}));
    loop.advance(29s);
    EXPECT_EQ(run(lane->state()), "blocked");
    loop.advance(1s);
    EXPECT_EQ(run(lane->unsentSamples()), 0);
    run(lane->addGap("lost", 8000, 9000));
    EXPECT_TRUE(transport->to("/live/checkpoint").empty());  // an upload lane posts no checkpoints
    run(lane->finish());
    // With no checkpoints posted, the seal has to carry every range and gap itself, as revision 1.
    EXPECT_EQ(toString(transport->to("/seal").back().body),
              R"({"gaps":[{"end_sample":9000,"kind":"lost","start_sample":8000}],"ranges":[{"end_sample":8000,"id":")" +
                  ids[0].lowercase() +
                  R"(","sha256":"sha0","start_sample":0}],"revision":1,"sample_rate":16000,"total_samples":9000,)"
                  R"("writer_epoch":4})");
}

TEST_F(LiveLaneTests, ASealWithoutAReplyIsRetriedOnTheLongerBackoff) {
    make();
    int seals = 0;
    transport->handler = [&, original = defaultHandler](const ScriptedTransport::Request& r) -> std::optional<Bytes> {
        if (r.path.ends_with("/seal") && ++seals <= 6) throw LaneError(0, "network_error", true);
        return original(r);
    };
    range(0, 0, 8000);
    // Spawned because the seal needs the clock to move; run would throw while it waits.
    TaskHandle<Bytes> sealing = spawn(loop, lane->finish());
    loop.runUntilIdle();
    // The wait doubles after each failure, 31.5 seconds in all. Each is stepped to one millisecond
    // before its end and then over it.
    for (double wait : {0.5, 1.0, 2.0, 4.0, 8.0, 16.0}) {
        EXPECT_FALSE(sealing.isDone());
        loop.advance(seconds(wait - 0.001));
        EXPECT_EQ(transport->to("/seal").size(), std::size_t(seals)) << wait;
        loop.advance(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(sealing.isDone());
    // Six attempts fail and the seventh, after the 16 second wait, is answered. A missing reply
    // does not count towards the three refusals that block a seal.
    EXPECT_EQ(seals, 7);
    EXPECT_EQ(events.back(), Event::sealedAt(8000));
}

}  // namespace
}  // namespace orvan
