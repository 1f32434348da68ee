/*
 * Runs cleanCitations over a table of reports and compares both returned texts with the expected
 * ones.
 */
#include "chat/answers/ThreadReportCard.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(CleanCitations, TitleAndSummaryFromTheReport) {
    struct Case {
        std::string report;
        std::string title;
        std::string summary;
    };
    // In the first case the heading, the blank line and the table row take no place, so the first,
    // second and third prose lines fill the summary and the fourth is dropped.
    const Case cases[] = {
        {"# Market map\n\nFirst finding [1].\nSecond **key** point [2][3]\n| a | b |\nThird line\nFourth line",
         "Report \u00b7 Market map", "First finding. Second key point Third line"},
        {"Just prose.", "Report \u00b7 Deep research", "Just prose."},
        {"## Title\n#Other", "Report \u00b7 Title", ""},
        {"#Title", "Report \u00b7 Title", ""},
        {"###", "Report \u00b7 ", ""},
        {"```\ncode line\n```", "Report \u00b7 Deep research", "code line"},
        {"A [12] b [1, 2] c [a] word [3].", "Report \u00b7 Deep research", "A b [1, 2] c [a] word."},
        {"\u00a0 Spaced\u3000\t", "Report \u00b7 Deep research", "Spaced"},
    };
    // A mismatch prints its report and the loop goes on to the remaining cases.
    for (const Case& c : cases) {
        const auto [title, summary] = cleanCitations(c.report);
        EXPECT_EQ(title, c.title) << c.report;
        EXPECT_EQ(summary, c.summary) << c.report;
    }
}

}  // namespace
}  // namespace orvan
