/*
 * Drives a RecordingTranslation over scripted HTTP replies, a manual clock and a store whose
 * journal can be read back. The fixture routes a working account, a saved model choice and a
 * running batch; a test routes a path again to change the next answer. run() takes a task to its
 * end on the loop, after which sentBodies shows what was posted and onDisk() what was journalled.
 * Steps within a test build on the state left by the earlier ones, so their order matters.
 */
#include "recordings/library/RecordingTranslation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/testdata/StoreTestFixture.h"
#include "tests/support/core/ScriptedStreamTransport.h"
#include "tests/support/recordings/RoutedTransport.h"

namespace orvan {
namespace {

using testing::RoutedTransport;

const UUID kTranslated = *UUID::parse("6F9619FF-8B86-D011-B42D-00CF4FC964FF");
const UUID kBatch = *UUID::parse("11111111-2222-4333-8444-555555555555");
const UUID kTranslationKey = *UUID::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
// Built from kTranslated, which must stay above it: constants of one source file are initialised
// in the order they are written.
const std::string kBatchPath = "api/v1/recordings/" + kTranslated.uppercase() + "/translations/batch";

// dump() without an indent gives a single line, which the event stream test needs to put this text
// behind one "data:" field.
std::string batchJSON(const std::string& status) {
    return nlohmann::json{{"id", kBatch.uppercase()},
                          {"status", status},
                          {"total", 3},
                          {"counts", nlohmann::json::object()},
                          {"errors", nlohmann::json::array()}}
        .dump();
}

// Holds the translation and everything it talks to. Members are initialised in the order declared,
// so the clock and both transports must stay above the loop and the translation that are built
// from them.
class RecordingTranslationTest : public testing::StoreTest {
protected:
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<RoutedTransport> http = std::make_shared<RoutedTransport>();
    std::shared_ptr<testing::ScriptedStreamTransport> streams = std::make_shared<testing::ScriptedStreamTransport>();
    std::shared_ptr<RecordingTranslation> translation =
        RecordingTranslation::create(ServiceClient("https://svc.example", http, std::nullopt, streams), clock);
    int revoked = 0;
    // The body of each POST to kBatchPath in order of arrival, refused ones included, so its size
    // counts the sends.
    std::vector<Bytes> sentBodies;

    // The default answers let a start succeed: a member with the translation feature who is not
    // read-only, and a saved choice of m1 with kTranslationKey. The batch reads as "running", so
    // it stays pending until a test routes another status.
    RecordingTranslationTest() {
        translation->setOnAccessRevoked([this] { ++revoked; });
        http->route("GET", "api/v1/me", 200,
                    R"({"user_id":"user-1","workspace_id":"workspace-1","workspace_kind":"team","role":"member",
                        "read_only":false,"features":{"translation":true}})");
        http->route("GET", "api/v1/model-preferences/translation", 200,
                    R"({"selection":{"model":"m1","credential_id":")" + kTranslationKey.uppercase() + R"("}})");
        http->route("GET", "api/v1/translation-batches/" + kBatch.uppercase(), 200, batchJSON("running"));
        acceptBatches();
    }
    // Finishes leftover work while the members it uses still exist; they are destroyed after this
    // body.
    ~RecordingTranslationTest() override { loop.runUntilIdle(); }

