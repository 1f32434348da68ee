/*
 * Plays whole chats through ChatModel against a scripted platform and checks what the composer,
 * the thread and the error text show at each stage. A test usually scripts the platform's answers,
 * acts on the model and then lets queued work run with pump() or advance(). The order matters: an
 * expectation before the pump checks what the call did by itself, one after it what the replies
 * brought. ChatWorld supplies the platform, stream, launcher, desktop and file reader that the
 * tests steer and whose recorded calls they read. Models made within one test share these, so one
 * chat can be compared with another or take over from it.
 */
#include "chat/window/ChatModel.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "chat/window/testdata/ChatWorld.h"
#include "core/jobs/ServerJobMapping.h"
#include "core/service/OrvanAPIError.h"

namespace orvan {
namespace {

using namespace testing::chatwindow;
using Event = ChatTurnHub::Event;

// Encodes a real picture in memory instead of using placeholder bytes, because the turn body
// reports the picture's size. The 4 by 3 here is what the picture test expects to find again as
// width and height.
Bytes tinyJPEG() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return Bytes(data.begin(), data.end());
}

// Has neither text nor original bytes, only the JPEG, so it counts as a picture and not as a
// document.
ChatAttachment picture() { return ChatAttachment("p.jpg", Bytes(), std::nullopt, tinyJPEG(), "image/jpeg"); }
// The counterpart to picture(): it has text and no JPEG. The title test dereferences the text
// without checking, so its attachments have to come from here.
ChatAttachment documentAttachment(std::string name) {
    return ChatAttachment(std::move(name), toBytes(std::string("12345")), "doc text", std::nullopt, std::nullopt);
}

// Holds the one model that a test starts with. makeModel() returns a reference and chat keeps its
// address; tests make further models and go on using chat, so earlier models have to stay where
// they are.
struct ChatModelTest : ChatWorld {
    ChatModel* chat = nullptr;

    bool jobsAreEmpty() { return loop.runUntilDone(jobs->jobs()).empty(); }

