/*
 * Checks the row rules on plain values and the row model over a working chat model. The
 * ThreadRowsTest cases open a chat from scripted message pages, build a ThreadRowsModel on it,
 * then act on the chat and read the rows' kinds, the last diff and the texts. Sharing is checked
 * by asking whether two handles share one text, since a copy would read the same. The
 * ThreadRowsRules cases need no chat: they call the static functions with values made by hand.
 */
#include "chat/window/ThreadRows.h"

#include <gtest/gtest.h>

#include "chat/window/ThreadRowsModel.h"
#include "chat/window/testdata/ChatWorld.h"

namespace orvan {
namespace {

using namespace testing::chatwindow;

// Each row's kind and key: "user u1", "answer a1", "running running", ...
std::vector<std::string> shape(const std::vector<ThreadRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        // Indexed by the variant's alternative, so the names have to stand in the order in which
        // ThreadRow lists its kinds.
        static const char* kinds[] = {"user", "answer", "report", "running", "end"};
        out.push_back(std::string(kinds[row.value.index()]) + " " + row.key);
    }
    return out;
}

// std::get throws on a row of another kind, so a wrong index fails the test and does not read a
// wrong row.
const ThreadRow::Answer& answerAt(const ThreadRowsModel& model, std::size_t index) {
    return std::get<ThreadRow::Answer>(model.rows()[index].value);
}

struct ThreadRowsTest : ChatWorld {
    ChatModel* chat = nullptr;
    std::optional<std::string> frontApp = "Editor";

    void open(std::vector<json> messages) {
        // The route has to be scripted before openSession asks for it, and the pump lets the page
        // arrive, so a model built after open() starts with the messages in place.
        platform.always("GET v1/chat/sessions/s1/messages", 200, messagesPage(std::move(messages), 3));
        chat = &makeModel();
        chat->connect();
        chat->openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 3)));
        pump();
    }
    ThreadRowsModel::Options options() {
        ThreadRowsModel::Options out;
        // Reads the fixture's field at the time of the call, so a test can change `frontApp` and
        // see it after refresh().
        out.frontApp = [this] { return frontApp; };
        out.insert = true;
        out.copy = [this] { return &*copy; };
        return out;
    }
};

TEST_F(ThreadRowsTest, ThePendingPromptShowsOnceAndTheLastAnswerGetsItsActions) {
    open({messageJSON("u1", "user", "Q"), messageJSON("a1", "assistant", "A"), messageJSON("x1", "tool", "odd")});
    ThreadRowsModel model(*chat, options());
    EXPECT_EQ(shape(model.rows().rows()),
              (std::vector<std::string>{"user u1", "answer a1", "answer x1", "end bottom"}));

    // The last answer (an unknown role counts as one) offers insert; a middle answer only copy and share.
    EXPECT_EQ(ThreadRows::answerActions(*chat, 1, "Editor", false), ThreadRows::AnswerActions{});
    // An empty name means that an app is known but nameless, which gives the general title; no
    // name at all, as below, gives no title.
    auto last = ThreadRows::answerActions(*chat, 2, "", false);
    EXPECT_TRUE(last.isLastAnswer);
    EXPECT_EQ(last.insertTitle, "Insert into the app");
    EXPECT_FALSE(last.regenerate);  // the last message is not an assistant's
    EXPECT_EQ(ThreadRows::answerActions(*chat, 2, std::nullopt, false).insertTitle, std::nullopt);
    EXPECT_EQ(answerAt(model, 2).insertTitle, "Insert into Editor");
    EXPECT_TRUE(answerAt(model, 2).last);
    EXPECT_FALSE(answerAt(model, 1).insertTitle);

    // The front app is read again on refresh: only the last answer changes.
    frontApp = std::nullopt;
    model.refresh();
    EXPECT_EQ(model.rows().lastDiff(), (ui::RowDiff{.changed = {2}}));
    EXPECT_FALSE(answerAt(model, 2).insertTitle);

    chat->setDraft("next");
    // Nothing is pumped after send(), so the rows are seen in the moment when the turn exists and
    // the prompt is still pending.
    chat->send();
    ASSERT_TRUE(chat->isRunning());
    EXPECT_EQ(shape(model.rows().rows()), (std::vector<std::string>{"user u1", "answer a1", "answer x1", "user pending",
                                                                    "running running", "end bottom"}));
    // The answer is still the last message, but a turn now runs, and that takes its actions away.
    EXPECT_FALSE(answerAt(model, 2).last);
    EXPECT_EQ(std::get<ThreadRow::User>(model.rows()[3].value).words, "next");
}

