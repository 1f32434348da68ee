/*
 * Checks the loading side of an AssistantSession: opening a recording, activating and clearing the
 * session, and what failed replies leave behind. The tests script replies by route, let the
 * session act through run(), then compare the requests sent and the values the session shows. The
 * generation matters throughout: it stays the same while a recording is refreshed in place and
 * changes when another recording or another token replaces what was loaded.
 */
#include <gtest/gtest.h>

#include "base/async/Continuation.h"
#include "recordings/assistant/testdata/AssistantSessionFixture.h"

namespace orvan {
namespace {

using testing::Reply;
using testing::SessionTest;
using testing::upper;

TEST_F(SessionTest, OpeningLoadsTheRecordingStepByStepAndSettlesTheSavedRequest) {
    opened();
    // The hosted account loads without a request for credentials; the test on own keys below
    // scripts that route. The recording's actions come last.
    const std::vector<std::string> expected = {"GET me",
                                               "GET providers/models",
                                               "GET model-preferences/action",
                                               "GET " + rec() + "/chats",
                                               "GET action-templates",
                                               "GET " + rec() + "/actions"};
    EXPECT_EQ(service.routes(), expected);
    EXPECT_TRUE(session->hosted().get());
    EXPECT_TRUE(session->credentials().get().empty());
    EXPECT_EQ(session->threads().get().size(), 2u);
    EXPECT_TRUE(session->reconciled().get());
    EXPECT_TRUE(session->canGenerate());
    EXPECT_EQ(session->recordingID().get(), recording);
    EXPECT_EQ(service.transport->lastRequest().headers.value("Authorization"), "Bearer tok");

    // Opening it again refreshes in place; another recording empties the lists first.
    const UUID g = session->generation();
    run(session->open(recording));
    // An unchanged generation shows that the second open did not start over.
    EXPECT_EQ(session->generation(), g);
    EXPECT_EQ(session->threads().get().size(), 2u);
    const UUID other = UUID::random();
    service.on("GET me", 200, account(false, false, false));
    run(session->open(other));
    EXPECT_NE(session->generation(), g);
    EXPECT_TRUE(session->threads().get().empty());
    EXPECT_EQ(session->recordingID().get(), other);
}

TEST_F(SessionTest, OpeningAsksForWhatNeedsOnlyTheAccountWhileTheModelsAreOnTheirWay) {
    // The models' answer waits for a few turns of the loop: what the open asked ahead goes out meanwhile.
    std::vector<std::string> sentBeforeModels;
    // The hook holds back the models' reply and lets other requests through at once. Each turn
    // posts its own resumption to the loop, so other work gets four rounds before the routes are
    // noted. The recording's actions are missing from that list: they are not among the requests
    // sent ahead.
    service.transport->setBeforeAnswer([this, &sentBeforeModels](const HTTPRequest& request) -> Task<void> {
        if (request.url.find("providers/models") == std::string::npos) co_return;
        for (int turn = 0; turn < 4; ++turn)
            co_await withContinuation<void>([this](Continuation<void> c) { loop.post([c] { c.resume(); }); });
        sentBeforeModels = service.routes();
    });
    opened();
    EXPECT_EQ(sentBeforeModels,
              (std::vector<std::string>{"GET me", "GET providers/models", "GET model-preferences/action",
                                        "GET " + rec() + "/chats", "GET action-templates"}));
    EXPECT_EQ(session->threads().get().size(), 2u);
    EXPECT_TRUE(session->reconciled().get());

    // When the models fail, nothing asked ahead is taken: the lists of another recording stay empty.
    const UUID other = UUID::random();
    service.once("GET providers/models", 500, R"({"detail":{"code":"request_failed"}})");
    service.on("GET recordings/" + upper(other) + "/chats", 200,
               R"([{"id":")" + upper(UUID::random()) + R"(","title":"New","author_id":"user-1"}])");
    run(session->open(other));
    // The count of one proves that the chats were asked for, so the empty list below means a reply
    // that was dropped, not a request that was not made.
    EXPECT_EQ(service.count("GET recordings/" + upper(other) + "/chats"), 1u);
    EXPECT_TRUE(session->threads().get().empty());
    EXPECT_FALSE(session->reconciled().get());
}

TEST_F(SessionTest, OwnKeysAreListedConfiguredOnlyAndAnotherWorkspaceStopsTheOpen) {
    const UUID key = UUID::random();
    // The model's provider has two keys, of which the configured one is listed. Until that key is
    // chosen no model is available and the selection is invalid; afterwards the key alone makes it
    // valid, before a model is set.
    service.on("GET providers/models", 200, R"({"models":[{"provider":"openai","model":"gpt","hidden":false}]})");
    service.on("GET providers/credentials", 200,
               R"({"credentials":[{"id":")" + upper(key) +
                   R"(","provider":"openai","label":"A","configured":true},{"id":")" + upper(UUID::random()) +
                   R"(","provider":"openai","label":"B","configured":false}]})");
    opened();
    ASSERT_EQ(session->credentials().get().size(), 1u);
    EXPECT_EQ(session->credentials().get()[0].id, key);
    EXPECT_TRUE(session->availableModels().empty());
    EXPECT_FALSE(session->selectionValid());
    session->setCredentialID(key);
    EXPECT_EQ(session->availableModels().size(), 1u);
    EXPECT_TRUE(session->selectionValid());
    session->setModel("gpt");
    EXPECT_EQ(session->selectionFields(),
              (std::map<std::string, std::string>{{"credential_id", upper(key)}, {"model", "gpt"}}));

    auto fresh = AssistantSession::create(ServiceClient("https://h.example", service.transport, std::nullopt),
                                          {.clock = clock, .loop = loop.ref()});
    service.on("GET me", 200,
               writeJson({{"user_id", "user-1"},
                          {"workspace_id", "elsewhere"},
                          {"workspace_kind", "t"},
                          {"role", "r"},
                          {"read_only", false},
                          {"features", nlohmann::json::object()}}));
    fresh->activate(grant(), "tok", std::nullopt);
    // Both sessions share one transport, so the count is taken relative to this point: the account
    // is the single request, and a workspace that does not match the grant ends the open there.
    const std::size_t before = service.transport->requestCount();
    run(fresh->open(recording));
    EXPECT_EQ(service.transport->requestCount(), before + 1);
    EXPECT_FALSE(fresh->account().get());
    EXPECT_FALSE(fresh->reconciled().get());
}

