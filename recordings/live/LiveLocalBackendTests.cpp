// Live streaming and live delivery against the local backend's recordings service over loopback: real
// transports, a store in a temporary folder, and spoken sentences that the fixture's recognizer transcribes
// while the meeting goes on.

#include <gtest/gtest.h>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "core/service/HTTPTransport.h"
#include "os/crypto/Crypto.h"
#include "recordings/live/ForegroundTransfers.h"
#include "recordings/live/LaneTransport.h"
#include "recordings/live/LiveDelivery.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/live/LiveStreaming.h"
#include "recordings/live/testdata/LiveTestSupport.h"
#include "recordings/store/RecordingStore.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/RunTask.h"
#include "tests/support/SpokenAudio.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

using testing::kFoxGrammar;
using testing::kFoxWords;
using testing::wordsOf;

// Each test gets its own backend, loop, store folder and device sign-in. The fixture plays the
// part of the app's controller: it feeds manifests to live streaming by hand and ticks it while
// waiting. Live streaming and delivery are both used on the test's loop, so nothing they start
// there moves on unless a test drives the loop through pump(), runTask() or runUntilDone().
class LiveLocalBackendTest : public ::testing::Test {
protected:
    // The order matters: the backend has to listen before its origin is known, the sign-in gives
    // the token that the entitlement call needs, and the store is made for the identity in that
    // grant.
    void SetUp() override {
        backend.start();
        service.emplace(backend.origin(), http, "dev-live");
        backend.useScript({{"name", "live"}, {"grammar", kFoxGrammar}});
        token = backend.signInDevice("dev-live");
        grant = testing::runTask(loop, client().entitlement(token));
        // A fatal check, because the authorization is dereferenced further down for the lane
        // credentials and the delivery context.
        ASSERT_TRUE(grant.nativeAuthorization);
        const auto spoken = testing::spokenSentence(kFoxWords);
        ASSERT_TRUE(spoken) << "espeak-ng is needed (scripts/setup installs it)";
        sentence = *spoken;
        store =
            std::make_shared<RecordingStore>(folder.path(), grant.identity, crypto::SymmetricKey::generate(), false);
        access = std::make_shared<testing::InlineStoreAccess>(store);
        const std::string native = *grant.nativeAuthorization;
        transport = laneTransport(
            client(), [] { return true; },
            [t = token, native]() -> Task<std::optional<URLSessionLaneTransport::Credentials>> {
                co_return URLSessionLaneTransport::Credentials{t, native};
            });
        // No executor is given for the lanes, so they run on the thread pool while the streaming
        // object stays on the test's loop. The same gate object goes to live streaming, which
        // writes lane states to it, and to delivery.
        streaming = LiveStreaming::create({.recorder = access,
                                           .transport = transport,
                                           .clock = transport->clock(),
                                           .liveFirst = gate,
                                           .loop = &loop});
        // Counts store steps that produced a manifest, not single receipts: results that arrive
        // while one step runs are merged into the next.
        streaming->setOnManifest([this](const RecordingManifest&) { ++manifests; });
        delivery = LiveDelivery::create(client(), access, std::make_shared<ForegroundTransfers>(http), gate, &loop);
        delivery->setContext([this] {
            return std::optional<LiveDelivery::Context>(
                {token, grant.identity, *grant.nativeAuthorization, grant.validUntil, false});
        });
        delivery->setNetworkAllowed([] { return true; });
        delivery->setNetworkAvailable([] { return true; });
        // Lets delivery ask whether a recording still streams. The answer turns false as soon as
        // update() sees a stopped manifest, which is why the tests end the stream before they kick
        // delivery.
        delivery->setIsStreaming([this](const UUID& id) { return streaming->isStreaming(id); });
        // Network use starts out disallowed in LiveStreaming, and a new lane is told that state
        // when its stream begins. Without this call the lanes would be told that the device is
        // offline.
        streaming->setNetwork(true);
    }
    // A fatal failure in SetUp() can leave `streaming` empty, hence the test. endAll() only starts
    // the closing tasks and the last reports, so the loop is driven for another 0.2 seconds to let
    // them run before the backend's violations are read.
    void TearDown() override {
        if (streaming) streaming->endAll();
        pump([] { return false; }, 0.2);
        EXPECT_EQ(backend.violations(), std::vector<std::string>{});
    }