    // Sets the answer to later batch requests. An empty body stands for a receipt naming kBatch,
    // so a test of a failure must pass a text such as "{}". The handler copies status and body
    // because it outlives this call.
    void acceptBatches(int status = 200, std::string body = {}) {
        if (body.empty())
            body = nlohmann::json{{"id", kBatch.uppercase()}, {"run_ids", nlohmann::json::array()}}.dump();
        http->route("POST", kBatchPath, [this, status, body](const HTTPRequest& request) {
            sentBodies.push_back(request.body);
            // The request is in the journal before it leaves.
            AllowBlocking reading;
            // Checked inside the handler, at the moment of the request; a look after the run could
            // not tell a save before the send from one after it.
            EXPECT_TRUE(store->translationState(kTranslated).has_value());
            return RoutedTransport::reply(status, body);
        });
    }
    // Valid from one hour before the clock's present time to one hour after it, so advancing the
    // clock by two hours takes it past its end.
    AccessGrant grant() const {
        return AccessGrant::make(identity, clock.wallNow() - std::chrono::hours(1),
                                 clock.wallNow() + std::chrono::hours(1), true, std::nullopt, std::nullopt);
    }
    void run(Task<void> task) { loop.runUntilDone(std::move(task)); }
    // The grant, token and store must be in place before open, which asks the service about the
    // account and reads the journal. A language is set because start does nothing when
    // acceptsLanguage turns it down.
    void openActivated() {
        translation->activate(grant(), "tok", store);
        run(translation->open(kTranslated));
        translation->setLanguage("de-CH");
    }
    // Matches the routed choice: the key has the id kTranslationKey, and key and model name the
    // same provider, so selectionAccepted passes for m1.
    RecordingTranslation::Providers keyed() const {
        return {false,
                {ProviderKey{kTranslationKey, "openai", "mine", 1, true}},
                {ProviderModel{.provider = "openai", .model = "m1"}}};
    }
    // Puts a record straight into the store, as an earlier run would have left it. The translation
    // does not see it until the next open.
    void writeJournal(const TranslationSaved& saved) {
        AllowBlocking writing;
        store->saveTranslationState(toBytes(nlohmann::json(saved).dump()), kTranslated);
    }
    // Reads the journal past the translation's own memory. A stored JSON null counts as no record,
    // as does an absent one.
    std::optional<TranslationSaved> onDisk() {
        AllowBlocking reading;
        auto plain = store->translationState(kTranslated);
        if (!plain || toString(*plain) == "null") return std::nullopt;
        return nlohmann::json::parse(toString(*plain)).get<TranslationSaved>();
    }
};

TEST_F(RecordingTranslationTest, OpenChecksTheAccountAndLoadsTheSavedChoice) {
    EXPECT_FALSE(translation->canStart());
    openActivated();
    EXPECT_TRUE(translation->allowed());
    EXPECT_TRUE(translation->reconciled());
    EXPECT_EQ(translation->model(), "m1");
    EXPECT_EQ(translation->credentialID(), kTranslationKey);
    EXPECT_TRUE(translation->canStart());
    EXPECT_TRUE(http->requests("GET", "api/v1/translation-operations/x").empty());

    // Read-only or without the feature: not allowed.
    http->route("GET", "api/v1/me", 200,
                R"({"user_id":"user-1","workspace_id":"workspace-1","workspace_kind":"team","role":"member",
                    "read_only":true,"features":{"translation":true}})");
    // Opening again asks for the account anew, so the read-only answer replaces the permission
    // given by the first open.
    run(translation->open(kTranslated));
    EXPECT_FALSE(translation->allowed());
    EXPECT_FALSE(translation->canStart());

    // A grant that lapsed: nothing is current.
    clock.advance(std::chrono::hours(2));
    EXPECT_FALSE(translation->isCurrent(UUID::random()));
}

TEST_F(RecordingTranslationTest, StartWritesTheJournalBeforeSendingAndFollowsTheBatch) {
    openActivated();
    run(translation->start(42, keyed()));
    ASSERT_EQ(sentBodies.size(), 1u);
    const std::string body = toString(sentBodies[0]);
    const TranslationSaved saved = *translation->saved();
    // Compared as bytes: the keys come out sorted and the ids in upper case, and the journal has
    // to hold exactly this text for a later resend.
    EXPECT_EQ(body, R"({"credential_id":")" + kTranslationKey.uppercase() +
                        R"(","expected_watermark":42,"model":"m1","operation_id":")" + saved.operationID.uppercase() +
                        R"(","target_language":"de-CH"})");
    EXPECT_EQ(saved.body, sentBodies[0]);
    EXPECT_EQ(saved.batchID, kBatch);
    // The record on disk already has the batch id, which shows that the second write, after the
    // receipt, took place too.
    EXPECT_EQ(onDisk(), saved);
    EXPECT_TRUE(translation->reconciled());
    EXPECT_FALSE(translation->busy());
    EXPECT_TRUE(translation->batch()->pending());
    // A second start while the batch runs does nothing.
    run(translation->start(42, keyed()));
    EXPECT_EQ(sentBodies.size(), 1u);

    // Hosted settings never carry the key.
    http->route("GET", "api/v1/translation-batches/" + kBatch.uppercase(), 200, batchJSON("done"));
    // Reading "done" ends the pending batch, which is what lets the next start through.
    run(translation->poll(false));
    EXPECT_TRUE(translation->canStart());
    // The credential is still chosen at this point; the body leaves it out because these providers
    // are hosted. The provider name "x" does not matter, as hosted models are matched by model
    // name.
    run(translation->start(42, {true, {}, {ProviderModel{.provider = "x", .model = "m1"}}}));
    ASSERT_EQ(sentBodies.size(), 2u);
    EXPECT_FALSE(nlohmann::json::parse(toString(sentBodies[1])).contains("credential_id"));
}

