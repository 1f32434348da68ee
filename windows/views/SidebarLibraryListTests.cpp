#include "windows/views/SidebarLibraryList.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "art/views/WovenViews.h"
#include "tests/support/ui/PaintLog.h"
#include "tests/support/ui/WidgetCount.h"
#include "tests/support/windows/SidebarTesting.h"
#include "ui/design/TextView.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/views/SidebarItemRow.h"

namespace orvan {
namespace {

using testing::item;
using Kind = LibraryItem::Kind;
using Filter = LibraryFilter;

struct LibraryListTest : ::testing::Test, testing::SidebarFixture {
    // Rows of an earlier build are deleted once control is back in the event loop.
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        loop.runUntilIdle();
    }

    // The rows from the top: each key is its widget's objectName (or that of the widget inside it).
    std::vector<std::string> shown(SidebarLibraryList& list) {
        std::vector<std::string> out;
        for (const LibraryListRow& row : list.rows()) {
            const QString name = QString::fromStdString(row.key);
            if (list.findChild<QWidget*>(name) != nullptr) out.push_back(row.key);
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

// A window shown as the app becomes active asks the service once; coming back to the app later asks again.
TEST_F(LibraryListTest, TheAppBecomingActiveWhileTheListLoadsAsksOnce) {
    SidebarLibraryList list(*scene, sidebarServices());
    list.show();
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    QCoreApplication::processEvents();
    loop.runUntilIdle();
    EXPECT_EQ(library.calls, (std::vector<std::string>{"reload"}));

    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    loop.runUntilIdle();
    EXPECT_EQ(library.calls, (std::vector<std::string>{"reload", "reload"}));
}

TEST_F(LibraryListTest, AnEmptyLibrarySaysSoUnderTheHeader) {
    SidebarLibraryList list(*scene, sidebarServices());
    list.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(list), (std::vector<std::string>{"emptyPicture", "emptyText"}));
    EXPECT_EQ(list.findChild<ui::TextView*>("emptyText")->text(), "Nothing here yet");
    const auto widgets = list.findChildren<QWidget*>();
    EXPECT_TRUE(std::any_of(widgets.begin(), widgets.end(),
                            [](QWidget* w) { return dynamic_cast<WovenScene*>(w) != nullptr; }));
    EXPECT_NE(list.findChild<QWidget*>("filterButton"), nullptr);

    // A refined filter that matches nothing says so, without the picture.
    LibraryFilter refined;
    refined.grouping = LibraryFilter::Grouping::type;
    scene->sidebar().setFilter(refined);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(list), (std::vector<std::string>{"emptyText"}));
    EXPECT_EQ(list.findChild<ui::TextView*>("emptyText")->text(), "Nothing matches the filter");
}

TEST_F(LibraryListTest, AChangeToOneItemTouchesItsRowAloneAndKeepsHoverAndFocus) {
    std::vector<LibraryItem> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(item(Kind::chat, "c" + std::to_string(i), "Chat " + std::to_string(i)));
    library.shown.sections = {{"Today", items}};
    SidebarLibraryList list(*scene, sidebarServices());
    list.resize(260, 600);
    list.show();
    QCoreApplication::processEvents();
    auto rowWidgets = [&] {
        std::vector<QWidget*> out;
        for (const LibraryListRow& row : list.rows())
            out.push_back(list.findChild<QWidget*>(QString::fromStdString(row.key)));
        return out;
    };
    const std::vector<QWidget*> before = rowWidgets();
    auto* hovered = list.findChild<SidebarItemRow*>("row:c3");
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(hovered, &enter);
    ASSERT_TRUE(hovered->hovered());
    auto* focused = list.findChild<SidebarItemRow*>("row:c5");
    focused->setFocusPolicy(Qt::StrongFocus);
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    focused->setFocus();
    ASSERT_TRUE(focused->hasFocus());

    // A new title for one chat: its row shows it, no widget is made, the others stay as they were.
    testing::WidgetCount made;
    library.shown.sections[0].items[20].title = "Renamed";
    library.changed.notify();
    EXPECT_EQ(made.created(), 0u);
    EXPECT_EQ(list.model().rows().lastDiff(), (ui::RowDiff{.changed = {21}}));  // the caption, then c0..: its row alone
    EXPECT_EQ(list.findChild<SidebarItemRow*>("row:c20")->findChild<ui::TextView*>("title")->text(), "Renamed");
    EXPECT_EQ(rowWidgets(), before);
    EXPECT_TRUE(hovered->hovered());
    EXPECT_TRUE(focused->hasFocus());

    // A new item on top: one row is made, the rest move down as they are.
    std::size_t oneRow = 0;
    {
        testing::WidgetCount single;
        SidebarItemRow row(item(Kind::chat, "x"), {}, true, *scene, sidebarServices());
        oneRow = single.created();
    }
    made.reset();
    library.shown.sections[0].items.insert(library.shown.sections[0].items.begin(), item(Kind::chat, "new", "New"));
    library.changed.notify();
    EXPECT_EQ(shown(list)[1], "row:new");
    EXPECT_EQ(made.created(), oneRow);
    EXPECT_EQ(list.findChild<SidebarItemRow*>("row:c3"), hovered);
}

// A tick of the capture's clock makes no widget and repaints the live row's clock alone; while the window is
// minimised it changes and paints nothing, and restored, the clock is right at its first paint.
TEST_F(LibraryListTest, AClockTickRepaintsTheLiveRowsClockAloneAndNothingWhileMinimised) {
    std::vector<LibraryItem> items;
    for (int i = 0; i < 8; ++i) items.push_back(item(Kind::recording, "r" + std::to_string(i)));
    library.shown.sections = {{"Today", items}};
    recordings.capture = SidebarRecordings::Capture{"Standup", false, 65};  // paused: its dot rests
    SidebarLibraryList list(*scene, sidebarServices());
    list.resize(260, 600);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QApplication::processEvents();
    auto* clock = list.findChild<ui::TextView*>("elapsed");
    ASSERT_EQ(clock->text(), "01:05");
    const QRegion clockArea(QRect(clock->mapTo(&list, QPoint(0, 0)), clock->size()));
    const auto tick = [this](double seconds) {
        recordings.capture->elapsedSeconds = seconds;
        recordings.ticked.notify();
        QApplication::processEvents();
    };

    testing::WidgetCount made;
    testing::PaintLog paints;
    tick(66);
    EXPECT_EQ(made.created(), 0u);
    EXPECT_EQ(clock->text(), "01:06");
    EXPECT_TRUE(paints.painted(clock));
    EXPECT_EQ(paints.region(list).subtracted(clockArea), QRegion());

    list.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    paints.clear();
    tick(67);
    tick(68);
    EXPECT_EQ(paints.paints(), 0u);
    EXPECT_EQ(clock->text(), "01:06");

    testing::FirstPaint<QString> restored(*clock, [clock] { return clock->text(); });
    list.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_EQ(restored.value, "01:08");
    EXPECT_EQ(made.created(), 0u);
}

}  // namespace
}  // namespace orvan
