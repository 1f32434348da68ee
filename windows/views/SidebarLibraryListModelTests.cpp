#include "windows/views/SidebarLibraryListModel.h"

#include <gtest/gtest.h>

#include "tests/support/windows/SidebarTesting.h"
#include "windows/scene/SidebarState.h"
#include "windows/views/SidebarItemRowModel.h"

namespace orvan {
namespace {

using testing::item;
using Kind = LibraryItem::Kind;
using Filter = LibraryFilter;
using Keys = std::vector<std::string>;

TEST(LibraryListContent, TheEmptyStateAndTheLiveRowFollowTheFilter) {
    testing::FakeLibrary library;
    Filter filter;
    auto content = LibraryListContent::make(library, "", filter, true);
    EXPECT_TRUE(content.liveRow);
    EXPECT_EQ(content.empty, "Nothing here yet");
    EXPECT_TRUE(content.emptyUnrefined);

    filter.kinds = Filter::Kinds::chats;  // the kind alone is no refinement, but hides the live row
    content = LibraryListContent::make(library, "", filter, true);
    EXPECT_FALSE(content.liveRow);
    EXPECT_EQ(content.empty, "Nothing here yet");

    filter.kinds = Filter::Kinds::recordings;
    filter.grouping = Filter::Grouping::type;
    content = LibraryListContent::make(library, "", filter, true);
    EXPECT_TRUE(content.liveRow);
    EXPECT_EQ(content.empty, "Nothing matches the filter");
    EXPECT_FALSE(content.emptyUnrefined);

    // Under Recently deleted the list stays empty by design: it says where the deleted items are.
    filter.status = Filter::Status::recentlyDeleted;
    content = LibraryListContent::make(library, "", filter, false);
    EXPECT_EQ(content.empty, "Recently deleted items are shown on the right");
    EXPECT_FALSE(content.emptyUnrefined);
    filter.status = Filter::Status::all;

    library.shown.pinned = {item(Kind::chat, "p")};
    EXPECT_EQ(LibraryListContent::make(library, "x", filter, false).empty, std::nullopt);
    EXPECT_EQ(library.lastSearch, "x");

    EXPECT_EQ(LibraryListContent::title(Filter::Kinds::all), "Chats and canvases");
    EXPECT_EQ(LibraryListContent::title(Filter::Kinds::recordings), "Recordings");
}

struct LibraryListModelTest : ::testing::Test, testing::SidebarFixture {
    int told = 0;
    SidebarLibraryListModel model{*scene, sidebarServices()};
    Observable::Subscription watching = model.rows().observe([this] { ++told; });
};

TEST_F(LibraryListModelTest, RowsAreKeyedByWhatTheyShowAndAnItemListedTwiceIsShownOnce) {
    EXPECT_EQ(model.rows().keys(), (Keys{"emptyPicture", "emptyText"}));
    EXPECT_EQ(model.title(), "Chats and canvases");

    library.shown.pinned = {item(Kind::chat, "p1")};
    library.shown.sections = {{"Today", {item(Kind::canvas, "k1"), item(Kind::chat, "p1")}},
                              {"", {item(Kind::chat, "c1")}}};
    recordings.capture = SidebarRecordings::Capture{"Standup", true, 245};
    library.changed.notify();
    EXPECT_EQ(model.rows().keys(), (Keys{"liveRow", "section:Pinned", "row:p1", "section:Today", "row:k1", "row:c1"}));
    EXPECT_EQ(model.rows()[0].capture, recordings.capture);
    EXPECT_TRUE(model.rows()[4].mixed);
    EXPECT_EQ(model.rows().lastDiff(), (ui::RowDiff{.removed = {0, 1}, .inserted = {0, 1, 2, 3, 4, 5}}));

    // A single kind: the title follows, the rows no longer mix kinds, the live row goes.
    Filter chats;
    chats.kinds = Filter::Kinds::chats;
    scene->sidebar().setFilter(chats);
    EXPECT_EQ(model.title(), "Chats");
    EXPECT_EQ(model.rows().lastDiff(), (ui::RowDiff{.removed = {0}, .changed = {1, 3, 4}}));
    EXPECT_FALSE(model.rows()[3].mixed);
}

TEST_F(LibraryListModelTest, AChangeToOneItemOrTheCaptureChangesThatRowAlone) {
    std::vector<LibraryItem> items;
    for (int i = 0; i < 30; ++i) items.push_back(item(Kind::chat, "c" + std::to_string(i)));
    library.shown.sections = {{"Today", items}};
    recordings.capture = SidebarRecordings::Capture{"Standup", true, 10};
    library.changed.notify();
    const int before = told;

    // Nothing new: nothing is told.
    model.refresh();
    EXPECT_EQ(told, before);

    library.shown.sections[0].items[7].title = "Renamed";
    library.changed.notify();
    EXPECT_EQ(told, before + 1);
    EXPECT_EQ(model.rows().lastDiff(), (ui::RowDiff{.changed = {9}}));  // live row, caption, then the items

    recordings.capture->elapsedSeconds = 11;
    recordings.changed.notify();
    EXPECT_EQ(model.rows().lastDiff(), (ui::RowDiff{.changed = {0}}));

    // A running job of one chat: its badge, on its row alone.
    Job running;
    running.state.phase = JobPhase::running;
    model.setJobs({{ItemRef::chat("c3"), {running}}});
    EXPECT_EQ(model.rows().lastDiff(), (ui::RowDiff{.changed = {5}}));
    EXPECT_TRUE(model.rows()[5].badge.has_value());

    // The search goes to the library.
    model.setSearch("road");
    EXPECT_EQ(library.lastSearch, "road");
}

// The capture's clock, once a second, changes the live row alone in place: the library is asked for nothing and
// the list keeps its shape. While the list cannot be seen the ticks wait; seen again, the row catches up at once.
TEST_F(LibraryListModelTest, AClockTickChangesTheLiveRowAloneAndWaitsWhileTheListCannotBeSeen) {
    std::vector<LibraryItem> items;
    for (int i = 0; i < 30; ++i) items.push_back(item(Kind::recording, "r" + std::to_string(i)));
    library.shown.sections = {{"Today", items}};
    recordings.capture = SidebarRecordings::Capture{"Standup", true, 10};
    library.changed.notify();
    const auto tick = [this](double seconds) {
        recordings.capture->elapsedSeconds = seconds;
        recordings.ticked.notify();
    };
    int refreshes = 0;
    auto refreshing = model.changes().observe([&] { ++refreshes; });
    library.lastSearch = "not asked";
    const int before = told;

    tick(11);
    EXPECT_EQ(told, before + 1);
    EXPECT_EQ(model.rows().lastDiff(), (ui::RowDiff{.changed = {0}}));
    EXPECT_EQ(model.rows()[0].capture, recordings.capture);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(library.lastSearch, "not asked");

    model.setSeen(false);
    tick(12);
    tick(13);
    EXPECT_EQ(told, before + 1);
    EXPECT_EQ(model.rows()[0].capture->elapsedSeconds, 11);
    model.setSeen(true);
    EXPECT_EQ(told, before + 2);
    EXPECT_EQ(model.rows().lastDiff(), (ui::RowDiff{.changed = {0}}));
    EXPECT_EQ(model.rows()[0].capture->elapsedSeconds, 13);
    // Seen again with no tick missed: nothing to tell.
    model.setSeen(false);
    model.setSeen(true);
    EXPECT_EQ(told, before + 2);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(library.lastSearch, "not asked");

    // A filter that hides the live row: its ticks touch no row.
    Filter chats;
    chats.kinds = Filter::Kinds::chats;
    scene->sidebar().setFilter(chats);
    const int filtered = told;
    tick(14);
    EXPECT_EQ(told, filtered);
}

}  // namespace
}  // namespace orvan