    // A live recording made on the service and bound to it, as the controller does before it streams.
    RecordingManifest liveRecording() {
        // Saved locally first, then created on the service, then bound. The manifest returned is
        // the bound one, because LiveStreaming::update() ignores a manifest without a server
        // recording id.
        RecordingManifest m = RecordingManifest::make(UUID::random(), grant.identity, "Fox meeting",
                                                      std::chrono::system_clock::now(), 16000);
        m.liveCapture = true;
        store->save(m);
        const RemoteRecording remote =
            testing::runTask(loop, client().create(m, token, true, nlohmann::json::object()));
        return store->bindRemote(m.id, *UUID::parse(remote.recordingID));
    }
    // Stores `samples` in ranges of half a second, telling live streaming each manifest as capture does.
    RecordingManifest capture(const UUID& id, const std::vector<std::int16_t>& samples) {
        RecordingManifest m = store->load(id);
        // The last range may be shorter: 20000 samples give ranges of 8000, 8000 and 4000,
        // starting at 0, 8000 and 16000. Each sample is two bytes, so a full range is 16000 bytes.
        for (std::size_t at = 0; at < samples.size(); at += 8000) {
            const std::size_t n = std::min<std::size_t>(8000, samples.size() - at);
            const auto* first = reinterpret_cast<const std::uint8_t*>(samples.data() + at);
            m = store->append(Bytes(first, first + n * 2), std::int64_t(n), id);
            streaming->update(m);
            // The condition is never true, so this simply runs the loop for about 20 ms per half
            // second of audio. Uploads can start between appends, yet capture goes much faster
            // than real time.
            pump([] { return false; }, 0.02);
        }
        return m;
    }
    // Drives the loop, ticking live streaming as the controller's timer does, until `done` or the time-out.
    bool pump(std::function<bool()> done, double seconds) {
        return loop.runUntilDone(pumping(std::move(done), seconds, streaming));
    }
    // A static coroutine that takes its arguments by value, so that the condition and the
    // streaming object live in its frame for as long as it is suspended. The condition is tested
    // before the deadline, so it is checked at least once and a result that came during the last
    // sleep still counts.
    static Task<bool> pumping(std::function<bool()> done, double seconds, std::shared_ptr<LiveStreaming> streaming) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (done()) co_return true;
            if (std::chrono::steady_clock::now() >= deadline) co_return false;
            // Called about every 20 ms, but LiveStreaming::tick() drops calls less than a second
            // after the last one it accepted, so lanes are polled at most once a second.
            if (streaming) streaming->tick(std::chrono::system_clock::now());
            co_await sleepFor(systemClock(), 20ms);
        }
    }
    std::size_t segments(const UUID& serverID) {
        return testing::runTask(loop, client().transcript(serverID, token, 0, std::nullopt)).segments.size();
    }
    // Fetches the backend's record anew on each call, so it can be used in a pump() condition to
    // wait for a change. Recordings are keyed by the lowercase form of their id.
    nlohmann::json recordOf(const UUID& serverID) const {
        return backend.recordingsRecord()["recordings"][serverID.lowercase()];
    }

    AllowBlocking allowBlocking;  // the test writes and reads the store on the loop's thread
    testing::LocalBackend backend;
    RunLoop loop;
    std::shared_ptr<HTTPTransport> http = std::make_shared<URLSessionTransport>();
    std::optional<ServiceClient> service;  // made once the backend listens
    ServiceClient& client() { return *service; }
    std::string token;
    AccessGrant grant;
    std::vector<std::int16_t> sentence;
    TemporaryDirectory folder;
    std::shared_ptr<RecordingStore> store;
    std::shared_ptr<testing::InlineStoreAccess> access;
    std::shared_ptr<URLSessionLaneTransport> transport;
    // Built from `loop` in its initializer, so it must stay declared after it.
    std::shared_ptr<LiveFirst> gate = std::make_shared<LiveFirst>(loop);
    std::shared_ptr<LiveStreaming> streaming;
    std::shared_ptr<LiveDelivery> delivery;
    int manifests = 0;
};

TEST_F(LiveLocalBackendTest, AMeetingIsTranscribedWhileItIsRecordedAndSealedOnceAfterTheStop) {
    const RecordingManifest m = liveRecording();
    const UUID serverID = *m.serverRecordingID;
    std::vector<std::int16_t> first = sentence;
    first.insert(first.end(), 32000, 0);  // two seconds of quiet end the utterance

    capture(m.id, first);
    // Checkpoints are acknowledged and stored while the meeting goes on, and the transcript grows.
    EXPECT_TRUE(pump(
        [&] {
            return store->load(m.id).liveCheckpoint.value_or(LiveCheckpointMark{}).totalSamples ==
                   std::int64_t(first.size());
        },
        60));
    EXPECT_TRUE(pump([&] { return segments(serverID) >= 1; }, 60)) << "nothing heard during the meeting";
    EXPECT_GT(manifests, 0);
    // Acknowledged audio and a growing transcript must not seal the recording; that has to wait
    // until capture stops.
    EXPECT_FALSE(recordOf(serverID)["sealed"].get<bool>());

    // The same sentence again, after the quiet. The recording now holds twice the sentence plus
    // 32000 samples, and `last` keeps the full range list for the checks below.
    RecordingManifest last = capture(m.id, sentence);
    last = store->transition(m.id, CaptureState::stopped, 0);
    streaming->update(last);  // the stream ends without sealing
    // Holds at once, without driving the loop: ending a stream removes it from the map immediately
    // and leaves just the lane's closing to a task.
    EXPECT_FALSE(streaming->isStreaming(m.id));
    delivery->kick(m.id);
    // Both halves are needed: the service's seal can be visible before delivery has finished its
    // own work on the recording.
    ASSERT_TRUE(pump([&] { return recordOf(serverID)["sealed"].get<bool>() && delivery->isIdle(); }, 60));
    ASSERT_TRUE(backend.waitForTranscripts(120));
    loop.runUntilDone(delivery->run(m.id, false));  // takes in the final coverage

    const nlohmann::json record = recordOf(serverID);
    EXPECT_EQ(record["seals"], 1);
    // Delivery took over from a lane that had already uploaded ranges, so this shows that it did
    // not upload those again.
    EXPECT_EQ(record["repeated_puts"], 0);
    EXPECT_EQ(record["ranges"].size(), last.ranges.size());
    EXPECT_EQ(record["acknowledged_total"], *last.totalSamples);
    // Ending the stream sends the "stop" report. An "interval" report would join it if the stream
    // ran for 30 seconds, so slower steps before the stop would change this list.
    EXPECT_EQ(record["diagnostics"], nlohmann::json::array({"stop"}));
    const RecordingManifest stored = store->load(m.id);
    EXPECT_EQ(stored.durableRangeIDs.size(), last.ranges.size());
    EXPECT_TRUE(stored.serverCompletionConfirmed.value_or(false));
    EXPECT_FALSE(stored.liveError);
    const ServerTranscriptPage page = testing::runTask(loop, client().transcript(serverID, token, 0, std::nullopt));
    // The quiet between the two readings splits them into separate utterances, hence at least two
    // segments.
    EXPECT_GE(page.segments.size(), 2u);
    std::set<std::string> heard;
    for (const auto& segment : page.segments) heard.merge(wordsOf(segment.text));
    for (const auto& word : wordsOf(kFoxWords)) EXPECT_TRUE(heard.contains(word)) << word;
}

