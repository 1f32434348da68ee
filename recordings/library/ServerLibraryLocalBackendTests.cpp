// Following a live meeting against the local backend's recordings service over loopback: real speech is
// delivered live while the library follows the recording, through the event stream and, with the stream
// refused, through polls.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <sstream>
#include <thread>

#include "base/Encoding.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "os/crypto/Crypto.h"
#include "os/defaults/UserDefaults.h"
#include "recordings/library/ServerLibrary.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/RunTask.h"
#include "tests/support/SpokenAudio.h"

namespace orvan {
namespace {

using testing::LocalBackend;
using testing::runTask;

constexpr const char* kFoxSentence = "the quick brown fox jumps over the lazy dog";
constexpr const char* kLibraryGrammar =
    "#JSGF V1.0;\ngrammar words;\npublic <words> = the quick brown fox jumps over the lazy dog ;\n";

// Splits on whitespace alone and leaves case and punctuation as they are, so a transcript word
// must match the sentence exactly. The sentence has nine words but gives eight entries, because
// "the" occurs twice.
std::set<std::string> wordsOf(const std::string& text) {
    std::set<std::string> out;
    std::istringstream words(text);
    for (std::string word; words >> word;) out.insert(word);
    return out;
}

// Holds one meeting from sign-in to stop. The library is created with a reference to the loop and
// a raw pointer to the defaults, so both are declared before it and are destroyed after it.
struct LiveMeeting {
    LocalBackend backend;
    std::string token;
    std::shared_ptr<HTTPTransport> transport = std::make_shared<URLSessionTransport>();
    std::optional<ServiceClient> client;
    RunLoop loop;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<ServerLibrary> library;
    RemoteRecording remote;
    UUID id;
    AccessGrant grant;
    std::vector<std::string> bytes;
    RecordingManifest manifest;
    // Set by the observer in follow and polled by deliver on another thread, so it has to be
    // atomic.
    std::atomic<bool> heardAll{false};

    // Keys the caller put in the script, such as service_replies, stay in place; the name and the
    // grammar are set over them.
    explicit LiveMeeting(nlohmann::json script) {
        backend.start();
        script["name"] = "recordings";
        script["grammar"] = kLibraryGrammar;
        backend.useScript(script);
        token = backend.signInDevice("dev-follow");
        client.emplace(backend.origin(), transport, "dev-follow");
        library =
            ServerLibrary::create(*client, 50, systemClock(), {.loop = loop.ref(), .cacheDefaults = defaults.get()});
        grant = runTask(client->entitlement(token));
        library->activate(grant, token);

        const auto speech = testing::spokenSentence(kFoxSentence);
        // A fatal assertion cannot be used in a constructor, so missing speech is recorded as a
        // failure and the setup goes on with silence alone.
        EXPECT_TRUE(speech) << "espeak-ng is needed (scripts/setup installs it)";
        std::vector<std::int16_t> audio = speech.value_or(std::vector<std::int16_t>{});
        // The zero samples add two ranges' worth of silence, so the last word does not sit at the
        // very end of the audio.
        audio.insert(audio.end(), 16000, 0);
        manifest = RecordingManifest::make(UUID::random(), grant.identity, "Fox meeting",
                                           std::chrono::system_clock::now(), 16000);
        // Cuts the audio into half-open ranges of 8000 samples, the last one shorter if need be.
        // 20000 samples would give [0, 8000), [8000, 16000) and [16000, 20000).
        for (std::int64_t at = 0; at < static_cast<std::int64_t>(audio.size()); at += 8000) {
            const std::int64_t end = std::min<std::int64_t>(at + 8000, static_cast<std::int64_t>(audio.size()));
            std::string piece(reinterpret_cast<const char*>(audio.data() + at), static_cast<std::size_t>(end - at) * 2);
            // The hash covers the very bytes that deliver uploads. ranges[i] and bytes[i] belong
            // together by index, so both lists must grow in step.
            manifest.ranges.push_back(
                AudioRange{UUID::random(), at, end, hexEncode(crypto::sha256(std::string_view(piece))), std::nullopt});
            bytes.push_back(std::move(piece));
        }
        remote = runTask(client->create(manifest, token, true, nullptr));
        runTask(client->prepareLive(remote, token));
        id = *UUID::parse(remote.recordingID);
    }

    // Lets work still queued on the loop finish while the client and the library exist; the
    // members are destroyed only after this body.
    ~LiveMeeting() { loop.runUntilIdle(); }