TEST_F(RecordingTranslationTest, ARefusedRequestIsResentUnchangedAndAcceptedClearsTheRefusal) {
    openActivated();
    // 409 is a 4xx answer other than 408 and 429, so sendSaved marks the record as rejected.
    acceptBatches(409, R"({"detail":{"code":"snapshot_changed"}})");
    run(translation->start(42, keyed()));
    EXPECT_TRUE(translation->rejected());
    // Both flags are set together: no batch is confirmed, yet the answer is known. That permits a
    // retry or a dismissal while the kept record blocks a new start.
    EXPECT_TRUE(translation->uncertain());
    EXPECT_TRUE(translation->reconciled());
    EXPECT_EQ(translation->error(), RecordingTranslation::Texts::snapshotChanged);
    EXPECT_TRUE(onDisk()->rejected);
    EXPECT_FALSE(translation->canStart());

    acceptBatches();
    run(translation->retry());
    ASSERT_EQ(sentBodies.size(), 2u);
    // Equal bytes mean an equal operation id, so the service can recognise the resend as the same
    // request.
    EXPECT_EQ(sentBodies[0], sentBodies[1]);
    EXPECT_FALSE(translation->rejected());
    EXPECT_FALSE(translation->uncertain());
    EXPECT_EQ(onDisk()->batchID, kBatch);
    EXPECT_FALSE(onDisk()->rejected);
    // A record with its batch is not dismissed.
    run(translation->dismissRejected());
    EXPECT_TRUE(translation->saved());
}

TEST_F(RecordingTranslationTest, ReconcileLooksTheOperationUpAndNeverResendsOnItsOwn) {
    // An interrupted request: the journal holds it without a batch.
    const UUID operation = UUID::random();
    // startTask would not build this body, so finding it in sentBodies later proves that the
    // stored bytes were sent and not a request made afresh.
    writeJournal(TranslationSaved{identity, kTranslated, operation, toBytes("{\"x\":1}"), std::nullopt, false});
    const std::string lookup = "api/v1/translation-operations/" + operation.uppercase();
    http->route("GET", lookup, 404, R"({"detail":{"code":"operation_not_found"}})");
    openActivated();
    EXPECT_EQ(http->requests("GET", lookup).size(), 1u);
    EXPECT_TRUE(translation->uncertain());
    // The 404 is an answer: the operation is unknown to the service. The record is thus reconciled
    // but still uncertain, and sending is left to retry.
    EXPECT_TRUE(translation->reconciled());
    EXPECT_EQ(translation->error(), RecordingTranslation::Texts::operationNotFound);
    EXPECT_TRUE(sentBodies.empty());

    // Retry: still unknown, so the stored bytes go out again.
    run(translation->retry());
    ASSERT_EQ(sentBodies.size(), 1u);
    EXPECT_EQ(toString(sentBodies[0]), "{\"x\":1}");

    // Found by its operation: the batch is adopted and followed, nothing sent.
    writeJournal(TranslationSaved{identity, kTranslated, operation, toBytes("{}"), std::nullopt, false});
    // The lookup now answers in the same form as the receipt of a batch request, with the batch id
    // to adopt.
    http->route("GET", lookup, 200,
                nlohmann::json{{"id", kBatch.uppercase()}, {"run_ids", nlohmann::json::array()}}.dump());
    // The journal was rewritten behind the object's back, so it has to be opened again to pick up
    // the record without a batch.
    run(translation->open(kTranslated));
    EXPECT_EQ(translation->saved()->batchID, kBatch);
    EXPECT_EQ(onDisk()->batchID, kBatch);
    EXPECT_TRUE(translation->reconciled());
    EXPECT_FALSE(translation->uncertain());
    // Still the one send from the retry above.
    EXPECT_EQ(sentBodies.size(), 1u);
}

