// Meetings that are not live, killed with SIGKILL: the upload host records a private PulseAudio server's
// microphone while espeak-ng speaks into it and hands the recording to the upload queue, which sends it to the
// local backend. The host is killed while it captures, as it stops, and at chosen points of the upload (the
// service has answered, the host has not read the answer), then started again on the same store until the
// service confirms the recording complete.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/crypto/Crypto.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/store/RecordingStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/PrivatePulseAudio.h"
#include "tests/support/RunTask.h"
#include "tests/support/SpokenAudio.h"

namespace orvan {
namespace {

using testing::kFoxGrammar;
using testing::kFoxWords;

// Where a round kills the capturing host: not at all (it is stopped), once two ranges are stored, right after
// the sentence, or at once after the stop file is written (while the stop flushes).
enum class CaptureKill { none, twoRanges, afterSpeech, atStop };

struct Round {
    CaptureKill capture;
    std::vector<std::string> upload;  // the stop point of each later start that is killed, in order
};

class UploadKillLocalBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pulse.started()) GTEST_SKIP() << "no private PulseAudio: " << pulse.why();
        backend.start();
        backend.useScript({{"name", "upload kills"}, {"grammar", kFoxGrammar}});
        token = backend.signInDevice("dev-upload-host");
        service.emplace(backend.origin(), std::make_shared<URLSessionTransport>(), "dev-upload-host");
        grant = testing::runTask(loop, service->entitlement(token));
        writeFileAtomic(keyFile, key.bytes());
    }
    void TearDown() override {
        if (pulse.started()) EXPECT_EQ(backend.violations(), std::vector<std::string>{});
    }

    std::unique_ptr<testing::ChildProcess> startHost(const std::filesystem::path& root, const std::string& point) {
        std::filesystem::remove(stopFile);
        std::vector<std::string> arguments = {
            ORVAN_UPLOAD_HOST, pulse.address(),  backend.origin(), "dev-upload-host", token,
            root.string(),     keyFile.string(), stopFile.string()};
        if (!point.empty()) arguments.push_back(point);
        auto child = std::make_unique<testing::ChildProcess>(arguments);
        EXPECT_TRUE(child->started());
        return child;
    }
    // Reads lines until one starts with `prefix` (returned); the line "failed …" or silence ends it with none.
    // "pid" and "stored" lines are noted on the way.
    std::optional<std::string> readUntil(testing::ChildProcess& child, const std::string& prefix) {
        while (auto line = child.readLine(120)) {
            if (std::getenv("ORVAN_HOST_LINES")) std::fprintf(stderr, "host: %s\n", line->c_str());
            int p = 0;
            if (std::sscanf(line->c_str(), "pid %d", &p) == 1) pid = p;
            unsigned long n = 0;
            char last[64] = {};
            if (std::sscanf(line->c_str(), "stored %lu %63s", &n, last) == 2) {
                storedCount = n;
                storedLast = last;
            }
            if (line->starts_with("failed")) {
                ADD_FAILURE() << *line;
                return std::nullopt;
            }
            if (line->starts_with(prefix)) return line;
        }
        ADD_FAILURE() << "the host stopped before \"" << prefix << "\"";
        return std::nullopt;
    }
    void kill(testing::ChildProcess& child) {
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        EXPECT_EQ(child.waitForSignal(), SIGKILL);
    }
    std::shared_ptr<RecordingStore> openStore(const std::filesystem::path& root) {
        return std::make_shared<RecordingStore>(root, grant.identity, key, false);
    }

    AllowBlocking allowBlocking;  // the test reads the store and the fixture on the loop's thread
    testing::PrivatePulseAudio pulse;
    testing::LocalBackend backend;
    RunLoop loop;
    std::optional<ServiceClient> service;
    std::string token;
    AccessGrant grant;
    TemporaryDirectory folder;
    std::filesystem::path keyFile = folder.path() / "key";
    std::filesystem::path stopFile = folder.path() / "stop";
    crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    int pid = 0;
    std::size_t storedCount = 0;
    std::string storedLast;
};