    // Sends the audio range by range as a live recording does, then stops the recording.
    void deliver() {
        for (std::size_t i = 0; i < manifest.ranges.size(); ++i) {
            const AudioRange& range = manifest.ranges[i];
            HTTPRequest request = client->uploadRequest(range, remote, token, *grant.nativeAuthorization);
            request.body = toBytes(bytes[i]);
            runTask(client->response<RangeReceipt>(std::move(request)));
            // The checkpoint names the range just uploaded, so it has to follow the upload. Its
            // second value counts from 1: index 0 sends 1.
            LiveCheckpointBody body{remote.writerEpoch,
                                    static_cast<std::int64_t>(i) + 1,
                                    range.startSample,
                                    range.endSample,
                                    {{range.id, range.startSample, range.endSample, range.sha256}},
                                    {},
                                    false,
                                    {},
                                    {}};
            runTask(client->checkpoint(body, id, token, *grant.nativeAuthorization));
            // Waiting here lets the transcripts of one range arrive before the next range is sent.
            backend.waitForTranscripts(60);
        }
        // The meeting ends once the follow has shown the words live (or after 30 s, and the test fails).
        for (int i = 0; i < 300 && !heardAll.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        runTask(client->stopLive(id, token));
        backend.waitForTranscripts(60);
    }

    // Follows while another thread delivers the meeting; the words seen while the recording was live.
    std::set<std::string> follow() {
        std::set<std::string> heardLive;
        // The callback writes to heardLive by reference, so the set is declared first and outlives
        // the observation.
        auto watching = library->observe([&] {
            auto it = library->windows().find(id);
            // Words of a completed recording are left out; otherwise a transcript that appeared
            // only after the stop would pass as live.
            if (it == library->windows().end() || it->second.phase == "complete") return;
            for (const ServerSegment& segment : it->second.segments)
                for (const std::string& word : wordsOf(segment.text)) heardLive.insert(word);
            // std::ranges::includes needs both sides sorted, which std::set provides. Words add up
            // over the notifications, so they need not all stand in one window at once.
            if (std::ranges::includes(heardLive, wordsOf(kFoxSentence))) heardAll = true;
        });
        // Delivery needs its own thread because this one is busy running the loop, and deliver
        // waits for heardAll, which the observer sets.
        std::thread meeting([this] { deliver(); });
        TaskHandle<void> following = spawn(loop, library->follow(id));
        // Bounds the test: a follow that does not end by itself is cancelled after 120 seconds.
        loop.postAfter(seconds(120), [following] { following.cancel(); });
        // The handle is a parameter, which a coroutine copies into its frame, so the task does not
        // lean on the lambda's captures. A cancellation is swallowed here, leaving the caller's
        // expectations to report what was not heard.
        loop.runUntilDone([](TaskHandle<void> handle) -> Task<void> {
            try {
                co_await handle.value();
            } catch (const CancellationError&) {}
        }(following));
        // The thread uses this object, and destroying a joinable std::thread ends the process, so
        // it is joined before returning.
        meeting.join();
        return heardLive;
    }
};

TEST(ServerLibraryLocalBackend, FollowsLiveSpeechThroughTheEventStream) {
    LiveMeeting meeting(nlohmann::json::object());
    const std::set<std::string> heard = meeting.follow();
    for (const auto& word : wordsOf(kFoxSentence)) EXPECT_TRUE(heard.contains(word)) << word;
    // By now follow has returned, so these checks see the finished window: no live part is left
    // and the vitals are present.
    const TranscriptWindow& window = meeting.library->windows().at(meeting.id);
    EXPECT_EQ(window.phase, "complete");
    EXPECT_FALSE(window.live);
    EXPECT_TRUE(window.recorderVitals);
    EXPECT_EQ(meeting.backend.violations(), std::vector<std::string>{});
}

TEST(ServerLibraryLocalBackend, FollowsLiveSpeechThroughPollsWhenTheStreamIsRefused) {
    // The scripted 503 refuses the event stream of whichever recording is asked for, so the words
    // must reach the window another way.
    LiveMeeting meeting({{"service_replies", {{"GET /api/v1/recordings/*/events", {{"status", 503}, {"body", {}}}}}}});
    const std::set<std::string> heard = meeting.follow();
    for (const auto& word : wordsOf(kFoxSentence)) EXPECT_TRUE(heard.contains(word)) << word;
    EXPECT_EQ(meeting.library->windows().at(meeting.id).phase, "complete");
}

}  // namespace
}  // namespace orvan
