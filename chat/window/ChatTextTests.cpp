/*
 * Checks the chat texts on threads and turn states built by hand, without a fixture or an event
 * loop. Messages are made as JSON and converted, so prompts carry real encoded documents blocks.
 * The status and header tests change one object step by step, so each expectation depends on the
 * assignments before it and the order of the steps matters.
 */
#include "chat/window/ChatText.h"

#include <gtest/gtest.h>

#include "chat/turns/TurnProgress.h"
#include "chat/window/ChatModel.h"
#include "chat/window/testdata/ChatWorld.h"
#include "core/jobs/CopyTable.h"

namespace orvan {
namespace {

using namespace testing::chatwindow;

TEST(ChatText, AWholeChatAsMarkdownDropsDocumentsAndEmptyMessages) {
    ChatThread thread;
    thread.title = "Trip";
    const std::string asked =
        ChatDocuments::encode({{"notes.txt", "text/plain", 3, "secret notes", false, ""}}, "Where to?");
    // The middle answer is empty and must leave no "**Orvan**" heading behind; the expected text
    // has just one.
    thread.messages = {messageJSON("u", "user", asked).get<ChatMessageInfo>(),
                       messageJSON("e", "assistant", "").get<ChatMessageInfo>(),
                       messageJSON("a", "assistant", "To *Lisbon*.").get<ChatMessageInfo>()};
    EXPECT_EQ(chatMarkdown(thread), "# Trip\n\n**You**\n\nWhere to?\n\n**Orvan**\n\nTo *Lisbon*.");
}

TEST(ChatText, TheStatusLineGivesWayToTheStreamedAnswer) {
    const CopyTable table(std::string_view(R"({"keys": {"step.writing": {"en": "Writing"},
        "step.research_running": {"en": "Researching · {elapsed}"}}})"),
                          "macos");
    TurnProgress progress;
    progress.state = JobState::running("writing");
    EXPECT_EQ(statusText(progress, &table), "Writing");
    // The step is still "writing"; the arrival of text alone makes the status line disappear.
    progress.text = "Hello";
    EXPECT_EQ(statusText(progress, &table), std::nullopt);
    // The text is still "Hello" here, which shows that streamed text hides the line only during
    // the writing step.
    progress.state = JobState::running("research_running");
    // The elapsed parameter is filled with an ellipsis, so no running time appears in the words.
    EXPECT_EQ(statusText(progress, &table), "Researching \u00b7 \u2026");
    EXPECT_EQ(statusText(progress, nullptr), "step.research_running");
}

TEST(ChatText, TheHeaderContextLineTakesTheFirstRuleThatApplies) {
    ChatThread thread;
    std::optional<TurnProgress> turn;
    // Without messages no rule applies, although search is on by default, as the source counts
    // below rely on.
    EXPECT_EQ(headerContext(thread, turn), std::nullopt);

    auto answer = messageJSON("a", "assistant", "See these.");
    answer["sources"] = nlohmann::json::array({{{"number", 1}, {"url", "https://a.example"}, {"title", "A"}},
                                               {{"number", 2}, {"url", "https://b.example"}, {"title", "B"}}});
    thread.messages = {answer.get<ChatMessageInfo>()};
    EXPECT_EQ(headerContext(thread, turn), "Search on · 2 sources");
    // Dropping the second source leaves one, which checks the singular noun.
    answer["sources"].erase(1);
    thread.messages = {answer.get<ChatMessageInfo>()};
    EXPECT_EQ(headerContext(thread, turn), "Search on · 1 source");
    // The answer still has its source, so the missing line comes from the search switch alone.
    thread.search = false;
    EXPECT_EQ(headerContext(thread, turn), std::nullopt);

    const std::string asked = ChatDocuments::encode({{"a.txt", "text/plain", 1, "a", false, ""},
                                                     {"b.txt", "text/plain", 1, "b", false, ""},
                                                     {"Selection from Mail", "text/plain", 1, "c", false, ""}},
                                                    "Compare");
    thread.messages.insert(thread.messages.begin(), messageJSON("u", "user", asked).get<ChatMessageInfo>());
    // With search on again and the sourced answer still in the thread, the document counts must
    // win over "1 source".
    thread.search = true;
    EXPECT_EQ(headerContext(thread, turn), "2 files · 1 selection");

    // Documents and sources both stay in place, so this shows that a research step outranks them.
    turn = TurnProgress{};
    turn->state = JobState::running("research_running");
    EXPECT_EQ(headerContext(thread, turn), "Deep research · running");
}

}  // namespace
}  // namespace orvan