TEST_F(UploadKillLocalBackendTest, AfterEachKillNothingStoredIsLostAndEveryRangeReachesTheServiceOnce) {
    const std::vector<Round> rounds = {
        {CaptureKill::twoRanges, {}},     {CaptureKill::afterSpeech, {"create"}},
        {CaptureKill::atStop, {"put:1"}}, {CaptureKill::none, {"put:2", "put:1"}},
        {CaptureKill::none, {"seal"}},
    };
    for (std::size_t round = 0; round < rounds.size(); ++round) {
        SCOPED_TRACE(round);
        const Round& r = rounds[round];
        const std::filesystem::path root = folder.path() / ("store-" + std::to_string(round));
        storedCount = 0;
        storedLast.clear();

        // The capture, ended by a kill or by the stop file.
        auto child = startHost(root, r.capture == CaptureKill::none && !r.upload.empty() ? r.upload.front() : "");
        const auto recording = readUntil(*child, "recording");
        ASSERT_TRUE(recording);
        const UUID id = *UUID::parse(recording->substr(10, 36));
        ASSERT_TRUE(pulse.speakIntoMicrophone(kFoxWords));
        // A round stopped at its n-th upload needs more than n ranges, or the next start has none left to send.
        std::size_t before = r.capture == CaptureKill::twoRanges ? 2 : 1;
        for (const std::string& point : r.upload) {
            if (point.starts_with("put:")) before = std::max<std::size_t>(before, std::stoul(point.substr(4)) + 1);
        }
        while (storedCount < before) ASSERT_TRUE(readUntil(*child, "stored"));
        std::size_t upload = 0;  // the stop points used so far
        if (r.capture == CaptureKill::atStop) {
            // The stop file appears by a bare rename and the kill follows at once: a write that syncs its folder
            // after the rename would let a busy machine's host stop, flush and deliver before the kill lands.
            const std::filesystem::path ready = folder.path() / "stop.ready";
            writeFileAtomic(ready, toBytes("stop"));
            std::filesystem::rename(ready, stopFile);
        }
        if (r.capture != CaptureKill::none) {
            kill(*child);
        } else {
            writeFileAtomic(stopFile, toBytes("stop"));
            ASSERT_TRUE(readUntil(*child, "at " + r.upload[upload++]));
            kill(*child);
        }
        // Every range the host reported stored is still there after recovery, ranges are not repeated and do not
        // overlap, and every one reads back as it was sealed.
        ASSERT_GE(storedCount, 1u);
        std::vector<AudioRange> kept;
        {
            auto store = openStore(root);
            store->recover();
            kept = store->load(id).ranges;
            ASSERT_GE(kept.size(), storedCount);
            EXPECT_EQ(kept[storedCount - 1].id.lowercase(), storedLast);
            std::set<UUID> ids;
            std::int64_t end = 0;
            for (const AudioRange& range : kept) {
                EXPECT_TRUE(ids.insert(range.id).second);
                EXPECT_GE(range.startSample, end);
                end = range.endSample;
                EXPECT_NO_THROW(store->audio(range, id));
            }
        }

        // Started again: killed at the round's remaining stop points, then left to finish.
        std::string last;
        for (;;) {
            const std::string point = upload < r.upload.size() ? r.upload[upload] : "";
            child = startHost(root, point);
            ASSERT_TRUE(readUntil(*child, "uploading"));
            if (point.empty()) {
                const auto delivered = readUntil(*child, "delivered");
                ASSERT_TRUE(delivered);
                last = *delivered;
                EXPECT_EQ(child->waitForSignal(), 0);
                break;
            }
            ASSERT_TRUE(readUntil(*child, "at " + point));
            kill(*child);
            ++upload;
        }

        // The recording as the kill left it, delivered and confirmed; its delivered audio is removed.
        const RecordingManifest stored = openStore(root)->load(id);
        EXPECT_EQ(stored.capture, CaptureState::stopped);
        ASSERT_EQ(stored.ranges.size(), kept.size());
        std::set<UUID> ids;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(stored.ranges[i].id, kept[i].id);
            EXPECT_EQ(stored.ranges[i].sha256, kept[i].sha256);
            ids.insert(kept[i].id);
        }
        ASSERT_TRUE(stored.totalSamples);
        EXPECT_GE(*stored.totalSamples, kept.back().endSample);
        EXPECT_EQ(stored.processing, ProcessingState::complete);
        EXPECT_EQ(last, "delivered " + std::to_string(stored.ranges.size()) + " 1");

        // The service made one recording for it, holds each range once, sent once, and sealed it.
        EXPECT_TRUE(stored.serverCompletionConfirmed.value_or(false));
        EXPECT_EQ(stored.durableRangeIDs, ids);
        ASSERT_TRUE(stored.serverRecordingID);
        // Beside the account's recording the fixture starts with.
        EXPECT_EQ(backend.recordingsRecord()["recordings"].size(), round + 2);
        const nlohmann::json record = backend.recordingsRecord()["recordings"][stored.serverRecordingID->lowercase()];
        EXPECT_FALSE(record["live"].get<bool>());
        EXPECT_TRUE(record["sealed"].get<bool>());
        EXPECT_EQ(record["repeated_puts"], 0);
        std::set<std::tuple<std::string, std::int64_t, std::int64_t>> held, local;
        for (const auto& range : record["ranges"])
            held.insert({range["id"].get<std::string>(), range["start_sample"].get<std::int64_t>(),
                         range["end_sample"].get<std::int64_t>()});
        for (const AudioRange& range : stored.ranges)
            local.insert({range.id.lowercase(), range.startSample, range.endSample});
        EXPECT_EQ(held, local);
    }
}

}  // namespace
}  // namespace orvan
