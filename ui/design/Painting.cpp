#include "ui/design/Painting.h"

#include <QPainter>
#include <QString>

#include <cmath>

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

void paintOutlinedBox(QPainter& painter, const QRectF& box, double radius, std::optional<QColor> fill,
                      std::optional<QColor> line) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(line ? QPen(*line, 1) : QPen(Qt::NoPen));
    painter.setBrush(fill ? QBrush(*fill) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

std::optional<CardPieces> cardPieces(QSize size, double radius) {
    const int corner = static_cast<int>(std::ceil(radius)) + 1;
    const int w = size.width();
    const int h = size.height();
    if (w <= 2 * corner || h <= 2 * corner) return std::nullopt;
    return CardPieces{.inside = {QRect(1, corner, w - 2, h - 2 * corner), QRect(corner, 1, w - 2 * corner, corner - 1),
                                 QRect(corner, h - corner, w - 2 * corner, corner - 1)},
                      .edges = {QRect(corner, 0, w - 2 * corner, 1), QRect(corner, h - 1, w - 2 * corner, 1),
                                QRect(0, corner, 1, h - 2 * corner), QRect(w - 1, corner, 1, h - 2 * corner)},
                      .corners = {QRect(0, 0, corner, corner), QRect(w - corner, 0, corner, corner),
                                  QRect(0, h - corner, corner, corner), QRect(w - corner, h - corner, corner, corner)}};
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