    // gtest runs just the overriding SetUp, so the base has to be called explicitly, and before
    // the first model is made in its world.
    void SetUp() override {
        ChatWorld::SetUp();
        chat = &makeModel();
    }
    // Binds the hub and shows session s1 with a question and its answer.
    void showLoadedSession(std::int64_t revision = 3) {
        // The page must be scripted before pump() lets the load run. The revision goes into both
        // the page and the session, so a test that passes 7 finds 7 as expected_revision in its
        // next turn.
        platform.always(
            "GET v1/chat/sessions/s1/messages", 200,
            messagesPage({messageJSON("u1", "user", "Question"), messageJSON("a1", "assistant", "Answer")}, revision));
        chat->connect();
        chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", revision, "Title")));
        pump();
    }
    // Searches from the newest call back, since a route can be called several times in a test.
    // calls and bodies run in parallel, so one index fits both. The counter stands one above the
    // index because an unsigned value cannot go below zero. A route that was not called gives a
    // null value, on which contains() is false.
    json lastBody(const std::string& route) const {
        for (std::size_t i = platform.calls.size(); i > 0; --i) {
            if (platform.calls[i - 1] == route) return platform.bodies[i - 1];
        }
        return nullptr;
    }
};

TEST_F(ChatModelTest, ANewModelStartsBlankWithTheStoredDefaults) {
    EXPECT_EQ(chat->thread().title, "New chat");
    EXPECT_TRUE(chat->thread().search);
    EXPECT_EQ(chat->effort(), "");
    EXPECT_TRUE(chat->isBlank());
    EXPECT_FALSE(chat->canSend());

    // These are set after chat was built, so a second model is made to see them picked up at the
    // start.
    defaults->set(ChatModel::searchDefaultKey, false);
    defaults->set(ChatModel::effortKey, "high");
    ChatModel& other = makeModel();
    EXPECT_FALSE(other.thread().search);
    EXPECT_EQ(other.effort(), "high");
}

TEST_F(ChatModelTest, AFirstTurnCreatesTheSessionStreamsAndEndsWithTheLoadedMessages) {
    platform.on("POST v1/chat/sessions", 200, session(2));
    platform.always(
        "GET v1/chat/sessions/s1/messages", 200,
        messagesPage({messageJSON("m1", "user", "Hello   there\nfriend"), messageJSON("m2", "assistant", "Hi")}, 9));
    chat->connect();
    // The run of spaces and the line break show the two uses of a draft: the title folds them into
    // single spaces, "Hello there friend", while the pending question keeps the text exactly as
    // typed.
    chat->setDraft("Hello   there\nfriend");
    chat->setResearch("pro");
    chat->send();

    // The composer is empty once the hub took the turn; the chat knows it by the turn's draft id meanwhile.
    EXPECT_EQ(chat->draft(), "");
    EXPECT_EQ(chat->research(), std::nullopt);
    ASSERT_TRUE(chat->draftTurn());
    EXPECT_EQ(chat->hubChat(), ChatTurnHub::Chat::ofDraft(*chat->draftTurn()));
    EXPECT_EQ(chat->thread().title, "Hello there friend");
    EXPECT_TRUE(chat->isRunning());
    EXPECT_EQ(chat->pending(), "Hello   there\nfriend");
    ASSERT_TRUE(chat->researching());
    EXPECT_EQ(chat->researching()->processor, "pro");
    EXPECT_FALSE(chat->canSend());

    // Everything checked so far was done by send() itself. From here the requests go out: the
    // session is created, the stream opens, and the draft id gives way to session id s1.
    pump();
    const json created = lastBody("POST v1/chat/sessions");
    EXPECT_EQ(created["title"], "Hello there friend");
    EXPECT_EQ(created["model"], "m1");
    ASSERT_EQ(stream->connections.size(), 1u);
    EXPECT_EQ(chat->thread().sessionID, "s1");
    EXPECT_EQ(chat->draftTurn(), std::nullopt);
    const auto turnsJobs = loop.runUntilDone(jobs->jobs());
    ASSERT_EQ(turnsJobs.size(), 1u);
    // The job is of the research kind because setResearch("pro") was in force when the turn was
    // sent, although the composer's own choice has been cleared since.
    EXPECT_EQ(turnsJobs[0].kind, "research");

    // The end of the stream makes the chat load its messages. That is where the two messages come
    // from, and with them the question no longer needs to be shown as pending.
    stream->last().send(delta(1, "Hi") + kDone);
    pump();
    EXPECT_FALSE(chat->isRunning());
    EXPECT_EQ(chat->pending(), std::nullopt);
    ASSERT_EQ(chat->thread().messages.size(), 2u);
    EXPECT_EQ(chat->lastAnswer(), "Hi");
    EXPECT_EQ(chat->error(), std::nullopt);
    // The app's listener reloaded the recent chats and counted one finished chat.
    EXPECT_GE(count("GET v1/chat/sessions"), 2);
    ASSERT_EQ(account.saved.size(), 1u);
}

TEST_F(ChatModelTest, SendingChecksBeforeAnythingIsSent) {
    chat->connect();
    pump();
    // Taken after the pump, so that the requests connect() causes are already counted and do not
    // blur the comparison at the end.
    const auto before = platform.calls.size();

    // A draft of white space alone is ignored quietly: no error is set, unlike the missing model
    // below.
    chat->setDraft(" \n\t ");
    chat->send();
    EXPECT_EQ(chat->error(), std::nullopt);

    launcher.library.clear();
    chat->setDraft("question");
    chat->send();
    EXPECT_EQ(chat->error(), ChatModel::noModelText);
    EXPECT_EQ(chat->draft(), "question");

    launcher.library = {chatModel("m1")};
    // With a model back in the library, the sign-in check is the one that stops the turn. It sends
    // the person to sign in and keeps the draft, so the question can be sent afterwards.
    launcher.signedInFlag = false;
    chat->send();
    EXPECT_EQ(launcher.calls.back(), "signInMode");
    EXPECT_EQ(chat->draft(), "question");
    EXPECT_EQ(platform.calls.size(), before);
    EXPECT_FALSE(chat->isRunning());
}

TEST_F(ChatModelTest, RefusedMessagesKeepTheirDraftAndFiles) {
    chat->connect();
    for (int i = 0; i < 5; ++i) chat->attachSelection("x", "s" + std::to_string(i));
    // Five pasted texts are five documents: more than a chat may carry.
    chat->send();
    // The attachments are s0 to s4 and the refusal names s3, the fourth: three documents fit, and
    // the first one beyond them is named.
    EXPECT_EQ(chat->error(), words("chat.refused.files", {{"file", CopyValue::text("s3")}}));
    EXPECT_EQ(chat->files().size(), 5u);

    // Five pictures in one message.
    launcher.library = {chatModel("v", {"vision"})};
    files.results["p.jpg"] = picture();
    ChatModel& pictures = makeModel();
    pictures.connect();
    pictures.addFiles({"/x/p.jpg", "/x/p.jpg", "/x/p.jpg", "/x/p.jpg", "/x/p.jpg"});
    // One step for each of the five files, as in the other tests that read files.
    advance(5);
    ASSERT_EQ(pictures.files().size(), 5u);
    pictures.send();
    // The number is how many pictures are too many, not how many were attached: five attached with
    // n at 1 means four fit in a message.
    EXPECT_EQ(pictures.error(), words("chat.refused.images", {{"n", CopyValue::number(1)}}));
    EXPECT_EQ(pictures.files().size(), 5u);
    // A refused message ends before a job is recorded, so nothing is left in the job list to fail
    // or wait.
    EXPECT_TRUE(jobsAreEmpty());
}

TEST_F(ChatModelTest, ARefusalTextNamesWhatIsOverTheLimit) {
    EXPECT_EQ(chat->refusalText(ChatDocuments::Refusal::tooMuch({"a"})), ChatModel::tooMuchText);
    // Without a file name the text falls back to "this file", so the sentence still reads whole.
    EXPECT_EQ(chat->refusalText(ChatDocuments::Refusal::files(std::nullopt)),
              words("chat.refused.files", {{"file", CopyValue::text("this file")}}));
    EXPECT_EQ(chat->refusalText(ChatDocuments::Refusal::images(1)),
              words("chat.refused.images", {{"n", CopyValue::number(1)}}));
    // Both sides of the comparison above use the same key, so a missing text that came back as its
    // own key would still match there. This line rules that out.
    EXPECT_NE(words("chat.refused.images", {{"n", CopyValue::number(1)}}), "chat.refused.images");
}

TEST_F(ChatModelTest, AHubThatWillNotStartTheTurnLeavesTheComposerAsItWas) {
    account.runner = nullptr;  // no runner for the account: the hub starts nothing
    chat->connect();
    chat->setDraft("keep me");
    chat->attachSelection("text", "notes.txt");
    chat->send();
    EXPECT_EQ(chat->error(), words("state.failed.generic"));
    // Clearing the composer, naming the chat and noting the draft turn wait until the hub has
    // accepted. After a refusal all of them are as before, and the person can send again without
    // retyping.
    EXPECT_EQ(chat->draft(), "keep me");
    EXPECT_EQ(chat->files().size(), 1u);
    EXPECT_EQ(chat->thread().title, "New chat");
    EXPECT_EQ(chat->draftTurn(), std::nullopt);
    EXPECT_FALSE(chat->isRunning());
}

TEST_F(ChatModelTest, TheTurnBodyFollowsTheChatsModelEffortAndRevision) {
    showLoadedSession(7);
    platform.always("POST v1/chat/sessions/s1/turns", 200, answer());
    // The session has not used m1 yet, so the choice has to travel in the body. The second half of
    // the test shows the case where it is left out.
    chat->setModelID("m1");
    chat->setEffort("high");
    chat->setDraft("next");
    chat->send();
    pump();
    json body = lastBody("POST v1/chat/sessions/s1/turns");
    EXPECT_EQ(body["expected_revision"], 7);
    EXPECT_EQ(body["model"], "m1");
    EXPECT_EQ(body["effort"], "high");
    EXPECT_EQ(body["text"], "next");
    stream->last().send(kDone);
    pump();

    // The session already uses the model: the body names none; a model without efforts gets no effort.
    ChatModel& second = makeModel();
    second.connect();
    auto info = jsonDecode<ChatSessionInfo>(sessionJSON("s2", 0));
    // Makes m2 the model the session used last. Choosing m2 again below is then no change, which
    // is why the body carries no model.
    info.lastModel = "m2";
    second.openSession(info);
    platform.always("GET v1/chat/sessions/s2/messages", 200, messagesPage({}, 0));
    platform.always("POST v1/chat/sessions/s2/turns", 200, answer());
    pump();
    second.setModelID("m2");
    second.setEffort("high");
    second.setDraft("q");
    second.send();
    pump();
    body = lastBody("POST v1/chat/sessions/s2/turns");
    // Session and page both stand at revision 0, yet the turn says 1. The 7 above goes out
    // unchanged.
    EXPECT_EQ(body["expected_revision"], 1);
    EXPECT_FALSE(body.contains("model"));
    EXPECT_FALSE(body.contains("effort"));
}

TEST_F(ChatModelTest, PicturesTravelWithTheTurnAndAloneTitleTheChatNewChat) {
    files.results["p.jpg"] = picture();
    platform.on("POST v1/chat/sessions", 200, session(2));
    chat->connect();
    chat->addFiles({"/x/p.jpg"});
    advance(1);
    chat->send();
    // There is no draft to take a title from, and a picture's file name is not used as one, unlike
    // a document's.
    EXPECT_EQ(chat->thread().title, "New chat");
    pump();
    const json body = lastBody("POST v1/chat/sessions/s1/turns");
    // Checked first because the body is const: indexing a missing key in it would not create one.
    ASSERT_TRUE(body.contains("images")) << body.dump();
    ASSERT_EQ(body["images"].size(), 1u);
    // picture() states no size, so these numbers can only have been read from the JPEG itself.
    EXPECT_EQ(body["images"][0]["width"], 4);
    EXPECT_EQ(body["images"][0]["height"], 3);
}

TEST_F(ChatModelTest, TitlesComeFromTheDraftOrTheFirstDocument) {
    struct Case {
        std::string draft;
        std::vector<ChatAttachment> files;
        std::string title;
    };
    // Longer than a title may be: of the 100 letters the first 60 are kept.
    const std::string hundred(100, 'a');
    const std::vector<Case> cases{
        {"two   words\n", {}, "two words"},
        {hundred, {}, std::string(60, 'a')},
        {"", {documentAttachment("notes.md")}, "notes.md"},
    };
    // A fresh model for each case, since send() renames the thread and leaves a turn running that
    // would block the next one. There is no pump because the title is set within send().
    for (const auto& c : cases) {
        ChatModel& model = makeModel();
        model.connect();
        model.setDraft(c.draft);
        for (const auto& file : c.files) model.attachSelection(*file.text, file.name);
        model.send();
        EXPECT_EQ(model.thread().title, c.title) << c.draft;
    }
}

// Orvan started again while an answer was being written: the session lists the answer as far as the platform has
// it, and the turn taken up again shows it in that message's place, once.
TEST_F(ChatModelTest, ATurnTakenUpAgainStandsInPlaceOfItsListedAnswer) {
    // Stands for what an earlier run left on disk: the turn was sent, the platform runs it as
    // op-1, and "Ans" had arrived of message a1. The message id is what ties the turn to the
    // answer in the list.
    TurnCheckpoint::Body body;
    body.text = "Question";
    TurnCheckpoint checkpoint =
        TurnCheckpoint::make(kID, "iss", "sub", "dev-1", "s1", std::nullopt, body, 3, clock.wallNow());
    checkpoint.turnSent = true;
    checkpoint.operationID = "op-1";
    checkpoint.messageID = "a1";
    checkpoint.text = "Ans";
    {
        // Saving writes to disk, which needs this permission on the test's thread. The inner scope
        // ends it before the chat runs.
        AllowBlocking fileWork;
        store.save(checkpoint);
    }
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Question"), messageJSON("a1", "assistant", "Ans")}, 3));
    // The checkpoint has to be stored by now, because connecting and opening the session is what
    // leads to the turn being taken up again.
    chat->connect();
    chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 3, "Title")));
    pump();
    ASSERT_TRUE(chat->isRunning());
    EXPECT_EQ(chat->turn()->text, "Ans");
    // The platform lists u1 and a1, but a1 is left out of the thread while the turn shows the same
    // answer; otherwise "Ans" would stand there twice.
    ASSERT_EQ(chat->thread().messages.size(), 1u);
    EXPECT_EQ(chat->thread().messages[0].id, "u1");
    // The question is already listed as u1, so it must not appear a second time as pending.
    EXPECT_EQ(chat->pending(), std::nullopt);

    // The list is changed before the stream ends, because the end of the turn reads the messages
    // again.
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Question"), messageJSON("a1", "assistant", "Answer")}, 4));
    ASSERT_FALSE(stream->connections.empty());
    // Only the rest of the answer arrives: the "Ans" from the checkpoint and "wer" make "Answer",
    // the same text the list now has.
    stream->last().send(delta(1, "wer") + kDone);
    pump();
    EXPECT_FALSE(chat->isRunning());
    ASSERT_EQ(chat->thread().messages.size(), 2u);
    EXPECT_EQ(chat->lastAnswer(), "Answer");
}

