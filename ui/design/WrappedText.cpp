/*
 * Breaks the text into lines when the text or width changes, and keeps them with the resulting
 * size, so painting only draws the stored lines. Wrapping, height and painting share one font and
 * one line height, which keeps the last line inside the widget.
 */
#include "ui/design/WrappedText.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ui/design/PaletteQt.h"

namespace orvan::ui {

WrappedText::WrappedText(const QString& text, const QFont& font, ColorRef color, double lineSpacing, int width,
                         bool centred, QWidget* parent)
    : QWidget(parent), text_(text), color_(color), lineSpacing_(lineSpacing), width_(width), centred_(centred) {
    // The font must be set before wrap(), which measures with it.
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    wrap();
}

void WrappedText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    wrap();
}

void WrappedText::setWidth(int width) {
    if (width == width_) return;
    width_ = width;
    wrap();
}

double WrappedText::lineHeight() const { return QFontMetricsF(font()).height() + lineSpacing_; }

void WrappedText::wrap() {
    setAccessibleName(text_);
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    lines_.clear();
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width of zero or less still gives the layout a positive line width to break against.
        line.setLineWidth(std::max(1, width_));
        lines_.push_back(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // At least one line remains, so empty text keeps the height of one line.
    if (lines_.isEmpty()) lines_.push_back(QString());
    // Spacing goes between lines, not after the last: three lines of height 16 with spacing 4 give
    // 3 * 20 - 4 = 56.
    hint_ = QSize(width_, static_cast<int>(std::ceil(lines_.size() * lineHeight() - lineSpacing_)));
    setFixedHeight(hint_.height());
    updateGeometry();
    update();
}

void WrappedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color(color_, this));
    const QFontMetricsF metrics(font());
    // drawText takes the baseline, so the first line starts one ascent below the top.
    double y = metrics.ascent();
    for (const QString& line : lines_) {
        const double x = centred_ ? (width() - metrics.horizontalAdvance(line)) / 2 : 0;
        painter.drawText(QPointF(x, y), line);
        y += lineHeight();
    }
}

}  // namespace orvan::ui
