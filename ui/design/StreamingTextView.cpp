/*
 * Shows text that grows at its end, splitting it into paragraphs at line feeds so that an append
 * redoes only the last one and those it adds. One index marks where laid-out paragraphs stop being
 * current; appending, a new width or a new font lowers it, and the next layout pass works from
 * there to the end. Heights at other widths are measured separately with their own such index,
 * leaving the layout used for painting untouched. There is always at least one paragraph, which
 * appending relies on.
 */
#include "ui/design/StreamingTextView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ui/design/PaletteQt.h"

namespace orvan::ui {

// `text` is the source and `layout` receives a copy when laid out, so `height` and the lines lag
// behind `text` until layOut reaches the paragraph.
struct StreamingTextView::Paragraph {
    QString text;
    QTextLayout layout;
    double height = 0;
};

StreamingTextView::StreamingTextView(const QFont& font, ColorRef color, QWidget* parent)
    : QWidget(parent), color_(color) {
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    paragraphs_.push_back(std::make_unique<Paragraph>());
}

StreamingTextView::~StreamingTextView() = default;

void StreamingTextView::append(const QString& piece) {
    if (piece.isEmpty()) return;
    const double oldHeight = height_;
    // The paragraph that was last before the piece came: everything above it stays valid. Adding
    // "a\nb" to a last paragraph "x" makes it "xa" and adds "b"; a piece ending in a line feed
    // leaves an empty last paragraph.
    const std::size_t touched = paragraphs_.size() - 1;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = piece.indexOf(QLatin1Char('\n'), start);
        paragraphs_.back()->text += piece.mid(start, end < 0 ? -1 : end - start);
        if (end < 0) break;
        paragraphs_.push_back(std::make_unique<Paragraph>());
        start = end + 1;
    }
    // The minimum matters, as an earlier change may have left paragraphs further up still to be
    // laid out.
    firstStale_ = std::min(firstStale_, touched);
    for (Measure& m : measures_) m.valid = std::min(m.valid, touched);
    // Before the first layout there are no tops, so the repaint starts at 0.
    const double top = touched < tops_.size() ? tops_[touched] : 0;
    // The height may change: the owner's layout asks again. Only the touched paragraph and below repaint.
    updateGeometry();
    const double newHeight = layOut(width());
    // Covers the larger of the old and new heights: with a top of 20 and a height growing from 40
    // to 60, rows 20 to 60 are repainted.
    update(QRect(0, static_cast<int>(std::floor(top)), width(),
                 static_cast<int>(std::ceil(std::max(oldHeight, newHeight) - top)) + 1));
}

void StreamingTextView::setText(const QString& text) {
    paragraphs_.clear();
    paragraphs_.push_back(std::make_unique<Paragraph>());
    tops_.clear();
    measures_.clear();
    firstStale_ = 0;
    height_ = 0;
    append(text);
    // Needed for empty text too, where append returns before asking for any update.
    updateGeometry();
    update();
}

QString StreamingTextView::text() const {
    QString out;
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
        if (i > 0) out += QLatin1Char('\n');
        out += paragraphs_[i]->text;
    }
    return out;
}

// Rounded up to whole points, so paragraph tops and heights are whole numbers as well.
int StreamingTextView::lineHeight() const { return static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing())); }

