// Real meetings streamed live: the live host records a private PulseAudio server's microphone while espeak-ng
// speaks into it, streams it to the local backend and, after the stop, live delivery seals it. The host is also
// killed with SIGKILL mid-meeting; after recovery live delivery sends the rest and seals once.

#include <gtest/gtest.h>

#include <chrono>

#include <csignal>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "core/service/HTTPTransport.h"
#include "os/crypto/Crypto.h"
#include "recordings/live/ForegroundTransfers.h"
#include "recordings/live/LiveDelivery.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/SerialRecordingStoreAccess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/PrivatePulseAudio.h"
#include "tests/support/RunTask.h"
#include "tests/support/SpokenAudio.h"

namespace orvan {
namespace {

using testing::kFoxGrammar;
using testing::kFoxWords;
using testing::wordsOf;

// One line of the host's progress: "durable <n> acked <total> held <bytes>".
struct Progress {
    std::int64_t durable = 0;
    std::int64_t acked = 0;
    std::int64_t held = 0;
};
std::optional<Progress> progressOf(const std::string& line) {
    Progress p;
    if (std::sscanf(line.c_str(), "durable %ld acked %ld held %ld", &p.durable, &p.acked, &p.held) != 3)
        return std::nullopt;
    return p;
}

class LiveCaptureLocalBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pulse.started()) GTEST_SKIP() << "no private PulseAudio: " << pulse.why();
        backend.start();
        backend.useScript({{"name", "live capture"}, {"grammar", kFoxGrammar}});
        token = backend.signInDevice("dev-host");
        service.emplace(backend.origin(), http, "dev-host");
        grant = testing::runTask(loop, service->entitlement(token));
        ASSERT_TRUE(grant.nativeAuthorization);
        writeFileAtomic(keyFile, key.bytes());
    }
    void TearDown() override {
        if (!pulse.started()) return;
        EXPECT_EQ(backend.violations(), std::vector<std::string>{});
    }

    // The host, started, with the recording it made.
    struct Host {
        std::unique_ptr<testing::ChildProcess> child;
        int pid = 0;
        UUID local;
        UUID server;
        Progress last;
    };
    Host startHost(std::optional<std::int64_t> freeBytes = {}) {
        std::filesystem::remove(stopFile);
        std::vector<std::string> arguments = {ORVAN_LIVE_HOST, pulse.address(), backend.origin(), "dev-host",
                                              token,           root.string(),   keyFile.string(), stopFile.string()};
        if (freeBytes) arguments.push_back(std::to_string(*freeBytes));
        Host host;
        host.child = std::make_unique<testing::ChildProcess>(arguments);
        EXPECT_TRUE(host.child->started());
        for (int i = 0; i < 3; ++i) {
            const auto line = host.child->readLine(60);
            if (!line) throw std::runtime_error("the host said nothing");
            if (line->starts_with("failed")) throw std::runtime_error(*line);
            char local[64] = {}, server[64] = {};
            if (std::sscanf(line->c_str(), "pid %d", &host.pid) == 1) continue;
            if (std::sscanf(line->c_str(), "recording %63s %63s", local, server) == 2) {
                host.local = *UUID::parse(local);
                host.server = *UUID::parse(server);
            }
        }
        return host;
    }
    // Reads the host's progress until `done` holds for it; false when the output ends or stalls.
    // Reads the host's lines until `done` holds of its progress; false when the host stops talking or `done`
    // has not held within `seconds` (a host that keeps reporting must not keep the test waiting for ever).
    bool follow(Host& host, const std::function<bool(const Progress&)>& done, double seconds = 180) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "the host's progress did not get there within " << seconds << " s";
                return false;
            }
            const auto line = host.child->readLine(60);
            if (!line) return false;
            if (std::getenv("ORVAN_HOST_LINES")) std::fprintf(stderr, "host: %s\n", line->c_str());
            if (line->starts_with("failed")) {
                ADD_FAILURE() << *line;
                return false;
            }
            if (auto p = progressOf(*line)) {
                host.last = *p;
                if (done(*p)) return true;
            }
        }
    }
    // Stops the host and reads to its last line.
    std::string stop(Host& host) {
        writeFileAtomic(stopFile, toBytes("stop"));
        std::string last;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = host.child->readLine(120);
            if (!line) break;
            if (auto p = progressOf(*line)) host.last = *p;
            last = *line;
            if (last.starts_with("delivered") || last.starts_with("failed")) break;
        }
        return last;
    }
    nlohmann::json recordOf(const UUID& server) const {
        return backend.recordingsRecord()["recordings"][server.lowercase()];
    }
    std::size_t segments(const UUID& server) {
        return testing::runTask(loop, service->transcript(server, token, 0, std::nullopt)).segments.size();
    }
    std::set<std::string> heardWords(const UUID& server) {
        std::set<std::string> heard;
        for (const auto& s : testing::runTask(loop, service->transcript(server, token, 0, std::nullopt)).segments)
            heard.merge(wordsOf(s.text));
        return heard;
    }
    // The service sealed the recording once and holds each of its ranges once, each sent once, with the whole
    // timeline acknowledged; the store knows every range durable.
    void expectSealedOnceWithEveryRangeOnce(const Host& host) {
        const RecordingManifest stored = openStore()->load(host.local);
        ASSERT_TRUE(stored.totalSamples);
        EXPECT_FALSE(stored.liveError) << stored.liveError.value_or("");
        const nlohmann::json record = recordOf(host.server);
        EXPECT_TRUE(record["sealed"].get<bool>());
        EXPECT_EQ(record["seals"], 1);
        EXPECT_EQ(record["repeated_puts"], 0);
        EXPECT_EQ(record["ranges"].size(), stored.ranges.size());
        EXPECT_EQ(record["acknowledged_total"], *stored.totalSamples);
        EXPECT_EQ(stored.durableRangeIDs.size(), stored.ranges.size());
    }
    std::shared_ptr<RecordingStore> openStore() {
        return std::make_shared<RecordingStore>(root, grant.identity, key, false);
    }
    // Speaks the sentence into the microphone, then reads on until two seconds of the quiet after it are
    // acknowledged, so that the recognizer hears the utterance end.
    void speak(Host& host) {
        ASSERT_TRUE(pulse.speakIntoMicrophone(kFoxWords));
        const std::int64_t after = host.last.acked;
        ASSERT_TRUE(follow(host, [&](const Progress& p) { return p.acked >= after + 3 * 16000; }));
    }

    // Speaks the sentence until the service's transcript holds `passages` passages while the meeting goes on,
    // at most three times. On a loaded machine the private sound server can put a moment of silence into the
    // middle of the sentence on its way to the microphone (the recording then holds that hole, as it should),
    // and the recognizer, whose grammar takes only the whole sentence, makes nothing of it; the sentence is
    // then said again, with what the recognizer heard in the log.
    void speakUntilHeard(Host& host, std::size_t passages) {
        for (int attempt = 1;; ++attempt) {
            speak(host);
            if (HasFatalFailure()) return;
            const std::int64_t after = host.last.acked;
            // Done: the passage, or the recognizer has heard five seconds of the quiet after the sentence.
            ASSERT_TRUE(follow(host, [&](const Progress&) {
                if (segments(host.server) >= passages) return true;
                return recordOf(host.server)["heard"]["samples_heard"].get<std::int64_t>() >= after + 5 * 16000;
            }));
            if (segments(host.server) >= passages) return;
            const std::string heard = recordOf(host.server)["heard"].dump();
            ASSERT_LT(attempt, 3) << "no passage after three sentences; the recognizer heard " << heard;
            std::fprintf(stderr, "the recognizer made nothing of the sentence (try %d of 3): %s\n", attempt,
                         heard.c_str());
        }
    }

    AllowBlocking allowBlocking;  // the test reads the store and the fixture on the loop's thread
    testing::PrivatePulseAudio pulse;
    testing::LocalBackend backend;
    RunLoop loop;
    std::shared_ptr<HTTPTransport> http = std::make_shared<URLSessionTransport>();
    std::optional<ServiceClient> service;
    std::string token;
    AccessGrant grant;
    TemporaryDirectory folder;
    std::filesystem::path root = folder.path() / "store";
    std::filesystem::path keyFile = folder.path() / "key";
    std::filesystem::path stopFile = folder.path() / "stop";
    crypto::SymmetricKey key = crypto::SymmetricKey::generate();
};

