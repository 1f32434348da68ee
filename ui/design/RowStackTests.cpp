// The row stack on Qt's offscreen platform: kept rows keep their widgets, and nothing is built for rows
// that did not change.
#include "ui/design/RowStack.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ui/WidgetCount.h"
#include "ui/qt/Retire.h"

namespace orvan::ui {
namespace {

struct Row {
    std::string key;
    std::string text;
    bool operator==(const Row&) const = default;
};

// A line edit per row, so focus and typed text show whether a row's widget survived.
// Surrounded, the column stands between a field "before" and a button "after", both made before any row.
struct Stack {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* before = nullptr;
    RowStack* stack = nullptr;
    QPushButton* after = nullptr;
    std::vector<Row> shown;
    int updates = 0;

    explicit Stack(bool surrounded = false) {
        auto* layout = new QVBoxLayout(window.get());
        if (surrounded) {
            before = new QLineEdit(window.get());
            before->setObjectName("before");
            layout->addWidget(before);
        }
        stack = new RowStack(window.get());
        layout->addWidget(stack);
        stack->column()->addStretch(1);
        if (surrounded) {
            after = new QPushButton("after", window.get());
            after->setObjectName("after");
            after->setFocusPolicy(Qt::StrongFocus);
            layout->addWidget(after);
        }
    }
    void show(std::vector<Row> rows) {
        std::vector<std::string> keys;
        for (const Row& r : rows) keys.push_back(r.key);
        stack->apply(
            keys, diffKeys(stack->keys(), keys, [&](std::size_t a, std::size_t b) { return shown[a] == rows[b]; }),
            [&](std::size_t i) -> QWidget* {
                auto* edit = new QLineEdit(QString::fromStdString(rows[i].text));
                edit->setObjectName(QString::fromStdString(rows[i].key));
                if (rows[i].key.starts_with("caption")) edit->setFocusPolicy(Qt::NoFocus);
                return edit;
            },
            [&](QWidget* w, std::size_t i) {
                ++updates;
                static_cast<QLineEdit*>(w)->setPlaceholderText(QString::fromStdString(rows[i].text));
            });
        shown = std::move(rows);
    }
    // The keys in the order the layout shows the rows.
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        for (int i = 0; i < stack->column()->count(); ++i)
            if (QWidget* w = stack->column()->itemAt(i)->widget()) out.push_back(w->objectName().toStdString());
        return out;
    }
};

std::vector<Row> rows(int n) {
    std::vector<Row> out;
    for (int i = 0; i < n; ++i) out.push_back({"r" + std::to_string(i), "Row " + std::to_string(i)});
    return out;
}

TEST(RowStackTest, AChangeToOneRowTouchesThatRowAlone) {
    Stack s;
    s.show(rows(50));
    s.window->show();
    s.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.window.get()));
    std::map<std::string, QWidget*> before;
    for (std::size_t i = 0; i < s.stack->count(); ++i) before[s.stack->keys()[i]] = s.stack->rowAt(i);
    auto* focused = static_cast<QLineEdit*>(s.stack->row("r7"));
    focused->setFocus();
    QTest::keyClicks(focused, "typed");

    testing::WidgetCount made;
    auto next = rows(50);
    next[30].text = "Changed";
    s.show(next);
    EXPECT_EQ(made.created(), 0u);
    EXPECT_EQ(s.updates, 1);
    for (std::size_t i = 0; i < s.stack->count(); ++i) EXPECT_EQ(s.stack->rowAt(i), before[s.stack->keys()[i]]);
    EXPECT_TRUE(focused->hasFocus());
    EXPECT_EQ(focused->text(), "Row 7typed");
}

TEST(RowStackTest, InsertsRemovesAndMovesInPlaceKeepingTheOthers) {
    Stack s;
    s.show({{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}});
    s.window->show();
    QWidget* b = s.stack->row("b");
    QWidget* d = s.stack->row("d");

    testing::WidgetCount made;
    s.show({{"d", "D"}, {"b", "B"}, {"x", "X"}, {"a", "A"}});
    EXPECT_EQ(made.created(), 1u);  // x alone
    EXPECT_EQ(s.order(), (std::vector<std::string>{"d", "b", "x", "a"}));
    EXPECT_EQ(s.stack->row("b"), b);
    EXPECT_EQ(s.stack->row("d"), d);
    EXPECT_EQ(s.stack->row("c"), nullptr);
    EXPECT_TRUE(s.stack->row("x")->isVisible());  // shown at once, not on the next turn of the event loop
    EXPECT_EQ(s.updates, 0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s.window->findChild<QWidget*>("c"), nullptr);

    s.show({});
    EXPECT_TRUE(s.order().empty());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts the moves of the widgets it watches.
class MoveCount : public QObject {
public:
    int moves = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move) ++moves;
        return false;
    }
};