// A streamed delta replaces the running row alone, whatever the length of the chat; the messages' rows and texts
// stay as they were (shared, not copied).
TEST_F(ThreadRowsTest, AStreamedDeltaTouchesOnlyTheRunningRow) {
    open({messageJSON("u1", "user", "Q"), messageJSON("a1", "assistant", "A [1]"), messageJSON("u2", "user", "More"),
          messageJSON("a2", "assistant", "B")});
    ThreadRowsModel model(*chat, options());
    // Holds the text as first made, to show below that sending and streaming left the same object
    // in the row.
    const SharedText first = answerAt(model, 1).text;
    chat->setDraft("Third");
    chat->send();
    pump();
    ASSERT_EQ(model.rows().size(), 7u);
    // Before its words come the answer's header says "Writing" once, with no status line saying it again.
    const auto& waiting = std::get<ThreadRow::Running>(model.rows()[5].value);
    EXPECT_EQ(waiting.state, "Writing");
    EXPECT_EQ(waiting.status, std::nullopt);
    EXPECT_TRUE(answerAt(model, 1).text.shares(first));

    std::vector<ui::RowDiff> told;
    // `told` is declared before the subscription and so outlives it. Each publication adds its
    // diff, which shows rows touched in between that the final diff would hide.
    auto watch = model.rows().observe([&] { told.push_back(model.rows().lastDiff()); });
    stream->last().send(delta(1, "Stream"));
    // Two steps of a tenth of a second, with a pump after each, give the delta time to come
    // through the turn and reach the rows.
    advance(0.2);
    stream->last().send(delta(2, "ing"));
    advance(0.2);
    // Without this the loop below would pass on an empty list, with no delta seen.
    ASSERT_FALSE(told.empty());
    for (const auto& diff : told) EXPECT_EQ(diff, (ui::RowDiff{.changed = {5}}));
    const auto& running = std::get<ThreadRow::Running>(model.rows()[5].value);
    EXPECT_EQ(running.text, "Streaming");
    EXPECT_EQ(running.state, "Writing");
    EXPECT_TRUE(answerAt(model, 1).text.shares(first));

    // The draft is not the thread's: typing changes no row.
    told.clear();
    chat->setDraft("typing");
    EXPECT_TRUE(told.empty());
}

// Messages read again: a message whose text stayed keeps its shared text; a changed one gets its own.
TEST_F(ThreadRowsTest, MessagesReadAgainShareTheTextsThatStayed) {
    open({messageJSON("u1", "user", "Q"), messageJSON("a1", "assistant", "A"), messageJSON("a2", "assistant", "B")});
    ThreadRowsModel model(*chat, options());
    const SharedText a1 = answerAt(model, 1).text;
    const SharedText a2 = answerAt(model, 2).text;
    // Two text parts, so the comparison has to work across parts: the old text "B" does not start
    // with "B, ", and the message gets a new text joined from both.
    json revised = messageJSON("a2", "assistant", "B, ");
    revised["content"].push_back({{"type", "text"}, {"text", "revised"}});
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Q"), messageJSON("a1", "assistant", "A"), revised}, 4));
    loop.runUntilDone(chat->loadMessages());
    // Row 1 was made again as well, but it came out equal, so the diff names row 2 alone.
    EXPECT_EQ(model.rows().lastDiff(), (ui::RowDiff{.changed = {2}}));
    EXPECT_TRUE(answerAt(model, 1).text.shares(a1));
    EXPECT_FALSE(answerAt(model, 2).text.shares(a2));
    EXPECT_EQ(*answerAt(model, 2).text, "B, revised");
}

