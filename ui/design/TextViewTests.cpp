#include "ui/design/TextView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/qt/Fonts.h"

namespace orvan::ui {
namespace {

// Counts the layout requests that reach a widget (what a child's changed size hint posts to its parent).
class LayoutRequests : public QObject {
public:
    explicit LayoutRequests(QWidget& watched) { watched.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++count;
        return false;
    }
};

// A monospaced face, as the recorder's clock has.
QFont clockFace() {
    QFont face = font(13);
    face.setFamily("monospace");
    face.setStyleHint(QFont::Monospace);
    return face;
}

// A shown window of a fixed width: a wrapped text over a row holding a one-line text and a stretch.
struct Page {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TextView* wrapped = nullptr;
    TextView* line = nullptr;

    explicit Page(const QString& wrappedText, const QString& lineText) {
        window->setFixedWidth(240);
        auto* column = new QVBoxLayout(window.get());
        wrapped = new TextView(wrappedText, clockFace(), OrvanColor::textPrimary, 0);
        column->addWidget(wrapped);
        auto* row = new QHBoxLayout;
        line = new TextView(lineText, clockFace(), OrvanColor::textPrimary, 1);
        row->addWidget(line);
        row->addStretch(1);
        column->addLayout(row);
        column->addStretch(1);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

TEST(TextViewTest, ANewTextOfTheSameExtentLeavesTheLayoutAndOneThatGrowsGetsItsRoom) {
    Page page("3 of 4 parts sent", "00:11");
    const QFontMetricsF metrics(page.line->font());
    // Digits are as wide as one another in the face.
    ASSERT_EQ(metrics.horizontalAdvance("00:11"), metrics.horizontalAdvance("00:12"));
    ASSERT_EQ(metrics.horizontalAdvance("3 of 4 parts sent"), metrics.horizontalAdvance("3 of 5 parts sent"));
    LayoutRequests requests(*page.window);
    const int lineHeight = page.wrapped->height();
    const int clockWidth = page.line->width();

    // The clock's next second and the next count, as wide as before: no layout pass, the new texts drawn.
    page.line->setText("00:12");
    page.wrapped->setText("3 of 5 parts sent");
    page.settle();
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(page.line->visibleLines(), QStringList{"00:12"});
    EXPECT_EQ(page.wrapped->visibleLines(), QStringList{"3 of 5 parts sent"});

    // A note that wraps onto more lines and a longer line: each gets its room.
    page.wrapped->setText("A much longer note that cannot stand on one line of this narrow window");
    page.line->setText("1:00:12 recorded");
    page.settle();
    EXPECT_GT(requests.count, 0);
    EXPECT_GE(page.wrapped->height(), 2 * lineHeight);
    EXPECT_EQ(page.wrapped->height(), page.wrapped->heightForWidth(page.wrapped->width()));
    EXPECT_GT(page.line->width(), clockWidth);
    EXPECT_EQ(page.line->visibleLines(), QStringList{"1:00:12 recorded"});

    // Back to one line: the wrapped text gives the room back.
    page.wrapped->setText("Short again");
    page.settle();
    EXPECT_EQ(page.wrapped->height(), lineHeight);
}

TEST(TextViewTest, AHeightGivenAtAnotherWidthIsKeptTrueWhenTheTextChanges) {
    Page page("Two words", "x");
    // A layout asked for the height at a narrow width too (as a parent measuring its own height for width does).
    const int width = static_cast<int>(std::ceil(QFontMetricsF(page.wrapped->font()).horizontalAdvance("Two words"))) + 2;
    const int narrow = page.wrapped->heightForWidth(width);
    const int wide = page.wrapped->heightForWidth(page.wrapped->width());
    ASSERT_EQ(narrow, wide);
    LayoutRequests requests(*page.window);

    // Fits on one line at the window's width, but not at the narrow one: the layouts hear of it.
    page.wrapped->setText("Two longer words");
    page.settle();
    EXPECT_GT(requests.count, 0);
    EXPECT_GT(page.wrapped->heightForWidth(width), wide);
}

TEST(TextViewTest, AWrappedTextAsksForItsOneLineWidthUpTo280) {
    const QString longText = "A live draft that goes on and on, far wider than any hint a wrapped text asks for";
    const QString broken = "short\ntext";
    for (const QString& text : {longText, broken}) {
        TextView view(text, clockFace(), OrvanColor::textPrimary, 0);
        const double natural = QFontMetricsF(view.font()).horizontalAdvance(QString(text).replace('\n', ' '));
        const int expected = std::min(static_cast<int>(std::ceil(natural)), 280);
        EXPECT_EQ(view.sizeHint().width(), expected) << text.toStdString();
        // Laid out at a window's width first, as when it shows: the same hint.
        view.heightForWidth(400);
        view.setText(text + " ");
        view.setText(text);
        view.heightForWidth(400);
        EXPECT_EQ(view.sizeHint().width(), expected) << text.toStdString();
    }
}

}  // namespace
}  // namespace orvan::ui