// A chat shown again at a start before the chat list came is titled from the list once it loads.
TEST_F(ChatModelTest, AChatShownBeforeTheListLoadsTakesItsTitleFromTheList) {
    platform.always("GET v1/chat/sessions/s1/messages", 200, messagesPage({messageJSON("u1", "user", "Question")}, 3));
    // show() gets just an id and no list has been loaded, so "Chat" stands in until connect()
    // brings the list with "Trip".
    chat->show("s1");
    EXPECT_EQ(chat->thread().title, "Chat");
    platform.always("GET v1/chat/sessions", 200, json{{"items", {sessionJSON("s1", 3, "Trip")}}}.dump());
    chat->connect();
    pump();
    EXPECT_EQ(chat->thread().title, "Trip");
}

TEST_F(ChatModelTest, TurnResultsSetTheThreadAndTheErrorText) {
    // Stopping is the person's own choice and shows no error. The revision is still taken over,
    // since the next turn has to name it.
    TurnResult stopped{JobState::stopped(), {}, 4, std::nullopt};
    chat->finishTurn(stopped);
    EXPECT_EQ(chat->error(), std::nullopt);
    EXPECT_EQ(chat->thread().revision, 4);
    EXPECT_EQ(chat->thread().title, "New chat");

    // An unfamiliar code still gives a sentence. The expected text is looked up as for a job: by
    // the state's own key if it has one, otherwise the generic one, with the code as the reason.
    TurnResult failed{JobState::failed("weird_code"), {}, 5, std::nullopt};
    chat->finishTurn(failed);
    EXPECT_EQ(chat->error(), words(JobState::failed("weird_code").copyKey().value_or("state.failed.generic"),
                                   {{"reason", CopyValue::text("weird_code")}}));

    // A turn can finish and still have something to tell. The note is shown as the error text
    // although the phase is not a failure.
    JobState noted = JobState::finished();
    noted.note = "state.failed.generic";
    auto session = jsonDecode<ChatSessionInfo>(sessionJSON("s9", 6));
    TurnResult finished{noted, {}, 6, session};
    chat->finishTurn(finished);
    EXPECT_EQ(chat->thread().sessionID, "s9");
    EXPECT_EQ(chat->thread().title, "New chat");  // a session without a title keeps the chat's
    EXPECT_EQ(chat->thread().model, std::nullopt);
    EXPECT_EQ(chat->error(), words("state.failed.generic"));

    // This code gets its words from PlatformError and not from the job state. It also sets
    // problem(), whose description must agree with the error text; dismissing the error clears the
    // problem too.
    JobState team = JobState::failed("organization_sso_required");
    chat->finishTurn({team, {}, 6, std::nullopt});
    EXPECT_EQ(chat->error(), PlatformError("organization_sso_required").errorDescription());
    ASSERT_TRUE(chat->problem());
    EXPECT_EQ(chat->problem()->errorDescription(), chat->error());
    chat->dismissError();
    EXPECT_EQ(chat->problem(), std::nullopt);
}