TEST_F(LiveLocalBackendTest, ALaneThatSealsAtTheBoundarySealsTheJournalOnce) {
    const RecordingManifest m = liveRecording();
    const UUID serverID = *m.serverRecordingID;
    capture(m.id, sentence);
    // Waits until the whole sentence is acknowledged, so nothing is left to upload when the
    // boundary comes.
    ASSERT_TRUE(pump(
        [&] {
            return store->load(m.id).liveCheckpoint.value_or(LiveCheckpointMark{}).totalSamples ==
                   std::int64_t(sentence.size());
        },
        60));
    // The recording is still in its capturing state and delivery is never kicked here, so the seal
    // has to come from the lane's own finish.
    streaming->sealAtBoundary(m.id);
    ASSERT_TRUE(pump([&] { return recordOf(serverID)["sealed"].get<bool>(); }, 60));
    EXPECT_EQ(recordOf(serverID)["seals"], 1);
    EXPECT_EQ(recordOf(serverID)["acknowledged_total"], std::int64_t(sentence.size()));
    EXPECT_EQ(recordOf(serverID)["repeated_puts"], 0);
}

TEST_F(LiveLocalBackendTest, ScriptedFaultsOnTheLanesRoutesAreRetriedAndEveryRangeIsHeldOnce) {
    // This script takes the place of the one from SetUp(), so the grammar is given again. It has
    // to be in force before the first capture, because the first two range uploads are the ones to
    // be refused.
    backend.useScript({{"name", "faults"},
                       {"grammar", kFoxGrammar},
                       {"faults",
                        {{"PUT /api/v1/recordings/*/ranges/*", {{{"status", 503}, {"times", 2}}}},
                         {"POST /api/v1/recordings/*/live/checkpoint", {{{"status", 500}}}}}}});
    const RecordingManifest m = liveRecording();
    const UUID serverID = *m.serverRecordingID;
    const RecordingManifest last = capture(m.id, sentence);
    // Waits for the receipts in the local store, which trail the service: a lane event has to pass
    // through a store step first.
    ASSERT_TRUE(pump([&] { return store->load(m.id).durableRangeIDs.size() == last.ranges.size(); }, 60));
    ASSERT_TRUE(pump([&] { return recordOf(serverID)["acknowledged_total"] == last.endSample(); }, 60));
    EXPECT_EQ(recordOf(serverID)["ranges"].size(), last.ranges.size());
    EXPECT_EQ(recordOf(serverID)["repeated_puts"], 0);
    std::size_t puts = 0;
    for (const testing::LoopbackRequest& r : backend.requests())
        puts += r.method == "PUT" && r.path.find("/ranges/") != std::string::npos;
    // With five ranges, for example, seven PUT requests are expected. The refused ones count as
    // requests here but not as repeated puts in the backend's record.
    EXPECT_EQ(puts, last.ranges.size() + 2);  // the two refused uploads were sent again
    // The coverage the lane reads from its mark names only the ranges from there on.
    const Bytes coverage = testing::runTask(
        loop, transport->send("GET", "/api/v1/recordings/" + serverID.lowercase() + "/coverage?from_sample=8000",
                              std::nullopt, {}));
    const nlohmann::json c = nlohmann::json::parse(toString(coverage));
    // Ranges are 8000 samples long, so sample 8000 is where the second one starts and just the
    // first is left out.
    EXPECT_EQ(c["ranges"].size(), last.ranges.size() - 1);
    EXPECT_EQ(c["live_checkpoint"]["paused"], false);
}

}  // namespace
}  // namespace orvan
