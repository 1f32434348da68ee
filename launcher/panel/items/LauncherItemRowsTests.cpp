/*
 * Feeds successive contents to the rows and checks what observers are told. One test compares the
 * row diff of single changes against a fixed starting list. The other records the order of
 * notifications and then empties the list to read the texts. Observers are attached after the
 * first set, so the starting content is not recorded.
 */
#include <gtest/gtest.h>

#include "launcher/panel/items/LauncherItemRows.h"

namespace orvan {
namespace {

LauncherItem actionItem(std::string id) {
    Action a;
    a.id = std::move(id);
    a.title = "Action " + a.id;
    return {a};
}

LauncherItemListContent content(std::vector<std::string> ids, int selected) {
    LauncherItemListContent out;
    for (std::string& id : ids) out.items.push_back(actionItem(std::move(id)));
    out.selectedIndex = selected;
    out.selectedTab = "quick";
    return out;
}

TEST(LauncherItemRowsTest, EachChangeOfTheContentTouchesOnlyTheLinesThatShowIt) {
    // An empty `told` means that the rows' observer must not be called at all.
    struct Case {
        const char* what;
        LauncherItemListContent next;
        ui::RowDiff told;
    };
    LauncherItemListContent shortcut = content({"a", "b", "c"}, 0);
    // The shortcut of "gone" belongs to no item here, so only the line of "c", at position 2, may
    // change.
    shortcut.shortcuts = {{"c", "Ctrl+Alt+C"}, {"gone", "Ctrl+G"}};
    LauncherItemListContent message = content({"a", "b", "c"}, 0);
    message.launcherError = "Couldn\u2019t open Vim";
    // In the case where a row goes, removed positions count in the old list and changed ones in
    // the new. "a" leaves 0, "b" comes to 0 and takes the highlight, and "c" moves from 2 to 1.
    const std::vector<Case> cases = {
        {"the highlight moves", content({"a", "b", "c"}, 2), {.changed = {0, 2}}},
        {"an action's shortcut comes", shortcut, {.changed = {2}}},
        {"a row goes: the rows after it move up a place", content({"b", "c"}, 0),
         {.removed = {0}, .changed = {0, 1}}},
        {"the highlight leaves the list", content({"a", "b", "c"}, 7), {.changed = {0}}},
        {"only the message line changes", message, {}},
    };
    for (const Case& c : cases) {
        LauncherItemRows rows;
        rows.set(content({"a", "b", "c"}, 0));
        std::vector<ui::RowDiff> told;
        auto watch = rows.rows().observe([&] { told.push_back(rows.rows().lastDiff()); });
        rows.set(c.next);
        if (c.told.empty()) {
            EXPECT_TRUE(told.empty()) << c.what;
        } else {
            ASSERT_EQ(told.size(), 1u) << c.what;
            EXPECT_EQ(told[0], c.told) << c.what;
        }
    }
}

TEST(LauncherItemRowsTest, TheHighlightIsToldAfterItsRowsAndTheTextsFollowTheTab) {
    LauncherItemRows rows;
    rows.set(content({"a", "b"}, 0));
    EXPECT_EQ(rows.emptyText().get(), "");
    std::vector<std::string> order;
    auto rowsWatch = rows.rows().observe([&] { order.push_back("rows"); });
    auto selectedWatch = rows.selected().observe([&] {
        order.push_back("selected");
        // Position 1 was "b", not highlighted, in the old list and is "a", highlighted, in the new
        // one, so this holds only if the rows were updated first.
        EXPECT_TRUE(rows.rows()[static_cast<std::size_t>(rows.selected().get())].highlighted);
    });
    rows.set(content({"c", "a", "b"}, 1));
    EXPECT_EQ(order, (std::vector<std::string>{"rows", "selected"}));
    // Ended before the list is emptied: the highlight then moves from 1 to 0, and the callback
    // would index a row that is not there.
    selectedWatch.reset();

    LauncherItemListContent apps = content({}, 0);
    apps.selectedTab = "bexil-apps";
    rows.set(apps);
    EXPECT_EQ(rows.emptyText().get(), LauncherItemListTexts::noApplications);
    EXPECT_FALSE(rows.message().get().has_value());
    LauncherItemListContent quick = content({}, 0);
    quick.launcherError = "";  // a message line, even an empty one, is a line
    rows.set(quick);
    EXPECT_EQ(rows.emptyText().get(), LauncherItemListTexts::noActions);
    EXPECT_EQ(rows.message().get(), std::optional<std::string>(""));
}

}  // namespace
}  // namespace orvan
