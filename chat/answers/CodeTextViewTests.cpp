#include "chat/answers/CodeTextView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(CodeTextView, LinesStartAfterBreaksAndEveryFewKilobytesOfALongLine) {
    struct Case {
        std::string text;
        std::vector<std::size_t> starts;
    };
    std::string accents = "x";
    for (int i = 0; i < 3000; ++i) accents += "\xC3\xA9";  // é: a cut at 4096 bytes would split one
    const Case cases[] = {
        {"", {0}},
        {"a\nb", {0, 2}},
        {"a\n", {0, 2}},  // a last line break opens an empty line
        {"\n\n", {0, 1, 2}},
        {std::string(10'000, 'x'), {0, 4096, 8192}},
        {std::string(4096, 'x') + "\nz", {0, 4097}},  // exactly as long as a piece: not cut
        {accents, {0, 4095}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeTextView::Lines::of(std::make_shared<const std::string>(c.text)).starts, c.starts)
            << c.text.substr(0, 20);
    }
}

struct CodeTextViewTest : ::testing::Test {
    CodeTextView view;
    QFontMetricsF metrics{view.font()};

    void open(std::string text, QSize size = {300, 200}) {
        view.resize(size);
        view.setText(std::move(text));
        view.show();
        QApplication::processEvents();
    }
    // The middle of row `row` of what is on screen, `chars` characters in (a short line is one row).
    QPoint at(int row, const QString& before) const {
        return QPointF(CodeTextView::insetX + metrics.horizontalAdvance(before),
                       view.verticalScrollBar()->value() == 0 ? CodeTextView::insetY : 0)
                   .toPoint() +
               QPoint(0, static_cast<int>(metrics.height() * (row + 0.5)));
    }
};

TEST_F(CodeTextViewTest, TheMouseSelectsBetweenCharactersAndWords) {
    open("ab\ncaf\xC3\xA9 \xC3\xA9t\xC3\xA9\nxyz");
    QWidget* area = view.viewport();
    QTest::mousePress(area, Qt::LeftButton, {}, at(0, ""));
    QTest::mouseMove(area, at(2, ""));
    QTest::mouseRelease(area, Qt::LeftButton, {}, at(2, ""));
    EXPECT_EQ(view.selectedText(), "ab\ncaf\xC3\xA9 \xC3\xA9t\xC3\xA9\n");
    QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, at(1, QString::fromUtf8("caf\xC3\xA9 \xC3\xA9")));
    EXPECT_EQ(view.selectedText(), "ab\ncaf\xC3\xA9 \xC3\xA9");  // the anchor stays, the end moves
    QTest::mouseDClick(area, Qt::LeftButton, {}, at(1, QString::fromUtf8("caf\xC3\xA9 \xC3\xA9t")));
    EXPECT_EQ(view.selectedText(), "\xC3\xA9t\xC3\xA9");

    // Past the end of a line that ends in CR LF is before the CR.
    open("ab\r\ncd");
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(view.viewport()->width() - 2, at(0, "").y()));
    EXPECT_EQ(view.selection().second, 2u);
}

TEST_F(CodeTextViewTest, SelectAllAndCopyPutTheWholeTextOnTheClipboard) {
    const std::string text = "one\ntw\xC3\xB6\n";
    open(text);
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(&view, QKeySequence::Copy);  // nothing selected: nothing copied
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    QTest::keySequence(&view, QKeySequence::SelectAll);
    QTest::keySequence(&view, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(text));
}

TEST_F(CodeTextViewTest, AssistiveTechnologiesReadTheTextAndSelectInIt) {
    open("one\ntw\xC3\xB6 \xF0\x9F\x98\x80!");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->state().readOnly);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    const QString whole = QString::fromUtf8("one\ntw\xC3\xB6 \xF0\x9F\x98\x80!");
    EXPECT_EQ(text->characterCount(), whole.size());
    EXPECT_EQ(text->text(4, 7), QString::fromUtf8("tw\xC3\xB6"));
    // Offsets count UTF-16 units (the emoji takes two): they map onto the view's own selection.
    text->setSelection(0, 4, 10);
    EXPECT_EQ(view.selectedText(), "tw\xC3\xB6 \xF0\x9F\x98\x80");
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(4, 10));
}

TEST_F(CodeTextViewTest, ScrollingToTheEndShowsTheEndOfTheText) {
    struct Case {
        const char* name;
        std::string last;
    };
    const Case cases[] = {{"short", "last"}, {"wrapped", std::string(400, 'w')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
        open(text + c.last);
        QScrollBar* bar = view.verticalScrollBar();
        EXPECT_GT(bar->maximum(), 0);
        // The bottom row on screen holds the end of the text, whether the scroll bar or the keyboard went there.
        const QPoint corner(view.viewport()->width() - 2, view.viewport()->height() - 1);
        for (const bool keys : {false, true}) {
            if (keys) {
                QTest::keyClick(&view, Qt::Key_Home);
                QTest::keyClick(&view, Qt::Key_End);
            } else {
                bar->setValue(bar->maximum());
            }
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, corner);
            EXPECT_EQ(view.selection().second, view.text().size()) << keys;
        }
    }
}

}  // namespace
}  // namespace orvan
