// The lazy list on Qt's offscreen platform: only rows near the shown part are built, kept rows keep their
// widgets, and what is shown stays in place while rows above it change.
#include "ui/design/LazyList.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvan::ui {
namespace {

constexpr int kRow = 20;
constexpr int kSpacing = 2;
constexpr int kStride = kRow + kSpacing;

// A row: a line edit (so focus and typed text show whether its widget survived), `kRow` high, or as high as
// `area` pixels of text wrapped at its width.
class Line final : public QLineEdit {
public:
    Line(const std::string& text, int area) : QLineEdit(QString::fromStdString(text)), area_(area) {
        if (area_ == 0) setFixedHeight(kRow);
    }
    void setArea(int area) {
        area_ = area;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return area_ > 0; }
    int heightForWidth(int width) const override { return area_ > 0 ? area_ / std::max(1, width) : -1; }

private:
    int area_;
};

// A list of lines in a scroll area 300 × 200, counting the rows it builds and brings up to date.
class LazyListTest : public ::testing::Test {
protected:
    QScrollArea area;
    LazyList* list = nullptr;
    std::vector<std::string> keys;
    std::map<std::string, std::string> texts;
    std::map<std::string, int> areas;  // rows of text wrapped at the width; the others are kRow high
    int estimated = kRow;
    int made = 0;
    int updated = 0;
    std::vector<std::size_t> told;

