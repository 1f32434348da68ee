/*
 * Checks the selection moves against small grids, mostly through tables of start, step and
 * expected end. Each case works on its own copy and compares the whole state, so a change to the
 * row or column that should not happen fails as well. The last test runs the section overloads,
 * which share the rules of the count overloads.
 */
#include "launcher/foundation/characters/CharacterNavigation.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

// Sets the fields directly, so that a case can start from states the moves themselves would not
// produce, such as row -1.
CharacterNavigation at(std::optional<std::int64_t> row, std::int64_t column) {
    CharacterNavigation n;
    n.row = row;
    n.column = column;
    return n;
}

TEST(CharacterNavigationTest, NewNavigationHasNoRow) {
    CharacterNavigation n;
    EXPECT_EQ(n.row, std::nullopt);
    EXPECT_EQ(n.column, 0);
    n.select(7, -3);  // unchecked
    EXPECT_EQ(n, at(7, -3));
}

TEST(CharacterNavigationTest, VerticalMovesBetweenUsableLines) {
    // Rows 1 and 3 are usable, with empty lines before and between them, so row numbers and
    // positions among the usable lines differ.
    const std::vector<std::int64_t> counts{0, 3, 0, 2};
    struct Case {
        CharacterNavigation from;
        std::int64_t step;
        CharacterNavigation to;
    };
    const std::vector<Case> cases{
        {at(std::nullopt, 0), 1, at(1, 0)},  // first usable line
        {at(std::nullopt, 2), 3, at(1, 0)},
        {at(1, 2), 1, at(3, 1)},  // column clamped to the shorter line
        {at(1, 0), 1, at(3, 0)},
        {at(3, 1), 1, at(3, 1)},  // no wrap-around, no clamping to the last line
        {at(3, 1), 5, at(3, 1)},
        {at(3, 1), -1, at(1, 1)},             // the column stays where the line is long enough
        {at(1, 2), -1, at(std::nullopt, 0)},  // leaving the grid upwards
        {at(std::nullopt, 0), -1, at(std::nullopt, 0)},
        {at(std::nullopt, 0), 0, at(std::nullopt, 0)},
        {at(2, 1), 1, at(1, 0)},  // a row that is no longer usable starts over
        {at(2, 1), -1, at(2, 1)},
        {at(1, 2), 0, at(1, 2)},
    };
    for (const Case& c : cases) {
        CharacterNavigation n = c.from;
        n.vertical(c.step, counts);
        // -99 appears in the failure message for an absent row; no case uses it as a real row.
        EXPECT_EQ(n, c.to) << "from row " << c.from.row.value_or(-99) << " col " << c.from.column << " step " << c.step;
    }
}

// Both directions are tried because the clearing comes before the step is looked at.
TEST(CharacterNavigationTest, VerticalWithNoUsableLineClearsTheRow) {
    for (std::int64_t step : {1, -1}) {
        CharacterNavigation n = at(1, 2);
        n.vertical(step, {0, 0});
        EXPECT_EQ(n, at(std::nullopt, 0));
        n = at(1, 2);
        // The vector type is spelled out because bare empty braces would fit both overloads of
        // vertical.
        n.vertical(step, std::vector<std::int64_t>{});
        EXPECT_EQ(n, at(std::nullopt, 0));
    }
}

TEST(CharacterNavigationTest, HorizontalMovesWithinTheLine) {
    const std::vector<std::int64_t> counts{3, 0};
    struct Case {
        CharacterNavigation from;
        std::int64_t step;
        bool taken;
        CharacterNavigation to;
    };
    const std::vector<Case> cases{
        {at(0, 0), 1, true, at(0, 1)},
        {at(0, 2), 1, true, at(0, 2)},  // last item: taken, column kept
        {at(0, 0), -1, true, at(0, 0)},
        {at(0, 1), 10, true, at(0, 2)},
        {at(std::nullopt, 1), 1, false, at(std::nullopt, 1)},
        {at(-1, 1), 1, false, at(-1, 1)},
        {at(2, 1), 1, false, at(2, 1)},
        {at(1, 0), 1, false, at(1, 0)},  // an empty line
    };
    for (const Case& c : cases) {
        CharacterNavigation n = c.from;
        // The result tells whether the key was used, not whether the column moved: at the last
        // item it is still true.
        EXPECT_EQ(n.horizontal(c.step, counts), c.taken);
        EXPECT_EQ(n, c.to);
    }
    CharacterNavigation huge = at(0, 1);
    // 1 plus the largest value would overflow; the sum stops at the maximum and is then clamped to
    // column 2.
    EXPECT_TRUE(huge.horizontal(std::numeric_limits<std::int64_t>::max(), counts));
    EXPECT_EQ(huge, at(0, 2));
}

TEST(CharacterNavigationTest, SectionsCountAsLines) {
    CharacterEntry e{"a", "a", "c", ""};
    // Sections of 0, 3 and 1 entries act as the counts {0, 3, 1}.
    const std::vector<CharacterSection> sections{{"Frequently Used", {}}, {"Letters", {e, e, e}}, {"Recent", {e}}};
    CharacterNavigation n;
    n.vertical(1, sections);
    EXPECT_EQ(n, at(1, 0));
    // Column 2 is reached here so that the next move down has to trim it to 0 in the section with
    // one entry.
    EXPECT_TRUE(n.horizontal(2, sections));
    n.vertical(1, sections);
    EXPECT_EQ(n, at(2, 0));
    EXPECT_FALSE(at(0, 0).horizontal(1, sections));
}

}  // namespace
}  // namespace orvan
