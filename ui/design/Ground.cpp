#include "ui/design/Ground.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

#include "ui/design/PaletteQt.h"

namespace orvan::ui {

namespace {

QColor colorOf(const Tint& tint, const QWidget* widget) {
    QColor out = color(tint.color, widget);
    if (tint.ink) out.setAlphaF(static_cast<float>(tint.opacity));
    else if (tint.opacity != 1) out.setAlphaF(static_cast<float>(out.alphaF() * tint.opacity));
    return out;
}

// The rectangle with each corner rounded by its own radius, clockwise from the top left.
QPainterPath cornered(const QRectF& r, const Corners& c) {
    QPainterPath path;
    path.moveTo(r.left() + c.topLeft, r.top());
    path.lineTo(r.right() - c.topRight, r.top());
    path.arcTo(QRectF(r.right() - 2 * c.topRight, r.top(), 2 * c.topRight, 2 * c.topRight), 90, -90);
    path.lineTo(r.right(), r.bottom() - c.bottomRight);
    path.arcTo(
        QRectF(r.right() - 2 * c.bottomRight, r.bottom() - 2 * c.bottomRight, 2 * c.bottomRight, 2 * c.bottomRight), 0,
        -90);
    path.lineTo(r.left() + c.bottomLeft, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * c.bottomLeft, 2 * c.bottomLeft, 2 * c.bottomLeft), 270, -90);
    path.lineTo(r.left(), r.top() + c.topLeft);
    path.arcTo(QRectF(r.left(), r.top(), 2 * c.topLeft, 2 * c.topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

Corners inset(const Corners& c, double by) {
    return {c.topLeft - by, c.topRight - by, c.bottomRight - by, c.bottomLeft - by};
}

// Fills (or, with a pen set, also strokes) the rounded rectangle.
void drawShape(QPainter& painter, const QRectF& box, const Corners& corners) {
    if (corners.uniform()) {
        painter.drawRoundedRect(box, corners.topLeft, corners.topLeft);
    } else {
        painter.drawPath(cornered(box, corners));
    }
}

}  // namespace

void paintGround(QPainter& painter, const QRectF& box, const GroundLook& look, const QWidget* widget) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = colorOf(look.fill, widget);
    if (look.edgeOutline && look.outline) {
        painter.setPen(QPen(colorOf(*look.outline, widget), 1));
        painter.setBrush(fill);
        drawShape(painter, box.adjusted(0.5, 0.5, -0.5, -0.5), look.corners);
        painter.restore();
        return;
    }
    if (look.corners.uniform()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, look.corners.topLeft, look.corners.topLeft);
    } else {
        painter.fillPath(cornered(box, look.corners), fill);
    }
    if (look.outline) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colorOf(*look.outline, widget), 1));
        drawShape(painter, box.adjusted(0.5, 0.5, -0.5, -0.5), inset(look.corners, 0.5));
    }
    painter.restore();
}

Ground::Ground(GroundLook look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {}

void Ground::setLook(GroundLook look) {
    if (look == look_) return;
    look_ = std::move(look);
    update();
}

void Ground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGround(painter, QRectF(rect()), look_, this);
}

}  // namespace orvan::ui
