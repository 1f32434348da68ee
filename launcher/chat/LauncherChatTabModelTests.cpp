#include "launcher/chat/LauncherChatTabModel.h"

#include <gtest/gtest.h>

#include "chat/window/ThreadRowsModel.h"
#include "launcher/chat/testdata/LauncherChatWorld.h"

namespace orvan {
namespace {

using namespace testing::launcherchat;
using Kind = ContextOffers::Kind;

using LauncherChatTabModelTest = testing::launcherchat::LauncherChatWorld;

TEST_F(LauncherChatTabModelTest, ShowingConnectsPicksUpTheSelectionAndHighlightsTheFirstRecentChat) {
    recentChats();
    host.captured = selection("the selected words");
    tab->shown();
    pump();
    EXPECT_EQ(host.modelLoads, 1);
    EXPECT_EQ(chat->selectedHistoryID(), "c0");
    ASSERT_EQ(chat->files().size(), 1u);
    EXPECT_EQ(chat->files()[0].name, "Selection from Editor.txt");
    const auto item = tab->contextItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, LauncherChatTabModel::ContextItem::Kind::chip);
    EXPECT_EQ(item->symbol, "character.cursor.ibeam");
    EXPECT_EQ(item->trailing, "Editor");
    EXPECT_EQ(tab->focusRequests(), 1u);

    // Showing again does nothing; a new tick refreshes the context and focuses again.
    tab->shown();
    host.tick.notify();
    pump();
    EXPECT_EQ(host.modelLoads, 1);
    EXPECT_EQ(tab->focusRequests(), 2u);
    // Out of chat mode the focus is not taken.
    host.chatMode = false;
    host.tick.notify();
    pump();
    EXPECT_EQ(tab->focusRequests(), 2u);
}

TEST_F(LauncherChatTabModelTest, ReturnWithOnlyTheChipOpensTheHighlightedChatAndAQuestionSendsBoth) {
    recentChats();
    host.captured = selection("words");
    tab->shown();
    pump();
    chat->setDraft(" \n\u00A0\u3000 ");  // white space of any script is no question
    tab->send();
    pump();
    // Nothing was sent: the highlighted recent chat opened instead.
    EXPECT_EQ(count("POST v1/chat/sessions"), 0);
    EXPECT_EQ(chat->thread().sessionID, "c0");

    tab->startNewChat();
    host.captured = selection("other words");
    host.tick.notify();
    ASSERT_TRUE(pickup->chip(*tab->context()));
    platform.on("POST v1/chat/sessions", 200, session(2));
    chat->setDraft("What is this?");
    tab->send();
    EXPECT_TRUE(chat->isRunning());
    EXPECT_TRUE(chat->files().empty());
    // The selection went out with the question: it is not offered again.
    tab->startNewChat();
    host.tick.notify();
    EXPECT_FALSE(pickup->chip(*tab->context()));
    EXPECT_TRUE(chat->files().empty());
}

TEST_F(LauncherChatTabModelTest, AUserAddedFileIsContextEvenWithABlankDraft) {
    tab->shown();
    pump();
    chat->attachSelection("notes", "notes.txt");
    chat->setDraft("  \n");
    platform.on("POST v1/chat/sessions", 200, session(2));
    tab->send();
    EXPECT_TRUE(chat->isRunning());
}

TEST_F(LauncherChatTabModelTest, PreviewsLoadOnlyForAChatTheHighlightRestsOn) {
    recentChats();
    tab->shown();
    pump();
    ASSERT_EQ(chat->selectedHistoryID(), "c0");
    tab->highlight("c1");
    advance(0.1);
    tab->highlight("c2");
    advance(0.3);
    EXPECT_EQ(count("GET v1/chat/sessions/c1/messages"), 0);
    EXPECT_EQ(count("GET v1/chat/sessions/c2/messages"), 1);
    ASSERT_TRUE(tab->preview());
    // The preview's excerpt reached the highlighted row alone.
    EXPECT_EQ(tab->recentRows().lastDiff(), (ui::RowDiff{.changed = {2}}));
    const auto& rows = tab->recentRows().rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].title, "Chat");
    EXPECT_TRUE(rows[2].selected);
    EXPECT_EQ(rows[2].subtitle, "Answer 2");
    EXPECT_EQ(rows[1].subtitle, "1 message");
    EXPECT_EQ(rows[0].subtitle, "0 messages");
    const auto pane = tab->previewPane();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->title, "Chat");
    EXPECT_EQ(pane->context, "Nothing attached");
    EXPECT_EQ(pane->model, "Automatic");

    // A highlight that moves on clears the preview until the next one loads: the two rows change.
    tab->moveInRecentChats(-1);
    EXPECT_EQ(chat->selectedHistoryID(), "c1");
    EXPECT_EQ(tab->recentRows().lastDiff(), (ui::RowDiff{.changed = {1, 2}}));
    EXPECT_FALSE(tab->preview());
    EXPECT_EQ(tab->previewPane()->context, "\u2014");
}

