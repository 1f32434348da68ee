/*
 * Paints the mark from proportions of its size, so one routine serves the widget's own paintEvent
 * and other views that pass a painter and a box.
 */
#include "chat/answers/ThreadMark.h"

#include <QPainter>

#include <cmath>

#include "chat/answers/ThreadColor.h"
#include "ui/design/Accessibility.h"
#include "ui/design/MarkCells.h"
#include "ui/design/PaletteQt.h"

namespace orvan {

ThreadMark::ThreadMark(double size, QWidget* parent) : QWidget(parent), size_(size) {
    // Rounds up so that a fractional size is not cut off: 20.5 gets a widget of 21, while painting
    // still uses 20.5.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    ui::hideFromAccessibility(this);
}

OrvanColor ThreadMark::cellColor(int distance) {
    if (distance == 0) return ThreadColor::markLight;
    if (distance <= 2) return ThreadColor::accent;
    return ThreadColor::danger;
}

void ThreadMark::paint(QPainter& painter, const QRectF& box, const QWidget* widget) {
    const double size = box.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::color(ThreadColor::markGround, widget));
    painter.drawRoundedRect(box, cornerRadius(size), cornerRadius(size));
    const double c = cell(size);
    // The first number of a place is its row, the second its column. At size 90 a cell is 6 and
    // the inset 18, so nine cells span 18 to 72. Squares are drawn 6 % larger than their spacing,
    // so that neighbours overlap and leave no seams.
    for (const auto& place : markCells()) {
        const QRectF square(box.left() + inset(size) + place.second * c, box.top() + inset(size) + place.first * c,
                            1.06 * c, 1.06 * c);
        painter.fillRect(square, ui::color(cellColor(markDistance(place)), widget));
    }
    painter.restore();
}

void ThreadMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(0, 0, size_, size_), this);
}

}  // namespace orvan
