/*
 * Turns a look's tints into colours for a widget's appearance and paints them as one box, either
 * for a Ground or on behalf of another widget.
 */
#include "ui/design/Ground.h"

#include <QPainter>

#include <utility>

#include "ui/design/PaletteQt.h"

namespace orvan::ui {

namespace {

QColor colorOf(const Tint& tint, const QWidget* widget) {
    QColor out = color(tint.color, widget);
    // Ink replaces the colour's own alpha, while plain opacity scales it: alpha 0.5 with opacity
    // 0.2 gives 0.2 as ink and 0.1 otherwise.
    if (tint.ink) out.setAlphaF(static_cast<float>(tint.opacity));
    else if (tint.opacity != 1) out.setAlphaF(static_cast<float>(out.alphaF() * tint.opacity));
    return out;
}

}  // namespace

void paintGround(QPainter& painter, const QRectF& box, const GroundLook& look, const QWidget* widget) {
    // Without an outline edgeOutline has no effect, so a bare fill is not inset.
    const bool edge = look.edgeOutline && look.outline;
    paintBox(painter, box,
             {.fill = colorOf(look.fill, widget),
              .line = look.outline ? std::optional<QColor>(colorOf(*look.outline, widget)) : std::nullopt,
              .corners = look.corners,
              .inset = edge ? 0.5 : 0,
              .lineInside = !edge});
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
