// The upload queue and its delivery against the local backend's recordings service over loopback: real
// transports, a store in a temporary folder and real speech transcribed by the fixture's recognizer.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sstream>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "os/crypto/Crypto.h"
#include "recordings/capture/UploadQueue.h"
#include "recordings/live/ForegroundTransfers.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/SerialRecordingStoreAccess.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/RunTask.h"
#include "tests/support/SpokenAudio.h"

namespace orvan {
namespace {

using testing::kFoxGrammar;
using testing::kFoxWords;
using testing::wordsOf;

// Counts the requests that pass, by method and address.
class CountingTransport final : public HTTPTransport {
public:
    explicit CountingTransport(std::shared_ptr<HTTPTransport> inner) : inner_(std::move(inner)) {}

    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        {
            std::lock_guard lock(mutex_);
            ++sent_[request.method + " " + request.url];
        }
        return inner_->send(std::move(request));
    }
    // Requests whose method is `method` and whose address ends with `end`, by address.
    std::map<std::string, int> matching(const std::string& method, const std::string& end) const {
        std::lock_guard lock(mutex_);
        std::map<std::string, int> out;
        for (const auto& [key, count] : sent_)
            if (key.starts_with(method + " ") && key.find(end) != std::string::npos) out[key] = count;
        return out;
    }

private:
    std::shared_ptr<HTTPTransport> inner_;
    mutable std::mutex mutex_;
    std::map<std::string, int> sent_;
};

TEST(UploadLocalBackend, AFinishedRecordingIsSentOnceSealedOnceAndTranscribed) {
    AllowBlocking allowBlocking;  // the test prepares the store and waits for the recognizer on the loop's thread
    testing::LocalBackend backend;
    backend.start();
    backend.useScript({{"name", "recordings"}, {"grammar", kFoxGrammar}});
    const std::string token = backend.signInDevice("dev-upload");
    auto http = std::make_shared<CountingTransport>(std::make_shared<URLSessionTransport>());
    const ServiceClient client(backend.origin(), http, "dev-upload");
    const AccessGrant grant = testing::runTask(client.entitlement(token));
    ASSERT_TRUE(grant.nativeAuthorization);

    const auto spoken = testing::spokenSentence(kFoxWords);
    ASSERT_TRUE(spoken) << "espeak-ng is needed (scripts/setup installs it)";
    std::vector<std::int16_t> audio = *spoken;
    audio.insert(audio.end(), 16000, 0);
    TemporaryDirectory folder;
    auto store =
        std::make_shared<RecordingStore>(folder.path(), grant.identity, crypto::SymmetricKey::generate(), false);
    RecordingManifest m =
        RecordingManifest::make(UUID::random(), grant.identity, "Fox meeting", std::chrono::system_clock::now(), 16000);
    m.capture = CaptureState::recording;
    store->save(m);
    for (std::size_t at = 0; at < audio.size(); at += 16000) {
        const std::size_t n = std::min<std::size_t>(16000, audio.size() - at);
        const auto* first = reinterpret_cast<const std::uint8_t*>(audio.data() + at);
        store->append(Bytes(first, first + n * 2), static_cast<std::int64_t>(n), m.id);
    }
    m = store->transition(m.id, CaptureState::stopped, 0);
    ASSERT_GE(m.ranges.size(), 2u);

    ManualClock clock;
    RunLoop loop(clock);
    auto delivery = std::make_shared<UploadDelivery>(client, std::make_shared<SerialRecordingStoreAccess>(store),
                                                     std::make_shared<ForegroundTransfers>(http),
                                                     std::make_shared<LiveFirst>(loop));
    UploadQueue queue(delivery, clock, loop);
    const UploadDelivery::Context context{token, grant.identity, *grant.nativeAuthorization, grant.validUntil};
    bool heard = false;
    queue.setWaiting([&] {
        const RecordingManifest now = store->load(m.id);
        return UploadDelivery::eligible(now) ? std::vector<RecordingManifest>{now} : std::vector<RecordingManifest>{};
    });
    queue.setContext([&]() -> std::optional<UploadQueue::ContextCheck> {
        // Once sealed, the check waits for the recognizer, so that the coverage read next is the final one.
        return UploadQueue::ContextCheck{context, [&] {
                                             if (!heard && !http->matching("POST", "/seal").empty())
                                                 heard = backend.waitForTranscripts(120);
                                             return true;
                                         }};
    });
    std::vector<UploadDelivery::Outcome::Kind> outcomes;
    queue.setOnOutcome([&](const UUID&, const UploadDelivery::Outcome& o, bool) { outcomes.push_back(o.kind); });

    TaskHandle<void> pass = spawn(loop, queue.resume(false));
    loop.driveWhile([&] { return !pass.isDone(); });
    loop.runUntilIdle();

    EXPECT_TRUE(heard);
    EXPECT_EQ(outcomes, std::vector<UploadDelivery::Outcome::Kind>{UploadDelivery::Outcome::Kind::delivered});
    const std::map<std::string, int> puts = http->matching("PUT", "/ranges/");
    EXPECT_EQ(puts.size(), m.ranges.size());
    for (const auto& [request, count] : puts) EXPECT_EQ(count, 1) << request;
    const std::map<std::string, int> seals = http->matching("POST", "/seal");
    ASSERT_EQ(seals.size(), 1u);
    EXPECT_EQ(seals.begin()->second, 1);

    const RecordingManifest stored = store->load(m.id);
    EXPECT_TRUE(stored.serverCompletionConfirmed.value_or(false));
    EXPECT_EQ(stored.durableRangeIDs.size(), m.ranges.size());
    EXPECT_TRUE(queue.states().empty());
    ASSERT_TRUE(stored.serverRecordingID);
    const nlohmann::json record = backend.recordingsRecord()["recordings"][stored.serverRecordingID->lowercase()];
    EXPECT_EQ(record["repeated_puts"], 0);
    EXPECT_TRUE(record["sealed"].get<bool>());
    const ServerTranscriptPage page =
        testing::runTask(client.transcript(*stored.serverRecordingID, token, 0, std::nullopt));
    std::set<std::string> words;
    for (const auto& segment : page.segments)
        for (const auto& word : wordsOf(segment.text)) words.insert(word);
    for (const auto& word : wordsOf(kFoxWords)) EXPECT_TRUE(words.contains(word)) << word;

    // Sent and complete: later passes leave it alone.
    loop.runUntilDone(queue.resume(true));
    EXPECT_EQ(http->matching("POST", "/seal").begin()->second, 1);
    EXPECT_EQ(backend.violations(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvan
