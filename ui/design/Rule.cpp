#include "ui/design/Rule.h"

#include <QPainter>

#include "ui/design/Accessibility.h"
#include "ui/design/PaletteQt.h"

namespace orvan::ui {

Rule::Rule(ColorRef color, QWidget* parent, Qt::Orientation orientation) : QWidget(parent), color_(color) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    hideFromAccessibility(this);
}

void Rule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color(color_, this));
}

}  // namespace orvan::ui
