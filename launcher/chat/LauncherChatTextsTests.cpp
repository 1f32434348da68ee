/*
 * Compares the chat tab's texts with exact strings, separators and special spaces included. Times
 * are measured from one fixed moment and depend on the process running in UTC. The status-line
 * test loads the real wording from the source tree, so an edit to that wording can fail it, while
 * the key-hint test works on defaults held in memory.
 */
#include "launcher/chat/LauncherChatTexts.h"

#include <gtest/gtest.h>

#include "chat/window/ChatModel.h"
#include "core/jobs/CopyTable.h"
#include "orvan/BuildInfo.h"
#include "os/defaults/UserDefaults.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {
namespace {

using namespace launcherchat;
using Kind = ContextOffers::Kind;

// The tests run in UTC (CTest sets TZ): 2026-12-17 15:30 UTC.
const TimePoint kNow = TimePoint(std::chrono::seconds(1'797'521'400));

TEST(LauncherChatTexts, ExcerptLinesAndCounts) {
    // Covers a heading with bold marks, blank lines before the text, nothing but blanks, and a
    // mark in mid-line. In the last case only the "#" goes, so the two spaces around it both stay.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"## **Summary**\nMore text", "Summary"},
        {"\n \t\n  plain words  \nnext", "plain words"},
        {"\n  \n\t", ""},
        {"# Title with # inside", "Title with  inside"},
    };
    for (const auto& [excerpt, line] : cases) EXPECT_EQ(excerptLine(excerpt), line) << excerpt;
    EXPECT_EQ(count(1, "message"), "1 message");
    EXPECT_EQ(count(0, "message"), "0 messages");
    EXPECT_EQ(count(12, "file"), "12 files");
}

TEST(LauncherChatTexts, TimesAreTodaysClockYesterdayOrDayAndMonth) {
    // The character before "PM" is a narrow no-break space; an ordinary space would not compare
    // equal.
    EXPECT_EQ(timeText(kNow - std::chrono::hours(2), kNow, "en_US"), "1:30\u202fPM");
    // 20 hours before 15:30 is 19:30 on the day before: less than 24 hours ago, yet "Yesterday" by
    // the calendar.
    EXPECT_EQ(timeText(kNow - std::chrono::hours(20), kNow, "en_US"), "Yesterday");
    // Three days back from 17 December; the two locales differ only in the order of day and month.
    EXPECT_EQ(timeText(kNow - std::chrono::hours(24 * 3), kNow, "en_GB"), "14 Dec");
    EXPECT_EQ(timeText(kNow - std::chrono::hours(24 * 3), kNow, "en_US"), "Dec 14");
}

TEST(LauncherChatTexts, StartRowsCoverTheSelectionAndFinderOffersOnly) {
    struct Case {
        ContextOffers::Offer offer;
        std::optional<StartRow> row;
    };
    // Offers are filled by position: kind, title, detail, a field startRow does not read, then
    // rowDetail. The finder offer with only "1 file" expects an empty subtitle, which is not equal
    // to an absent one. The last three kinds expect no row.
    const std::vector<Case> cases{
        {{Kind::selection, "Selection", "Safari", "Selection", "1,204 chars \u00b7 31 lines"},
         StartRow{"character.cursor.ibeam", "New chat with the selection", "1,204 chars from Safari"}},
        {{Kind::selection, "Selection", std::nullopt, "Selection", "12 chars"},
         StartRow{"character.cursor.ibeam", "New chat with the selection", "12 chars from the app"}},
        {{Kind::selection, "Selection", "Safari", "Selection", std::nullopt},
         StartRow{"character.cursor.ibeam", "New chat with the selection", std::nullopt}},
        {{Kind::finder, "3 files in Finder", std::nullopt, "", "3 files \u00b7 a.pdf, b.pdf, c.txt"},
         StartRow{"folder", "New chat with the 3 files selected in Finder", "a.pdf, b.pdf, c.txt"}},
        {{Kind::finder, "1 file in Finder", std::nullopt, "", "1 file"},
         StartRow{"folder", "New chat with the 1 file selected in Finder", ""}},
        {{Kind::page, "Page", std::nullopt, "", std::nullopt}, std::nullopt},
        {{Kind::clipboard, "Clip", std::nullopt, "", std::nullopt}, std::nullopt},
        {{Kind::mail, "Mail", std::nullopt, "", std::nullopt}, std::nullopt},
    };
    // The offer's title is added to the failure message to tell which case broke.
    for (const auto& c : cases) EXPECT_EQ(startRow(c.offer), c.row) << c.offer.title;
}

TEST(LauncherChatTexts, PreviewSummaryContextModelAndSavedLine) {
    EXPECT_EQ(previewSummary(true, 12, kNow, "en_US"), "Pinned \u00b7 12 messages \u00b7 last answer 3:30\u202fPM");
    EXPECT_EQ(previewSummary(false, 1, std::nullopt, "en_US"), "1 message");
    EXPECT_EQ(contextText(std::nullopt), "\u2014");
    // The last two values are the numbers of files and selections; a zero leaves its part out.
    EXPECT_EQ(contextText(ChatSessions::Preview{"x", std::nullopt, 2, 0}), "2 files");
    EXPECT_EQ(contextText(ChatSessions::Preview{"x", std::nullopt, 1, 3}), "1 file \u00b7 3 selections");
    EXPECT_EQ(contextText(ChatSessions::Preview{}), "Nothing attached");
    LLMModel model;
    model.id = "m1";
    model.display_name = "Swift";
    EXPECT_EQ(modelName({model}, std::string("m1")), "Swift");
    // An id whose model is no longer in the list falls back like a missing id.
    EXPECT_EQ(modelName({model}, std::string("gone")), "Automatic");
    EXPECT_EQ(modelName({}, std::nullopt), "Automatic");
    ChatThread thread;
    EXPECT_EQ(savedLine(thread), "New chat \u00b7 saved to your account");
    thread.sessionID = "s1";
    // Only the number of messages is read, so default-made ones will do.
    thread.messages.resize(1);
    EXPECT_EQ(savedLine(thread), "1 message \u00b7 saved to your account");
    thread.messages.resize(3);
    EXPECT_EQ(savedLine(thread), "3 messages \u00b7 saved to your account");
}

TEST(LauncherChatTexts, StatusLineOfARunningTurn) {
    const auto copy = CopyTable::load(
        (std::filesystem::path(ORVAN_SOURCE_DIR) / "resources" / "copy" / "copy.json").string(), "macos");
    // Stops the test here if the table did not load, since the lines below dereference it.
    ASSERT_TRUE(copy);
    TurnProgress turn;
    // Running with no step set yet: the first of the two ways to reach the "Writing" line.
    turn.state.phase = JobPhase::running;
    EXPECT_EQ(statusText(turn, "Automatic", &*copy), "Writing \u00b7 Automatic");
    turn.state.step = "writing";
    EXPECT_EQ(statusText(turn, "Swift", &*copy), "Writing \u00b7 Swift");
    // The step is still "writing" here, which shows that making a file wins over it.
    turn.making = TurnMaking{"c1", "report.pdf", "Making report.pdf"};
    EXPECT_EQ(statusText(turn, "Automatic", &*copy), "Making a file \u00b7 Automatic");

    // Without the reset the file being made would still win, and the research step would never be
    // reached.
    turn.making.reset();
    turn.state.step = "research_running";
    // Pins the key that statusText compares with; under another key the ellipsis would not be
    // filled in.
    const auto ref = turn.state.words();
    ASSERT_TRUE(ref);
    ASSERT_EQ(ref->key, "step.research_running");
    // The launcher shows no running clock.
    EXPECT_EQ(statusText(turn, "Swift", &*copy), "Researching \u00b7 \u2026");
    // Without a table the key is shown.
    EXPECT_EQ(statusText(turn, "Swift", nullptr), "step.research_running");
}

TEST(LauncherChatTexts, KeyHintsFollowTheKeyMap) {
    // Declared before the key map built on it, so it is destroyed after the map.
    auto defaults = UserDefaults::inMemory();
    OrvanKeyMap keys(*defaults);
    // The shortcut is written with "cmd" and shown as "Ctrl" in the first expectation below.
    keys.setShortcut("cmd+alt+s", OrvanKeyMap::Command::stop);
    const auto hints = conversationHints(keys, std::nullopt, true);
    // Asserted rather than expected, because the lines below index up to the fifth hint.
    ASSERT_EQ(hints.size(), 5u);
    EXPECT_EQ(hints[0], (KeyHint{"Ctrl+Alt+S", "Stop"}));
    EXPECT_EQ(hints[1], (KeyHint{"\u23ce", "Send"}));
    EXPECT_EQ(hints[2].label, "Insert into the app");
    EXPECT_EQ(hints[3], (KeyHint{"Ctrl+C", "Copy answer"}));
    EXPECT_EQ(hints[4].label, "Share");
    // With sharing off the fifth hint is gone and the others keep their places.
    EXPECT_EQ(conversationHints(keys, std::string("Text Editor"), false).size(), 4u);
    EXPECT_EQ(conversationHints(keys, std::string("Text Editor"), false)[2].label, "Insert into Text Editor");
    EXPECT_EQ(newChatHints(keys)[2].label, "New chat");
    // Compared with the map's own answer, so the test does not depend on which default shortcut
    // the command has.
    EXPECT_EQ(newChatHints(keys)[2].keys, OrvanKeyMap::displayText(keys.shortcut(OrvanKeyMap::Command::newChat)));
}

}  // namespace
}  // namespace orvan