TEST_F(ChatModelTest, WhileATurnRunsANewDraftWaits) {
    showLoadedSession();
    chat->setDraft("Next");
    chat->send();
    pump();
    ASSERT_TRUE(chat->isRunning());
    // Counted after the first turn went out, so an unchanged number shows that the second send()
    // posted nothing. The new draft stays in the composer until the turn ends.
    const int posts = count("POST v1/chat/sessions/s1/turns");
    chat->setDraft("And another");
    EXPECT_FALSE(chat->canSend());
    chat->send();
    pump();
    EXPECT_EQ(count("POST v1/chat/sessions/s1/turns"), posts);
    EXPECT_EQ(chat->draft(), "And another");
}

TEST_F(ChatModelTest, ATurnEndingWithoutMessagesKeepsTheThreadsOwn) {
    showLoadedSession();
    ASSERT_EQ(chat->thread().messages.size(), 2u);
    chat->finishTurn({JobState::finished(), {}, 4, std::nullopt});  // the messages could not be read
    // An empty message list does not wipe the two messages already shown, while the revision still
    // moves from 3 to 4.
    EXPECT_EQ(chat->thread().messages.size(), 2u);
    EXPECT_EQ(chat->thread().revision, 4);
}

TEST_F(ChatModelTest, RegeneratingReplacesTheLastAnswerOnceTheTurnStarted) {
    showLoadedSession();
    EXPECT_TRUE(chat->canRegenerate());
    // The route names u1, the question, and not a1, the answer being replaced.
    platform.always("POST v1/chat/sessions/s1/turns/u1/regenerate", 200, answer());
    chat->regenerate();
    // Checked before the pump: the old answer leaves the thread as soon as the hub has taken the
    // turn. The question stays as a message, so nothing becomes pending.
    ASSERT_EQ(chat->thread().messages.size(), 1u);
    EXPECT_EQ(chat->pending(), std::nullopt);
    EXPECT_TRUE(chat->isRunning());
    EXPECT_FALSE(chat->canRegenerate());
    pump();
    EXPECT_EQ(count("POST v1/chat/sessions/s1/turns/u1/regenerate"), 1);

    // Stopping goes through the hub, which cancels the operation.
    chat->stop();
    pump();
    EXPECT_EQ(count("POST v1/ai/operations/op-1/cancel"), 1);
    EXPECT_FALSE(chat->isRunning());
    EXPECT_EQ(chat->error(), std::nullopt);
}

TEST_F(ChatModelTest, ARegenerationTheHubRefusesKeepsTheAnswer) {
    showLoadedSession();
    // Set only after the session is shown, so that the refusal concerns the regeneration alone.
    // The old answer may go only once a new one is under way, hence both messages remain.
    account.runner = nullptr;
    chat->regenerate();
    EXPECT_EQ(chat->thread().messages.size(), 2u);
    EXPECT_EQ(chat->error(), words("state.failed.generic"));
}

