#include "windows/views/SidebarLibraryList.h"

#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/design/TextView.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/views/SidebarItemRow.h"
#include "windows/views/SidebarTesting.h"

namespace orvan {
namespace {

using testing::item;
using Kind = LibraryItem::Kind;
using Filter = LibraryFilter;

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

    library.shown.pinned = {item(Kind::chat, "p")};
    EXPECT_EQ(LibraryListContent::make(library, "x", filter, false).empty, std::nullopt);
    EXPECT_EQ(library.lastSearch, "x");

    EXPECT_EQ(LibraryListContent::title(Filter::Kinds::all), "Chats and canvases");
    EXPECT_EQ(LibraryListContent::title(Filter::Kinds::recordings), "Recordings");
}

struct LibraryListTest : ::testing::Test, testing::SidebarFixture {
    // Rows of an earlier build are deleted once control is back in the event loop.
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        loop.runUntilIdle();
    }

    // The objectNames of the list's children from the top, rows and section titles only.
    std::vector<std::string> shown(SidebarLibraryList& list) {
        std::vector<std::string> out;
        for (QWidget* w : list.findChildren<QWidget*>()) {
            const std::string name = w->objectName().toStdString();
            if (name.starts_with("row:") || name.starts_with("section:") || name == "liveRow" || name == "emptyText")
                out.push_back(name);
        }
        return out;
    }
};

TEST_F(LibraryListTest, PinnedThenSectionsThenTheLiveRowFirstWhileCapturing) {
    library.shown.pinned = {item(Kind::chat, "p1")};
    library.shown.sections = {{"Today", {item(Kind::canvas, "k1"), item(Kind::recording, "r1")}},
                              {"Older", {item(Kind::chat, "c1")}}};
    recordings.capture = SidebarRecordings::Capture{"Standup", true, 245};
    SidebarLibraryList list(*scene, sidebarServices());
    list.resize(260, 500);
    list.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(list.findChild<ui::TextView*>("listTitle")->text(), "Chats and canvases");
    EXPECT_EQ(shown(list), (std::vector<std::string>{"liveRow", "section:Pinned", "row:p1", "section:Today", "row:k1",
                                                     "row:r1", "section:Older", "row:c1"}));
    EXPECT_EQ(list.findChild<QWidget*>("liveRow")->accessibleName(), "Recording: Standup");
    EXPECT_EQ(list.findChild<ui::TextView*>("elapsed")->text(), "04:05");
    EXPECT_NE(list.findChild<SidebarItemRow*>("row:k1")->findChild<QWidget*>("kindIcon"), nullptr);

    // Showing the list loads the library.
    loop.runUntilIdle();
    EXPECT_EQ(library.calls, (std::vector<std::string>{"reload"}));

    // The live row opens the recorder.
    QTest::mouseClick(list.findChild<QWidget*>("liveRow"), Qt::LeftButton);
    EXPECT_EQ(scene->navigation().page(), MainNavigation::Page::recorder());

    // A single kind: no kind icons, no live row for chats, the title follows.
    Filter filter;
    filter.kinds = Filter::Kinds::chats;
    scene->sidebar().setFilter(filter);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.findChild<ui::TextView*>("listTitle")->text(), "Chats");
    EXPECT_EQ(list.findChild<QWidget*>("liveRow"), nullptr);
    EXPECT_EQ(list.findChild<SidebarItemRow*>("row:k1")->findChild<QWidget*>("kindIcon"), nullptr);
}

TEST_F(LibraryListTest, AnEmptyLibrarySaysSoUnderTheHeader) {
    SidebarLibraryList list(*scene, sidebarServices());
    list.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(list), (std::vector<std::string>{"emptyText"}));
    EXPECT_EQ(list.findChild<ui::TextView*>("emptyText")->text(), "Nothing here yet");
    EXPECT_NE(list.findChild<QWidget*>("filterButton"), nullptr);
}

}  // namespace
}  // namespace orvan
