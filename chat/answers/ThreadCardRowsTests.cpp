#include "chat/answers/ThreadCardRows.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

// Each card's rows from the lists it is handed, one after the other: what each hand-over tells.
TEST(ThreadCardRows, StepsAreKeyedByPlaceAndTheLastIsUnderWay) {
    ThreadStepRows steps;
    std::vector<ui::RowDiff> told;
    auto watch = steps.rows().observe([&] { told.push_back(steps.rows().lastDiff()); });

    steps.set({"Searching"});
    steps.set({"Searching", "Reading a page"});  // the first stops being under way
    steps.set({"Searching", "Reading a page"});  // nothing new
    steps.set({"Searching again", "Reading a page"});
    steps.set({});
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[0].inserted, std::vector<std::size_t>{0});
    EXPECT_EQ(told[1].inserted, std::vector<std::size_t>{1});
    EXPECT_EQ(told[1].changed, std::vector<std::size_t>{0});
    EXPECT_EQ(told[2].changed, std::vector<std::size_t>{0});
    EXPECT_EQ(told[3].removed, (std::vector<std::size_t>{0, 1}));

    steps.set({"a", "b"});
    EXPECT_FALSE(steps.rows()[0].underWay);
    EXPECT_TRUE(steps.rows()[1].underWay);
}

TEST(ThreadCardRows, SourcesAreKeyedByTheWholeRecordAndShownOnce) {
    const ThreadSource notes{1, "Release notes", "example.com", "https://example.com/notes"};
    const ThreadSource log{3, "Changelog", "example.org", "https://example.org/log"};
    ThreadSourceRows sources;
    sources.set({notes, log, log});
    EXPECT_EQ(sources.rows().size(), 2u);  // the repeated record once

    std::vector<ui::RowDiff> told;
    auto watch = sources.rows().observe([&] { told.push_back(sources.rows().lastDiff()); });
    ThreadSource retitled = log;
    retitled.title = "Change log";
    sources.set({notes, retitled});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].removed, std::vector<std::size_t>{1});  // another record, not a changed one
    EXPECT_EQ(told[0].inserted, std::vector<std::size_t>{1});
    EXPECT_TRUE(told[0].changed.empty());

    // An absent address is not an empty one.
    EXPECT_NE(ThreadSourceRows::key({1, "a", "b", std::nullopt}), ThreadSourceRows::key({1, "a", "b", ""}));
}

}  // namespace
}  // namespace orvan