TEST_F(ChatModelTest, SwitchingSearchUpdatesTheSessionAndRetriesOneConflict) {
    // No session exists yet, so the switch changes only the thread and nothing is sent to the
    // platform.
    chat->setSearch(false);
    pump();
    EXPECT_FALSE(chat->thread().search);
    EXPECT_EQ(count("PATCH v1/chat/sessions/s1"), 0);

    showLoadedSession(3);
    // Answers queued for the same route are used in turn. The change is refused at revision 3, the
    // session is read and stands at 8, and the second attempt succeeds and leaves it at 9.
    platform.on("PATCH v1/chat/sessions/s1", 409, refusal("session_revision_conflict"));
    platform.on("GET v1/chat/sessions/s1", 200, sessionJSON("s1", 8).dump());
    platform.on("PATCH v1/chat/sessions/s1", 200, sessionJSON("s1", 9).dump());
    chat->setSearch(true);
    pump();
    // Picks the keys of the PATCH calls through the shared index. Each key holds the revision and
    // the wanted value, so the retry at 8 has a key of its own and is not taken for the attempt at
    // 3.
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < platform.calls.size(); ++i) {
        if (platform.calls[i] == "PATCH v1/chat/sessions/s1") keys.push_back(platform.keys[i]);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"orvan:chat:search:s1:3:true", "orvan:chat:search:s1:8:true"}));
    EXPECT_EQ(chat->thread().revision, 9);
    EXPECT_EQ(chat->error(), std::nullopt);

    // A second conflict in a row is not tried again: two calls from before and two now make four.
    // The error shows, and the thread keeps the value the person chose.
    platform.on("PATCH v1/chat/sessions/s1", 409, refusal("session_revision_conflict"));
    platform.on("GET v1/chat/sessions/s1", 200, sessionJSON("s1", 10).dump());
    platform.on("PATCH v1/chat/sessions/s1", 409, refusal("session_revision_conflict"));
    chat->setSearch(false);
    pump();
    EXPECT_EQ(count("PATCH v1/chat/sessions/s1"), 4);
    EXPECT_TRUE(chat->error());
    EXPECT_FALSE(chat->thread().search);
}

TEST_F(ChatModelTest, InsertChecksPermissionAndTargetThenRunsAsAJob) {
    desktop.trusted = false;
    // The third value of the target decides the later check: with true the insert ends as
    // app_closed, with false it goes ahead.
    chat->insert("text", ChatTargetApp{"w1", "Editor", true});
    pump();
    EXPECT_EQ(desktop.rechecks, 1);  // the "no" was asked again before it showed
    EXPECT_EQ(chat->insertFailure(), words("insert.failed.accessibility"));
    EXPECT_TRUE(chat->insertNeedsAccessibility());

    // Access granted after the last answer: the recheck finds it and the insert goes on to the target check.
    desktop.trustedOnRecheck = true;
    chat->insert("text", ChatTargetApp{"w1", "Editor", true});
    pump();
    EXPECT_EQ(desktop.rechecks, 2);
    EXPECT_EQ(chat->insertFailure(), words("insert.failed.app_closed", {{"app", CopyValue::text("Editor")}}));
    EXPECT_FALSE(chat->insertNeedsAccessibility());

    // No pump here: the last recheck found access granted, so insert() gets as far as the target
    // check within the call and the recheck count stays at 2.
    chat->insert("text", ChatTargetApp{"w1", "Editor", true});
    EXPECT_EQ(desktop.rechecks, 2);  // a "yes" answers at once
    EXPECT_EQ(chat->insertFailure(), words("insert.failed.app_closed", {{"app", CopyValue::text("Editor")}}));
    EXPECT_FALSE(chat->insertNeedsAccessibility());
    // With no target there is no name to show, so the sentence says "the app".
    chat->insert("text", std::nullopt);
    EXPECT_EQ(chat->insertFailure(), words("insert.failed.app_closed", {{"app", CopyValue::text("the app")}}));
    pump();
    // The failed checks above came before a job was made, so none of them left one behind.
    EXPECT_TRUE(loop.runUntilDone(jobs->jobs()).empty());

    // The launcher's own chat also hides its panel when it inserts. The search below asks only
    // that this happened, not at which point among the launcher's calls.
    ChatModel& launcherChat = makeModel(true);
    launcherChat.insert("answer", ChatTargetApp{"w2", "Editor", false});
    EXPECT_EQ(launcherChat.insertFailure(), std::nullopt);
    pump();
    EXPECT_EQ(launcher.inserted, (std::vector<std::pair<std::string, std::string>>{{"answer", "w2"}}));
    EXPECT_NE(std::find(launcher.calls.begin(), launcher.calls.end(), "hidePanel"), launcher.calls.end());
    const auto done = loop.runUntilDone(jobs->jobs());
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].kind, "insert");
    EXPECT_EQ(done[0].state, JobState::finished());
    EXPECT_EQ(account.saved.size(), 1u);
}

TEST_F(ChatModelTest, AnInsertWhosePasteFailsShowsTheFailureAndEndsItsJobAsFailed) {
    // Makes the paste of this one text fail. "again" in the second half is not listed and goes
    // through.
    launcher.refusedInserts = {"answer"};
    chat->insert("answer", ChatTargetApp{"w1", "Editor", false});
    EXPECT_EQ(chat->insertFailure(), std::nullopt);  // not known before the paste is tried
    pump();
    EXPECT_EQ(chat->insertFailure(), words("insert.failed.paste", {{"app", CopyValue::text("Editor")}}));
    EXPECT_FALSE(chat->insertNeedsAccessibility());
    EXPECT_TRUE(account.saved.empty());  // not counted as used
    const auto done = loop.runUntilDone(jobs->jobs());
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].state, JobState::failed("insert_failed"));

    // A failure that lands after a newer insert began does not cover that one.
    chat->insert("answer", ChatTargetApp{"w1", "Editor", false});
    // Begins before the first paste has been tried, so the failure of "answer" arrives while
    // "again" is the current insert and must not be shown for it.
    chat->insert("again", ChatTargetApp{"w1", "Editor", false});
    pump();
    EXPECT_EQ(chat->insertFailure(), std::nullopt);
}

