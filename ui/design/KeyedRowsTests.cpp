/*
 * These tests check the diff between two keyed lists as a pure function, then drive one KeyedRows
 * through set, update, replace and append in turn. In the second part each step starts from the
 * rows the previous one left, and the counter of notifications runs on, so the order of the steps
 * matters.
 */
#include "ui/design/KeyedRows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace orvan::ui {
namespace {

using Keys = std::vector<std::string>;
using Positions = std::vector<std::size_t>;

// Runs diffKeys on bare keys: a kept row counts as changed when its key is listed in `changed`,
// which stands in for comparing values.
RowDiff diff(const Keys& before, const Keys& after, const Keys& changed = {}) {
    return diffKeys(before, after, [&](std::size_t, std::size_t j) {
        return std::find(changed.begin(), changed.end(), after[j]) == changed.end();
    });
}

TEST(RowDiffTest, TellsInsertedRemovedMovedAndChangedRows) {
    struct Case {
        const char* what;
        Keys before, after, changed;
        RowDiff expected;
    };
    // In "swap" either row could stay; the diff keeps "a", so "b" at new index 0 is the one moved.
    // In "all at once" the kept rows e, b, d, a have old positions 4, 1, 3, 0, whose longest
    // rising run is 1, 3: b and d stay, e and a move. The 2 in `removed` is c's old index, the 2
    // in `inserted` is x's new one.
    const Case cases[] = {
        {"nothing", {"a", "b"}, {"a", "b"}, {}, {}},
        {"a value", {"a", "b", "c"}, {"a", "b", "c"}, {"b"}, {.changed = {1}}},
        {"one in", {"a", "c"}, {"a", "b", "c"}, {}, {.inserted = {1}}},
        {"one out", {"a", "b", "c"}, {"a", "c"}, {}, {.removed = {1}}},
        {"first to last", {"a", "b", "c", "d"}, {"b", "c", "d", "a"}, {}, {.moved = {3}}},
        {"last to first", {"a", "b", "c", "d"}, {"d", "a", "b", "c"}, {}, {.moved = {0}}},
        {"swap", {"a", "b"}, {"b", "a"}, {}, {.moved = {0}}},
        {"all at once",
         {"a", "b", "c", "d", "e"},
         {"e", "b", "x", "d", "a"},
         {"d"},
         {.removed = {2}, .inserted = {2}, .moved = {0, 4}, .changed = {3}}},
        {"from empty", {}, {"a", "b"}, {}, {.inserted = {0, 1}}},
        {"to empty", {"a", "b"}, {}, {}, {.removed = {0, 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(diff(c.before, c.after, c.changed), c.expected) << c.what;
    EXPECT_EQ(RowDiff::allInserted(3), diff({}, {"a", "b", "c"}));
    EXPECT_TRUE(RowDiff::allInserted(0).empty());
}

TEST(RowDiffTest, KeepsTheLongestRunInOrderSoAReversalMovesAllButOne) {
    Keys before, after;
    for (int i = 0; i < 200; ++i) before.push_back(std::to_string(i));
    // Old positions now fall from 199 to 0, so no rising run is longer than one row and the other
    // 199 must move.
    after.assign(before.rbegin(), before.rend());
    const RowDiff d = diff(before, after);
    EXPECT_EQ(d.moved.size(), 199u);
    EXPECT_TRUE(d.inserted.empty() && d.removed.empty());
}

struct Item {
    std::string id;
    std::string title;
    bool operator==(const Item&) const = default;
};

TEST(KeyedRowsTest, ReportsOnlyRealChanges) {
    KeyedRows<Item> rows([](const Item& item) { return item.id; });
    int told = 0;
    auto subscription = rows.observe([&] { ++told; });
    rows.set({{"1", "One"}, {"2", "Two"}});
    EXPECT_EQ(told, 1);
    EXPECT_EQ(rows.lastDiff().inserted, (Positions{0, 1}));

    // Equal rows give an empty diff and no notification, so the counter stays at 1.
    EXPECT_TRUE(rows.set({{"1", "One"}, {"2", "Two"}}).empty());
    EXPECT_EQ(told, 1);

    rows.set({{"1", "One"}, {"2", "Second"}});
    EXPECT_EQ(told, 2);
    EXPECT_EQ(rows.lastDiff(), (RowDiff{.changed = {1}}));
    EXPECT_EQ(rows.keys(), (Keys{"1", "2"}));

    // Rows replaced in place: only those whose value differs are reported, once each.
    EXPECT_TRUE(rows.update({{0, {"1", "One"}}}).empty());
    EXPECT_EQ(told, 2);
    // Index 1 is given twice and out of order. The changes apply in the order given, so "Two" wins
    // over "2nd", while the positions 1, 0, 1 are sorted and made unique into 0, 1. Observers are
    // told once for the whole batch.
    const RowDiff diff = rows.update({{1, {"2", "2nd"}}, {0, {"1", "First"}}, {1, {"2", "Two"}}});
    EXPECT_EQ(diff, (RowDiff{.changed = {0, 1}}));
    EXPECT_EQ(told, 3);
    EXPECT_EQ(rows.lastDiff(), diff);
    EXPECT_EQ(rows[0].title, "First");
    EXPECT_EQ(rows[1].title, "Two");

    // One row replaced in place: the same report, without comparing the lists; the same value again tells nothing.
    EXPECT_EQ(rows.replace(0, {"1", "Uno"}), (RowDiff{.changed = {0}}));
    EXPECT_EQ(told, 4);
    EXPECT_EQ(rows.lastDiff(), (RowDiff{.changed = {0}}));
    EXPECT_EQ(rows[0].title, "Uno");
    // The value equals the one just stored, so the row is skipped and nobody is told.
    EXPECT_TRUE(rows.replace(0, {"1", "Uno"}).empty());
    EXPECT_EQ(told, 4);

    // Rows added at the end: only they are reported, at their places; the rows that stand keep theirs.
    EXPECT_EQ(rows.append({{"3", "Three"}, {"4", "Four"}}), (RowDiff{.inserted = {2, 3}}));
    EXPECT_EQ(told, 5);
    EXPECT_EQ(rows.lastDiff(), (RowDiff{.inserted = {2, 3}}));
    // append must extend the stored keys along with the rows, because the next set compares
    // against them.
    EXPECT_EQ(rows.keys(), (Keys{"1", "2", "3", "4"}));
    EXPECT_EQ(rows[3].title, "Four");
    // Appending nothing gives an empty diff, which does not notify.
    EXPECT_TRUE(rows.append({}).empty());
    EXPECT_EQ(told, 5);
    // What follows compares with the rows as they stand now.
    EXPECT_EQ(rows.set({{"1", "Uno"}, {"2", "Two"}, {"4", "Four"}}), (RowDiff{.removed = {2}}));
}

}  // namespace
}  // namespace orvan::ui
