/*
 * Drives an assistant session against scripted HTTP replies and checks three things together: the
 * state it publishes, the requests it sends and the journal it leaves on the device. A scenario
 * scripts its replies first, then brings the session up with opened(), or with selected() when a
 * chat must be chosen, because opening already sends requests. Replies given with on() stand until
 * replaced, while those given with once() answer a single request ahead of them. run() carries a
 * session task through on the test's loop, and stored() gives the journal's content to compare
 * with the session's own. Some replies carry a callback, which lets a test act while a request is
 * still under way.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/Text.h"
#include "recordings/assistant/testdata/AssistantSessionFixture.h"

namespace orvan {
namespace {

using testing::Reply;
using testing::SessionTest;
using testing::SessionWorld;
using testing::upper;

TEST_F(SessionTest, DraftsOfOwnChatsAreKeptOnTheDeviceUpToTheLimit) {
    selected();
    // The limit is inclusive: a draft of exactly kMaxDraft characters is accepted and reaches the
    // journal.
    session->setDraft(std::string(AssistantSession::kMaxDraft, 'a'));
    EXPECT_EQ(stored().drafts.at(chatID).size(), AssistantSession::kMaxDraft);
    EXPECT_FALSE(session->draftSaving().get());
    // One character over the limit is refused whole, not cut to fit. The different letter proves
    // it: a truncated text would have the same size but consist of b's, while the journal still
    // holds the a's.
    session->setDraft(std::string(AssistantSession::kMaxDraft + 1, 'b'));
    EXPECT_EQ(session->drafts().at(chatID).size(), AssistantSession::kMaxDraft);
    EXPECT_EQ(stored().drafts.at(chatID), std::string(AssistantSession::kMaxDraft, 'a'));

    // Typing on: only the save of the newest text lowers draftSaving.
    for (int i = 0; i < 50; ++i) session->setDraft("typing " + std::to_string(i));
    EXPECT_TRUE(session->draftSaving().get());
    // The loop's last index is 49, so the journal holds the newest text even though draftSaving
    // has not been lowered yet.
    EXPECT_EQ(stored().drafts.at(chatID), "typing 49");
    loop.runUntilIdle();
    EXPECT_FALSE(session->draftSaving().get());

    // Another person's chat keeps nothing.
    for (const AssistantThread& t : session->threads().get())
        if (t.id == otherChat) run(session->select(t));
    // Drafts are keyed by chat id, so a refused text must leave no entry at all for this chat,
    // neither in memory nor in the journal. An empty entry would fail these counts too.
    session->setDraft("not mine");
    EXPECT_EQ(session->drafts().count(otherChat), 0u);
    EXPECT_EQ(stored().drafts.count(otherChat), 0u);
}

TEST_F(SessionTest, AFlushWritesOnlyWhatTheJournalDoesNotHoldYet) {
    selected();
    session->setDraft("kept");
    stored();
    run(session->open(recording));  // the draft's save: a write
    // The baseline is taken after the first open() so that the draft's own write is already
    // counted. The two opens that follow have nothing new to save and must leave the number as it
    // is.
    const std::uint64_t writes = journal.storedWrites();
    run(session->open(recording));
    run(session->open(recording));
    EXPECT_EQ(journal.storedWrites(), writes);
    session->setDraft("changed");
    run(session->open(recording));
    // Only growth is checked, so the test does not depend on how many writes one changed draft
    // takes.
    EXPECT_GT(journal.storedWrites(), writes);
    EXPECT_EQ(stored().drafts.at(chatID), "changed");
}

TEST_F(SessionTest, AnUnreadableJournalIsSetAsideAndSaidSoOnce) {
    // An output file stream does not create missing directories, so the folder has to exist before
    // the damaged journal can be planted in it.
    std::filesystem::create_directories(store->root() / "assistant");
    // The stream is a temporary that closes at the end of this statement, so the five bytes are on
    // disk before opened() reads them. The file name uses the upper-case form of the recording id.
    std::ofstream(store->root() / "assistant" / (upper(recording) + ".sealed"), std::ios::binary) << "short";
    opened();
    EXPECT_EQ(session->error().get(),
              "The assistant state saved on this device could not be read and was set aside. Unsent drafts may be "
              "missing.");
    // A damaged journal costs the saved state but does not block the session: it still reports
    // itself reconciled, and the old file remains under the .corrupt name.
    EXPECT_TRUE(session->reconciled().get());
    EXPECT_TRUE(std::filesystem::exists(store->root() / "assistant" / (upper(recording) + ".corrupt")));
    run(session->loadThreads(false));
    // Clearing and opening again goes through the journal a second time. The damaged file is out
    // of the way by then, so no error may come up.
    session->clear();
    opened();
    EXPECT_FALSE(session->error().get());
}

TEST_F(SessionTest, TheDeviceCopyOfADraftWinsOverTheServiceCopy) {
    // With no draft on the device yet, the text from the service is the one shown. This reply must
    // be in place before selected() reads the chat.
    service.on(chatRoute(chatID), 200, chatJSON(chatID, "on the service"));
    selected();
    EXPECT_EQ(session->draft().get(), "on the service");
    session->setDraft("on the device");
    service.once("PATCH chats/" + upper(chatID), 204, "");
    run(session->saveDraft());
    EXPECT_EQ(toString(service.last("PATCH chats/" + upper(chatID)).body), R"({"draft":"on the device"})");
    EXPECT_FALSE(session->busy().get());

    // select() takes a whole thread, not an id, so the published list is searched for the wanted
    // chat.
    for (const AssistantThread& t : session->threads().get())
        if (t.id == otherChat) run(session->select(t));
    EXPECT_EQ(session->draft().get(), "");
    EXPECT_EQ(stored().drafts.at(chatID), "on the device");  // selecting saved no empty text
    // The service now reports a different text, although it confirmed the device's draft earlier.
    // Selecting the chat again still shows the device copy, so a confirmed save does not give up
    // that precedence.
    service.on(chatRoute(chatID), 200, chatJSON(chatID, "changed elsewhere"));
    for (const AssistantThread& t : session->threads().get())
        if (t.id == chatID) run(session->select(t));
    EXPECT_EQ(session->draft().get(), "on the device");
}

TEST_F(SessionTest, ACreationKeepsItsProposedIdUntilTheServiceConfirmsIt) {
    service.on("GET " + rec() + "/chats", 200, "[]");
    opened();
    const std::string create = "POST " + rec() + "/chats";
    // Status 0 with no body leaves open whether the chat was made. The proposed id therefore has
    // to survive in the session and in the journal, so that a retry names the same chat and not a
    // second one.
    service.once(create, Reply{0, "", {}, true});
    run(session->openChat(true));
    const UUID proposed = session->createID();
    EXPECT_EQ(toString(service.last(create).body), R"({"attach":true,"id":")" + upper(proposed) + R"("})");
    EXPECT_EQ(stored().createID, proposed);
    EXPECT_FALSE(session->busy().get());

    const UUID made = proposed;
    service.once(create, 201, R"({"id":")" + upper(made) + R"("})");
    // After the confirmation the session lists the chats and reads the new one, so both routes
    // have to know it before createChat() runs.
    service.on("GET " + rec() + "/chats", 200,
               R"([{"id":")" + upper(made) + R"(","title":"New","author_id":"user-1"}])");
    service.on(chatRoute(made), 200, chatJSON(made));
    run(session->createChat(false));
    // The retry repeats the id but takes the attach flag from the new call: true in the first
    // body, false in this one.
    EXPECT_EQ(service.last(create).body, toBytes(R"({"attach":false,"id":")" + upper(proposed) + R"("})"));
    // Once confirmed, the id is spent. A fresh one is proposed and journaled at once, otherwise
    // the next creation would ask for a chat that already exists.
    EXPECT_NE(session->createID(), proposed);
    EXPECT_EQ(stored().createID, session->createID());
    EXPECT_EQ(session->selectedThread().get()->id, made);
    EXPECT_TRUE(session->chat().get());
    EXPECT_FALSE(session->busy().get());

    // With a chat selected, openChat does nothing.
    const std::size_t before = service.transport->requestCount();
    run(session->openChat(false));
    // The transport's total is compared, not the count of one route, so a list or chat read would
    // fail the test as well as a creation.
    EXPECT_EQ(service.transport->requestCount(), before);
}

TEST_F(SessionTest, OpenChatSelectsTheUsersOwnChatAndAReadOnlyAccountCreatesNone) {
    // A second, separate world is used because the read-only account needs its own replies and a
    // session that has not been opened yet.
    SessionWorld other;
    opened();
    run(session->openChat(false));
    EXPECT_EQ(session->selectedThread().get()->id, chatID);

    other.service.on("GET me", 200, other.account(true));
    // The only chat listed belongs to user-2, so there is none of the user's own to select. For an
    // account that may write, this is where a creation would be sent.
    other.service.on("GET " + other.rec() + "/chats", 200,
                     R"([{"id":")" + upper(other.otherChat) + R"(","title":"T","author_id":"user-2"}])");
    other.opened();
    other.run(other.session->openChat(false));
    EXPECT_FALSE(other.session->selectedThread().get());
    EXPECT_EQ(other.service.count("POST " + other.rec() + "/chats"), 0u);
}

TEST_F(SessionTest, ChatRepliesForAChatNoLongerSelectedAreDropped) {
    selected();
    // The thread is copied out of the published list so that the callback below can use it
    // whatever happens to that list in the meantime.
    std::optional<AssistantThread> other;
    for (const AssistantThread& t : session->threads().get())
        if (t.id == otherChat) other = t;
    service.once("POST chats/" + upper(chatID) + "/attach",
                 Reply{400, R"({"detail":{"code":"transcript_empty"}})", {}, false});
    run(session->attachTranscriptToChat());
    EXPECT_EQ(session->error().get(), "There is no transcript to attach yet.");
    EXPECT_FALSE(session->busy().get());

    // A read that comes back after another chat was selected changes nothing.
    service.once(chatRoute(chatID), Reply{200, chatJSON(chatID, "stale"),
                                          [&] {
                                              // Runs while the read of the first chat is
                                              // unfinished: the selection is carried through
                                              // completely here, so the "stale" reply arrives for
                                              // a chat that is no longer selected.
                                              auto moved = spawn(loop, session->select(*other));
                                              loop.runUntilIdle();
                                              EXPECT_TRUE(moved.isDone());
                                          },
                                          false});
    run(session->readChat(true));
    EXPECT_EQ(session->selectedThread().get()->id, otherChat);
    EXPECT_EQ(session->chat().get()->id, otherChat);
    // Had the late reply been applied, the draft would read "stale".
    EXPECT_EQ(session->draft().get(), "");
}

TEST_F(SessionTest, ListsPageAfterTheirLastEntryOneLoadAtATime) {
    opened();
    const std::string chats = "GET " + rec() + "/chats";
    service.once(chats, 200, R"([{"id":")" + upper(chatID) + R"(","title":"Again","author_id":"user-1"}])");
    run(session->loadThreads(true));
    // The cursor for a further page is the id of the last entry held, here otherChat.
    EXPECT_EQ(service.last(chats).url, std::string(testing::kBase) + rec() + "/chats?after=" + upper(otherChat));
    // The page repeats a chat that is already listed, and 2 + 1 gives 3: further pages are
    // appended without removing duplicates. The plain load after it replaces the list, which is
    // back to 2.
    EXPECT_EQ(session->threads().get().size(), 3u);  // appended as it came
    run(session->loadThreads(false));
    EXPECT_EQ(session->threads().get().size(), 2u);

    // A second further page asked for while one is on its way is not sent.
    const std::size_t before = service.count(chats);
    std::optional<TaskHandle<void>> inner;
    service.once(chats, Reply{200, "[]",
                              [&] {
                                  // Asks for another page from inside the first request. The inner
                                  // task has to finish at once without sending anything, which
                                  // leaves before + 1 requests in total.
                                  inner = spawn(loop, session->loadThreads(true));
                                  loop.runUntilIdle();
                                  EXPECT_TRUE(inner->isDone());
                              },
                              false});
    run(session->loadThreads(true));
    loop.runUntilIdle();
    EXPECT_EQ(service.count(chats), before + 1);
}

TEST_F(SessionTest, LoadingActionsBringsTheFollowedRunInLine) {
    const UUID pending = UUID::random();
    const std::string results = "GET " + rec() + "/actions";
    const std::string result = R"({"id":")" + upper(UUID::random()) + R"(","template_id":")" + upper(UUID::random()) +
                               R"(","author_id":"AUTHOR","pending_run":)" + runJSON(pending, "running", "action") + "}";
    // Works on a copy so the template can be filled in again for another author. The run id stays
    // the same in each version, so only the author decides whether the run is followed.
    auto resultOf = [&](std::string author) {
        std::string r = result;
        r.replace(r.find("AUTHOR"), 6, author);
        return "[" + r + "]";
    };
    service.on(results, 200, resultOf("user-2"));
    opened();
    EXPECT_FALSE(session->run().get());  // another person's pending run never supplies it
    service.on(results, 200, resultOf("user-1"));
    run(session->loadActions(false));
    EXPECT_EQ(session->run().get()->id, pending);

    // A finished charged action run stays; a finished chat run goes.
    service.on(results, 200, "[]");
    // The stop reply reports the run as complete with a charge. The results list is empty from
    // here on, so what keeps the run published is the charge on a finished action run, not the
    // list.
    service.once("POST assistant-runs/" + upper(pending) + "/stop", 200,
                 R"({"id":")" + upper(pending) + R"(","status":"complete","kind":"action","charged_eur":"0.02"})");
    run(session->stopRun());
    EXPECT_EQ(session->run().get()->chargedEur, "0.02");
    run(session->loadActions(false));
    EXPECT_EQ(session->run().get()->chargedEur, "0.02");

    // A failed result request leaves both lists as they were.
    service.once(results, 500, "");
    // The template reply is valid, so a template list that is still empty shows that it is not
    // adopted when the results request fails.
    service.once("GET action-templates", 200,
                 R"([{"id":")" + upper(UUID::random()) + R"(","name":"n","prompt":"p","version":1}])");
    run(session->loadActions(false));
    EXPECT_TRUE(session->templates().get().empty());
    EXPECT_EQ(session->error().get(), "Request could not finish (request_failed).");
}

TEST_F(SessionTest, TheRememberedSelectionIsAdoptedOnlyWhenUsable) {
    struct Case {
        std::string reply;
        std::string model;
        std::optional<std::string> notice;
    };
    const std::string unavailable = "Your saved selection is unavailable. Choose a model; nothing was substituted.";
    // Only the bare gpt selection is adopted. An effort, an unknown credential, another model or a
    // reason without a selection gives an empty model and the notice, while an empty object means
    // nothing was saved and stays silent.
    const std::vector<Case> cases = {
        {R"({"selection":{"model":"gpt"}})", "gpt", std::nullopt},
        {R"({"selection":{"model":"gpt","effort":"high"}})", "", unavailable},
        {R"({"selection":{"model":"gpt","credential_id":")" + upper(UUID::random()) + R"("}})", "", unavailable},
        {R"({"selection":{"model":"other"}})", "", unavailable},
        {R"({"reason":"selection_unavailable"})", "", unavailable},
        {R"({})", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps the model and notice of one from leaking into the next.
        // The reply goes in before opened(), which is what loads the preference.
        SessionWorld w;
        w.service.on("GET model-preferences/action", 200, c.reply);
        w.opened();
        EXPECT_EQ(w.session->model().get(), c.model) << c.reply;
        EXPECT_EQ(w.session->preferenceNotice().get(), c.notice) << c.reply;
    }
}

TEST_F(SessionTest, AChoiceMadeDuringTheLoadWinsAndRememberingSendsTheBody) {
    activate();
    // The callback makes the user's choice while the saved one is on its way, so the reply has to
    // be discarded without a notice.
    service.once("GET model-preferences/action",
                 Reply{200, R"({"selection":{"model":"gpt"}})", [this] { session->setModel("mine"); }, false});
    run(session->open(recording));
    EXPECT_EQ(session->model().get(), "mine");
    EXPECT_FALSE(session->preferenceNotice().get());

    run(session->loadPreference("translation"));
    EXPECT_EQ(session->model().get(), "mine");

    session->setModel("gpt");
    session->setCredentialID(UUID::random());
    service.once("PUT model-preferences/action", 200, "{}");
    run(session->rememberSelection());
    // The body names the model and an explicit null effort. The credential id set just before is
    // not part of it.
    EXPECT_EQ(toString(service.last("PUT model-preferences/action").body), R"({"effort":null,"model":"gpt"})");
    EXPECT_EQ(session->preferenceNotice().get(), "Selection remembered for Actions in this account.");
    service.once("PUT model-preferences/action", 500, "");
    run(session->rememberSelection());
    // A failed save is reported through the preference notice alone; the session's general error
    // stays empty.
    EXPECT_EQ(session->preferenceNotice().get(), "Selection was not confirmed saved. Refresh before trying again.");
    EXPECT_FALSE(session->preferenceSaving().get());
    EXPECT_FALSE(session->error().get());
}

TEST_F(SessionTest, RenamingAndDeletingAChat) {
    selected();
    session->setDraft("bye");
    const std::string patch = "PATCH chats/" + upper(chatID);
    service.once(patch, 200, "{}");
    // The flag chooses between renaming and deleting. A rename without a title is sent as an empty
    // string.
    run(session->editChat(std::nullopt, false));
    EXPECT_EQ(toString(service.last(patch).body), R"({"title":""})");

    service.once(patch, 404, R"({"detail":{"code":"chat_not_found"}})");
    run(session->editChat(std::string("New"), false));
    EXPECT_EQ(session->error().get(), "This chat is unavailable.");
    EXPECT_FALSE(session->selectedThread().get());

    // The 404 above dropped the selection, so the chat has to be selected again before it can be
    // deleted.
    selected();
    service.once("DELETE chats/" + upper(chatID), 204, "");
    run(session->editChat(std::nullopt, true));
    EXPECT_FALSE(session->selectedThread().get());
    EXPECT_FALSE(session->chat().get());
    EXPECT_EQ(session->draft().get(), "");
    EXPECT_EQ(session->drafts().count(chatID), 0u);
    // The deletion is also recorded in the journal, and the draft written at the start goes with
    // the chat. The list is then read again as the last request.
    EXPECT_TRUE(stored().deletedThreads.contains(chatID));
    EXPECT_EQ(service.routes().back(), "GET " + rec() + "/chats");
    EXPECT_FALSE(session->busy().get());
}

TEST_F(SessionTest, SavingAPersonalTemplate) {
    opened();
    const UUID id = UUID::random();
    const std::string put = "PUT action-templates/" + upper(id);
    service.once(put, 200, "");
    run(session->saveTemplate(id, "Mine", "Do it", 4));
    // The version passed in travels as expected_version, so the service can refuse an edit based
    // on an older one. That refusal is the 409 below, which gets its own message.
    EXPECT_EQ(toString(service.last(put).body),
              R"({"expected_version":4,"name":"Mine","prompt":"Do it","scope":"personal"})");
    EXPECT_EQ(service.routes().back(), "GET " + rec() + "/actions");
    service.once(put, 409, R"({"detail":{"code":"template_version_conflict"}})");
    run(session->saveTemplate(id, "Mine", "Do it", 4));
    EXPECT_EQ(session->error().get(), "This template changed elsewhere. Refresh before editing.");
    EXPECT_FALSE(session->busy().get());
}

}  // namespace
}  // namespace orvan