TEST_F(LauncherChatTabModelTest, PinnedChatsAndAHighlightThatLeftTheList) {
    recentChats();
    pinnedChats.insert("c1");
    tab->shown();
    pump();
    tab->highlight("c1");
    EXPECT_EQ(tab->recentRows()[1].symbol, "pin");
    EXPECT_EQ(tab->recentRows()[0].symbol, "bubble.left");
    EXPECT_TRUE(tab->previewPane()->summary.starts_with("Pinned \u00b7 1 message"));

    // The chat was deleted elsewhere: the highlight moves to the first recent chat.
    platform.always("GET v1/chat/sessions", 200, json{{"items", {sessionJSON("c0", 1, "Chat 0")}}}.dump());
    loop.runUntilDone(sessions->reload());
    EXPECT_EQ(chat->selectedHistoryID(), "c0");
    platform.always("GET v1/chat/sessions", 200, json{{"items", json::array()}}.dump());
    loop.runUntilDone(sessions->reload());
    EXPECT_EQ(chat->selectedHistoryID(), std::nullopt);
    EXPECT_FALSE(tab->previewPane());
}

TEST_F(LauncherChatTabModelTest, BecomingBlankUnpinsAndFocusesTheComposer) {
    tab->shown();
    pump();
    const auto focused = tab->focusRequests();
    platform.on("POST v1/chat/sessions", 200, session(2));
    chat->setDraft("Question");
    tab->send();
    pump();
    EXPECT_GT(tab->focusRequests(), focused);
    EXPECT_TRUE(host.pinned);
    tab->startNewChat();
    pump();
    EXPECT_FALSE(host.pinned);
    EXPECT_TRUE(chat->isBlank());
}

TEST_F(LauncherChatTabModelTest, InsertWithoutPermissionKeepsThePanelAndNamesTheProblem) {
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Question"), messageJSON("a1", "assistant", "Answer")}, 3));
    chat->connect();
    chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 3, "Title")));
    pump();
    ASSERT_TRUE(tab->canInsert());
    host.target = RunningApplication{42, "gedit", 7};
    desktop.trusted = false;
    tab->insertAnswer();
    pump();
    EXPECT_EQ(host.hidden, 0);
    EXPECT_TRUE(chat->insertFailure());
    EXPECT_TRUE(chat->insertNeedsAccessibility());
    EXPECT_EQ(tab->conversationHints()[2].label, "Insert into gedit");

    // The banner's copy puts the answer on the clipboard and clears the failure.
    tab->copyFromBanner();
    EXPECT_EQ(desktop.copied, (std::vector<std::string>{"Answer"}));
    EXPECT_FALSE(chat->insertFailure());

    // Sharing hands the chat's Markdown on; the copy control counts the answer as used each time.
    ASSERT_TRUE(tab->canShare());
    tab->shareAnswer();
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0], "# Title\n\n**You**\n\nQuestion\n\n**Orvan**\n\nAnswer");
    tab->copyAnswer("Answer");
    tab->copyAnswer("Answer");
    EXPECT_EQ(account.saved.size(), 2u);

    // With permission the answer goes to the target's window: the id the insert matches the last app by.
    desktop.trusted = true;
    tab->insertAnswer();
    pump();
    ASSERT_FALSE(launcher.inserted.empty());
    EXPECT_EQ(launcher.inserted.back(), (std::pair<std::string, std::string>{"Answer", "7"}));
}

// The conversation's rows as the launcher shows them: the person's avatar beside each prompt, answers with their
// copy control alone, and the tab's status line under the running answer.
TEST_F(LauncherChatTabModelTest, TheThreadsRowsCarryTheAvatarAndTheTabsStatusLine) {
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Question"), messageJSON("a1", "assistant", "Answer")}, 3));
    chat->connect();
    chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 3, "Title")));
    pump();
    const auto& rows = tab->threadRows().rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::get<ThreadRow::User>(rows[0].value).avatar, "Ada");
    const auto& answer = std::get<ThreadRow::Answer>(rows[1].value);
    EXPECT_TRUE(answer.last);
    EXPECT_FALSE(answer.share);
    EXPECT_FALSE(answer.regenerate);
    EXPECT_FALSE(answer.insertTitle);

    chat->setDraft("More");
    tab->sendFollowUp();
    pump();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(std::get<ThreadRow::User>(rows[2].value).avatar, "Ada");
    EXPECT_EQ(std::get<ThreadRow::Running>(rows[3].value).status, tab->statusText());
    EXPECT_FALSE(tab->statusText().empty());
}

