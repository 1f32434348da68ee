/*
 * Checks the picker's grid on generated shelves: column counts, collapsed and expanded layout,
 * tile lookup, and the JSON form of a shelf. The shelves hold consecutive references, so the value
 * in a tile shows which position of which shelf landed there. Line counts and hidden counts are
 * worked out from shelf size and column count.
 */
#include "launcher/foundation/characters/CharacterGrid.h"

#include <numeric>
#include <unordered_set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Json.h"

namespace orvan {
namespace {

using ::testing::ElementsAre;
using GridItem = CharacterGrid::Item;

// Fills the shelf with first, first + 1 and so on. Different starting values, such as 100 and 200,
// keep the tiles of two shelves apart.
CharacterShelf shelf(std::string id, std::int64_t n, std::int64_t first = 0) {
    CharacterShelf s{std::move(id), std::vector<std::int64_t>(static_cast<std::size_t>(n))};
    std::iota(s.references.begin(), s.references.end(), first);
    return s;
}

TEST(CharacterGridTest, ColumnsForWidth) {
    // The pairs sit at the steps: 110 is exactly two tiles and a gap, 168 three tiles and two
    // gaps, and one point less than 110 gives one column. For -50 the quotient is negative and the
    // minimum of 1 applies.
    const std::vector<std::pair<double, std::int64_t>> cases{{-50, 1}, {0, 1},   {52, 1},   {109, 1},
                                                             {110, 2}, {168, 3}, {2000, 34}};
    for (auto [width, columns] : cases) EXPECT_EQ(CharacterGrid::columnsForWidth(width), columns) << width;
}

TEST(CharacterGridTest, CollapsedShelfEndsInMoreAndExpandsToFullLines) {
    const std::vector<CharacterShelf> shelves{shelf("Smileys", 100)};
    CharacterGrid collapsed(shelves, 8, {});
    ASSERT_EQ(collapsed.lines.size(), 1u);
    const auto& line = collapsed.lines[0];
    EXPECT_EQ(line.id, "Smileys:0");
    EXPECT_EQ(line.total, 100);
    ASSERT_EQ(line.items.size(), 8u);
    EXPECT_EQ(line.items[6], GridItem::character(6));
    EXPECT_EQ(line.items[7], GridItem::more("Smileys"));
    // One line of 8 holds 7 characters and the "more" tile, so 100 - 7 = 93 are hidden.
    EXPECT_EQ(collapsed.hidden("Smileys"), 93);

    CharacterGrid expanded(shelves, 8, {"Smileys"});
    // 12 full lines hold 96 of the 100 references, and a 13th takes the remaining 4.
    ASSERT_EQ(expanded.lines.size(), 13u);
    EXPECT_THAT(expanded.counts(), ElementsAre(8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 4));
    EXPECT_EQ(expanded.lines[12].id, "Smileys:12");
    EXPECT_EQ(expanded.lines[12].index, 12);
    EXPECT_EQ(expanded.lines[12].total, 100);
    EXPECT_EQ(expanded.lines[12].items.back(), GridItem::character(99));
    EXPECT_EQ(expanded.hidden("Smileys"), 0);
}

TEST(CharacterGridTest, LayoutOfSeveralShelves) {
    // With 4 columns these give 5 lines, 1 empty line, 1 full line and 1 collapsed line, 8 in all.
    const std::vector<CharacterShelf> shelves{shelf("Recent", 20), shelf("Empty", 0), shelf("Exact", 4, 100),
                                              shelf("Long", 9, 200)};
    CharacterGrid grid(shelves, 4, {"Recent"});
    // Recent is never collapsed; an empty shelf keeps one empty line; a shelf of exactly c fills one line.
    EXPECT_THAT(grid.counts(), ElementsAre(4, 4, 4, 4, 4, 0, 4, 4));
    // Rows are numbered through the whole grid, whereas the index in a line id starts again at 0
    // for each shelf.
    for (std::size_t i = 0; i < grid.lines.size(); ++i) EXPECT_EQ(grid.lines[i].row, static_cast<std::int64_t>(i));
    EXPECT_EQ(grid.lines[0].id, "Recent:0");
    EXPECT_EQ(grid.lines[5].id, "Empty:0");
    EXPECT_EQ(grid.lines[5].total, 0);
    EXPECT_EQ(grid.lines[6].items.back(), GridItem::character(103));
    EXPECT_EQ(grid.lines[7].section, "Long");
    EXPECT_EQ(grid.lines[7].items.back(), GridItem::more("Long"));
    // Three of the nine characters are shown beside "more".
    EXPECT_EQ(grid.hidden("Long"), 6);
    EXPECT_EQ(grid.hidden("Recent"), 0);
    EXPECT_EQ(grid.hidden("Nowhere"), 0);

    // Recent is not in the expanded set here and has more references than columns, yet it still
    // gets all its lines.
    CharacterGrid eight({shelf("Recent", 20)}, 8, {});
    EXPECT_THAT(eight.counts(), ElementsAre(8, 8, 4));
}

TEST(CharacterGridTest, NarrowGrids) {
    // With a single column the "more" tile takes the only place, so all five characters are
    // hidden.
    CharacterGrid one({shelf("Five", 5)}, 1, {});
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_THAT(one.lines[0].items, ElementsAre(GridItem::more("Five")));
    EXPECT_EQ(one.hidden("Five"), 5);

    // A column count of zero is raised to 1. The shelf is expanded, so its two references take one
    // line each.
    CharacterGrid zero({shelf("Two", 2)}, 0, {"Two"});
    EXPECT_EQ(zero.columns, 1);
    EXPECT_THAT(zero.counts(), ElementsAre(1, 1));
    // Also raised to 1, but not expanded: two references exceed one column, and the shelf
    // collapses.
    CharacterGrid negative({shelf("Two", 2)}, -5, {});
    EXPECT_EQ(negative.columns, 1);
    EXPECT_THAT(negative.lines[0].items, ElementsAre(GridItem::more("Two")));
}

TEST(CharacterGridTest, ItemLookup) {
    // Both shelves fit their line, so A is row 0 and B row 1. B has two tiles in a three-column
    // grid, which makes column 2 of row 1 a miss: the bound is the line's own length.
    CharacterGrid grid({shelf("A", 3), shelf("B", 2, 10)}, 3, {});
    EXPECT_EQ(grid.item(0, 2), GridItem::character(2));
    EXPECT_EQ(grid.item(1, 1), GridItem::character(11));
    EXPECT_EQ(grid.item(std::nullopt, 0), std::nullopt);
    EXPECT_EQ(grid.item(-1, 0), std::nullopt);
    EXPECT_EQ(grid.item(2, 0), std::nullopt);
    EXPECT_EQ(grid.item(1, 2), std::nullopt);
    EXPECT_EQ(grid.item(0, -1), std::nullopt);

    // The repeated character is dropped, which needs the std::hash specialisation and equality to
    // agree.
    std::unordered_set<GridItem> set{GridItem::character(1), GridItem::more("A"), GridItem::character(1)};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_NE(GridItem::character(1), GridItem::more("1"));
    EXPECT_EQ(GridItem::more("A").moreShelf(), "A");
    EXPECT_EQ(GridItem::more("A").reference(), std::nullopt);
}

TEST(CharacterShelfTest, JsonForm) {
    CharacterShelf s = shelf("Arrows", 3, 5);
    // Plain nlohmann::json writes its keys in sorted order, which puts "id" before "references".
    EXPECT_EQ(writeJson(nlohmann::json(s)), R"({"id":"Arrows","references":[5,6,7]})");
    EXPECT_EQ(jsonDecode<CharacterShelf>(parseJson(std::string(R"({"id":"Arrows","references":[5,6,7]})"))), s);
    // Either key missing is an error, and so is a reference that is text or a fraction; 1.5 is
    // rejected, not rounded.
    for (const char* bad : {R"({"id":"A"})", R"({"references":[]})", R"({"id":"A","references":["x"]})",
                            R"({"id":"A","references":[1.5]})"}) {
        EXPECT_THROW(jsonDecode<CharacterShelf>(parseJson(std::string(bad))), JsonError) << bad;
    }
}

}  // namespace
}  // namespace orvan
