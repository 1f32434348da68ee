// The client against the local backend's recordings service over loopback: the real transports, and real
// speech transcribed by the fixture's recognizer.

#include <gtest/gtest.h>

#include <set>

#include "base/Encoding.h"
#include "os/crypto/Crypto.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/service/testdata/EndpointTesting.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/RunTask.h"
#include "tests/support/SpokenAudio.h"

namespace orvan {
namespace {

using testing::errorOf;
using testing::LocalBackend;
using testing::runTask;

// The grammar below repeats both sentences word for word, so a change here has to be made there
// too, or the recognizer can't return the new words.
constexpr const char* kFoxWords = "the quick brown fox jumps over the lazy dog";
constexpr const char* kMeetingWords = "hello meeting";
// Stable words: the recognizer hears only these two sentences.
constexpr const char* kServiceGrammar =
    "#JSGF V1.0;\ngrammar words;\npublic <words> = the quick brown fox jumps over the lazy dog | hello meeting ;\n";

using testing::serviceErrorOf;

// Returns the backend it was given, so that LocalService can start it and sign in within one
// member initializer.
LocalBackend& started(LocalBackend& backend) {
    backend.start();
    backend.useScript({{"name", "recordings"}, {"grammar", kServiceGrammar}});
    return backend;
}

struct LocalService {
    LocalBackend backend;
    // The order of these members matters: setting up the token is what starts the backend, and
    // client asks for the origin after that. The device id has to be the same in both places.
    std::string token = started(backend).signInDevice("dev-rec");
    std::shared_ptr<HTTPTransport> transport = std::make_shared<URLSessionTransport>();
    ServiceClient client{backend.origin(), transport, "dev-rec"};

    // Runs while the members still exist, so every test that uses a LocalService also fails if the
    // backend recorded a violation.
    ~LocalService() { EXPECT_EQ(backend.violations(), std::vector<std::string>{}); }

    // The manifest of audio cut into ranges of `rangeSamples`.
    static RecordingManifest manifest(const std::vector<std::int16_t>& audio, std::int64_t rangeSamples,
                                      std::vector<std::string>& bytes) {
        // Ranges and bytes grow in step, so bytes[i] holds the audio of ranges[i]. That only works
        // if the caller passes in an empty vector.
        RecordingManifest m = RecordingManifest::make(UUID::random(), Identity{"user-local", "workspace-local"},
                                                      "Fox meeting", std::chrono::system_clock::now(), 16000);
        // Ranges follow each other without gaps and leave out their end sample. 24000 samples cut
        // by 8000 give 0 to 8000, 8000 to 16000 and 16000 to 24000; with 20000 samples the last
        // would stop at 20000. Empty audio gives no range.
        for (std::int64_t at = 0; at < static_cast<std::int64_t>(audio.size()); at += rangeSamples) {
            const std::int64_t end = std::min<std::int64_t>(at + rangeSamples, static_cast<std::int64_t>(audio.size()));
            // A sample takes two bytes, so 8000 samples become 16000 bytes, copied as they lie in
            // memory.
            std::string piece(reinterpret_cast<const char*>(audio.data() + at), static_cast<std::size_t>(end - at) * 2);
            // The digest covers the very bytes that are uploaded later, and has to be taken before
            // piece is moved away below.
            m.ranges.push_back(
                AudioRange{UUID::random(), at, end, hexEncode(crypto::sha256(std::string_view(piece))), std::nullopt});
            bytes.push_back(std::move(piece));
        }
        m.totalSamples = static_cast<std::int64_t>(audio.size());
        m.revision = static_cast<std::int64_t>(m.ranges.size());
        return m;
    }

    // The range describes the upload and the bytes are set separately, so a test can send content
    // that doesn't belong to the range it names.
    RangeReceipt put(const AudioRange& range, const std::string& bytes, const RemoteRecording& remote,
                     const std::string& nativeAuthorization) {
        HTTPRequest request = client.uploadRequest(range, remote, token, nativeAuthorization);
        request.body = toBytes(bytes);
        return runTask(client.response<RangeReceipt>(std::move(request)));
    }