TEST_F(RecordingTranslationTest, FailuresBecomeMessagesOrEndAccess) {
    openActivated();
    // A 500 is no refusal, since the service may have taken the request before failing. The empty
    // object has no code, so the message falls back to "request_failed".
    acceptBatches(500, "{}");
    run(translation->start(1, keyed()));
    EXPECT_EQ(translation->error(), RecordingTranslation::Texts::failed("request_failed"));
    EXPECT_FALSE(translation->rejected());
    EXPECT_TRUE(translation->uncertain());
    EXPECT_FALSE(translation->reconciled());
    const std::string lookup = "api/v1/translation-operations/" + translation->saved()->operationID.uppercase();
    // With the operation unknown to the service, each retry below is free to send the stored bytes
    // again.
    http->route("GET", lookup, 404, R"({"detail":{"code":"operation_not_found"}})");

    struct Case {
        int status;
        const char* body;
        std::string message;
        bool refused;
    };
    // The refusal comes last on purpose: the dismissal after the loop needs a rejected record, and
    // 429 or 408 would not leave one.
    const Case cases[] = {
        {429, R"({"detail":{"code":"slow_down"}})", RecordingTranslation::Texts::failed("slow_down"), false},
        {408, "{}", RecordingTranslation::Texts::failed("request_failed"), false},
        {422, R"({"detail":{"code":"translation_batch_too_large"}})",
         std::string(RecordingTranslation::Texts::batchTooLarge), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        acceptBatches(c.status, c.body);
        run(translation->retry());
        EXPECT_EQ(translation->error(), c.message);
        EXPECT_EQ(translation->rejected(), c.refused);
        EXPECT_TRUE(translation->uncertain());
        // After 429 or 408 the standing of the request is open again, so reconciled goes back to
        // false; 422 settles it.
        EXPECT_EQ(translation->reconciled(), c.refused);
    }
    // One send from start and three from the retries, all with the bytes of the first.
    EXPECT_EQ(sentBodies.size(), 4u);
    for (const Bytes& body : sentBodies) EXPECT_EQ(body, sentBodies[0]);

    // Dismissing the refusal lets a new batch start.
    run(translation->dismissRejected());
    EXPECT_FALSE(translation->saved());
    EXPECT_EQ(onDisk(), std::nullopt);
    EXPECT_TRUE(translation->canStart());

    acceptBatches(401, "{}");
    run(translation->start(1, keyed()));
    // A 401 ends access instead of leaving a message to retry: the callback runs once and the open
    // recording is let go.
    EXPECT_EQ(revoked, 1);
    EXPECT_FALSE(translation->isCurrent(UUID::random()));
    EXPECT_FALSE(translation->recordingID());
}

TEST_F(RecordingTranslationTest, PollDelayBacksOffAndStreamsSpeedItUp) {
    openActivated();
    run(translation->start(1, keyed()));
    // Routed after the start, whose own read must succeed so that the delay has not yet grown.
    http->route("GET", "api/v1/translation-batches/" + kBatch.uppercase(), 503, "{}");
    std::vector<std::uint64_t> delays;
    for (int i = 0; i < 5; ++i) {
        run(translation->poll(false));
        // The delay is in nanoseconds; the division gives whole seconds.
        delays.push_back(translation->pollDelay() / 1'000'000'000);
    }
    // The delay doubles up to a ceiling: after 16 comes 30 instead of 32, and there it stays.
    EXPECT_EQ(delays, (std::vector<std::uint64_t>{4, 8, 16, 30, 30}));
    // Two events, each closed by a blank line. Plain reads still answer 503, so the "done" checked
    // below can come only from this stream.
    streams->answer(
        200,
        "event: snapshot\ndata: " + batchJSON("running") + "\n\nevent: snapshot\ndata: " + batchJSON("done") + "\n\n",
        "text/event-stream");
    run(translation->poll(true));
    EXPECT_EQ(translation->pollDelay(), RecordingTranslation::streamPollDelay);
    EXPECT_EQ(translation->batch()->status, "done");
}

TEST_F(RecordingTranslationTest, ModelChoiceRules) {
    translation->activate(grant(), "tok", store);
    struct Case {
        const char* reply;
        bool hosted;
        std::optional<std::string> model;
        std::optional<std::string_view> notice;
    };
    const std::string key = kTranslationKey.uppercase();
    // The first row has a key but names an effort, so it is not usable. The two rows with m1 alone
    // differ in hosted: without a key the choice holds for hosted use only. The last row is an
    // account that has no saved choice, which calls for no notice.
    const Case cases[] = {
        {R"({"selection":{"model":"m1","effort":"high","credential_id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"}})",
         false, std::nullopt, RecordingTranslation::Texts::unavailableKeyed},
        {R"({"selection":{"model":"m1"}})", true, "m1", std::nullopt},
        {R"({"selection":{"model":"m1"}})", false, std::nullopt, RecordingTranslation::Texts::unavailableKeyed},
        {R"({"selection":null,"reason":"selection_unavailable"})", true, std::nullopt,
         RecordingTranslation::Texts::unavailableHosted},
        {R"({"selection":null})", false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        http->route("GET", "api/v1/model-preferences/translation", 200, c.reply);
        translation->setHosted(c.hosted);
        // Each open clears the model and the notice before loading, so a row does not inherit the
        // result of the one before it.
        run(translation->open(kTranslated));
        EXPECT_EQ(translation->model(), c.model.value_or(""));
        EXPECT_EQ(translation->preferenceNotice(), c.notice);
    }
    http->route("GET", "api/v1/model-preferences/translation", 500, "{}");
    run(translation->open(kTranslated));
    EXPECT_EQ(translation->preferenceNotice(), RecordingTranslation::Texts::loadFailed);

    // Saving: nothing without a model; the body has "effort": null and sorted keys.
    std::string saved;
    http->route("PUT", "api/v1/model-preferences/translation", [&saved](const HTTPRequest& request) {
        saved = toString(request.body);
        return RoutedTransport::reply(200, "{}");
    });
    translation->setHosted(true);
    run(translation->rememberSelection());
    // The failed load above left the model empty, so no PUT went out and the handler did not fill
    // saved.
    EXPECT_TRUE(saved.empty());
    translation->setModel("m2");
    translation->setCredentialID(kTranslationKey);
    run(translation->rememberSelection());
    // The credential is included although hosted is set: the saved choice carries whatever key is
    // chosen, unlike a batch request for hosted providers.
    EXPECT_EQ(saved, R"({"credential_id":")" + key + R"(","effort":null,"model":"m2"})");
    EXPECT_EQ(translation->preferenceNotice(), RecordingTranslation::Texts::remembered);

    // The check against the account's keys and models.
    translation->setModel("m1");
    RecordingTranslation::Providers providers = keyed();
    EXPECT_TRUE(translation->selectionAccepted(providers));
    providers.models[0].callable = false;
    EXPECT_TRUE(translation->selectionAccepted(providers));  // not read through a key
    providers.keys[0].configured = false;
    EXPECT_FALSE(translation->selectionAccepted(providers));
    // An explicit false for textTranslation turns the model down, while the absent value tested
    // next is accepted.
    providers = {true, {}, {ProviderModel{.provider = "any", .model = "m1", .textTranslation = false}}};
    EXPECT_FALSE(translation->selectionAccepted(providers));
    providers.models[0].textTranslation = std::nullopt;
    EXPECT_TRUE(translation->selectionAccepted(providers));
    providers.models[0].hidden = true;
    EXPECT_FALSE(translation->selectionAccepted(providers));
}

TEST(RecordingTranslationLanguageTest, TargetLanguageTags) {
    // The last tag has 8+1+8+1+8+1+5 = 32 characters, the longest that is accepted.
    for (const char* tag : {"en", "de-CH", "zh-Hant-TW", "es-419", "abcdefgh-12345678-12345678-12345"})
        EXPECT_TRUE(RecordingTranslation::acceptsLanguage(tag)) << tag;
    // "englishes" and "123456789" have nine characters where eight are allowed, and the last tag
    // is well formed but has 33 characters in all.
    for (const char* tag :
         {"e", "englishes-x", "en_US", "de-", "", "en-123456789", "abcdefgh-12345678-12345678-123456"})
        EXPECT_FALSE(RecordingTranslation::acceptsLanguage(tag)) << tag;
}

}  // namespace
}  // namespace orvan
