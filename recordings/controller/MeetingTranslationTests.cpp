/*
 * Runs MeetingTranslation against a fake transport and a loop whose time the test moves, and
 * checks both what the calls return and which requests they make. Replies are queued in the order
 * the requests will use them, then run() drives a call to its result and the recorded requests are
 * read back. The hooks read the fixture's own fields, so a test changes the captured recording,
 * the library or the watermark by plain assignment. Work left for later, by recordingUpdated or by
 * an accepted batch, needs the test to drive the loop before it shows.
 */
#include "recordings/controller/MeetingTranslation.h"

#include <gtest/gtest.h>

#include "os/http/HTTP.h"
#include "recordings/controller/testdata/ServiceAccessTesting.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Defaults = MeetingTranslation::Defaults;

// An empty coroutine, because a hook that returns Task<void> needs a real task to hand back even
// when there is nothing to wait for.
Task<void> finished() { co_return; }

// The three values sit under "effective", the only part of the settings reply these tests fill in.
json settingsReply(bool enabled, std::string language, std::string model) {
    return {{"effective", {{"enabled", enabled}, {"target_language", language}, {"model", model}}}};
}

class MeetingTranslationTests : public testing::ServiceAccessTest {
protected:
    // The lambdas capture the fixture and not its values, so an assignment made after
    // `translation` was built is seen at the next call.
    MeetingTranslation::Hooks hooks() {
        MeetingTranslation::Hooks h;
        h.activeRecording = [this] { return active; };
        h.hasLibrary = [this] { return library; };
        // A plain lambda and not a coroutine: the id is recorded at the moment the hook is called,
        // whether or not the returned task is awaited yet.
        h.loadTranscript = [this](UUID id) -> Task<void> {
            loads.push_back(id);
            return finished();
        };
        h.watermark = [this](UUID) { return watermark; };
        return h;
    }
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        for (const auto& r : transport->requests()) out.push_back(r.method + " " + r.url.substr(21));
        return out;
    }

    std::optional<RecordingManifest> active;
    bool library = true;
    std::optional<std::int64_t> watermark = 42;
    std::vector<UUID> loads;
    // Declared after the fields its hooks read, so it is built after them and destroyed before
    // them.
    MeetingTranslation translation{access(), hooks(), clock, loop};
    const UUID recording = *UUID::parse("6F1C0B2A-3D4E-4F50-8A6B-7C8D9E0F1A2B");
};

TEST_F(MeetingTranslationTests, TheDefaultsComeFromTheServiceOrFallBack) {
    // Without a grant the fallback {false, "en"} comes back and the service is not asked at all.
    grant = false;
    EXPECT_EQ(run(translation.loadMeetingSettings()), (Defaults{false, "en"}));
    EXPECT_EQ(transport->requestCount(), 0u);

    grant = true;
    replyJSON(200, settingsReply(true, "de", "model-a"));
    EXPECT_EQ(run(translation.loadMeetingSettings()), (Defaults{true, "de"}));
    EXPECT_EQ(translation.translationModel(), "model-a");
    EXPECT_EQ(sent(), std::vector<std::string>{"GET api/v1/meeting-settings"});

    // A refusal or a reply that does not read falls back and keeps the model read before.
    replyJSON(500, json::object());
    EXPECT_EQ(run(translation.loadMeetingSettings()), (Defaults{false, "en"}));
    // "model" is missing, which rejects the whole reply: the result is {false, "en"} and not the
    // readable {true, "fr"}.
    replyJSON(200, {{"effective", {{"enabled", true}, {"target_language", "fr"}}}});
    EXPECT_EQ(run(translation.loadMeetingSettings()), (Defaults{false, "en"}));
    EXPECT_EQ(translation.translationModel(), "model-a");
}