    // Goes to the transport directly, since the client only supplies the base address of the feed.
    // The Authorization header therefore has to be added by hand.
    nlohmann::json feedChanges(const RemoteRecording& remote) {
        HTTPRequest request;
        request.url = client.meetingFeedBase(*UUID::parse(remote.recordingID)) + "/changes";
        request.headers.add("Authorization", "Bearer " + token);
        auto [body, response] = runTask(transport->send(request));
        EXPECT_EQ(response.status, 200);
        return parseJson(body);
    }
};

// The words of a feed payload: its passages and the draft.
std::set<std::string> feedWords(const nlohmann::json& payload) {
    std::set<std::string> out;
    std::string text;
    // The space in front keeps the last word of one passage from running into the first of the
    // next. The set returned at the end drops order and repeats.
    for (const auto& change : payload["changes"]) text += " " + change["text"].get<std::string>();
    const nlohmann::json live = payload["header"].value("live", nlohmann::json::object());  // none once finished
    if (live.contains("draft"))
        for (const auto& token : live["draft"]["tokens"]) text += " " + token["text"].get<std::string>();
    std::istringstream words(text);
    for (std::string word; words >> word;) out.insert(word);
    return out;
}

using testing::wordsOf;

std::vector<std::int16_t> speech() {
    auto first = testing::spokenSentence(kFoxWords);
    auto second = testing::spokenSentence(kMeetingWords);
    // ASSERT macros work only in functions that return void, so this records the failure and
    // returns empty audio. Callers must check for that and stop.
    EXPECT_TRUE(first && second) << "espeak-ng is needed (scripts/setup installs it)";
    if (!first || !second) return {};
    std::vector<std::int16_t> audio = *first;
    audio.insert(audio.end(), 16000, 0);  // a second of silence ends the first utterance
    audio.insert(audio.end(), second->begin(), second->end());
    // Half a second of silence after the second sentence, by the same measure as above.
    audio.insert(audio.end(), 8000, 0);
    return audio;
}

// Takes one recording through its whole life: created, uploaded, sealed, transcribed, renamed and
// deleted. Later steps build on the state the earlier ones leave, so they can't be reordered
// freely.
TEST(ServiceLocalBackend, UploadsSealsAndTranscribesSpokenAudio) {
    LocalService s;
    const std::vector<std::int16_t> audio = speech();
    ASSERT_FALSE(audio.empty());
    std::vector<std::string> bytes;
    RecordingManifest manifest = LocalService::manifest(audio, 16000, bytes);

    const AccessGrant grant = runTask(s.client.entitlement(s.token));
    // The authorization is dereferenced for each upload below, so the test has to stop here
    // without one.
    ASSERT_TRUE(grant.nativeAuthorization);
    EXPECT_EQ(grant.identity, (Identity{"user-local", "workspace-local"}));
    const RemoteRecording remote = runTask(s.client.create(manifest, s.token, false, nullptr));
    // Creating from the same manifest again returns the recording that already exists, so a
    // repeated request makes no second one.
    EXPECT_EQ(runTask(s.client.create(manifest, s.token, false, nullptr)).recordingID, remote.recordingID);
    for (std::size_t i = 0; i < manifest.ranges.size(); ++i) {
        const RangeReceipt receipt = s.put(manifest.ranges[i], bytes[i], remote, *grant.nativeAuthorization);
        EXPECT_EQ(receipt.rangeID, manifest.ranges[i].id);
        EXPECT_TRUE(receipt.durable);
    }
    s.put(manifest.ranges[0], bytes[0], remote, *grant.nativeAuthorization);  // a repeated upload is harmless
    // The repeated range is not counted twice; the backend's own record further down shows it as
    // one repeated put.
    EXPECT_EQ(runTask(s.client.coverage(remote, s.token)).ranges.size(), manifest.ranges.size());
    runTask(s.client.seal(manifest, remote, s.token, *grant.nativeAuthorization));
    ASSERT_TRUE(s.backend.waitForTranscripts(120));

    const UUID id = *UUID::parse(remote.recordingID);
    const ServerTranscriptPage page = runTask(s.client.transcript(id, s.token, 0, std::nullopt));
    // Compares sets of words, so the order and any extra words don't matter, only that every
    // spoken word turns up somewhere.
    std::set<std::string> heard;
    for (const auto& segment : page.segments)
        for (const auto& word : wordsOf(segment.text)) heard.insert(word);
    for (const auto& word : wordsOf(std::string(kFoxWords) + " " + kMeetingWords))
        EXPECT_TRUE(heard.contains(word)) << word;
    // The second of silence between the sentences has to split them into at least two segments.
    EXPECT_GE(page.segments.size(), 2u);
    EXPECT_EQ(page.phase, "complete");
    const nlohmann::json record = s.backend.recordingsRecord()["recordings"][remote.recordingID];
    EXPECT_EQ(record["repeated_puts"], 1);
    EXPECT_TRUE(record["sealed"].get<bool>());

    // The library over the same recording.
    const auto rows = runTask(s.client.recordings(s.token, std::nullopt, "fox", 50));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].phase, "complete");  // the list says what the transcript says
    // The recording has a creator, so a filter that asks only for unassigned ones leaves it out.
    EXPECT_EQ(runTask(s.client.recordings(s.token, std::nullopt, "", 50, std::set<std::string>{"unassigned"})).size(),
              0u);
    EXPECT_EQ(runTask(s.client.recordingPeople(s.token)).size(), 2u);
    // The current title is still "Fox meeting" from the manifest. Expecting "stale" is refused and
    // changes nothing, which is why the next call succeeds with the true title.
    EXPECT_EQ(serviceErrorOf([&] { runTask(s.client.renameRecording(id, "New", "stale", s.token)); }),
              ServiceError::libraryChanged());
    EXPECT_EQ(runTask(s.client.renameRecording(id, "Fox sync", "Fox meeting", s.token)), "Fox sync");
    EXPECT_EQ(runTask(s.client.renameSpeaker(id, "spk_1", "Ada", s.token)), "Ada");
    // Read again from the service, to show that the new name reaches the segments and not just the
    // reply.
    EXPECT_EQ(runTask(s.client.transcript(id, s.token, 0, std::nullopt)).segments.at(0).speaker, "Ada");
    // The silence alone makes up 1.5 seconds, and two sentences come on top. A missing duration
    // counts as 0 and fails.
    EXPECT_GT(runTask(s.client.deletionImpact(id, s.token)).durationSeconds.value_or(0), 3.0);
    EXPECT_TRUE(runTask(s.client.retryTranscription(id, UUID::random(), s.token)).queued);
    runTask(s.client.deleteRecording(id, s.token));
    // Once deleted, the recording is reported as unavailable, not as having empty coverage.
    EXPECT_EQ(serviceErrorOf([&] { runTask(s.client.coverage(remote, s.token)); }),
              ServiceError::recordingUnavailable());
}