TEST_F(ChatModelTest, CopyingTheAnswerClearsTheInsertFailure) {
    showLoadedSession();
    // Without a target the insert fails at once, which leaves a failure for the copy to clear.
    chat->insert("x", std::nullopt);
    chat->copyLastAnswer();
    EXPECT_EQ(desktop.copied, std::vector<std::string>{"Answer"});
    EXPECT_EQ(chat->insertFailure(), std::nullopt);
}

TEST_F(ChatModelTest, LoadingADeletedSessionStartsANewChatAndLateResultsAreDropped) {
    chat->connect();
    platform.always("GET v1/chat/sessions/gone/messages", 404, refusal("not_found"));
    chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("gone", 2)));
    pump();
    // A not_found reply is treated as a chat that no longer exists: the model goes back to a blank
    // one and shows no error.
    EXPECT_EQ(chat->thread().sessionID, std::nullopt);
    EXPECT_EQ(chat->error(), std::nullopt);
    EXPECT_FALSE(chat->loading());

    // A slow reply for a chat left meanwhile does not land in the next one.
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Q"), messageJSON("a1", "assistant", "A")}, 3));
    // Runs when the request for the messages arrives, so the chat changes while the load is on its
    // way. The reply itself is a good one; it is dropped only because the chat it was meant for
    // has been left.
    http->push([&](const HTTPRequest& request) {
        chat->newChat();  // the person leaves while the messages are on their way
        return platform.answer(request);
    });
    chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 3)));
    pump();
    EXPECT_EQ(chat->thread().sessionID, std::nullopt);
    EXPECT_TRUE(chat->thread().messages.empty());
    // Dropping the late reply must still leave the loading mark cleared, or the new chat would
    // appear to load without end.
    EXPECT_FALSE(chat->loading());
}

TEST_F(ChatModelTest, AFailedTurnShowsItsCodeAndReloadsTheMessages) {
    showLoadedSession();
    const int reads = count("GET v1/chat/sessions/s1/messages");
    ChatTurnHub::Turn turn;
    turn.chat = ChatTurnHub::Chat::ofSession("s1");
    // The event is handed to the model directly, without a turn in the hub. When it carries a
    // code, the text is made from the code and the event's own words are passed over.
    chat->onHubEvent(Event{Event::Failed{turn, std::string("insufficient_credit"), "ignored"}});
    EXPECT_EQ(chat->error(), chat->errorText(std::make_exception_ptr(OrvanAPIError(0, "insufficient_credit", false))));
    pump();
    EXPECT_EQ(count("GET v1/chat/sessions/s1/messages"), reads + 1);

    // Without a code the hub's words are shown as they are. The next event belongs to another
    // session and leaves them in place.
    chat->onHubEvent(Event{Event::Failed{turn, std::nullopt, "The hub's words"}});
    EXPECT_EQ(chat->error(), "The hub's words");
    turn.chat = ChatTurnHub::Chat::ofSession("other");
    chat->onHubEvent(Event{Event::Failed{turn, std::nullopt, "not mine"}});
    EXPECT_EQ(chat->error(), "The hub's words");
    // An adoption of another draft changes nothing.
    chat->onHubEvent(Event{Event::Adopted{UUID::random(), "s7"}});
    EXPECT_EQ(chat->thread().sessionID, "s1");
}

TEST_F(ChatModelTest, ErrorTextsFollowTheRefusalsMapping) {
    const auto service = [](std::string code, bool retryable) {
        return std::make_exception_ptr(OrvanAPIError(500, std::move(code), retryable));
    };
    // The platform being out of reach and worth another try reads as waiting for the network, not
    // as a failure.
    EXPECT_EQ(chat->errorText(service("platform_unavailable", true)), words("state.waiting.network"));
    // The expected words go through the same mapping that jobs use, so a chat error and a job with
    // the same code read alike. The phase is asserted first because the key below belongs to a
    // failed state.
    const JobState failed = JobMapping::createRefused("odd_code", false, std::nullopt, std::nullopt, true, 0);
    ASSERT_EQ(failed.phase, JobPhase::failed);
    EXPECT_EQ(chat->errorText(service("odd_code", false)),
              words(failed.copyKey().value_or("state.failed.generic"), {{"reason", CopyValue::text("odd_code")}}));
    EXPECT_EQ(chat->errorText(std::make_exception_ptr(ChatFailure::tooManyFiles())),
              ChatFailure::tooManyFiles().errorDescription());
}

TEST_F(ChatModelTest, HistorySelectionMovesWithinTheRecentChats) {
    std::vector<json> items;
    for (int i = 0; i < 9; ++i) items.push_back(sessionJSON("c" + std::to_string(i), 1));
    // A session of another kind, which the list leaves out: ten items come in, nine are chats, and
    // the recent ones are the first seven, c0 to c6.
    items.push_back(sessionJSON("other", 1, std::nullopt, "canvas"));
    platform.always("GET v1/chat/sessions", 200, json{{"items", items}}.dump());
    loop.runUntilDone(sessions->reload());
    ASSERT_EQ(sessions->sessions().size(), 9u);
    ASSERT_EQ(sessions->recent().size(), 7u);

    // With nothing selected, a step back enters from the end at c6. The selection stops at the
    // ends and does not wrap, so five further steps stay on c6, and two steps back from there give
    // c4.
    chat->moveHistorySelection(-1);
    EXPECT_EQ(chat->selectedHistoryID(), "c6");
    chat->moveHistorySelection(5);
    EXPECT_EQ(chat->selectedHistoryID(), "c6");
    chat->moveHistorySelection(-2);
    EXPECT_EQ(chat->selectedHistoryID(), "c4");

    ChatModel& fresh = makeModel();
    // Entering forward with nothing selected starts at the first chat, c0.
    fresh.moveHistorySelection(1);
    EXPECT_EQ(fresh.selectedHistoryID(), "c0");
    // c4 is still among the recent chats, so it stays selected. Once the list comes back empty,
    // the refresh below clears the selection.
    chat->keepHistorySelection();
    EXPECT_EQ(chat->selectedHistoryID(), "c4");

    platform.always("GET v1/chat/sessions", 200, json{{"items", json::array()}}.dump());
    loop.runUntilDone(chat->refreshSessions());
    EXPECT_EQ(chat->selectedHistoryID(), std::nullopt);
}

