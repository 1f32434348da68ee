/*
 * Tests the row widget and the list view on a real LauncherItemRows model: each list test sets the
 * model's content and reads back what the rows show, which callbacks came and where the scroll bar
 * stands. The fixture only records clicks and hovers and does not answer them, so a test that
 * wants the highlight to follow the pointer sets the model again itself. Positions are worked out
 * from rows 58 apart below a top margin of 10.
 */
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "launcher/panel/items/LauncherItemListView.h"
#include "tests/support/ui/WidgetCount.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

// Leaves the output mode at its default, which the rows are expected to badge as "show".
Action action(std::string id, std::optional<std::string> alias = std::nullopt, std::string icon = "sparkles") {
    Action a;
    a.id = id;
    a.title = "Action " + id;
    a.subtitle = "Does " + id;
    a.alias = std::move(alias);
    a.iconName = std::move(icon);
    return a;
}

// The ids are "0", "1" and so on, so lists of different lengths share their first items, and the
// view can match those rows from one content to the next.
std::vector<LauncherItem> actions(int count) {
    std::vector<LauncherItem> items;
    for (int i = 0; i < count; ++i) items.push_back({action(std::to_string(i))});
    return items;
}

class ItemListTests : public ::testing::Test {
protected:
    ItemListTests() {
        list = new LauncherItemListView(
            rows, [this](const LauncherItem& item) { ran.push_back(item.id()); },
            [this](int position) { hovered.push_back(position); }, &window);
        window.resize(480, 300);
        // At 300 high the view shows five whole rows: 10 of margin and 5 times 58.
        list->setGeometry(0, 0, 480, 300);
        window.show();
    }
    // Declared before the window, so destroyed after it: the window owns the list, and the list
    // refers to this model.
    LauncherItemRows rows;
    QWidget window;
    LauncherItemListView* list;
    std::vector<std::string> ran;
    std::vector<int> hovered;
};

TEST_F(ItemListTests, RowsDrawTheirItemsWithCapsOnlyWhereTheyBelong) {
    rows.set({{{action("fix", "fx")}, {action("odd", std::nullopt, "no.such.symbol")}, {LauncherItem::Files{}}},
                      0,
                      "quick",
                      std::nullopt});
    ASSERT_EQ(list->rowCount(), 3u);
    EXPECT_EQ(list->row(0)->keyCaps(), (std::vector<std::string>{"fx", "\u23CE"}));
    // Neither highlighted nor given an alias or a shortcut, so no cap at all.
    EXPECT_TRUE(list->row(1)->keyCaps().empty());
    EXPECT_EQ(list->row(1)->iconSymbol(), "rectangle");
    EXPECT_EQ(list->row(2)->iconSymbol(), "folder.badge.magnifyingglass");
    EXPECT_EQ(list->row(0)->badge(), "show");
    EXPECT_EQ(list->row(0)->objectName(), "row:action:fix");
    EXPECT_FALSE(list->emptyText()->isVisible());
}

TEST(LauncherItemRowTest, AnActionWithoutSubtitleHasItsTitleCentredOnTheRow) {
    // Where the title's ink stands, as the middle of the rows the text column inks.
    auto inkMiddle = [](const std::string& subtitle) {
        Action a = action("fix");
        a.title = "Fix grammar";
        a.subtitle = subtitle;
        // Not highlighted: the highlight's fill would ink the full height and hide where the text
        // stands.
        LauncherItemRow row({a}, 0, false);
        row.resize(480, static_cast<int>(LauncherItemRow::kHeight));
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // no background: only what the row draws
        int top = image.height();
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 60; x < 200; ++x)
                if (qAlpha(image.pixel(x, y)) > 64) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return (top + bottom) / 2.0;
    };
    // Leaves 3 for letters whose ink is not centred in their line. A title still making room for
    // an absent subtitle would stand higher by half that line, well beyond 3.
    EXPECT_NEAR(inkMiddle(""), LauncherItemRow::kHeight / 2, 3);
    EXPECT_NEAR(inkMiddle("Correct spelling and grammar"), LauncherItemRow::kHeight / 2, 3);  // the two lines together
}

