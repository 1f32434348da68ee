#include "chat/window/ThreadRows.h"

#include <gtest/gtest.h>

#include "chat/window/testdata/ChatWorld.h"
#include "markdown/model/MarkdownTree.h"

namespace orvan {
namespace {

using namespace testing::chatwindow;
using Kind = ThreadRows::Row::Kind;

std::vector<std::pair<Kind, std::string>> shape(const std::vector<ThreadRows::Row>& rows) {
    std::vector<std::pair<Kind, std::string>> out;
    for (const auto& row : rows) out.emplace_back(row.kind, row.key);
    return out;
}

struct ThreadRowsTest : ChatWorld {};

TEST_F(ThreadRowsTest, ThePendingPromptShowsOnceAndTheLastAnswerGetsItsActions) {
    platform.always("GET v1/chat/sessions/s1/messages", 200,
                    messagesPage({messageJSON("u1", "user", "Q"), messageJSON("a1", "assistant", "A"),
                                  messageJSON("x1", "tool", "odd")},
                                 3));
    ChatModel& chat = makeModel();
    chat.connect();
    chat.openSession(jsonDecode<ChatSessionInfo>(sessionJSON("s1", 3)));
    pump();
    EXPECT_EQ(shape(ThreadRows::rows(chat)),
              (std::vector<std::pair<Kind, std::string>>{
                  {Kind::user, "u1"}, {Kind::answer, "a1"}, {Kind::answer, "x1"}, {Kind::bottom, "bottom"}}));

    // The last answer (an unknown role counts as one) offers insert; a middle answer only copy and share.
    EXPECT_EQ(ThreadRows::answerActions(chat, 1, "Editor", false), ThreadRows::AnswerActions{});
    auto last = ThreadRows::answerActions(chat, 2, "", false);
    EXPECT_TRUE(last.isLastAnswer);
    EXPECT_EQ(last.insertTitle, "Insert into the app");
    EXPECT_FALSE(last.regenerate);  // the last message is not an assistant's
    EXPECT_EQ(ThreadRows::answerActions(chat, 2, std::nullopt, false).insertTitle, std::nullopt);

    chat.setDraft("next");
    chat.send();
    ASSERT_TRUE(chat.isRunning());
    EXPECT_EQ(shape(ThreadRows::rows(chat)), (std::vector<std::pair<Kind, std::string>>{{Kind::user, "u1"},
                                                                                        {Kind::answer, "a1"},
                                                                                        {Kind::answer, "x1"},
                                                                                        {Kind::pending, "pending"},
                                                                                        {Kind::running, "running"},
                                                                                        {Kind::bottom, "bottom"}}));
    EXPECT_FALSE(ThreadRows::answerActions(chat, 2, "Editor", false).isLastAnswer);
}

TEST(ThreadRowsRules, BubblesShowTheWordsAndTheirDocuments) {
    const auto bubble = ThreadRows::userBubble(ChatDocuments::encode(
        {{"a.txt", "text/plain", 1, "x", false, ""}, {"b.pdf", "application/pdf", 1'234'567, "y", false, ""}},
        "What now?"));
    EXPECT_EQ(bubble.text, "What now?");
    EXPECT_EQ(bubble.files, (std::vector<ThreadRows::Bubble::File>{{"a.txt", "1 byte"}, {"b.pdf", "1.2 MB"}}));
    EXPECT_EQ(ThreadRows::fileSize(512), "512 bytes");
    EXPECT_EQ(ThreadRows::fileSize(12'400), "12 KB");
}

TEST(ThreadRowsRules, CitationsBecomeLinksThatNoAddressCanBreak) {
    const std::vector<ChatSource> sources{{1, "https://a.example/x", "A", std::nullopt},
                                          {2, "https://b.example/a b)**x**", "B", std::nullopt}};
    const std::string linked = ThreadRows::linkCitations("See [1], [2] and [3].", sources);
    EXPECT_EQ(linked, "See [[1]](<https://a.example/x>), [[2]](<https://b.example/a%20b)**x**>) and [3].");
    // The parser reads both as links with the whole address, and nothing of it as emphasis.
    std::vector<std::string> links;
    for (const auto& run : MarkdownParser::parse(linked)->runs()) {
        if (run.link) links.push_back(*run.link);
        EXPECT_EQ(run.inlineBits & 2u, 0u) << run.text;
    }
    EXPECT_EQ(links, (std::vector<std::string>{"https://a.example/x", "https://b.example/a%20b)**x**"}));
    EXPECT_EQ(ThreadRows::linkCitations("plain [1]", {}), "plain [1]");

    // A marker inside a source's own address is not linked again, a number given twice takes its first source,
    // and nothing but a whole bracketed number is a marker.
    const std::vector<ChatSource> tricky{{1, "https://a.example/[2]", "A", std::nullopt},
                                         {2, "https://b.example/", "B", std::nullopt},
                                         {1, "https://c.example/", "C", std::nullopt},
                                         {-3, "https://d.example/", "D", std::nullopt}};
    const struct {
        const char* text;
        const char* linked;
    } cases[] = {
        {"[1][2]", "[[1]](<https://a.example/[2]>)[[2]](<https://b.example/>)"},
        {"[[2]] and [-3]", "[[[2]](<https://b.example/>)] and [[-3]](<https://d.example/>)"},
        {"[] [-] [1 ] [02] [2", "[] [-] [1 ] [02] [2"},
    };
    for (const auto& c : cases) EXPECT_EQ(ThreadRows::linkCitations(c.text, tricky), c.linked) << c.text;
}

TEST(ThreadRowsRules, SourceRowsShowTheSite) {
    const auto rows = ThreadRows::sourceRows({{1, "https://www.example.org/p", "T", std::nullopt},
                                              {2, "https://docs.www.example.org/", "U", std::nullopt},
                                              {3, "not a url", "V", std::nullopt}});
    EXPECT_EQ(rows[0].site, "example.org");
    EXPECT_EQ(rows[1].site, "docs.example.org");
    EXPECT_EQ(rows[2].site, "");
    EXPECT_FALSE(rows[2].url);
}

TEST(ThreadRowsRules, TheStateWordOfARunningTurn) {
    TurnProgress progress;
    progress.state = JobState::running();
    progress.steps = {TurnStep::searching("rain"), TurnStep::reading("example.org")};
    EXPECT_EQ(ThreadRows::stateWord(progress), "Reading");
    EXPECT_EQ(ThreadRows::stepLines(progress.steps),
              (std::vector<std::string>{"Searching the web for \u201crain\u201d", "Reading example.org"}));
    progress.steps.pop_back();
    EXPECT_EQ(ThreadRows::stateWord(progress), "Searching");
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