TEST_F(MeetingTranslationTests, SettingsOfTheCapturedRecordingAreSentOnlyWhenTheyDifferFromTheDefaults) {
    run(translation.saveTranslationSettings(true, "de"));  // nothing captured
    active = RecordingManifest::make(UUID::random(), identity, "Live", {}, 16000);
    run(translation.saveTranslationSettings(true, "de"));  // not on the service yet
    EXPECT_EQ(transport->requestCount(), 0u);

    // Set on the manifest directly, without recordingUpdated, so the choice made above is not sent
    // here and the counts below start from zero.
    active->serverRecordingID = recording;
    struct Case {
        bool enabled;
        std::string language;
        bool sends;
    };
    // The defaults read are {true, "de"}. The first case equals them and ends after the GET; the
    // second differs in the flag alone and the third in the language alone, and either is enough
    // for a PUT.
    for (const Case& c : {Case{true, "de", false}, Case{false, "de", true}, Case{true, "fr", true}}) {
        replyJSON(200, settingsReply(true, "de", "model-b"));
        if (c.sends) transport->reply(200, "");
        // Taken after the replies are queued but before the call, so the difference counts
        // requests and not replies: 1 for the GET, 2 with the PUT.
        const std::size_t before = transport->requestCount();
        run(translation.saveTranslationSettings(c.enabled, c.language));
        ASSERT_EQ(transport->requestCount(), before + (c.sends ? 2 : 1)) << c.language;
        if (!c.sends) continue;
        const HTTPRequest put = transport->lastRequest();
        EXPECT_EQ(put.method, "PUT");
        EXPECT_EQ(put.url, "https://service.test/api/v1/recordings/" + recording.uppercase() + "/translation-settings");
        // The model is not part of the caller's choice; it is the one from the settings read just
        // before the PUT.
        EXPECT_EQ(bodyOf(put), json({{"enabled", c.enabled}, {"target_language", c.language}, {"model", "model-b"}}));
    }
}

TEST_F(MeetingTranslationTests, AChoiceMadeBeforeTheServiceIdCameIsSentWhenItComes) {
    active = RecordingManifest::make(UUID::random(), identity, "Live", {}, 16000);
    run(translation.saveTranslationSettings(true, "fr"));
    EXPECT_EQ(transport->requestCount(), 0u);
    // An update without a service id must not use up the waiting choice, or the later update that
    // brings the id would have nothing to send.
    translation.recordingUpdated(*active);  // still no service id: kept
    RecordingManifest other = *active;
    other.id = UUID::random();
    other.serverRecordingID = UUID::random();
    // This one does have a service id, so only the differing recording id keeps the choice from
    // being sent to the wrong recording.
    translation.recordingUpdated(other);  // another recording
    loop.runUntilIdle();
    EXPECT_EQ(transport->requestCount(), 0u);
    active->serverRecordingID = recording;
    // These defaults differ from the waiting {true, "fr"}, so the GET is followed by a PUT; equal
    // defaults would end it after the GET.
    replyJSON(200, settingsReply(false, "en", "model-b"));
    transport->reply(200, "");
    translation.recordingUpdated(*active);
    // recordingUpdated returns no task to wait for, so the loop has to run before the two requests
    // can be counted.
    loop.runUntilIdle();
    ASSERT_EQ(transport->requestCount(), 2u);
    EXPECT_EQ(transport->lastRequest().url,
              "https://service.test/api/v1/recordings/" + recording.uppercase() + "/translation-settings");
    EXPECT_EQ(bodyOf(transport->lastRequest()),
              json({{"enabled", true}, {"target_language", "fr"}, {"model", "model-b"}}));
    translation.recordingUpdated(*active);  // sent once
    loop.runUntilIdle();
    EXPECT_EQ(transport->requestCount(), 2u);
}

TEST_F(MeetingTranslationTests, NewDefaultsAreWrittenUnderTheRevisionJustRead) {
    // Before any defaults were read the model is the built-in one.
    replyJSON(200, {{"revision", 7}});
    transport->reply(200, "");
    EXPECT_TRUE(run(translation.saveTranslationDefaults(true, "it")));
    EXPECT_EQ(sent(), (std::vector<std::string>{"GET api/v1/meeting-settings", "PUT api/v1/meeting-settings"}));
    EXPECT_EQ(bodyOf(transport->lastRequest()), json({{"enabled", true},
                                                      {"target_language", "it"},
                                                      {"model", "claude-haiku-4-5-20251001"},
                                                      {"expected_revision", 7},
                                                      {"apply_to_everyone", false}}));
    // A string where a number belongs. Only the GET is made, which brings the count from 2 to 3.
    replyJSON(200, {{"revision", "seven"}});
    EXPECT_FALSE(run(translation.saveTranslationDefaults(true, "it")));
    EXPECT_EQ(transport->requestCount(), 3u);  // the revision did not read: no write
    // With no token even the GET is left out, so the count stays at 3.
    token.reset();
    EXPECT_FALSE(run(translation.saveTranslationDefaults(true, "it")));
    EXPECT_EQ(transport->requestCount(), 3u);
}