TEST_F(ChatModelTest, FilesAreReadInOrderAndAFailureEndsOnlyItsFile) {
    files.failures["b.xyz"] = std::make_exception_ptr(ChatFailure::unsupported("b.xyz"));
    bool completed = false;
    // The completion tells whether files came into the chat, not whether all of them did: it gets
    // true here although b.xyz fails.
    chat->addFiles({"/x/a.txt", "/x/b.xyz", "/x/c.txt"}, [&](bool added) { completed = added; });
    EXPECT_TRUE(chat->readingFiles());
    EXPECT_FALSE(chat->canSend());
    // If this went through, the files still being read would have no chat to land in. Both
    // readable files are there afterwards, which shows that it did not.
    chat->newChat();  // refused while reading
    advance(3);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(chat->readingFiles());
    ASSERT_EQ(chat->files().size(), 2u);
    EXPECT_EQ(chat->files()[0].name, "a.txt");
    EXPECT_EQ(chat->files()[1].name, "c.txt");
    EXPECT_EQ(chat->error(), ChatFailure::unsupported("b.xyz").errorDescription());

    // A reset while reading drops what is read afterwards, and the completion says none of it is in the chat.
    std::optional<bool> added;
    chat->addFiles({"/x/d.txt"}, [&](bool in) { added = in; });
    // Unlike newChat(), a reset is carried out while files are being read.
    chat->reset();
    advance(1);
    EXPECT_EQ(added, false);
    EXPECT_TRUE(chat->files().empty());
    EXPECT_FALSE(chat->readingFiles());
}

TEST_F(ChatModelTest, PastedSelectionsAreNamedSafely) {
    chat->attachSelection("", "empty");
    EXPECT_TRUE(chat->files().empty());
    // Slashes become dashes, so the name cannot be read as a path, and names are cut at 80
    // characters, as the one of 100 shows. An empty selection, as above, is not attached at all.
    chat->attachSelection("text", "a/b/c");
    chat->attachSelection("text", std::string(100, 'n'));
    ASSERT_EQ(chat->files().size(), 2u);
    EXPECT_EQ(chat->files()[0].name, "a-b-c");
    EXPECT_EQ(chat->files()[1].name, std::string(80, 'n'));
    // A pasted text did not come from a file, so there are no original bytes to carry.
    EXPECT_TRUE(chat->files()[0].original.empty());
}

TEST_F(ChatModelTest, ChoosingFilesRaisesTheLaunchersModalCount) {
    chat->chooseFiles();
    // The count is raised while the file dialog is open and must fall again when it closes, here
    // by calling the dialog's completion by hand. Reading starts only then.
    EXPECT_EQ(launcher.modal, 1);
    EXPECT_EQ(desktop.chooserMessage, ChatModel::chooseFilesMessage);
    desktop.chooserDone({"/x/a.txt"});
    EXPECT_EQ(launcher.modal, 0);
    EXPECT_TRUE(chat->readingFiles());
    advance(1);
    EXPECT_EQ(chat->files().size(), 1u);
}