TEST(ServiceLocalBackend, DeliversLiveAudioToTheLiveFeed) {
    LocalService s;
    const std::vector<std::int16_t> audio = speech();
    ASSERT_FALSE(audio.empty());
    std::vector<std::string> bytes;
    // Ranges are half as long as in the test above, so the feed is looked at more often while the
    // audio arrives.
    RecordingManifest manifest = LocalService::manifest(audio, 8000, bytes);
    const AccessGrant grant = runTask(s.client.entitlement(s.token));
    const RemoteRecording remote = runTask(s.client.create(manifest, s.token, true, nullptr));
    EXPECT_TRUE(runTask(s.client.prepareLive(remote, s.token)).has_value());
    const UUID id = *UUID::parse(remote.recordingID);

    std::set<std::string> heardWhileLive;
    for (std::size_t i = 0; i < manifest.ranges.size(); ++i) {
        const AudioRange& range = manifest.ranges[i];
        // The upload has to come before its checkpoint, as a checkpoint that names audio not yet
        // stored is refused with durable_audio_required.
        s.put(range, bytes[i], remote, *grant.nativeAuthorization);
        // Checkpoints are numbered from 1 and each covers just the newest range. For i = 1 that is
        // number 2, from sample 8000 to 16000.
        LiveCheckpointBody body{remote.writerEpoch,
                                static_cast<std::int64_t>(i) + 1,
                                range.startSample,
                                range.endSample,
                                {{range.id, range.startSample, range.endSample, range.sha256}},
                                {},
                                false,
                                {},
                                {}};
        const auto receipt = runTask(s.client.checkpoint(body, id, s.token, *grant.nativeAuthorization));
        EXPECT_EQ(receipt.totalSamples, range.endSample);
        // Without this wait the feed could be read before the new audio has been transcribed.
        ASSERT_TRUE(s.backend.waitForTranscripts(60));
        // Words are gathered in every round, since a draft seen now may be gone from the feed the
        // next time.
        for (const auto& word : feedWords(s.feedChanges(remote))) heardWhileLive.insert(word);
    }
    // Only the first sentence has to be heard during the recording; the second is required once it
    // has stopped.
    for (const auto& word : wordsOf(kFoxWords)) EXPECT_TRUE(heardWhileLive.contains(word)) << word;

    // Ends the live recording, where the test above seals its manifest instead.
    runTask(s.client.stopLive(id, s.token));
    ASSERT_TRUE(s.backend.waitForTranscripts(60));
    const nlohmann::json done = s.feedChanges(remote);
    EXPECT_EQ(done["header"]["phase"], "complete");
    for (const auto& word : wordsOf(std::string(kFoxWords) + " " + kMeetingWords))
        EXPECT_TRUE(feedWords(done).contains(word)) << word;
    const RemoteCoverage coverage = runTask(s.client.coverage(remote, s.token));
    // The last checkpoint must reach the end of the audio, so no range was left out.
    EXPECT_EQ(coverage.liveCheckpoint->totalSamples, static_cast<std::int64_t>(audio.size()));
}

