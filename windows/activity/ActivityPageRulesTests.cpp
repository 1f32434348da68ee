/*
 * Checks the page's rules against hand-made rows and a real ActivityModel on fake sources. The
 * text and arrow tests pass plain values and need no model. The confirmation test sends stops
 * through the model and reads them back with sheetItem, so it covers the model and the rule
 * together.
 */
#include "windows/activity/ActivityPageRules.h"

#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "tests/support/windows/FakeActivitySources.h"

namespace orvan {
namespace {

using M = ActivityModel;
using Rules = ActivityPageRules;

// Rows that differ in id alone, which is enough for the selection rules because they look rows up
// by id.
std::vector<M::Row> rows(std::vector<std::string> ids) {
    std::vector<M::Row> out;
    for (auto& id : ids) out.push_back(M::Row{.id = id});
    return out;
}

TEST(ActivityPage, SummaryAndEmptyCardLines) {
    EXPECT_EQ(Rules::summary({}), "Nothing is running");
    EXPECT_EQ(Rules::summary({3, 0, 1}), "3 running · 1 needs attention");
    EXPECT_EQ(Rules::summary({0, 2, 0}), "2 waiting");
    EXPECT_EQ(Rules::emptyCardText(M::Filter::all), "Nothing here right now");
    EXPECT_EQ(Rules::emptyCardText(M::Filter::waiting), "Nothing waiting here");
    EXPECT_EQ(Rules::emptyCardText(M::Filter::attention), "Nothing needs attention here");
    EXPECT_EQ(Rules::progressValue(std::nullopt), "");
    // The percentage is cut, not rounded: 42.9 gives 42.
    EXPECT_EQ(Rules::progressValue(0.429), "42 %");
}

TEST(ActivityPage, ArrowsMoveTheSelectionHeldAtTheEnds) {
    const auto visible = rows({"a", "b", "c"});
    struct Case {
        std::optional<std::string> from;
        int by;
        std::optional<std::string> to;
    };
    // An id that is no longer among the rows counts as no selection, so "gone" lands on "c" going
    // up and on "a" going down.
    const Case cases[] = {{std::nullopt, +1, "a"}, {std::nullopt, -1, "c"}, {"c", +1, "c"},   {"a", -1, "a"},
                          {"b", +1, "c"},          {"gone", -1, "c"},       {"gone", +1, "a"}};
    for (const Case& c : cases) EXPECT_EQ(Rules::moveSelection(visible, c.from, c.by), c.to) << c.from.value_or("-");
    EXPECT_EQ(Rules::moveSelection({}, std::string("x"), +1), "x");
    // The result points into the passed vector, so it holds only while that vector lives
    // unchanged.
    EXPECT_EQ(Rules::selectedRow(visible, "b"), &visible[1]);
    EXPECT_EQ(Rules::selectedRow(visible, "gone"), nullptr);  // kept as an id, but Return and Stop are off
}

TEST(ActivityPage, TheConfirmationOpensOnlyInTheWindowThatAsked) {
    ManualClock clock;
    RunLoop loop{clock};
    FakeActivitySources sources;
    M model{loop, clock, sources};
    const UUID first = UUID::random(), second = UUID::random();
    const M::ServerStop stop{M::ServerStop::Job{"j"}, "export", "Deck", true, "server:j"};
    model.stop({stop}, first);
    EXPECT_EQ(Rules::sheetItem(model, first), stop);
    EXPECT_EQ(Rules::sheetItem(model, second), std::nullopt);
    // A stop that names no window shows in whichever window looks, here the second one, which got
    // nothing a moment ago.
    model.stop({stop}, std::nullopt);
    EXPECT_EQ(Rules::sheetItem(model, second), stop);
    model.clearConfirming();
    EXPECT_EQ(Rules::sheetItem(model, first), std::nullopt);
    loop.runUntilIdle();
}

}  // namespace
}  // namespace orvan