TEST(RowStackTest, RowsThatComeTogetherAreLaidOutOnceAndStandInPlaceAtOnce) {
    // Qt lays out a widget's parent before it shows it: rows shown one by one in a column on screen would each
    // lay out, and move, the rows already there.
    Stack s;
    s.show({{"kept", "Kept"}});
    s.window->resize(300, 2000);
    s.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.window.get()));
    QApplication::processEvents();
    MoveCount count;
    s.stack->row("kept")->installEventFilter(&count);
    std::vector<Row> next = rows(30);
    next.push_back({"kept", "Kept"});
    s.show(next);
    EXPECT_EQ(count.moves, 1) << "the kept row moved below the new ones once";
    int top = 0;
    for (std::size_t i = 0; i < s.stack->count(); ++i) {
        QWidget* row = s.stack->rowAt(i);
        EXPECT_TRUE(row->isVisible());
        EXPECT_EQ(row->y(), top) << s.stack->keys()[i] << " in place before the event loop turns";
        top = row->geometry().bottom() + 1;
    }
}

TEST(RowStackTest, TheFocusOfARowThatGoesStaysInTheColumn) {
    Stack s;
    auto* after = new QLineEdit(s.window.get());  // next in the window's focus chain
    s.window->layout()->addWidget(after);
    s.show(rows(4));
    s.window->show();
    s.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.window.get()));
    struct Case {
        const char* name;
        std::string focused;
        std::vector<Row> next;
        std::string expected;  // the row's key, or "stack"
    };
    const std::vector<Case> cases = {
        {"the next row takes its place", "r1", {{"r0", "Row 0"}, {"r2", "Row 2"}, {"r3", "Row 3"}}, "r2"},
        {"a new row in its place", "r2", {{"r0", "Row 0"}, {"n", "New"}, {"r3", "Row 3"}}, "n"},
        {"the last row, nothing after it", "r3", {{"r0", "Row 0"}, {"n", "New"}}, "stack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.stack->row(c.focused)->setFocus();
        s.show(c.next);
        QWidget* expected = c.expected == "stack" ? s.stack : s.stack->row(c.expected);
        EXPECT_EQ(QApplication::focusWidget(), expected);
        EXPECT_FALSE(after->hasFocus());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The names Tab (or Shift+Tab) reaches from `from`, until it comes back.
std::vector<std::string> tabRound(QWidget* from, Qt::Key key = Qt::Key_Tab) {
    from->setFocus(Qt::OtherFocusReason);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || now == from) break;
        names.push_back(now->objectName().toStdString());
    }
    return names;
}

TEST(RowStackTest, TabGoesThroughTheRowsInTheirOrderAlsoWhenTheyCameLaterOrMoved) {
    Stack s(true);
    s.window->show();
    s.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.window.get()));
    using Keys = std::vector<std::string>;
    s.show(rows(3));  // made after the button that follows the column
    EXPECT_EQ(tabRound(s.before), (Keys{"r0", "r1", "r2", "after"}));
    s.show({{"r2", "Row 2"}, {"r0", "Row 0"}, {"r1", "Row 1"}});
    EXPECT_EQ(tabRound(s.before), (Keys{"r2", "r0", "r1", "after"}));
    s.show({{"r2", "Row 2"}, {"new", "New"}, {"r1", "Row 1"}, {"last", "Last"}});
    EXPECT_EQ(tabRound(s.before), (Keys{"r2", "new", "r1", "last", "after"}));
    EXPECT_EQ(tabRound(s.after, Qt::Key_Backtab), (Keys{"last", "r1", "new", "r2", "before"}));
    s.show({});
    s.show({{"a", "A"}, {"b", "B"}});
    EXPECT_EQ(tabRound(s.before), (Keys{"a", "b", "after"}));
    // Rows that take no Tab between them: a row comes after the last stop before it, or after the field.
    s.show({{"caption1", "-"}, {"a", "A"}, {"caption2", "-"}, {"x", "X"}, {"b", "B"}});
    EXPECT_EQ(tabRound(s.before), (Keys{"a", "x", "b", "after"}));
    s.show({{"caption1", "-"}, {"y", "Y"}, {"a", "A"}, {"caption2", "-"}, {"b", "B"}, {"x", "X"}});
    EXPECT_EQ(tabRound(s.before), (Keys{"y", "a", "b", "x", "after"}));
}

TEST(RowStackTest, ARowMayRemoveItselfFromItsOwnClick) {
    Stack s;
    s.stack->apply(
        {"only"}, RowDiff{.inserted = {0}},
        [&](std::size_t) -> QWidget* {
            auto* button = new QPushButton("Remove me");
            QObject::connect(button, &QPushButton::clicked,
                             [&] { s.stack->apply({}, RowDiff{.removed = {0}}, nullptr, nullptr); });
            return button;
        },
        nullptr);
    s.window->show();
    auto* button = static_cast<QPushButton*>(s.stack->rowAt(0));
    QTest::mouseClick(button, Qt::LeftButton);  // the handler runs on; the button goes afterwards
    EXPECT_EQ(s.stack->count(), 0u);
    EXPECT_FALSE(button->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace orvan::ui