// Provokes one refusal after another on a single live recording and checks which error each
// becomes. The refused requests must leave no trace, since the valid ones in between build on the
// same state.
TEST(ServiceLocalBackend, RefusesWhatTheServiceRefuses) {
    LocalService s;
    std::vector<std::int16_t> audio(24000);
    // No speech is needed, but the ranges have to differ or swapped bytes would go unnoticed. The
    // values run from 0 to 976, and 8000 is no multiple of 977, so the second range starts at 184
    // and the third at 368.
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<std::int16_t>(i % 977);
    std::vector<std::string> bytes;
    RecordingManifest manifest = LocalService::manifest(audio, 8000, bytes);
    const AccessGrant grant = runTask(s.client.entitlement(s.token));
    const std::string nat = *grant.nativeAuthorization;
    const RemoteRecording remote = runTask(s.client.create(manifest, s.token, true, nullptr));
    const UUID id = *UUID::parse(remote.recordingID);
    s.put(manifest.ranges[0], bytes[0], remote, nat);

    // Takes the id of the range already stored but the digest and bytes of the second one. The
    // upload agrees with itself and fails only because that id already holds other audio.
    AudioRange other = manifest.ranges[0];
    other.sha256 = manifest.ranges[1].sha256;
    EXPECT_EQ(serviceErrorOf([&] { s.put(other, bytes[1], remote, nat); }),
              ServiceError::rejected(409));  // range_conflict
    // Here the bytes of the third range are sent under the digest of the second, so the content
    // doesn't match its description.
    EXPECT_EQ(serviceErrorOf([&] { s.put(manifest.ranges[1], bytes[2], remote, nat); }), ServiceError::rejected(422));
    // The range and bytes are right this time, and only the writer epoch, 9, differs from the
    // recording's own.
    EXPECT_EQ(
        serviceErrorOf([&] { s.put(manifest.ranges[1], bytes[1], RemoteRecording::make(remote.recordingID, 9), nat); }),
        ServiceError::checkpointRejected("stale_writer"));

    const auto part = [&](std::size_t i) {
        const AudioRange& r = manifest.ranges[i];
        return LiveCheckpointBody::RangePart{r.id, r.startSample, r.endSample, r.sha256};
    };
    // Covers two ranges, but both attempts to store the second one were refused above, so its
    // audio isn't there yet.
    const LiveCheckpointBody notDurable{1, 1, 0, 16000, {part(0), part(1)}, {}, false, {}, {}};
    EXPECT_EQ(serviceErrorOf([&] { runTask(s.client.checkpoint(notDurable, id, s.token, nat)); }),
              ServiceError::checkpointRejected("durable_audio_required"));
    // The refused checkpoint did not use up number 1, so it can be sent again here. Once accepted,
    // the same number is stale.
    const LiveCheckpointBody first{1, 1, 0, 8000, {part(0)}, {}, false, {}, {}};
    runTask(s.client.checkpoint(first, id, s.token, nat));
    EXPECT_EQ(serviceErrorOf([&] { runTask(s.client.checkpoint(first, id, s.token, nat)); }),
              ServiceError::checkpointRejected("stale_checkpoint"));

    // Makes the next coverage request fail with 402 and a checkpoint answer 200 with
    // pending_credit. The coverage fault is used up by one call, as the later coverage request
    // succeeds.
    s.backend.useScript(
        {{"name", "held"},
         {"faults",
          {{"POST /api/v1/recordings/*/live/checkpoint", {{{"status", 200}, {"code", "pending_credit"}}}},
           {"GET /api/v1/recordings/*/coverage", {{{"status", 402}, {"code", "insufficient_credit"}}}}}}});
    EXPECT_EQ(serviceErrorOf([&] { runTask(s.client.coverage(remote, s.token)); }), ServiceError::insufficientCredit());
    s.put(manifest.ranges[1], bytes[1], remote, nat);
    // Continues where the first checkpoint ended, with number 2 and start sample 8000.
    const LiveCheckpointBody second{1, 2, 8000, 16000, {part(1)}, {}, false, {}, {}};
    // Pending credit is not an error: the checkpoint returns normally with that status, and
    // coverage then reports it as held.
    EXPECT_EQ(runTask(s.client.checkpoint(second, id, s.token, nat)).status, "pending_credit");
    EXPECT_TRUE(runTask(s.client.coverage(remote, s.token)).liveCheckpoint->held());

    s.backend.expireNativeAuthorizations();
    // The device token still works, and only the native authorization has run out. A new
    // entitlement call therefore gives one with which the same upload succeeds.
    EXPECT_EQ(serviceErrorOf([&] { s.put(manifest.ranges[2], bytes[2], remote, nat); }),
              ServiceError::validationRequired());
    const std::string fresh = *runTask(s.client.entitlement(s.token)).nativeAuthorization;
    s.put(manifest.ranges[2], bytes[2], remote, fresh);

    // This client has no device id and uses a token the backend never issued.
    const ServiceClient stranger(s.backend.origin(), s.transport, std::nullopt);
    EXPECT_EQ(serviceErrorOf([&] { runTask(stranger.coverage(remote, "dev_unknown")); }), ServiceError::unauthorized());
    runTask(s.client.stopLive(id, s.token));
}

