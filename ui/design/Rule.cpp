/*
 * Paints a one-pixel line that is either sized from outside, as by a layout, or lies along an edge
 * of its parent. In the second case it watches the parent's events and sets its own geometry again
 * on each resize.
 */
#include "ui/design/Rule.h"

#include <QEvent>
#include <QPainter>

#include "ui/design/Accessibility.h"
#include "ui/design/PaletteQt.h"

namespace orvan::ui {

Rule::Rule(ColorRef color, QWidget* parent, Qt::Orientation orientation)
    : QWidget(parent), color_(color), orientation_(orientation) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideFromAccessibility(this);
}

// The parent must not be null. A left edge needs the vertical orientation, whose fixed width of 1
// agrees with the geometry set in followEdge().
Rule::Rule(ColorRef color, Edge edge, QWidget* parent)
    : Rule(color, parent, edge == Edge::left ? Qt::Vertical : Qt::Horizontal) {
    edge_ = edge;
    lower();
    parent->installEventFilter(this);
    followEdge();
    if (parent->isVisible()) show();  // a child made in a shown widget stays hidden until shown
}

void Rule::setColor(ColorRef color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void Rule::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

int Rule::heightForWidth(int width) const {
    return orientation_ == Qt::Horizontal ? 1 : QWidget::heightForWidth(width);
}

void Rule::paintEvent(QPaintEvent*) {
    QColor fill = color(color_, this);
    // A colour with alpha 0.5 at opacity 0.4 is painted with alpha 0.2.
    if (opacity_ != 1) fill.setAlphaF(static_cast<float>(fill.alphaF() * opacity_));
    QPainter painter(this);
    painter.fillRect(rect(), fill);
}

bool Rule::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) followEdge();
    // The event is only observed; the parent still handles its own resize.
    return false;
}

// Needs edge_ to be set, as the edge constructor does before its first call. In a parent 300 by
// 200 the bottom line lies at y 199.
void Rule::followEdge() {
    const QSize size = parentWidget()->size();
    switch (*edge_) {
        case Edge::top: setGeometry(0, 0, size.width(), 1); break;
        case Edge::bottom: setGeometry(0, size.height() - 1, size.width(), 1); break;
        case Edge::left: setGeometry(0, 0, 1, size.height()); break;
    }
}

}  // namespace orvan::ui