TEST_F(LiveCaptureLocalBackendTest, AMeetingIsTranscribedWhileItIsRecordedAndSealedByLiveDeliveryAfterTheStop) {
    Host host = startHost();
    ASSERT_TRUE(follow(host, [](const Progress& p) { return p.acked > 0; })) << "no checkpoint acknowledged";
    speak(host);
    // The transcript grows while the meeting goes on.
    speakUntilHeard(host, 1);
    EXPECT_FALSE(recordOf(host.server)["sealed"].get<bool>());
    speakUntilHeard(host, 2);

    const std::string last = stop(host);
    ASSERT_TRUE(last.starts_with("delivered")) << last;
    EXPECT_EQ(host.child->waitForSignal(), 0);
    ASSERT_TRUE(backend.waitForTranscripts(120));

    expectSealedOnceWithEveryRangeOnce(host);
    EXPECT_EQ(recordOf(host.server)["diagnostics"].back(), "stop");
    EXPECT_GE(segments(host.server), 2u);
    const std::set<std::string> heard = heardWords(host.server);
    for (const auto& word : wordsOf(kFoxWords)) EXPECT_TRUE(heard.contains(word)) << word;
}

TEST_F(LiveCaptureLocalBackendTest, AfterAKillMidMeetingLiveDeliverySendsTheRestOnceAndSealsOnce) {
    // The microphone hears nothing but the sentence, so ranges come only while it is spoken (quiet stretches
    // are stored as gaps). Killed right after the sentence, once two ranges are durable, once the quiet after it
    // is acknowledged, and while the service refuses uploads (the lane is behind).
    int leftToDeliver = 0;  // rounds whose recovery found something the lane had not finished
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        if (round == 3)
            backend.useScript(
                {{"name", "uploads refused"},
                 {"grammar", kFoxGrammar},
                 {"faults", {{"PUT /api/v1/recordings/*/ranges/*", {{{"status", 503}, {"times", 1000}}}}}}});
        Host host = startHost();
        ASSERT_TRUE(pulse.speakIntoMicrophone(kFoxWords));
        if (round == 0 || round == 3) ASSERT_TRUE(follow(host, [](const Progress&) { return true; }));
        if (round == 1) ASSERT_TRUE(follow(host, [](const Progress& p) { return p.durable >= 2; }));
        if (round == 2) {
            const std::int64_t after = host.last.acked;
            ASSERT_TRUE(follow(host, [&](const Progress& p) { return p.acked >= after + 2 * 16000; }));
        }
        ASSERT_EQ(::kill(host.pid, SIGKILL), 0);
        EXPECT_EQ(host.child->waitForSignal(), SIGKILL);

        if (round == 3) backend.useScript({{"name", "live capture"}, {"grammar", kFoxGrammar}});  // accepted again

        // The next start: recovery, the person finishes the interrupted recording, live delivery takes it over.
        auto store = openStore();
        store->recover();
        RecordingManifest m = store->load(host.local);
        EXPECT_EQ(m.capture, CaptureState::interrupted);
        m = store->transition(host.local, CaptureState::stopped, 0);
        if (m.durableRangeIDs.size() < m.ranges.size() ||
            m.liveCheckpoint.value_or(LiveCheckpointMark{}).totalSamples < *m.totalSamples)
            ++leftToDeliver;
        auto gate = std::make_shared<LiveFirst>(loop);
        auto delivery = LiveDelivery::create(*service, std::make_shared<SerialRecordingStoreAccess>(store),
                                             std::make_shared<ForegroundTransfers>(http), gate, &loop);
        delivery->setContext([&] {
            return std::optional<LiveDelivery::Context>(
                {token, grant.identity, *grant.nativeAuthorization, grant.validUntil, false});
        });
        delivery->setNetworkAllowed([] { return true; });
        loop.runUntilDone(delivery->run(host.local, false));
        loop.runUntilDone(delivery->run(host.local, false));  // nothing is left: no request changes anything

        expectSealedOnceWithEveryRangeOnce(host);
    }
    EXPECT_GT(leftToDeliver, 0);
}