// The first call takes four requests: GET (7), PUT refused with 409, GET (8), PUT accepted. The
// revision has to be read again in between, as the old one would be refused again.
TEST_F(MeetingTranslationTests, ADefaultsWriteThatLostTheRevisionIsWrittenOnceMoreUnderTheNewOne) {
    replyJSON(200, {{"revision", 7}});
    replyJSON(409, {{"detail", {{"code", "revision_conflict"}}}});
    replyJSON(200, {{"revision", 8}});
    transport->reply(200, "");
    EXPECT_TRUE(run(translation.saveTranslationDefaults(false, "ja")));
    EXPECT_EQ(bodyOf(transport->lastRequest())["expected_revision"], 8);
    EXPECT_EQ(transport->requestCount(), 4u);
    // A second conflict, or any other refusal, is a failure the caller hears of.
    for (int i = 0; i < 2; ++i) {
        replyJSON(200, {{"revision", 9}});
        replyJSON(409, {{"detail", {{"code", "revision_conflict"}}}});
    }
    EXPECT_FALSE(run(translation.saveTranslationDefaults(false, "ja")));
    EXPECT_EQ(transport->requestCount(), 8u);
    // A 500 is not a conflict and is not tried again: one GET and one PUT, from 8 to 10.
    replyJSON(200, {{"revision", 9}});
    replyJSON(500, json::object());
    EXPECT_FALSE(run(translation.saveTranslationDefaults(false, "ja")));
    EXPECT_EQ(transport->requestCount(), 10u);
}

TEST_F(MeetingTranslationTests, AnAcceptedBatchReloadsTheTranscriptThreeSecondsLater) {
    // Read first because the batch names the model: "model-c" from here appears in its body.
    replyJSON(200, settingsReply(false, "en", "model-c"));
    replyJSON(200, {{"id", UUID::random().lowercase()}});
    EXPECT_TRUE(run(translation.translate(recording, "de", false)));
    EXPECT_EQ(loads.size(), 1u);  // the window refreshed before the watermark is read
    const HTTPRequest batch = transport->lastRequest();
    EXPECT_EQ(batch.url, "https://service.test/api/v1/recordings/" + recording.uppercase() + "/translations/batch");
    const std::string text = toString(batch.payload());
    // Position 1 is just after the opening brace, so this fixes the bytes as well as the values:
    // keys in alphabetical order and no spaces between them.
    EXPECT_EQ(text.find("\"expected_watermark\":42,\"model\":\"model-c\",\"operation_id\":\""), 1u) << text;
    const std::string operation = bodyOf(batch)["operation_id"];
    // Parsing and printing in upper case gives the same text back, so the operation id is a UUID
    // sent in upper case.
    EXPECT_EQ(UUID::parse(operation)->uppercase(), operation);
    EXPECT_EQ(bodyOf(batch)["target_language"], "de");

    // 2900 ms is still short of the three seconds; the next 100 ms reach 3000 exactly and the
    // reload runs.
    loop.advance(2900ms);
    EXPECT_EQ(loads.size(), 1u);
    loop.advance(100ms);
    EXPECT_EQ(loads, (std::vector<UUID>{recording, recording}));
}