TEST(ThreadRowsRules, BubblesShowTheWordsAndTheirDocuments) {
    // Encoded and decoded again, so the test depends on the two agreeing and not on the form of
    // the documents block.
    const auto bubble = ThreadRows::userBubble(ChatDocuments::encode(
        {{"a.txt", "text/plain", 1, "x", false, ""}, {"b.pdf", "application/pdf", 1'234'567, "y", false, ""}},
        "What now?"));
    EXPECT_EQ(bubble.words, "What now?");
    EXPECT_EQ(bubble.files, (std::vector<ThreadRow::User::File>{{"a.txt", "1 byte"}, {"b.pdf", "1.2 MB"}}));
    EXPECT_EQ(ThreadRows::fileSize(512), "512 bytes");
    // 12.4 KB loses its decimal, while megabytes above keep theirs.
    EXPECT_EQ(ThreadRows::fileSize(12'400), "12 KB");
}

TEST(ThreadRowsRules, TheAnswerLineTellsTheTimeTakenAndTheSources) {
    const auto at = [](const char* time) {
        ChatMessageInfo message;
        message.createdAt = parseRFC3339(time);
        return message;
    };
    ChatMessageInfo question = at("2024-05-01T12:00:00Z");
    ChatMessageInfo answer = at("2024-05-01T12:00:12Z");
    EXPECT_EQ(ThreadRows::answerLine(answer, &question), "Answered in 12 s");
    answer.sources = {{1, "https://a.example/", "A", std::nullopt}, {2, "https://b.example/", "B", std::nullopt}};
    EXPECT_EQ(ThreadRows::answerLine(answer, &question), "Answered in 12 s \u00b7 2 sources");
    // 160 seconds are 2.67 minutes, which round up to 3.
    EXPECT_EQ(ThreadRows::answerLine(at("2024-05-01T12:02:40Z"), &question), "Answered in 3 min");
    EXPECT_EQ(ThreadRows::answerLine(answer, nullptr), "2 sources");
    // Swapped on purpose: the answer would come 12 seconds before its prompt, so no time is shown.
    EXPECT_EQ(ThreadRows::answerLine(question, &answer), std::nullopt);  // no time forward, no sources
}

TEST(ThreadRowsRules, TheStateWordOfARunningTurn) {
    TurnProgress progress;
    progress.state = JobState::running();
    // Two steps and no text, so the newest step gives the word.
    progress.steps = {TurnStep::searching("rain"), TurnStep::reading("example.org")};
    EXPECT_EQ(ThreadRows::stateWord(progress), "Reading");
    EXPECT_EQ(ThreadRows::stepLines(progress.steps),
              (std::vector<std::string>{"Searching the web for \u201crain\u201d", "Reading example.org"}));
    progress.steps.pop_back();
    EXPECT_EQ(ThreadRows::stateWord(progress), "Searching");
    // `making` stays set from here on, so the cases below also show that a research or compacting
    // step, and then a phase other than running, outrank it.
    progress.making = TurnMaking{"c", "n", "Making a chart"};
    EXPECT_EQ(ThreadRows::stateWord(progress), "Making a file");
    progress.state = JobState::running("compacting");
    EXPECT_EQ(ThreadRows::stateWord(progress), "Summarizing earlier messages\u2026");
    progress.state = JobState::running("research_running");
    EXPECT_EQ(ThreadRows::stateWord(progress), "Researching");
    progress.state = JobState::queued("slot");
    EXPECT_EQ(ThreadRows::stateWord(progress), "Waiting");
    progress.state = JobState::stopping("cancelling");
    EXPECT_EQ(ThreadRows::stateWord(progress), "Stopping");
    progress.state = JobState::recovering();
    EXPECT_EQ(ThreadRows::stateWord(progress), "Starting");
}

}  // namespace
}  // namespace orvan
