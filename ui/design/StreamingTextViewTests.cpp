/*
 * Checks that streamed text ends up the same as text set at once, and that an append repaints only
 * the bottom of the view. The second check needs a shown widget and a running event loop, since Qt
 * delivers paints through events.
 */
#include "ui/design/StreamingTextView.h"

#include <QApplication>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include "ui/qt/Fonts.h"

namespace orvan::ui {
namespace {

// Records the region each paint asks for.
class Recording final : public StreamingTextView {
public:
    using StreamingTextView::StreamingTextView;
    QRect lastPainted;

protected:
    void paintEvent(QPaintEvent* event) override {
        lastPainted = event->rect();
        StreamingTextView::paintEvent(event);
    }
};

TEST(StreamingTextViewTest, PiecesAddUpToTheWholeTextAtTheSameHeight) {
    const QString text = QStringLiteral(
        "The first paragraph runs on for a while so that it wraps at this width.\n\nA second one, after an empty "
        "line, also long enough to take a few lines when it is laid out.\nThe end.");
    StreamingTextView streamed(font(13), OrvanColor::textPrimary);
    // Pieces of seven characters ignore words and line feeds, so paragraphs are split in the
    // middle of pieces.
    for (qsizetype i = 0; i < text.size(); i += 7) streamed.append(text.mid(i, 7));
    StreamingTextView whole(font(13), OrvanColor::textPrimary);
    whole.setText(text);

    EXPECT_EQ(streamed.text(), text);
    // Three line feeds make four paragraphs, the empty one between the two adjacent feeds
    // included.
    EXPECT_EQ(streamed.paragraphCount(), 4u);
    for (int width : {120, 240, 600}) EXPECT_EQ(streamed.heightForWidth(width), whole.heightForWidth(width)) << width;
    EXPECT_GT(streamed.heightForWidth(120), streamed.heightForWidth(600));
}

TEST(StreamingTextViewTest, AnAppendRepaintsTheLastParagraphOnly) {
    Recording view(font(13), OrvanColor::textPrimary);
    QString text;
    // The final line feed leaves an empty 41st paragraph, which the later append fills.
    for (int i = 0; i < 40; ++i) text += QStringLiteral("Paragraph %1 with a few words in it.\n").arg(i);
    view.setText(text);
    view.resize(300, view.heightForWidth(300));
    view.show();
    // Lets the first full paint pass, so that lastPainted afterwards holds the append's rectangle.
    QApplication::processEvents();

    view.append(QStringLiteral("More words"));
    QApplication::processEvents();
    const int lastLine = QFontMetrics(view.font()).lineSpacing();
    // Three lines of slack allow for rounding, while a repaint from the top would fail clearly.
    EXPECT_GE(view.lastPainted.top(), view.height() - 3 * lastLine);
    EXPECT_TRUE(view.text().endsWith(QStringLiteral("\nMore words")));
}

}  // namespace
}  // namespace orvan::ui