TEST_F(LauncherChatTabModelTest, DeepResearchTakesTheStoredDefaultEachTimeItIsTurnedOn) {
    tab->toggleResearch();
    EXPECT_EQ(chat->research(), "pro");
    tab->toggleResearch();
    EXPECT_EQ(chat->research(), std::nullopt);
    defaults->set(std::string(LauncherChatTabModel::researchDefaultKey), std::string("ultra"));
    tab->toggleResearch();
    EXPECT_EQ(chat->research(), "ultra");
    const bool search = chat->thread().search;
    tab->toggleSearch();
    EXPECT_EQ(chat->thread().search, !search);
}

TEST_F(LauncherChatTabModelTest, OpenInChatAppLoadsAChatOrHandsOverTheUnsentOne) {
    recentChats();
    tab->shown();
    pump();
    // A recent chat the launcher does not show: the window opens it.
    tab->openHighlightedInChatApp();
    EXPECT_EQ(windows.window->thread().sessionID, "c0");
    EXPECT_EQ(windows.shown, 1);
    EXPECT_EQ(host.hidden, 1);

    // An unsent launcher chat: the window takes its words and files; the launcher keeps its thread.
    tab->startNewChat();
    chat->setDraft("half a question");
    chat->attachSelection("notes", "notes.txt");
    tab->openInChatApp(chat->thread().sessionID);
    EXPECT_EQ(windows.window->draft(), "half a question");
    EXPECT_EQ(windows.window->files().size(), 1u);
    EXPECT_EQ(chat->draft(), "");
    EXPECT_TRUE(chat->files().empty());
    EXPECT_EQ(windows.shown, 2);
}

TEST_F(LauncherChatTabModelTest, StartWithASelectionAndTheSelectionOfferButton) {
    sources.selected = "some selected text";
    host.target = RunningApplication{42, "gedit", 7};
    defaults->set("orvan.integrations.clipboard", false);
    tab->shown();
    pump();
    ASSERT_EQ(tab->startKinds(), (std::vector<Kind>{Kind::selection}));
    // Its "Start with" row came in alone, keyed by the offer's kind.
    EXPECT_EQ(tab->startRows().keys(),
              std::vector<std::string>{"start:" + std::to_string(static_cast<int>(Kind::selection))});
    EXPECT_EQ(tab->startRows().lastDiff(), ui::RowDiff{.inserted = {0}});
    // The offer shows as a button while no chip was picked up.
    auto item = tab->contextItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, LauncherChatTabModel::ContextItem::Kind::offer);
    EXPECT_FALSE(item->attached);
    EXPECT_EQ(item->help, "Add to the message");
    tab->startWith(Kind::selection);
    ASSERT_EQ(chat->files().size(), 1u);
    EXPECT_TRUE(chat->files()[0].name.starts_with("Selection from"));
}

TEST_F(LauncherChatTabModelTest, StopTouchesOnlyThisChatsTurn) {
    tab->stopTurn();  // nothing runs: nothing happens
    ChatModel& other = makeModel();
    other.connect();
    platform.on("POST v1/chat/sessions", 200, session(2));
    other.setDraft("elsewhere");
    other.send();
    pump();
    ASSERT_TRUE(other.isRunning());
    tab->stopTurn();
    pump();
    EXPECT_TRUE(other.isRunning());
    EXPECT_EQ(count("POST v1/ai/operations/op-1/cancel"), 0);
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

TEST_F(LauncherChatTabModelTest, StopEndsTheRunningTurnOfTheShownChat) {
    tab->shown();
    pump();
    platform.on("POST v1/chat/sessions", 200, session(2));
    chat->setDraft("Question");
    tab->send();
    pump();
    ASSERT_TRUE(tab->canStop());
    tab->stopTurn();
    pump();
    EXPECT_EQ(count("POST v1/ai/operations/op-1/cancel"), 1);
}

}  // namespace
}  // namespace orvan

#include "launcher/chat/LauncherChatLinks.h"