// Const, yet it refreshes the mutable caches and the paragraphs' layouts. On return tops_ has one
// entry for each paragraph and firstStale_ equals their count.
double StreamingTextView::layOut(double width) const {
    width = std::max(width, 1.0);
    if (width != laidOutWidth_) {
        laidOutWidth_ = width;
        firstStale_ = 0;
    }
    if (firstStale_ >= paragraphs_.size()) return height_;
    tops_.resize(paragraphs_.size());
    // Continues below the last paragraph still valid, whose top and height are already known.
    double y = firstStale_ > 0 ? tops_[firstStale_ - 1] + paragraphs_[firstStale_ - 1]->height : 0;
    const double line = lineHeight();
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (std::size_t i = firstStale_; i < paragraphs_.size(); ++i) {
        Paragraph& p = *paragraphs_[i];
        tops_[i] = y;
        p.layout.setText(p.text);
        p.layout.setFont(font());
        p.layout.setTextOption(option);
        p.layout.beginLayout();
        double lineTop = 0;
        for (QTextLine l = p.layout.createLine(); l.isValid(); l = p.layout.createLine()) {
            l.setLineWidth(width);
            l.setPosition(QPointF(0, lineTop));
            lineTop += line;
        }
        p.layout.endLayout();
        p.height = std::max(lineTop, line);  // an empty paragraph is an empty line
        y += p.height;
    }
    firstStale_ = paragraphs_.size();
    height_ = y;
    return height_;
}

QSize StreamingTextView::sizeHint() const { return {280, static_cast<int>(std::ceil(layOut(width())))}; }

QSize StreamingTextView::minimumSizeHint() const { return {0, lineHeight()}; }

// Other widths go through measures_, because calling layOut with them would mark every paragraph
// stale and wrap the whole text again on the way back.
int StreamingTextView::heightForWidth(int width) const {
    width = std::max(width, 1);
    // At the width laid out (or before any layout) the layout itself answers.
    if (width == static_cast<int>(laidOutWidth_) || laidOutWidth_ < 0)
        return static_cast<int>(std::ceil(layOut(width)));
    auto found = std::find_if(measures_.begin(), measures_.end(), [&](const Measure& m) { return m.width == width; });
    if (found == measures_.end()) {
        // Three widths are kept, the oldest entry making room for a new one.
        if (measures_.size() >= 3) measures_.erase(measures_.begin());
        measures_.push_back({.width = width});
        found = measures_.end() - 1;
    }
    Measure& m = *found;
    const double line = lineHeight();
    m.heights.resize(paragraphs_.size());
    m.valid = std::min(m.valid, paragraphs_.size());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Paragraphs before m.valid keep their stored heights, so after an append only the last old
    // one and the new ones are wrapped here.
    for (std::size_t i = m.valid; i < paragraphs_.size(); ++i) {
        QTextLayout measure(paragraphs_[i]->text, font());
        measure.setTextOption(option);
        measure.beginLayout();
        int lines = 0;
        for (QTextLine l = measure.createLine(); l.isValid(); l = measure.createLine()) {
            l.setLineWidth(width);
            ++lines;
        }
        measure.endLayout();
        m.heights[i] = std::max(1, lines) * line;
    }
    if (m.valid < paragraphs_.size()) {
        m.total = 0;  // the sum of a few hundred doubles, not a layout
        for (double h : m.heights) m.total += h;
        m.valid = paragraphs_.size();
    }
    return static_cast<int>(std::ceil(m.total));
}

void StreamingTextView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut(width());
}

void StreamingTextView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The width has not changed, so layOut would not notice by itself that its lines are out
        // of date.
        firstStale_ = 0;
        measures_.clear();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void StreamingTextView::paintEvent(QPaintEvent* event) {
    // Must come first: the search and loop below need a current top for each paragraph.
    layOut(width());
    QPainter painter(this);
    painter.setPen(color(color_, this));
    const QRect dirty = event->rect();
    // The first paragraph that reaches into the dirty rectangle, then on until one starts below it.
    auto first = std::upper_bound(tops_.begin(), tops_.end(), static_cast<double>(dirty.top()));
    // One step back from the first top beyond the dirty edge: with tops 0, 20 and 60 and an edge
    // at 30, the search stops at index 2 and painting starts at 1.
    std::size_t i = first == tops_.begin() ? 0 : static_cast<std::size_t>(first - tops_.begin()) - 1;
    for (; i < paragraphs_.size() && tops_[i] <= dirty.bottom(); ++i)
        paragraphs_[i]->layout.draw(&painter, QPointF(0, tops_[i]));
}

}  // namespace orvan::ui