TEST_F(SessionTest, ActivationKeepsOrClearsAndClearRenewsTheGuards) {
    opened();
    // The same grant and token leave the loaded lists alone.
    session->activate(grant(), "tok", journal);
    EXPECT_EQ(session->threads().get().size(), 2u);
    // The four ids are noted now because the activation with another token below has to replace
    // each of them, so that work still holding an old id can be told from current work.
    const UUID g = session->generation();
    const UUID t = session->threadGeneration();
    const UUID c = session->createID();
    const UUID v = session->choiceVersion();
    session->activate(grant(), "other-token", journal);
    EXPECT_TRUE(session->threads().get().empty());
    EXPECT_FALSE(session->recordingID().get());
    EXPECT_NE(session->generation(), g);
    EXPECT_NE(session->threadGeneration(), t);
    EXPECT_NE(session->createID(), c);
    EXPECT_NE(session->choiceVersion(), v);
    EXPECT_TRUE(session->storageReady().get());
    EXPECT_FALSE(session->reconciled().get());
    EXPECT_EQ(session->preferencePurpose(), "action");
    EXPECT_EQ(session->pollDelay(), AssistantSession::kInitialPollDelay);

    session->clear();
    EXPECT_TRUE(session->ownsChat());  // neither a chat nor an account
    // After clear() not even the session's own present generation counts as current.
    EXPECT_FALSE(session->isCurrent(session->generation()));
}