TEST(ServiceLocalBackend, SignsADeviceInThroughTheBrowser) {
    LocalService s;
    const ServiceClient client(s.backend.origin(), s.transport, "dev-new");
    // Only the challenge and the state go out when the sign-in begins. The verifier is kept back
    // until the code is redeemed, so the same proof object must serve both steps.
    const NativeLoginProof proof = NativeLoginProof::make();
    const auto handoff = runTask(client.beginBrowserSignIn(proof.challenge(), proof.state));
    HTTPRequest page;
    page.url =
        handoff.authorizationURL + "?key=" + s.backend.pageKey(handoff.handoffID.lowercase());  // as the app opens it
    // Plays the part of the browser. The redirect has to come back unfollowed, because the code is
    // read from its Location header.
    auto [body, response] = runTask(s.transport->send(page));
    ASSERT_EQ(response.status, 302);
    const std::string code = proof.code(*response.headers.value("Location"), handoff.handoffID);
    const DeviceLogin login = runTask(client.redeemBrowserSignIn(handoff.handoffID, code, proof.verifier, proof.state));
    EXPECT_EQ(login.email, "ada@example.com");
    EXPECT_EQ(runTask(client.capabilities()).protocolVersion, 2);
    EXPECT_NO_THROW(runTask(client.entitlement(login.deviceToken)));
    runTask(client.logout(login.deviceToken));
    // Logging out ends the device token, so the entitlement call that worked just before is now
    // refused.
    EXPECT_EQ(serviceErrorOf([&] { runTask(client.entitlement(login.deviceToken)); }), ServiceError::unauthorized());
    // A code can be redeemed once; the same values that signed the device in are rejected the
    // second time.
    EXPECT_EQ(serviceErrorOf(
                  [&] { runTask(client.redeemBrowserSignIn(handoff.handoffID, code, proof.verifier, proof.state)); }),
              ServiceError::rejected(400));
}

