/*
 * Runs the filter menu against a fixture's window, library and chats. The tests build the entries
 * and run an action found by its title, or call a setter directly, then compare the window's
 * filter, its section, the stored copy of the filter and the calls the fixtures recorded. Entries
 * are a snapshot of the filter, so a test builds them again before it reads a check mark after a
 * change. Library calls are compared once the run loop is idle where a choice queues a reload.
 */
#include "windows/views/SidebarFilterMenu.h"

#include <gtest/gtest.h>

#include "tests/support/windows/SidebarTesting.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"

namespace orvan {
namespace {

using Filter = LibraryFilter;

// The entry with the title in a list of entries (a submenu's title and then an entry's).
MenuEntry& find(std::vector<MenuEntry>& entries, const std::string& title) {
    // The result refers into the caller's vector and dangles once that vector is assigned anew. Of
    // equal titles the first wins.
    for (MenuEntry& e : entries)
        if (e.title == title) return e;
    // A thrown title fails the test with its name, where a null result would crash at the caller's
    // .action().
    throw std::runtime_error("no entry " + title);
}
// Titles must match in full, so a status that shows a count is found as "Running  3", not as
// "Running".
MenuEntry& find(std::vector<MenuEntry>& entries, const std::string& submenu, const std::string& title) {
    return find(find(entries, submenu).submenu, title);
}

// Lists the marks one level down as "Type/All", in menu order, so comparing the result also checks
// the order.
std::vector<std::string> checked(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const MenuEntry& menu : entries)
        for (const MenuEntry& e : menu.submenu)
            if (e.on) out.push_back(menu.title + "/" + e.title);
    return out;
}

struct FilterMenuTest : ::testing::Test, testing::SidebarFixture {
    // Bases are built before members, so the fixture's scene exists by the time the menu binds to
    // it.
    SidebarFilterMenu menu{*scene, sidebarServices()};
    // Reads back what was saved, not the filter in memory, so a change that was never stored shows
    // up here.
    std::optional<Filter> stored() {
        auto data = defaults->data(SidebarState::filterKey);
        if (!data) return std::nullopt;
        return Filter::decode(*data);
    }
};

TEST_F(FilterMenuTest, TheDefaultFilterChecksTheFirstEntriesAndLeavesTheIconPlain) {
    auto entries = menu.entries();
    std::vector<std::string> titles;
    // Dividers have an empty title; the dash makes their positions part of the comparison.
    for (const MenuEntry& e : entries) titles.push_back(e.kind == MenuEntry::Kind::divider ? "-" : e.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Type", "Status", "Last activity", "-", "Group by", "Sort by", "-",
                                                "Reset to defaults"}));
    EXPECT_EQ(checked(entries), (std::vector<std::string>{"Type/All", "Status/All", "Last activity/All",
                                                          "Group by/Date", "Sort by/Last activity"}));
    EXPECT_FALSE(menu.accented());
}

TEST_F(FilterMenuTest, KindsChangeTheListAndOnlyChatsMovesTheWindow) {
    // Starting away from the chat section makes an unwanted move visible.
    scene->navigation().setSection(MainNavigation::Section::activity);
    auto entries = menu.entries();
    find(entries, "Type", "Canvases").action();
    EXPECT_EQ(scene->sidebar().filter().kinds, Filter::Kinds::canvases);
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::activity);
    EXPECT_EQ(stored()->kinds, Filter::Kinds::canvases);
    EXPECT_FALSE(menu.accented());  // a kind alone is no refinement

    // On the second pass neither the kind nor the section changes, so the second newChat must come
    // from the choice itself.
    for (int i = 0; i < 2; ++i) {  // also when chats are already shown
        entries = menu.entries();
        find(entries, "Type", "Chats").action();
        EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
    }
    EXPECT_EQ(chats.calls, (std::vector<std::string>{"newChat", "newChat"}));

    entries = menu.entries();
    find(entries, "Type", "Recordings").action();
    entries = menu.entries();
    find(entries, "Type", "Recordings").action();  // choosing it again keeps the mark
    entries = menu.entries();
    EXPECT_TRUE(find(entries, "Type", "Recordings").on);

    // This entry sits in the Type submenu beside the kinds, but unlike a kind it counts as a
    // refinement and colours the icon.
    find(entries, "Type", "Published only").action();
    EXPECT_TRUE(menu.accented());
    EXPECT_TRUE(stored()->publishedOnly);
}

TEST_F(FilterMenuTest, StatusEntriesShowTheirCountsAndMoveInAndOutOfRecentlyDeleted) {
    // A count appears for Running alone: All keeps its plain title despite its 12, Done does
    // because its count is 0, and the others have no count.
    library.counts = {{Filter::Status::all, 12}, {Filter::Status::running, 3}, {Filter::Status::done, 0}};
    auto entries = menu.entries();
    std::vector<std::string> titles;
    for (const MenuEntry& e : find(entries, "Status").submenu) titles.push_back(e.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"All", "Running  3", "Recording", "Needs attention", "Done", "Archived",
                                                "Recently deleted"}));

    find(entries, "Status", "Recently deleted").action();
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::recentlyDeleted);
    EXPECT_TRUE(library.calls.empty());

    entries = menu.entries();
    find(entries, "Status", "Done").action();
    // Runs out the work the choice queued before the calls are compared.
    loop.runUntilIdle();
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
    EXPECT_EQ(library.calls, (std::vector<std::string>{"reload"}));

    entries = menu.entries();
    find(entries, "Status", "Archived").action();
    loop.runUntilIdle();
    // Archived adds two calls to the earlier reload: the archived chats, then the library.
    EXPECT_EQ(library.calls, (std::vector<std::string>{"reload", "reloadArchivedChats", "reload"}));
    EXPECT_EQ(stored()->status, Filter::Status::archived);
}

TEST_F(FilterMenuTest, ResetLeavesRecentlyDeletedOnlyWhenItIsShown) {
    menu.setSorting(Filter::Sorting::title);
    // Discover is neither Recently deleted nor the chat section where leaving it ends, so a reset
    // that moved the window would be noticed.
    scene->navigation().setSection(MainNavigation::Section::discover);
    menu.resetToDefaults();
    EXPECT_EQ(scene->sidebar().filter(), Filter{});
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::discover);

    menu.setStatus(Filter::Status::recentlyDeleted);
    menu.resetToDefaults();
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
    EXPECT_EQ(stored(), Filter{});
    loop.runUntilIdle();
    // Still empty with the loop idle: neither sorting, entering Recently deleted nor the reset
    // that left it asked for a reload.
    EXPECT_TRUE(library.calls.empty());
}

TEST_F(FilterMenuTest, SelectingAKindLeavesRecentlyDeletedForItsHome) {
    menu.setStatus(Filter::Status::recentlyDeleted);
    selectKind(Filter::Kinds::recordings, *scene, chats);
    EXPECT_EQ(scene->sidebar().filter().status, Filter::Status::all);
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::recordings);
    EXPECT_EQ(scene->navigation().page(), MainNavigation::Page::home());

    menu.setStatus(Filter::Status::recentlyDeleted);
    selectKind(Filter::Kinds::all, *scene, chats);
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
    // From any place but Recently deleted, choosing all kinds has nothing to leave, so the section
    // must stay.
    scene->navigation().setSection(MainNavigation::Section::activity);
    selectKind(Filter::Kinds::all, *scene, chats);
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::activity);
}

}  // namespace
}  // namespace orvan
