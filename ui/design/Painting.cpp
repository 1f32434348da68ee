#include "ui/design/Painting.h"

#include <QPainter>

namespace orvan::ui {

void paintRoundedBox(QPainter& painter, const QRectF& box, double radius, const QColor& fill, const QColor& border) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

}  // namespace orvan::ui