TEST_F(LiveCaptureLocalBackendTest, AMeetingDeletedOnTheServiceWhileItStreamsOrWhileTheAppIsDownIsNotMadeThereAgain) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "deleted while the app is down" : "deleted while the lane streams");
        const nlohmann::json before = backend.recordingsRecord()["recordings"];  // the account's own sample
        Host host = startHost();
        ASSERT_TRUE(pulse.speakIntoMicrophone(kFoxWords));
        ASSERT_TRUE(follow(host, [](const Progress& p) { return p.durable >= 1; }));
        if (killed) {
            ASSERT_EQ(::kill(host.pid, SIGKILL), 0);
            EXPECT_EQ(host.child->waitForSignal(), SIGKILL);
        }
        // Another client deletes it, the way the app's library does.
        testing::runTask(loop, service->deleteRecording(host.server, token));
        if (killed) {
            // The next start: recovery, the person finishes the interrupted recording, live delivery takes it over.
            auto store = openStore();
            store->recover();
            store->transition(host.local, CaptureState::stopped, 0);
            auto delivery = LiveDelivery::create(*service, std::make_shared<SerialRecordingStoreAccess>(store),
                                                 std::make_shared<ForegroundTransfers>(http),
                                                 std::make_shared<LiveFirst>(loop), &loop);
            delivery->setContext([&] {
                return std::optional<LiveDelivery::Context>(
                    {token, grant.identity, *grant.nativeAuthorization, grant.validUntil, false});
            });
            delivery->setNetworkAllowed([] { return true; });
            loop.runUntilDone(delivery->run(host.local, false));
            EXPECT_TRUE(delivery->goneFromService().get().contains(host.local));
        } else {
            ASSERT_TRUE(pulse.speakIntoMicrophone(kFoxWords));  // the meeting goes on after the deletion
            const std::string last = stop(host);
            EXPECT_TRUE(last.starts_with("delivered") && last.ends_with(" 0")) << last;  // never complete
        }
        // Nothing of it is on the service again, and this computer still holds it bound to the deleted one.
        EXPECT_EQ(backend.recordingsRecord()["recordings"], before);
        EXPECT_EQ(openStore()->load(host.local).serverRecordingID, host.server);
    }
}