TEST_F(ItemListTests, AnActionsShortcutShowsBeforeItsAliasAndAChangedOneRedrawsThatRow) {
    LauncherItemListContent content{{{action("fix", "fx")}, {action("odd")}, {LauncherItem::Files{}}}, 1, "quick"};
    // The "gone" entry names no action in the list and must show nowhere.
    content.shortcuts = {{"fix", "Ctrl+Shift+K"}, {"gone", "Ctrl+G"}};
    rows.set(content);
    LauncherItemRow* first = list->row(0);
    EXPECT_EQ(first->keyCaps(), (std::vector<std::string>{"Ctrl+Shift+K", "fx"}));
    EXPECT_EQ(list->row(1)->keyCaps(), std::vector<std::string>{"\u23CE"});
    EXPECT_TRUE(list->row(2)->keyCaps().empty());

    // Only the shortcuts change: the same row shows the new one.
    content.shortcuts = {{"odd", "Ctrl+O"}};
    rows.set(content);
    // The same widget as before: a changed shortcut updates the row in place.
    EXPECT_EQ(list->row(0), first);
    EXPECT_EQ(first->keyCaps(), std::vector<std::string>{"fx"});
    EXPECT_EQ(list->row(1)->keyCaps(), (std::vector<std::string>{"Ctrl+O", "\u23CE"}));
}

TEST_F(ItemListTests, EmptyTextsFollowTheTabAndTheMessageLineComesUnderThem) {
    rows.set({{}, 0, "bexil-apps", std::nullopt});
    EXPECT_EQ(list->emptyText()->text(), "No matching applications");
    EXPECT_FALSE(list->messageText()->isVisible());
    rows.set({{}, 0, "quick", "Couldn\u2019t open Gedit: gone"});
    EXPECT_EQ(list->emptyText()->text(), "No matching actions \u2014 keep typing to Ask Orvan");
    ASSERT_TRUE(list->messageText()->isVisible());
    // Lets the layout place the newly shown message box before the two positions are compared.
    QApplication::processEvents();
    EXPECT_GT(list->messageText()->mapTo(list, QPoint()).y(), list->emptyText()->mapTo(list, QPoint()).y());
    EXPECT_EQ(list->messageText()->text(), "Couldn\u2019t open Gedit: gone");
}

TEST_F(ItemListTests, AChangeTouchesOnlyTheRowsThatChangedAndClicksAndHoverReachTheHost) {
    rows.set({actions(5), 0, "quick", std::nullopt});
    LauncherItemRow* third = list->row(2);
    // Counts from here on, after the first five rows were built, so that any widget made by the
    // next change shows up.
    testing::WidgetCount count;
    std::vector<LauncherItem> fewer = actions(5);
    fewer.erase(fewer.begin());  // "0" goes: the others move up and keep their widgets
    // The list is now "1" to "4", so index 1 is action "2", which stood at index 2 before.
    rows.set({fewer, 1, "quick", std::nullopt});
    EXPECT_EQ(count.created(), 0u);
    EXPECT_EQ(list->row(1), third);
    EXPECT_TRUE(third->isHighlighted());
    EXPECT_EQ(third->position(), 1);

    QTest::mouseClick(third, Qt::LeftButton);
    EXPECT_EQ(ran, std::vector<std::string>{"action:2"});
    // Sent straight to the row, so the test does not depend on where the real pointer is. The row
    // must report its new position, 3, not the 4 it had before the first item went.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(list->row(3), &enter);
    EXPECT_EQ(hovered, std::vector<int>{3});
}