struct CreditFigures {
    double balance = 0;
};
// Without a balance this throws, so the 0 above is never mistaken for a balance from the service.
void from_json(const nlohmann::json& json, CreditFigures& credit) {
    credit.balance = jsonRequire<double>(json, "balance");
}

struct RunSnapshot {
    std::string status;
};
void from_json(const nlohmann::json& json, RunSnapshot& run) { run.status = jsonRequire<std::string>(json, "status"); }

TEST(ServiceLocalBackend, ServesHomeFeedsGenericCallsAndRunStreams) {
    LocalService s;
    auto page = runTask(s.client.homeActionItems(s.token, false, false, std::nullopt, "UTC"));
    ASSERT_EQ(page.items.size(), 2u);
    // A copy that keeps the old version. The first change moves the service on to version + 1, so
    // sending the same item again is refused.
    const HomeActionItem item = page.items[0];
    EXPECT_EQ(runTask(s.client.changeHomeActionItem(item, true, true, s.token)), item.version + 1);
    // The version moved on: a 409 without a code the client knows.
    EXPECT_EQ(serviceErrorOf([&] { runTask(s.client.changeHomeActionItem(item, true, true, s.token)); }),
              ServiceError::rejected(409));
    runTask(s.client.identifyHomeItemSpeaker(page.items[1], true, s.token));
    EXPECT_EQ(runTask(s.client.homeSummary(s.token, "UTC")).workspaceID, "workspace-local");
    EXPECT_EQ(runTask(s.client.meetingInsights(s.token, "2026-01", "UTC")).month, "2026-01");
    EXPECT_TRUE(runTask(s.client.weeklyRecap(s.token, std::nullopt, std::nullopt, "UTC")).decisions.empty());
    EXPECT_TRUE(runTask(s.client.decisionsFeed(s.token, true, std::nullopt, "UTC")).decisions.empty());

    // The paths not named in this script have no reply prepared, which the call to "nowhere" makes
    // use of. The star stands in for the run id in the stream's address.
    s.backend.useScript({{"name", "generic"},
                         {"service_replies",
                          {{"GET /api/v1/credit", {{"body", {{"balance", 4.5}}}}},
                           {"POST /api/v1/guidance/whats-new/claim",
                            {{"status", 403}, {"body", {{"detail", {{"code", "access_revoked"}}}}}}},
                           {"GET /api/v1/assistant-runs/*/events",
                            {{"events",
                              {{{"event", "snapshot"}, {"data", {{"status", "running"}}}},
                               {{"event", "snapshot"}, {"data", {{"status", "succeeded"}}}, {"pause_ms", 10}},
                               {{"event", "complete"}}}}}}}}});
    EXPECT_EQ(runTask(s.client.assistant<CreditFigures>("credit", s.token, "GET")).balance, 4.5);
    // The generic call treats a 403 with access_revoked as a lost sign-in, so it gives a
    // ServiceError and no AssistantFailure.
    EXPECT_EQ(serviceErrorOf(
                  [&] { runTask(s.client.assistant<CreditFigures>("guidance/whats-new/claim", s.token, "POST")); }),
              ServiceError::unauthorized());
    // Only the status is compared, which leaves open the code that comes with an unknown path.
    EXPECT_EQ(errorOf<AssistantFailure>([&] { runTask(s.client.assistant<CreditFigures>("nowhere", s.token, "GET")); },
                                        AssistantFailure("none", -1))
                  .status,
              404);
    // The stream is passed as a parameter because parameters are moved into the coroutine's own
    // frame and live as long as it does. A capture would belong to the lambda object instead.
    std::vector<std::string> statuses = runTask([](AsyncStream<RunSnapshot> stream) -> Task<std::vector<std::string>> {
        std::vector<std::string> out;
        while (auto run = co_await stream.next()) out.push_back(run->status);
        co_return out;
    }(s.client.assistantStream<RunSnapshot>("assistant-runs/r-1/events", s.token)));
    // Three events are sent but only the two snapshots become values; the complete event ends the
    // stream and with it the loop.
    EXPECT_EQ(statuses, (std::vector<std::string>{"running", "succeeded"}));
}

}  // namespace
}  // namespace orvan
