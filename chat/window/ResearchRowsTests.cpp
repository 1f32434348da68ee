/*
 * Checks the texts and values for deep research with tables of cases, using small builders for the
 * report, the question and the prices. Times are given as seconds since 1970 and formatted in UTC,
 * so the expected clock times are fixed. Cases with missing or reversed times, no sources or no
 * price show which parts of a line drop out.
 */
#include "chat/window/ResearchRows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/jobs/CopyTable.h"
#include "orvan/BuildInfo.h"

namespace orvan {
namespace {

// Builds a finished report. The processor is set only on its tool step, so the lines under test
// must find it there; without `at` the message has no creation time.
ChatMessageInfo report(std::optional<std::string> processor, std::optional<double> at, std::size_t sources) {
    ChatMessageInfo message;
    message.id = "r";
    message.role = "assistant";
    message.mode = "research";
    ChatMessageInfo::ToolStep step;
    step.name = "research";
    step.processor = processor;
    message.toolSteps = {step};
    // Seconds become whole milliseconds, with any smaller fraction cut off.
    if (at) message.createdAt = TimePoint{} + std::chrono::milliseconds(static_cast<long>(*at * 1000));
    for (std::size_t i = 0; i < sources; ++i)
        message.sources.push_back({static_cast<std::int64_t>(i + 1), "u", "t", {}});
    return message;
}

ChatMessageInfo question(std::optional<double> at) {
    ChatMessageInfo message;
    message.id = "q";
    message.role = "user";
    if (at) message.createdAt = TimePoint{} + std::chrono::milliseconds(static_cast<long>(*at * 1000));
    return message;
}

ToolPrices prices() {
    ToolPrices p;
    // Prices are per thousand runs: "pro" at 250 makes 0.25 for one report, "ultra" at 1200 makes
    // 1.20.
    p.researchEURPerThousand = {{"pro", "250"}, {"ultra", "1200"}};
    return p;
}

TEST(ResearchRows, DepthsByProcessor) {
    EXPECT_EQ(ResearchRows::depth("ultra").label, "Deeper");
    EXPECT_EQ(ResearchRows::depth("ultra").minutes, "5 to 25");
    EXPECT_EQ(ResearchRows::depth("ultra").maxMinutes, 25);
    // A known standard processor, an unknown one and none at all must give the same depth.
    for (const std::optional<std::string>& other :
         {std::optional<std::string>("pro"), std::optional<std::string>("x"), std::optional<std::string>()}) {
        EXPECT_EQ(ResearchRows::depth(other).label, "Standard");
        EXPECT_EQ(ResearchRows::depth(other).minutes, "2 to 10");
        EXPECT_EQ(ResearchRows::depth(other).maxMinutes, 10);
    }
}

// Each case sets phase, step, reason and the recovered flag, and names the step, waiting state and
// line the card must show.
TEST(ResearchRows, TheCardFollowsTheTurnsState) {
    struct Case {
        JobPhase phase;
        std::optional<std::string> step;
        std::optional<std::string> reason;
        bool recovered;
        ThreadResearchCard::Step shown;
        bool waiting;
        std::optional<std::string> line;
    };
    const std::string recoveredLine = "Running \u00b7 continued after Orvan restarted";
    const std::vector<Case> cases{
        {JobPhase::starting, "research_running", {}, false, ThreadResearchCard::Step::running, false, {}},
        {JobPhase::starting, "writing", {}, false, ThreadResearchCard::Step::queued, false, {}},
        {JobPhase::running, {}, {}, false, ThreadResearchCard::Step::running, false, {}},
        {JobPhase::running, "research_queued", {}, false, ThreadResearchCard::Step::queued, false, {}},
        {JobPhase::waiting, {}, "credit", true, ThreadResearchCard::Step::running, false, recoveredLine},
        {JobPhase::waiting, {}, "network", true, ThreadResearchCard::Step::running, true, "Waiting for a connection"},
    };
    // The pairs to watch: "writing" while starting shows as queued, since only the two research
    // steps override the phase. Waiting for credit keeps the recovered line, while waiting for the
    // network replaces it, although the flag is set in both.
    for (const auto& c : cases) {
        TurnProgress progress;
        progress.state.phase = c.phase;
        progress.state.step = c.step;
        progress.state.reason = c.reason;
        if (c.recovered) progress.state.flags = {"recovered"};
        // Without a copy table the card uses its built-in waiting text, and without prices it has
        // no price.
        const auto card = ResearchRows::card("pro", TimePoint{}, progress, std::nullopt, nullptr, "en_US");
        EXPECT_EQ(card.step, c.shown) << toString(c.phase) << c.step.value_or("-");
        EXPECT_EQ(card.waiting, c.waiting);
        EXPECT_EQ(card.runningLine, c.line);
        // The note and the running line come as a pair: a card has both or neither.
        EXPECT_EQ(card.note.has_value(), c.line.has_value());
        EXPECT_EQ(card.price, std::nullopt);
        EXPECT_EQ(card.place, "on this computer");
    }
    TurnProgress waiting;
    waiting.state.phase = JobPhase::waiting;
    waiting.state.reason = "network";
    const auto table = CopyTable::load(
        (std::filesystem::path(ORVAN_SOURCE_DIR) / "resources" / "copy" / "copy.json").string(), "macos");
    ASSERT_TRUE(table);
    const auto card = ResearchRows::card("ultra", TimePoint{}, waiting, prices(), &*table, "en_US");
    // Compared with the table's own entry, so a change of wording in the resource does not break
    // the test.
    EXPECT_EQ(card.runningLine, table->words("state.waiting.network.research", {}));
    EXPECT_EQ(card.depth, "Deeper");
    EXPECT_EQ(card.price, "\u20ac1.20");
}

TEST(ResearchRows, TheReportsLines) {
    // Has to come before the first time is formatted, because ICU keeps the default zone it finds
    // first. The setting stays in force for the rest of the process.
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        std::optional<std::string> processor;
        std::optional<double> asked;
        std::optional<double> answered;
        std::size_t sources;
        std::string line;
    };
    const double t = 3600 * 15 + 4 * 60;  // 3:04 PM
    // 90 seconds give 2 min and 29 give 1 min. Equal times, a question dated after its answer and
    // a question without a time all drop the minutes. A report without a time loses the clock time
    // as well. The character before PM is a narrow no-break space, so a plain space would not
    // match.
    const std::vector<Case> cases{
        {"ultra", t - 90, t, 3, "Deep research \u00b7 Deeper \u00b7 2 min \u00b7 3 sources \u00b7 3:04\u202fPM"},
        {{}, t - 29, t, 1, "Deep research \u00b7 Standard \u00b7 1 min \u00b7 1 source \u00b7 3:04\u202fPM"},
        {"pro", t, t, 0, "Deep research \u00b7 Standard \u00b7 3:04\u202fPM"},
        {"pro", t + 5, t, 0, "Deep research \u00b7 Standard \u00b7 3:04\u202fPM"},
        {"pro", {}, t, 0, "Deep research \u00b7 Standard \u00b7 3:04\u202fPM"},
        {"pro", t - 60, {}, 2, "Deep research \u00b7 Standard \u00b7 2 sources"},
    };
    for (const auto& c : cases) {
        const auto asked = question(c.asked);
        EXPECT_EQ(ResearchRows::researchLine(report(c.processor, c.answered, c.sources), &asked, "en_US"), c.line);
    }
    // A report with no message before it and no time or sources of its own keeps just the title
    // and the depth.
    EXPECT_EQ(ResearchRows::researchLine(report("pro", {}, 0), nullptr, "en_US"), "Deep research \u00b7 Standard");

    // The charge is the processor's price, "pro" when none is recorded; nothing without prices.
    EXPECT_EQ(ResearchRows::reportLine(report({}, {}, 3), prices(), "en_US"), "3 sources \u00b7 charged \u20ac0.25");
    EXPECT_EQ(ResearchRows::reportLine(report("ultra", {}, 0), prices(), "en_US"), "charged \u20ac1.20");
    // A recorded processor without a price is not charged as "pro": that fallback is for reports
    // with no processor recorded.
    EXPECT_EQ(ResearchRows::reportLine(report("other", {}, 1), prices(), "en_US"), "1 source");
    // With neither sources nor a charge the line is empty, without a stray dot.
    EXPECT_EQ(ResearchRows::reportLine(report("pro", {}, 0), std::nullopt, "en_US"), "");
}

}  // namespace
}  // namespace orvan