TEST_F(MeetingTranslationTests, ARefusedOrUnreadableBatchIsFalseAndReloadsNothing) {
    // The watermark hook would still answer 42, so the 0 expected below shows that it is not used
    // without a library.
    library = false;  // no library: watermark 0, nothing loaded
    for (const json& reply : {json{{"detail", {{"code", "stale_watermark"}}}}, json{{"id", "not-a-uuid"}}}) {
        replyJSON(200, settingsReply(false, "en", "m"));
        // The first reply is a refusal with status 409; the second has status 200 but an id that
        // is no UUID, and that counts as a failure too.
        replyJSON(reply.contains("detail") ? 409 : 200, reply);
        EXPECT_FALSE(run(translation.translate(recording, "de", true)));
        EXPECT_EQ(bodyOf(transport->lastRequest())["expected_watermark"], 0);
    }
    loop.advance(10s);
    EXPECT_TRUE(loads.empty());
    // Two cases with a settings GET and a batch each. The third argument asked for the target to
    // become the default, which happens only after an accepted batch.
    EXPECT_EQ(transport->requestCount(), 4u);  // no defaults written after a failed batch
    grant = false;
    EXPECT_FALSE(run(translation.translate(recording, "de", true)));
    EXPECT_EQ(transport->requestCount(), 4u);
}

TEST_F(MeetingTranslationTests, MakingTheTargetTheDefaultWritesOnlyANewLanguage) {
    struct Case {
        std::string target;
        bool writes;
    };
    // The default language is "de" with translation off. Target "de" writes nothing although the
    // flag is off, because the language alone decides; "fr" adds a GET for the revision and a PUT,
    // 4 requests in place of 2.
    for (const Case& c : {Case{"de", false}, Case{"fr", true}}) {
        replyJSON(200, settingsReply(false, "de", "m"));  // translation off, language de
        replyJSON(200, {{"id", UUID::random().lowercase()}});
        if (c.writes) {
            replyJSON(200, {{"revision", 3}});
            replyJSON(500, {{"detail", {{"code", "internal"}}}});  // refused: the batch still counts
        }
        const std::size_t before = transport->requestCount();
        EXPECT_TRUE(run(translation.translate(recording, c.target, true)));
        ASSERT_EQ(transport->requestCount(), before + (c.writes ? 4 : 2)) << c.target;
        // The write turns translation on even though the defaults read had it off.
        if (c.writes)
            EXPECT_EQ(bodyOf(transport->lastRequest()), json({{"enabled", true},
                                                              {"target_language", "fr"},
                                                              {"model", "m"},
                                                              {"expected_revision", 3},
                                                              {"apply_to_everyone", false}}));
    }
}

TEST_F(MeetingTranslationTests, ABatchLostOnTheWayGoesAgainUnderItsOperationId) {
    std::vector<std::string> ids;
    // Makes one translate call whose batch gets the given answer, and keeps the operation id it
    // was sent under. The batch is the last request because the third argument is false, so no
    // defaults write follows it.
    auto attempt = [&](std::string target, std::function<void()> answer) {
        replyJSON(200, settingsReply(false, "en", "m"));
        answer();
        const bool accepted = run(translation.translate(recording, target, false));
        ids.push_back(bodyOf(transport->lastRequest())["operation_id"]);
        return accepted;
    };
    EXPECT_FALSE(attempt("de", [&] { transport->fail(HTTPError(HTTPError::Kind::timedOut, "slow")); }));
    EXPECT_FALSE(attempt("de", [&] { transport->fail(HTTPError(HTTPError::Kind::notHTTP, "junk")); }));
    // The lost "fr" batch comes between two "de" attempts and must not displace the id kept for
    // "de", which the fourth attempt uses again.
    EXPECT_FALSE(attempt("fr", [&] { transport->fail(HTTPError(HTTPError::Kind::network, "gone")); }));
    EXPECT_TRUE(attempt("de", [&] { replyJSON(200, {{"id", UUID::random().lowercase()}}); }));
    EXPECT_FALSE(attempt("de", [&] { replyJSON(500, json::object()); }));
    EXPECT_FALSE(attempt("de", [&] { replyJSON(500, json::object()); }));
    EXPECT_EQ(ids[0], ids[1]);  // lost twice: the same batch
    EXPECT_NE(ids[2], ids[0]);  // another language is another batch
    EXPECT_EQ(ids[3], ids[0]);  // sent again, now answered
    EXPECT_NE(ids[4], ids[3]);  // a new request after an answer
    EXPECT_NE(ids[5], ids[4]);  // a refusal is an answer too
}

}  // namespace
}  // namespace orvan