TEST_F(ItemListTests, RowsThatComeUnderAPointerAtRestLeaveTheHighlightWhereItIs) {
    // A letter brings rows; the pointer, untouched, rests where the fourth will stand: Return still runs the
    // first, as highlighted.
    rows.set({actions(1), 0, "quick", std::nullopt});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The height 212 is the margin of 10, three rows of 58, and 28 to reach the middle of the
    // fourth.
    QCursor::setPos(window.mapToGlobal(QPoint(240, 10 + 3 * 58 + 28)));
    QApplication::processEvents();
    // Drops whatever placing the pointer itself reported; only the rows brought next are under
    // test.
    hovered.clear();
    rows.set({actions(8), 0, "quick", std::nullopt});
    QApplication::processEvents();
    // The message reads hovered.front() only on failure, when there is an entry to read.
    EXPECT_TRUE(hovered.empty()) << "the row under the pointer took the highlight: " << hovered.front();
}

TEST_F(ItemListTests, TheHighlightIsKeptInViewAndAnIndexOutsideScrollsNothing) {
    rows.set({actions(20), 0, "quick", std::nullopt});
    QApplication::processEvents();
    QScrollBar* bar = list->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    rows.set({actions(20), 12, "quick", std::nullopt});
    const QRect row(list->row(12)->mapTo(list->widget(), QPoint()), list->row(12)->size());
    // Row 12 spans 706 to 762 in the column, so a view 300 high must scroll to 462. The 1 is added
    // because QRect::bottom() is the last pixel inside the rectangle.
    EXPECT_EQ(bar->value(), row.bottom() + 1 - list->viewport()->height());  // just enough to show it
    rows.set({actions(20), 10, "quick", std::nullopt});              // already visible: no scroll
    EXPECT_EQ(bar->value(), row.bottom() + 1 - list->viewport()->height());
    // The pointer entering a row that is only partly shown moves the highlight there without scrolling.
    const int scrolled = bar->value();
    // At 462 this is 462 / 58 = 7, the row spanning 416 to 472, of which only the last 10 are in
    // view. The event below enters it at 50, inside that strip.
    LauncherItemRow* partly = list->row(static_cast<std::size_t>(scrolled / 58));  // the row cut by the top edge
    QEnterEvent enter(QPointF(5, 50), QPointF(5, 50), QPointF(5, 50));
    QApplication::sendEvent(partly, &enter);
    // Plays the host's part, moving the highlight to the row just hovered.
    rows.set({actions(20), hovered.back(), "quick", std::nullopt});
    EXPECT_TRUE(partly->isHighlighted());
    EXPECT_EQ(bar->value(), scrolled);
    const int before = bar->value();
    rows.set({actions(3), 7, "quick", std::nullopt});
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(list->row(i)->isHighlighted());
    // Not an equality: three rows fit in the view, so the scroll range may shrink and take the
    // value down with it.
    EXPECT_LE(bar->value(), before);
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

TEST_F(ItemListTests, LongListsBuildRowsOnlyNearTheView) {
    rows.set({actions(700), 0, "quick", std::nullopt});
    EXPECT_EQ(list->rowCount(), 700u);
    EXPECT_LE(list->builtRowCount(), 40u);
    // Row 100 would start at 5810, far below the view, so it has no widget.
    EXPECT_EQ(list->row(100), nullptr);
    rows.set({actions(700), 300, "quick", std::nullopt});  // the arrow keys went far down
    ASSERT_NE(list->row(300), nullptr);
    EXPECT_TRUE(list->row(300)->isHighlighted());
    EXPECT_FALSE(list->row(300)->visibleRegion().isEmpty());
    EXPECT_LE(list->builtRowCount(), 80u);
    rows.set({actions(650), 0, "quick", std::nullopt});  // a keystroke, the highlight back on the first row
    EXPECT_FALSE(list->row(0)->visibleRegion().isEmpty());
    EXPECT_EQ(list->row(300), nullptr) << "rows far out of view go";
    EXPECT_LE(list->builtRowCount(), 80u);
    QApplication::processEvents();  // the scroll range follows the shorter column
    // The selection stays on row 0 here, so scrolling alone must get the last row, 649, built.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());  // scrolling builds what it reaches
    ASSERT_NE(list->row(649), nullptr);
    EXPECT_FALSE(list->row(649)->visibleRegion().isEmpty());
}

}  // namespace
}  // namespace orvan
