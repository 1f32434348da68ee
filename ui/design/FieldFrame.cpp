#include "ui/design/FieldFrame.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"

namespace orvan::ui {

FieldFrame::FieldFrame(QWidget* content, double horizontalPadding, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    const int side = static_cast<int>(horizontalPadding);
    layout->setContentsMargins(side, 0, side, 0);
    layout->addWidget(content);
}

void FieldFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, color(OrvanColor::subtleFill, this),
                    color(OrvanColor::rule, this));
}

}  // namespace orvan::ui
