/*
 * Fixes how a chat message or an action run leaves an AssistantSession, fails and is asked for
 * again. A test scripts the replies, calls the session through run(), then compares the requests
 * counted, the values the session shows and the state stored in the journal. The thread through
 * them is the saved operation: it is written before the request goes out, dropped once the service
 * has answered for good, and kept while the outcome is open, when a lookup by its id has to come
 * before a resend.
 */
#include <gtest/gtest.h>

#include "base/Text.h"
#include "base/async/BlockingGuard.h"
#include "recordings/assistant/testdata/AssistantSessionFixture.h"

namespace orvan {
namespace {

using testing::Reply;
using testing::SessionTest;
using testing::upper;

// Keeps the arrangement apart from the fixture class, so that the table tests can build a new
// world for each case while SendTest inherits one for the plain tests.
struct SendWorld : testing::SessionWorld {
    UUID runID = UUID::random();

    std::string messages() const { return "POST chats/" + upper(chatID) + "/messages"; }
    std::string lookup(const UUID& id) const { return "GET assistant-operations/" + upper(id); }

    // A chat of the user's, selected, with text in the composer.
    void composed(std::string text = "What did we decide?") {
        selected();
        session->setDraft(std::move(text));
    }
};

class SendTest : public ::testing::Test, public SendWorld {};

TEST_F(SendTest, AMessageIsSavedBeforeItLeavesAndClearedWhenAnswered) {
    composed("  spaced words  ");
    session->setAttachTranscript(true);
    std::optional<AssistantLocalState> savedBeforeSending;
    // The callback runs while the request is being answered, so what it finds in the journal must
    // have been saved before the reply, not after it.
    service.once(messages(), Reply{200, runJSON(runID, "queued"),
                                   [&] {
                                       AllowBlocking reading;
                                       savedBeforeSending = journal.readState(recording);
                                   },
                                   false});
    run(session->send());
    ASSERT_TRUE(savedBeforeSending && savedBeforeSending->operation);
    const AssistantOperation op = *savedBeforeSending->operation;
    EXPECT_EQ(op.threadID, chatID);
    EXPECT_EQ(op.path, "chats/" + upper(chatID) + "/messages");
    // The whole body is compared as text: the draft goes out with its two spaces at either end,
    // and the operation's id is the one the journal already held when the request arrived.
    EXPECT_EQ(toString(service.last(messages()).body),
              R"({"attach_transcript":true,"operation_id":")" + upper(op.id) + R"(","text":"  spaced words  "})");
    EXPECT_EQ(service.last(messages()).headers.value("Content-Type"), "application/json");
    EXPECT_EQ(session->run().get()->id, runID);
    EXPECT_FALSE(session->operation());
    EXPECT_EQ(session->draft().get(), "");
    EXPECT_FALSE(session->attachTranscript().get());
    EXPECT_FALSE(session->busy().get());
    EXPECT_FALSE(stored().operation);
    // The chat keeps an entry with an empty text; at() would throw if the entry had been removed.
    EXPECT_EQ(stored().drafts.at(chatID), "");
    // The chat is read again after the answer.
    EXPECT_EQ(service.routes().back(), chatRoute(chatID));
}

TEST_F(SendTest, SendIsRefusedSilentlyWhenItMayNot) {
    struct Case {
        std::string name;
        std::function<void(SendWorld&)> arrange;
    };
    // The blank text ends in the UTF-8 bytes of U+2003, an em space, so a check for ASCII white
    // space alone would let it through. The long text is one character over the 16,000 that the
    // last part of this test may still send.
    const std::vector<Case> cases = {
        {"only white space", [](SendWorld& t) { t.composed(" \n\t\xE2\x80\x83"); }},
        {"16,001 characters", [](SendWorld& t) { t.composed(std::string(16'001, 'x')); }},
        {"another person's chat",
         [](SendWorld& t) {
             t.selected(t.otherChat);
             t.session->setDraft("hello");
         }},
        {"read-only account",
         [](SendWorld& t) {
             t.service.on("GET me", 200, account(true));
             t.composed();
         }},
        {"a run in progress",
         [](SendWorld& t) {
             t.service.on(t.chatRoute(t.chatID), 200,
                          R"({"id":")" + upper(t.chatID) + R"(","title":"C","draft":"","pending_run":)" +
                              runJSON(t.runID, "running") + R"(,"messages":[]})");
             t.composed();
         }},
    };
    for (const Case& c : cases) {
        SendWorld t;
        c.arrange(t);
        t.run(t.session->send());
        EXPECT_EQ(t.service.count(t.messages()), 0u) << c.name;
        EXPECT_FALSE(t.session->error().get()) << c.name;
    }
    // An emoji of several code points counts as one character.
    SendWorld t;
    // 15,999 letters and one family emoji make 16,000 characters. The emoji is three pictures
    // joined by two U+200D, five code points in 18 bytes, so counting code points would give
    // 16,004 and counting bytes 16,017, both too many.
    std::string draft(15'999, 'x');
    draft += "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    t.composed(draft);
    t.service.once(t.messages(), 200, runJSON(t.runID, "queued"));
    t.run(t.session->send());
    EXPECT_EQ(t.service.count(t.messages()), 1u);
}

TEST_F(SendTest, ARefusalForGoodDropsTheRequestAndAnOpenOutcomeKeepsIt) {
    struct Case {
        std::string name;
        Reply reply;
        // True where the service may still have taken the request. The operation then stays in the
        // session and the journal, with uncertain true and reconciled false; a final refusal turns
        // all of these round.
        bool kept;
        std::string text;
    };
    const std::string interrupted = "Connection interrupted. Saved results remain available; retry when connected.";
    // The status class alone does not decide: 422 ends the request, while 429 and 408 keep it as
    // 503 does. A 200 that cannot be decoded, here with an id that is no UUID, is treated like a
    // lost connection, since the message may have been accepted.
    const std::vector<Case> cases = {
        {"422", Reply{422, R"({"detail":{"code":"model_required"}})", {}, false}, false, "Pick a model for this chat."},
        {"429", Reply{429, R"({"detail":{"code":"chat_busy"}})", {}, false}, true,
         "A reply is already pending. Refresh the chat."},
        {"408", Reply{408, "", {}, false}, true, "Request could not finish (request_failed)."},
        {"503", Reply{503, "", {}, false}, true, "Request could not finish (request_failed)."},
        {"time-out", Reply{0, "", {}, true}, true, interrupted},
        {"undecodable", Reply{200, R"({"id":"x"})", {}, false}, true, interrupted},
    };
    for (const Case& c : cases) {
        SendWorld t;
        t.composed("keep me");
        t.service.once(t.messages(), c.reply);
        t.run(t.session->send());
        EXPECT_EQ(t.session->error().get(), c.text) << c.name;
        EXPECT_EQ(t.session->operation().has_value(), c.kept) << c.name;
        EXPECT_EQ(t.session->uncertain().get(), c.kept) << c.name;
        EXPECT_EQ(t.session->reconciled().get(), !c.kept) << c.name;
        EXPECT_EQ(t.stored().operation.has_value(), c.kept) << c.name;
        EXPECT_EQ(t.session->draft().get(), "keep me") << c.name;
        EXPECT_FALSE(t.session->busy().get()) << c.name;
        if (!c.kept) continue;
        // Nothing new leaves until the outcome is looked up.
        t.run(t.session->send());
        EXPECT_EQ(t.service.count(t.messages()), 1u) << c.name;
    }
}

TEST_F(SendTest, ARetryLooksTheRequestUpAndResendsTheSameBytesOnlyWhenNeverAccepted) {
    composed("once only");
    service.once(messages(), Reply{0, "", {}, true});
    run(session->send());
    const AssistantOperation op = *session->operation();
    const Bytes firstBody = service.last(messages()).body;

    // The lookup settles that the request was not accepted, so reconciled turns true, yet
    // uncertain stays true while the operation is still held for a retry.
    service.once(lookup(op.id), 404, R"({"detail":{"code":"operation_not_found"}})");
    run(session->checkChatStatus());
    EXPECT_TRUE(session->uncertain().get());
    EXPECT_TRUE(session->reconciled().get());
    EXPECT_EQ(session->error().get(), "This saved request was not accepted. Retry sends the exact original request.");

    // With other text in the composer, equal bytes show that the resend used the saved request and
    // did not build a new body.
    session->setDraft("something else now");
    // The retry does not rely on the earlier lookup: it asks again before it resends, which makes
    // two lookups and two message requests in all.
    service.once(lookup(op.id), 404, R"({"detail":{"code":"operation_not_found"}})");
    service.once(messages(), 200, runJSON(runID, "queued"));
    run(session->retryOperation());
    EXPECT_EQ(service.count(lookup(op.id)), 2u);
    ASSERT_EQ(service.count(messages()), 2u);
    EXPECT_EQ(service.last(messages()).body, firstBody);
    EXPECT_FALSE(session->uncertain().get());
    EXPECT_FALSE(session->operation());
}

TEST_F(SendTest, ARetryOfARequestTheServiceKnowsTakesItsRunOver) {
    SendWorld& known = *this;
    known.composed("hello");
    known.service.once(known.messages(), Reply{503, "", {}, false});
    known.run(known.session->send());
    const UUID id = known.session->operation()->id;
    // This time the service knows the operation and returns its run. The retry adopts that run and
    // the count of message requests stays at one, so the question is not asked twice.
    known.service.once(known.lookup(id), 200, runJSON(known.runID, "running"));
    known.run(known.session->retryOperation());
    EXPECT_EQ(known.service.count(known.messages()), 1u);
    EXPECT_EQ(known.session->run().get()->id, known.runID);
    EXPECT_FALSE(known.session->uncertain().get());
    EXPECT_TRUE(known.session->reconciled().get());
}

TEST_F(SendTest, ReopeningWithASavedRequestIsUncertainUntilItIsLookedUp) {
    composed("interrupted");
    service.once(messages(), Reply{0, "", {}, true});
    run(session->send());
    const UUID id = session->operation()->id;

    // Another session on the same journal, as after a restart.
    auto again = AssistantSession::create(ServiceClient("https://h.example", service.transport, std::nullopt, streams),
                                          {.clock = clock, .loop = loop.ref()});
    again->activate(grant(), "tok", journal);
    bool uncertainDuringOpen = false;
    // Sampled while the account is being answered, before the lookup, so the flag has to come from
    // the operation saved in the journal.
    service.once("GET me", Reply{200, account(), [&] { uncertainDuringOpen = again->uncertain().get(); }, false});
    // The run found by the lookup settles the request as a direct answer would: the operation
    // leaves the journal and the chat's draft is emptied.
    service.once(lookup(id), 200, runJSON(runID, "complete"));
    run(again->open(recording));
    EXPECT_TRUE(uncertainDuringOpen);
    EXPECT_FALSE(again->uncertain().get());
    EXPECT_TRUE(again->reconciled().get());
    EXPECT_EQ(again->run().get()->id, runID);
    EXPECT_EQ(again->drafts().at(chatID), "");
    EXPECT_FALSE(stored().operation);
}

TEST_F(SendTest, ActionRunsAlwaysBuildANewRequest) {
    opened();
    const AssistantTemplate minutes{std::nullopt, std::nullopt, UUID::random(), "Meeting minutes", "p", 1, {}, {}};
    const std::string route = "POST " + rec() + "/actions/" + upper(minutes.id) + "/run";
    run(session->runAction(minutes, std::string("hidden-model")));
    EXPECT_EQ(service.count(route), 0u);

    service.once(route, 200, runJSON(runID, "queued", "action"));
    run(session->runAction(minutes, std::string("gpt")));
    const auto body = parseJson(toString(service.last(route).body));
    // Naming a model adds a field: two here, one in the last run of this test, which passes none.
    EXPECT_EQ(body.size(), 2u);
    EXPECT_EQ(body["model"], "gpt");
    EXPECT_EQ(session->run().get()->kind, "action");
    EXPECT_EQ(service.routes().back(), "GET " + rec() + "/actions");

    service.once(route, 422, R"({"detail":{"code":"completed_recording_required"}})");
    session->clear();
    opened();
    run(session->runAction(minutes, std::nullopt));
    EXPECT_EQ(session->error().get(), "Finish transcription before running this Action.");
    EXPECT_FALSE(session->operation());
    EXPECT_EQ(parseJson(toString(service.last(route).body)).size(), 1u);
}

TEST_F(SendTest, AFailedAnswerIsAskedForAgainUnlessItsOutcomeIsUnknown) {
    const std::string failedRun = R"({"id":")" + upper(runID) + R"(","status":"failed","kind":"chat"})";
    service.on(chatRoute(chatID), 200, chatJSON(chatID, "", failedRun));
    selected();
    ASSERT_TRUE(session->failedChatRun());
    EXPECT_FALSE(session->chatOutcomeUnknown());
    service.once(messages(), 200, runJSON(UUID::random(), "queued"));
    run(session->retryFailedChatAnswer());
    ASSERT_EQ(service.count(messages()), 1u);
    // The composer is empty in this test, so the question has to come from the chat itself.
    EXPECT_EQ(parseJson(toString(service.last(messages()).body))["text"], "first question");
}

// The run differs from the failed one in the test above by its error code, and that code blocks
// both ways of asking: the retry of the answer and a new message.
TEST_F(SendTest, AnAnswerWhoseOutcomeIsUnknownHoldsTheChatBack) {
    SendWorld& unknown = *this;
    const std::string unknownRun =
        R"({"id":")" + upper(unknown.runID) + R"(","status":"failed","kind":"chat","error_code":"outcome_unknown"})";
    unknown.service.on(unknown.chatRoute(unknown.chatID), 200, unknown.chatJSON(unknown.chatID, "", unknownRun));
    unknown.composed("new words");
    EXPECT_TRUE(unknown.session->chatOutcomeUnknown());
    unknown.run(unknown.session->retryFailedChatAnswer());
    unknown.run(unknown.session->send());
    EXPECT_EQ(unknown.service.count(unknown.messages()), 0u);
}

}  // namespace
}  // namespace orvan
