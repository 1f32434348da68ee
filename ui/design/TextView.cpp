#include "ui/design/TextView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

#include "ui/design/PaletteQt.h"

namespace orvan::ui {

TextView::TextView(const QString& text, const QFont& font, ColorRef color, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), color_(color), maxLines_(maxLines < 0 ? 0 : maxLines) {
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(maxLines_ != 1);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void TextView::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void TextView::setColor(ColorRef color) {
    color_ = color;
    update();
}

int TextView::lineHeight() const { return static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing())); }

QStringList TextView::linesFor(double width) const {
    QStringList lines;
    if (text_.isEmpty()) return lines;
    const QFontMetricsF metrics(font());
    if (maxLines_ == 1) {
        QString flat = text_;
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << metrics.elidedText(flat, Qt::ElideRight, width);
        return lines;
    }
    QTextLayout layout(text_, font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const bool last = maxLines_ > 0 && lines.size() == maxLines_ - 1;
        if (last && line.textStart() + line.textLength() < text_.size()) {
            // The rest does not fit: cut it on this line.
            QString rest = text_.mid(line.textStart());
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QStringList TextView::visibleLines() const { return linesFor(width()); }

QSize TextView::sizeHint() const {
    const QFontMetricsF metrics(font());
    const int natural = static_cast<int>(std::ceil(metrics.horizontalAdvance(text_)));
    if (maxLines_ == 1) return {natural, lineHeight()};
    const int width = std::min(natural, 280);
    return {width, heightForWidth(width)};
}

QSize TextView::minimumSizeHint() const { return {0, maxLines_ == 1 ? lineHeight() : 0}; }

bool TextView::hasHeightForWidth() const { return maxLines_ != 1; }

int TextView::heightForWidth(int width) const {
    const auto count = std::max<qsizetype>(1, linesFor(std::max(width, 1)).size());
    return static_cast<int>(count) * lineHeight();
}

void TextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color(color_, this));
    const QFontMetricsF metrics(font());
    const QStringList lines = linesFor(width());
    const int height = lineHeight();
    // A single line sits in the middle of a taller widget; wrapped text starts at the top.
    double y = lines.size() == 1 ? (this->height() - height) / 2.0 : 0;
    for (const QString& line : lines) {
        painter.drawText(QPointF(0, y + metrics.ascent() + (height - metrics.height()) / 2.0), line);
        y += height;
    }
}

}  // namespace orvan::ui