TEST_F(ChatModelTest, AScreenAreaIsReadAndItsFolderRemoved) {
    // A real folder on disk, because its removal is what gets checked at the end.
    const auto folder = temp.path() / "area";
    {
        AllowBlocking disk;
        createPrivateDirectory(folder);
        writeFileAtomic(folder / "Screen area.png", std::string_view("png"));
    }
    desktop.capture = folder / "Screen area.png";
    chat->captureScreenArea();
    advance(1);
    pump();
    EXPECT_EQ(chat->files().size(), 1u);
    // The folder goes on the blocking executor; give it a moment of real time.
    for (int i = 0; i < 200; ++i) {
        AllowBlocking disk;
        if (!std::filesystem::exists(folder)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pump();
    }
    // The permission inside the loop ended with each round, so the last look at the disk needs its
    // own.
    AllowBlocking disk;
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(ChatModelTest, TheChosenModelFollowsExplicitChoiceSettingsPreferenceAndPictures) {
    launcher.library = {chatModel("text"), chatModel("v1", {"vision"}), chatModel("v2", {"vision", "effort"})};
    // With no choice, setting or preference, the first model of the library is taken.
    EXPECT_EQ(chat->chosenModel()->id, "text");
    launcher.preferredText = "v2";
    EXPECT_EQ(chat->chosenModel()->id, "v2");

    // A picture attached: the vision preference, and a preferred model without vision is skipped.
    files.results["p.jpg"] = picture();
    chat->addFiles({"/x/p.jpg"});
    advance(1);
    // The preference names a model without vision, so it is passed over for v1, the first in the
    // library that can take the picture.
    launcher.preferredVision = "text";
    EXPECT_EQ(chat->chosenModel()->id, "v1");
    launcher.preferredVision = "v2";
    EXPECT_EQ(chat->chosenModel()->id, "v2");
    // A setting that says the feature is unavailable gives no model at all; it does not fall back
    // to the preference v2. It counts for chats with pictures only, as the reset below shows.
    choices.settings["chat_vision"] = {std::nullopt, std::nullopt, std::nullopt, std::string("unavailable")};
    EXPECT_EQ(chat->chosenModel(), std::nullopt);
    chat->reset();
    EXPECT_EQ(chat->chosenModel()->id, "v2");  // without pictures: the text preference

    // The setting comes before the preference: v1 is taken although v2 is still preferred for
    // text.
    choices.settings["chat"] = {std::nullopt, std::string("v1"), std::nullopt, std::nullopt};
    EXPECT_EQ(chat->chosenModel()->id, "v1");
    choices.settings["chat"] = {std::nullopt, std::nullopt, std::nullopt, std::string("unavailable")};
    EXPECT_EQ(chat->chosenModel(), std::nullopt);
    // The person's own choice outranks even a setting that says unavailable.
    chat->setModelID("text");
    EXPECT_EQ(chat->chosenModel()->id, "text");
    // A chosen model missing from the library is not quietly replaced by another. The picker still
    // shows it as selected, so the person can see what to change.
    chat->setModelID("gone");
    EXPECT_EQ(chat->chosenModel(), std::nullopt);
    EXPECT_EQ(chat->pickerChoice().selected, "gone");
    EXPECT_EQ(chat->pickerChoice().automatic, std::nullopt);
}

TEST_F(ChatModelTest, ThePickerOffersTheAutomaticModelAndEffortsStepAround) {
    launcher.library = {chatModel("m1", {"effort"})};
    // Not among the picker's entries: an entry made from the model, with the standard efforts.
    auto choice = chat->pickerChoice();
    ASSERT_TRUE(choice.automatic);
    EXPECT_EQ(choice.automatic->name, "Model m1");
    EXPECT_EQ(choice.automatic->efforts, (std::vector<std::string>{"low", "medium", "high"}));

    struct Step {
        std::string from;
        std::string to;
    };
    // The step after "high" wraps round to "low". An empty or unknown effort starts at "low" as
    // well, and "MEDIUM" leads to "high", so case does not matter in the comparison.
    for (const Step& step : std::vector<Step>{{"high", "low"}, {"", "low"}, {"odd", "low"}, {"MEDIUM", "high"}}) {
        chat->setEffort(step.from);
        chat->cycleEffort();
        EXPECT_EQ(chat->effort(), step.to) << step.from;
    }
    // m2 offers no efforts, so there is nothing to step through and the stored "low" stays
    // untouched.
    launcher.library = {chatModel("m2")};
    chat->setEffort("low");
    chat->cycleEffort();
    EXPECT_EQ(chat->effort(), "low");

    loop.runUntilDone(chat->addToPicker("m9"));
    chat->setPickerOpen(true);
    // Opening the model settings also closes the picker and hides the launcher's panel, which
    // would otherwise stay open beside them.
    chat->manageModels();
    EXPECT_FALSE(chat->pickerOpen());
    EXPECT_EQ(choices.calls, (std::vector<std::string>{"shown m9 true", "modelSettings"}));
    EXPECT_EQ(launcher.calls.back(), "hidePanel");
}

TEST_F(ChatModelTest, TheLaunchersNewChatMovesABlankChatToAWindow) {
    ChatModel& launcherChat = makeModel(true);
    // The chat is blank, so there is nothing to clear and the request opens a window instead. The
    // window is opened before the panel is hidden.
    launcherChat.launcherNewChat();
    EXPECT_EQ(launcher.calls, (std::vector<std::string>{"openChatWindow", "hidePanel"}));

    launcherChat.attachSelection("x", "x.txt");
    launcherChat.setDraft("draft");
    launcher.calls.clear();
    ChatModel& window = makeModel();
    // Draft and files are moved, not copied: the launcher's chat is empty afterwards, so the same
    // message cannot be sent from both places.
    window.takeOver(launcherChat);
    EXPECT_EQ(window.draft(), "draft");
    EXPECT_EQ(window.files().size(), 1u);
    EXPECT_EQ(launcherChat.draft(), "");
    EXPECT_TRUE(launcherChat.files().empty());
}

TEST_F(ChatModelTest, ResearchEstimatesCarryThePriceWhenKnown) {
    // No prices have been loaded yet, so the estimate gives the time alone; the refresh below
    // brings them.
    EXPECT_EQ(chat->researchEstimate("ultra"), "5\u201325 min");
    sessions->refresh();
    pump();
    const std::string pro = chat->researchEstimate("pro");
    EXPECT_TRUE(pro.starts_with("2\u201310 min \u00b7 ")) << pro;
    // Looks for the figure alone, leaving open how the currency is written around it.
    EXPECT_NE(pro.find("0.25"), std::string::npos) << pro;
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

using namespace testing::chatwindow;

// Has no ready model, so each test makes its own.
struct ChatModelInputTest : ChatWorld {};

TEST_F(ChatModelInputTest, OddSessionIdsAndEndlessPagesAreHandled) {
    ChatModel& chat = makeModel();
    chat.connect();
    // The slash in the id has to be escaped, or it would split the path into another segment.
    // open() gets only the id, so the session is fetched as well, and the title "Slashed" comes
    // from that reply.
    platform.on("GET v1/chat/sessions/a%2Fb", 200, sessionJSON("a/b", 2, "Slashed").dump());
    platform.always("GET v1/chat/sessions/a%2Fb/messages", 200, messagesPage({messageJSON("u", "user", "hi")}, 2));
    chat.open("a/b");
    pump();
    EXPECT_EQ(chat.thread().sessionID, "a/b");
    EXPECT_EQ(chat.thread().title, "Slashed");
    EXPECT_EQ(chat.thread().messages.size(), 1u);

    // A platform that pages for ever: the read gives up, the chat shows why and is not left loading.
    json endless{{"items", {messageJSON("u", "user", "again")}}, {"next_cursor", "same"}, {"revision", 1}};
    // Every page names the same next cursor, so no page is the last. The pump below returns only
    // because the read stops by itself.
    platform.always("GET v1/chat/sessions/s9/messages", 200, endless.dump());
    chat.openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s9", 1)));
    pump();
    EXPECT_FALSE(chat.loading());
    EXPECT_TRUE(chat.error());
    // What was read before giving up is not shown as if it were the whole chat, and the message of
    // the chat shown before is gone too.
    EXPECT_TRUE(chat.thread().messages.empty());
}

}  // namespace
}  // namespace orvan