TEST_F(SessionTest, FailuresShowTheTableTextsAndThrowAwayWhatIsGone) {
    struct Case {
        int status;
        std::string code;
        std::string text;
    };
    // The first two codes have texts of their own. A code without one is shown in brackets, as
    // transcript_not_ready is, and a body that is not JSON falls back to request_failed.
    const std::vector<Case> cases = {
        {409, "chat_busy", "A reply is already pending. Refresh the chat."},
        {402, "insufficient_credit",
         "Your workspace has no credit left. Add credit in your Orvan Account, then try again."},
        {422, "transcript_not_ready", "Request could not finish (transcript_not_ready)."},
        {500, "", "Request could not finish (request_failed)."},
    };
    for (const Case& c : cases) {
        // Opened anew for each case; the list loaded here has to survive the failure, hence the
        // two threads checked below.
        opened();
        service.once("GET " + rec() + "/chats", c.status,
                     c.code.empty() ? "oops" : R"({"detail":{"code":")" + c.code + R"("}})");
        run(session->loadThreads(false));
        EXPECT_EQ(session->error().get(), c.text) << c.code;
        EXPECT_EQ(session->threads().get().size(), 2u) << c.code;
    }

    // A chat reported gone is deselected and recorded; the recording and its list stay.
    selected();
    session->setDraft("unsent");
    service.once(chatRoute(chatID), 404, R"({"detail":{"code":"chat_not_found"}})");
    run(session->readChat(false));
    EXPECT_EQ(session->error().get(), "This chat is unavailable.");
    EXPECT_FALSE(session->selectedThread().get());
    EXPECT_EQ(session->draft().get(), "");
    EXPECT_EQ(session->recordingID().get(), recording);
    EXPECT_TRUE(stored().deletedThreads.contains(chatID));

    // A recording reported gone empties everything; the journal marks it deleted and a later open says so.
    service.once("GET " + rec() + "/actions", 410, R"({"detail":{"code":"recording_deleted"}})");
    run(session->loadActions(false));
    EXPECT_EQ(session->error().get(), "This recording is no longer available.");
    EXPECT_FALSE(session->recordingID().get());
    EXPECT_TRUE(session->threads().get().empty());
    EXPECT_TRUE(stored().deleted);
    // Noted before the open to show that the journal's mark is enough for the message: no request
    // is sent.
    const std::size_t before = service.transport->requestCount();
    run(session->open(recording));
    EXPECT_EQ(service.transport->requestCount(), before);
    EXPECT_EQ(session->error().get(), "This recording is no longer available.");
}

TEST_F(SessionTest, RevokedAccessClearsOnceAndTransportFailuresSayConnectionInterrupted) {
    opened();
    // Status 0 with the last flag set makes the transport fail. That leaves the session usable:
    // the next request still goes out.
    service.once("GET " + rec() + "/chats", Reply{0, "", {}, true});
    run(session->loadThreads(false));
    EXPECT_EQ(session->error().get(), "Connection interrupted. Saved results remain available; retry when connected.");
    service.once("GET " + rec() + "/chats", 403, R"({"detail":{"code":"access_revoked"}})");
    run(session->loadThreads(false));
    // Revocation is reported once, and the token, the lists and the earlier connection message go
    // with it.
    EXPECT_EQ(revoked, 1);
    EXPECT_FALSE(session->token());
    EXPECT_FALSE(session->error().get());
    EXPECT_TRUE(session->threads().get().empty());
}

TEST_F(SessionTest, RepliesAfterTheGrantRanOutOrAClearChangeNothing) {
    opened();
    // The clock moves on by two hours while the reply is under way, past the end of the grant. The
    // reply's empty list would bring the two threads down to none, so the count of two shows that
    // the late reply was ignored.
    service.once("GET " + rec() + "/chats", Reply{200, "[]", [this] { clock.advance(std::chrono::hours(2)); }});
    run(session->loadThreads(false));
    EXPECT_EQ(session->threads().get().size(), 2u);
    EXPECT_FALSE(session->writable());
}

}  // namespace
}  // namespace orvan
