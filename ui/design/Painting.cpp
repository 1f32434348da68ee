#include "ui/design/Painting.h"

#include <QPainter>
#include <QString>

#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan::ui {

void paintRoundedBox(QPainter& painter, const QRectF& box, double radius, const QColor& fill, const QColor& border) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

void paintInitialCircle(QPainter& painter, const QRectF& box, const QString& letter, double points,
                        const QWidget* widget) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(OrvanColor::indigo, widget));
    painter.drawEllipse(box);
    painter.setPen(color(ColorRef::white(), widget));
    painter.setFont(font(points, QFont::Bold));
    painter.drawText(box, Qt::AlignCenter, letter);
    painter.restore();
}

}  // namespace orvan::ui
