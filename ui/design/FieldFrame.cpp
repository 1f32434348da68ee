/*
 * Sets a field in a painted rounded box: the layout insets the content at the sides only, and the
 * paint handler draws behind it.
 */
#include "ui/design/FieldFrame.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"

namespace orvan::ui {

FieldFrame::FieldFrame(QWidget* content, double horizontalPadding, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    // Layout margins are whole numbers, so a fractional padding is cut down: 10.5 becomes 10.
    const int side = static_cast<int>(horizontalPadding);
    layout->setContentsMargins(side, 0, side, 0);
    layout->addWidget(content);
}

void FieldFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()),
             {.fill = color(OrvanColor::subtleFill, this),
              .line = color(OrvanColor::rule, this),
              .radius = 8,
              .inset = 0.5,
              .lineInside = true});
}

}  // namespace orvan::ui