namespace orvan {
namespace {

TEST_F(LauncherChatTabModelTest, AShareBringsItsFilesAloneWithNoCopyOfTheClipboardBeside) {
    // A copy is on the clipboard when a picture is shared: the chat that opens for the share holds the picture only.
    LauncherChatLinks links(*tab);
    host.captured = PickupSnapshot{
        .selectedText = "an answer copied earlier",
        .pickup =
            CapturePickup{.fromSelection = false, .seenAt = clock.wallNow(), .clipboardChange = 7, .app = "Files"},
        .takenAt = clock.wallNow()};
    tab->shown();
    pump();
    links.newChat();
    host.tick.notify();  // the chat tool shows before the shared files are read
    ASSERT_TRUE(pickup->chip(*tab->context()));
    bool done = false;
    links.addChatFiles({"/x/shot.png"}, [&](bool added) { done = added; });
    advance(2);
    host.tick.notify();
    EXPECT_TRUE(done);
    ASSERT_EQ(chat->files().size(), 1u);
    EXPECT_EQ(chat->files()[0].name, "shot.png");
    EXPECT_FALSE(pickup->chip(*tab->context()));
}

TEST_F(LauncherChatTabModelTest, LinksOpenChatsStartNewOnesWithWordsAndTheSelection) {
    LauncherChatLinks links(*tab);
    sources.selected = "picked words";
    host.target = RunningApplication{42, "gedit", 7};
    host.captured = selection("picked words");
    tab->shown();
    pump();
    ASSERT_EQ(chat->files().size(), 1u);  // the automatic chip

    // orvan://chat/new?text=…&attach=selection: the selection goes in by the person's choice, once.
    links.newChat();
    links.setChatDraft("Summarise this");
    links.attachCurrentSelection();
    ASSERT_EQ(chat->files().size(), 1u);
    EXPECT_TRUE(chat->files()[0].name.starts_with("Selection from"));
    EXPECT_EQ(chat->draft(), "Summarise this");
    host.tick.notify();
    EXPECT_EQ(chat->files().size(), 1u);
    EXPECT_FALSE(pickup->chip(*tab->context()));

    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Question"), messageJSON("a1", "assistant", "Answer")}, 3));
    links.openChat("s1");
    pump();
    EXPECT_EQ(chat->thread().sessionID, "s1");
    EXPECT_EQ(chat->lastAnswer(), "Answer");

    bool done = false;
    links.newChat();
    links.addChatFiles({"/x/a.txt"}, [&](bool added) { done = added; });
    advance(2);
    EXPECT_TRUE(done);
    ASSERT_EQ(chat->files().size(), 1u);
    EXPECT_EQ(chat->files()[0].name, "a.txt");
}

// A chat a share filled stays as it is when the launcher is shown again before it hid (the next share's showing
// over an unfocused panel), until the panel hides, something is sent in it or another chat starts.
TEST_F(LauncherChatTabModelTest, AChatKeptForAShareStaysAcrossTheLaunchersShowings) {
    LauncherChatLinks links(*tab);
    tab->shown();
    pump();
    links.newChat();
    links.setChatDraft("shared words");
    bool added = false;
    links.addChatFiles({"/x/a.txt"}, [&](bool done) { added = done; });
    advance(2);
    ASSERT_TRUE(added);
    links.keepChat();
    const auto mark = links.unsentChat();
    ASSERT_TRUE(mark);

    tab->newChat();  // the launcher's fresh chat at a showing
    EXPECT_EQ(chat->draft(), "shared words");
    ASSERT_EQ(chat->files().size(), 1u);
    EXPECT_EQ(links.unsentChat(), mark);

    tab->panelHidden();  // once the launcher has hidden, its next showing starts a new chat
    tab->newChat();
    EXPECT_EQ(chat->draft(), "");
    EXPECT_TRUE(chat->files().empty());
    EXPECT_NE(links.unsentChat(), mark);

    links.setChatDraft("shared again");
    links.keepChat();
    links.newChat();  // another chat starts (a link, the person): the keep ends with it
    chat->setDraft("mine");
    tab->newChat();
    EXPECT_EQ(chat->draft(), "");
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

TEST_F(LauncherChatTabModelTest, StreamedAnswersAreSpokenInParagraphsAndTheRestAtTheEnd) {
    announcer.running = true;
    tab->shown();
    pump();
    platform.on("POST v1/chat/sessions", 200, session(2));
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("m1", "user", "Question"),
                                  messageJSON("m2", "assistant", "First paragraph.\n\nSecond one.")},
                                 9));
    chat->setDraft("Question");
    tab->send();
    pump();
    stream->last().send(delta(1, "First paragraph.\n\nSec"));
    pump();
    EXPECT_EQ(announcer.announced, (std::vector<std::string>{"First paragraph."}));
    stream->last().send(delta(2, "ond one.") + kDone);
    pump();
    ASSERT_FALSE(chat->isRunning());
    EXPECT_EQ(announcer.announced, (std::vector<std::string>{"First paragraph.", "Second one."}));
}

}  // namespace
}  // namespace orvan