    void SetUp() override { make(LazyList::Options{.spacing = kSpacing, .letGo = true}); }
    void make(LazyList::Options options) {
        area.setWidgetResizable(true);
        area.resize(300, 200);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        list = new LazyList({.make = [this](std::size_t i) -> QWidget* {
                                 ++made;
                                 auto* line = new Line(texts[keys[i]], areas[keys[i]]);
                                 line->setObjectName(QString::fromStdString(keys[i]));
                                 return line;
                             },
                             .update =
                                 [this](QWidget* row, std::size_t i) {
                                     ++updated;
                                     static_cast<Line*>(row)->setText(QString::fromStdString(texts[keys[i]]));
                                     static_cast<Line*>(row)->setArea(areas[keys[i]]);
                                 },
                             .estimate = [this](std::size_t, int) { return estimated; },
                             .built = [this](QWidget*, std::size_t i) { told.push_back(i); }},
                            options);
        column->addWidget(list);
        column->addStretch(1);
        area.setWidget(content);
        area.show();
    }
    void show(std::vector<std::string> next, const std::function<bool(const std::string&)>& changed = {}) {
        const std::vector<std::string> before = keys;
        keys = next;
        list->apply(keys, diffKeys(before, keys,
                                   [&](std::size_t was, std::size_t) { return !changed || !changed(before[was]); }));
        settle();
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    QString text(std::size_t index) const {
        auto* line = static_cast<QLineEdit*>(list->rowAt(index));
        return line ? line->text() : QString();
    }
    QScrollBar& bar() { return *area.verticalScrollBar(); }
    // Where a built row stands on screen, from the viewport's top.
    int onScreen(std::size_t index) { return list->rowAt(index)->mapTo(area.viewport(), QPoint(0, 0)).y(); }
    void fill(int count, const std::string& prefix = "row ") {
        for (const auto& key : numbered(count)) texts[key] = prefix + key;
    }
    static std::vector<std::string> numbered(int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) out.push_back("k" + std::to_string(i));
        return out;
    }
};

TEST_F(LazyListTest, BuildsTheRowsNearTheShownPartOnly) {
    fill(500);
    show(numbered(500));
    EXPECT_EQ(list->count(), 500u);
    EXPECT_EQ(list->height(), 500 * kStride - kSpacing);
    EXPECT_GT(list->builtCount(), 9u);  // the 200 shown pixels and more
    EXPECT_LT(list->builtCount(), 100u);
    EXPECT_EQ(made, static_cast<int>(list->builtCount()));
    EXPECT_EQ(told, list->builtRows());
    EXPECT_EQ(text(0), "row k0");
    EXPECT_EQ(list->rowAt(499), nullptr);

    // Scrolled to the end: the last rows are built in their places, the first ones are gone.
    bar().setValue(bar().maximum());
    ASSERT_NE(list->rowAt(499), nullptr);
    EXPECT_EQ(list->rowAt(499)->geometry(), QRect(0, 499 * kStride, list->width(), kRow));
    EXPECT_TRUE(list->rowAt(499)->isVisible());
    EXPECT_EQ(list->rowAt(0), nullptr);
    EXPECT_LT(list->builtCount(), 100u);
    // Back at the top, the first row is built again.
    bar().setValue(0);
    EXPECT_EQ(text(0), "row k0");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A jump to the far end builds the rows in view at once and the rest of the reach on the loop's next turn; rows
// appended are listed by themselves and keep every row that stands.
TEST_F(LazyListTest, AJumpBuildsWhatIsInViewFirstAndAppendedRowsAreAddedAlone) {
    delete area.takeWidget();
    make(LazyList::Options{.spacing = kSpacing, .letGo = true, .deferReach = true});
    fill(502);
    show(numbered(500));
    bar().setValue(bar().maximum());
    const std::size_t inView = 200 / kStride + 2;
    EXPECT_NE(list->rowAt(499), nullptr);
    EXPECT_LE(list->builtCount(), inView);
    EXPECT_EQ(list->rowAt(499 - inView - 2), nullptr);  // in reach, not yet built
    QCoreApplication::processEvents();
    EXPECT_NE(list->rowAt(499 - inView - 2), nullptr);
    EXPECT_GT(list->builtCount(), inView);

    QWidget* last = list->rowAt(499);
    const int madeBefore = made;
    keys = numbered(502);
    list->apply(keys, RowDiff{.inserted = {500, 501}});
    settle();
    EXPECT_EQ(list->count(), 502u);
    EXPECT_EQ(list->keys(), keys);
    EXPECT_EQ(list->indexOf("k501"), 501u);
    EXPECT_EQ(list->rowAt(499), last);
    EXPECT_EQ(updated, 0);
    EXPECT_EQ(list->height(), 502 * kStride - kSpacing);
    bar().setValue(bar().maximum());
    ASSERT_NE(list->rowAt(501), nullptr);
    EXPECT_EQ(list->rowAt(501)->geometry().top(), 501 * kStride);
    EXPECT_EQ(made, madeBefore + 2);
}

TEST_F(LazyListTest, RowsAddedAtTheEndKeepEveryRowThatStands) {
    fill(12);
    show(numbered(10));
    QWidget* first = list->rowAt(0);
    const int madeBefore = made;
    // Two rows more, and the first one's text changed: only it is brought up to date, the new ones are built
    // in their places.
    texts["k0"] = "changed";
    show(numbered(12), [](const std::string& key) { return key == "k0"; });
    EXPECT_EQ(list->rowAt(0), first);
    EXPECT_EQ(text(0), "changed");
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(list->count(), 12u);
    EXPECT_EQ(list->indexOf("k11"), 11u);
    EXPECT_EQ(list->height(), 12 * kStride - kSpacing);
    ASSERT_NE(list->rowAt(11), nullptr);
    EXPECT_EQ(list->rowAt(11)->geometry().top(), 11 * kStride);
    EXPECT_EQ(made, madeBefore + 2);
}

TEST_F(LazyListTest, AChangeTouchesTheRowsItChangedAndKeepsWhatIsShown) {
    fill(300);
    show(numbered(300));
    bar().setValue(bar().maximum());
    QWidget* last = list->rowAt(299);
    QWidget* before = list->rowAt(298);
    const int lastOnScreen = onScreen(299);
    const int scrolled = bar().value();
    made = 0;

    // A new row at the top, one built row changed and one far row changed: the built rows keep their widgets and
    // their places on screen; the far row is not touched until it is built, then shows its new text.
    auto next = numbered(300);
    next.insert(next.begin(), "new");
    texts["new"] = "row new";
    texts["k298"] = "changed";
    texts["k1"] = "changed far";
    show(next, [](const std::string& key) { return key == "k298" || key == "k1"; });
    EXPECT_EQ(made, 0);
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(list->rowAt(300), last);
    EXPECT_EQ(last->y(), 300 * kStride);
    EXPECT_EQ(list->rowAt(299), before);
    EXPECT_EQ(text(299), "changed");
    EXPECT_EQ(bar().value(), scrolled + kStride);
    EXPECT_EQ(onScreen(300), lastOnScreen);
    EXPECT_EQ(list->rowAt(0), nullptr);  // the new top row is far from the shown part
    bar().setValue(0);
    EXPECT_EQ(text(2), "changed far");

    // Rows whose keys left the list go.
    bar().setValue(bar().maximum());
    last = list->rowAt(300);
    show({"k299"});
    EXPECT_EQ(list->count(), 1u);
    EXPECT_EQ(list->rowAt(0), last);
    EXPECT_EQ(list->builtCount(), 1u);
    EXPECT_EQ(last->y(), 0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A list whose owner keeps its end in view is built from its end, and follows it until scrolled away.
TEST_F(LazyListTest, AListThatFollowsItsEndIsBuiltThere) {
    make(LazyList::Options{.spacing = kSpacing, .followsEnd = true});
    // The owner follows the end while the person stays there.
    auto follows = std::make_shared<bool>(true);
    QObject::connect(&bar(), &QScrollBar::valueChanged, &area,
                     [this, follows](int value) { *follows = value >= bar().maximum(); });
    QObject::connect(&bar(), &QScrollBar::rangeChanged, &area, [this, follows](int, int maximum) {
        if (*follows) bar().setValue(maximum);
    });
    fill(500);
    show(numbered(500));
    ASSERT_NE(list->rowAt(499), nullptr);
    EXPECT_EQ(list->rowAt(0), nullptr);
    EXPECT_EQ(bar().value(), bar().maximum());

    // Rows added at the end are built there; scrolled to the top, the list builds there and stops following.
    fill(520);
    show(numbered(520));
    ASSERT_NE(list->rowAt(519), nullptr);
    bar().setValue(0);
    EXPECT_EQ(text(0), "row k0");
    made = 0;
    fill(530);
    show(numbered(530));
    EXPECT_EQ(list->rowAt(529), nullptr);
    EXPECT_EQ(made, 0);
}

TEST_F(LazyListTest, AtTheTopRowsInsertedAboveAreShown) {
    fill(50);
    show(numbered(50));
    texts["new"] = "row new";
    auto next = numbered(50);
    next.insert(next.begin(), "new");
    show(next);
    EXPECT_EQ(bar().value(), 0);
    ASSERT_NE(list->rowAt(0), nullptr);
    EXPECT_EQ(onScreen(0), 0);
}

TEST_F(LazyListTest, TheFocusedRowStaysAndAGoneOnesFocusStaysInTheList) {
    auto* after = new QLineEdit(area.widget());  // next in the window's focus chain
    area.widget()->layout()->addWidget(after);
    fill(400);
    show(numbered(400));
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    auto* focused = static_cast<QLineEdit*>(list->rowAt(2));
    focused->setFocus();
    QTest::keyClicks(focused, "typed");

    // Far out of sight, the focused row is kept while its neighbours go.
    bar().setValue(bar().maximum());
    EXPECT_EQ(list->rowAt(2), focused);
    EXPECT_EQ(list->rowAt(3), nullptr);
    bar().setValue(0);
    EXPECT_EQ(list->rowAt(2), focused);
    EXPECT_EQ(focused->text(), "row k2typed");
    EXPECT_TRUE(focused->hasFocus());

    // Its row removed, the focus goes to the row that takes its place, not out of the list.
    auto next = numbered(400);
    next.erase(next.begin() + 2);
    show(next);
    EXPECT_EQ(QApplication::focusWidget(), list->row("k3"));
    EXPECT_FALSE(after->hasFocus());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(LazyListTest, TabGoesThroughTheBuiltRowsInTheListsOrder) {
    make(LazyList::Options{.spacing = kSpacing});  // rows stay once built
    fill(200);
    show(numbered(200));
    // Rows built out of order: the start, the end, then the middle.
    bar().setValue(bar().maximum());
    bar().setValue(bar().maximum() / 2);
    QWidget* first = list->rowAt(0);
    ASSERT_NE(first, nullptr);
    std::vector<std::size_t> reached;
    for (QWidget* w = first; w != nullptr && list->isAncestorOf(w) && reached.size() < 300; w = w->nextInFocusChain()) {
        if (const auto index = list->indexOf(w->objectName().toStdString())) reached.push_back(*index);
    }
    ASSERT_EQ(reached, list->builtRows());
}

TEST_F(LazyListTest, EstimatesStandForRowsUntilTheyAreBuiltAndTheShownRowKeepsItsPlace) {
    // Every row turns out twice its estimate (40 pixels of text at the list's width).
    area.setFrameShape(QFrame::NoFrame);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fill(400);
    for (const auto& key : numbered(400)) areas[key] = 40 * 300;
    show(numbered(400));
    ASSERT_EQ(list->width(), 300);
    EXPECT_EQ(list->rowHeight(0), 40);
    EXPECT_EQ(list->rowHeight(399), kRow);
    const int estimatedHeight = list->height();

    // Scrolled into the middle: the row at the top of the view keeps its place while the rows around it are
    // built and grow.
    std::size_t looked = 0;  // where the estimates put the view's top
    while (list->rowTop(looked + 1) <= 4000) ++looked;
    const int offset = list->rowTop(looked) - 4000;
    ASSERT_EQ(list->rowAt(looked), nullptr);
    bar().setValue(4000);
    settle();
    ASSERT_NE(list->rowAt(looked), nullptr);
    EXPECT_EQ(onScreen(looked), offset);
    EXPECT_GT(list->height(), estimatedHeight);
    for (const std::size_t i : list->builtRows()) {
        EXPECT_EQ(list->rowAt(i)->height(), 40);
        EXPECT_EQ(list->rowAt(i)->y(), list->rowTop(i));
        if (i > 0) EXPECT_EQ(list->rowTop(i), list->rowTop(i - 1) + list->rowHeight(i - 1) + kSpacing);
    }

    // A row that grows above the shown part does not move it; one narrower list remeasures every built row.
    const std::size_t above = list->builtRows().front();
    const int lookedOnScreen = onScreen(looked);
    static_cast<Line*>(list->rowAt(above))->setArea(100 * 300);
    QCoreApplication::sendPostedEvents(list, QEvent::LayoutRequest);
    settle();
    EXPECT_EQ(list->rowHeight(above), 100);
    EXPECT_EQ(onScreen(looked), lookedOnScreen);
    area.resize(200, 200);
    settle();
    EXPECT_EQ(list->rowAt(looked)->height(), 40 * 300 / list->width());
}

TEST(LazyListAloneTest, OutsideAScrollAreaEveryRowIsBuiltOnceShown) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    std::vector<std::string> keys = {"a", "b", "c"};
    int made = 0;
    auto* list = new LazyList({.make = [&](std::size_t) -> QWidget* {
                                   ++made;
                                   return new Line("x", 0);
                               },
                               .update = {},
                               .estimate = [](std::size_t, int) { return kRow; }});
    column->addWidget(list);
    list->apply(keys, RowDiff{.inserted = {0, 1, 2}});
    EXPECT_EQ(made, 0);  // not known yet where it is seen from
    window.show();
    EXPECT_EQ(list->builtCount(), 3u);
    EXPECT_TRUE(list->rowAt(2)->isVisible());
}

// A part of a built row grows (a streamed answer's last paragraph): the row, the list and the scroll area's range
// follow in the one pass of the event loop that handles the part's request, not a pass per layout on the way up.
TEST_F(LazyListTest, ARowWhosePartGrowsReachesTheScrollAreaInOnePass) {
    QScrollArea outer;
    outer.setWidgetResizable(true);
    outer.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer.resize(300, 200);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    Line* part = nullptr;
    auto* grown = new LazyList({.make = [&](std::size_t) -> QWidget* {
                                    auto* row = new QWidget();
                                    auto* rowColumn = new QVBoxLayout(row);
                                    rowColumn->setContentsMargins(0, 0, 0, 0);
                                    part = new Line("streaming", 100 * kRow);
                                    rowColumn->addWidget(part);
                                    return row;
                                },
                                .update = [](QWidget*, std::size_t) {},
                                .estimate = [](std::size_t, int) { return kRow; }});
    column->addWidget(grown);
    column->addStretch(1);
    outer.setWidget(content);
    outer.show();
    grown->apply({"answer"}, RowDiff::allInserted(1));
    settle();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(outer.verticalScrollBar()->maximum(), 0);

    part->setArea(part->width() * 500);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(grown->rowAt(0)->height(), 500);
    EXPECT_EQ(outer.verticalScrollBar()->maximum(), 500 - outer.viewport()->height());
}

}  // namespace
}  // namespace orvan::ui