TEST_F(LiveCaptureLocalBackendTest, WithTooLittleFreeSpaceRangesAreHeldInMemoryDeliveredAndReleased) {
    Host host = startHost(40'000'000);
    ASSERT_TRUE(pulse.speakIntoMicrophone(kFoxWords));
    bool heldSeen = false;
    ASSERT_TRUE(follow(host, [&](const Progress& p) {
        heldSeen = heldSeen || p.held > 0;
        return p.durable >= 4;
    }));
    const std::string last = stop(host);
    ASSERT_TRUE(last.starts_with("delivered")) << last;
    EXPECT_TRUE(heldSeen);
    EXPECT_EQ(host.last.held, 0);  // every held range was released once the service held it

    const RecordingManifest stored = openStore()->load(host.local);
    ASSERT_FALSE(stored.ranges.empty());
    auto store = openStore();
    for (const AudioRange& r : stored.ranges) {
        EXPECT_TRUE(r.held.value_or(false));
        EXPECT_FALSE(std::filesystem::exists(store->recordingFolder(host.local) / r.filename()));  // never on disk
    }
    const nlohmann::json record = recordOf(host.server);
    EXPECT_TRUE(record["sealed"].get<bool>());
    EXPECT_EQ(record["ranges"].size(), stored.ranges.size());
    EXPECT_EQ(record["repeated_puts"], 0);
}

}  // namespace
}  // namespace orvan
