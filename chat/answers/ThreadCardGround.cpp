#include "chat/answers/ThreadCardGround.h"

#include <QLayout>
#include <QPainter>

#include <algorithm>

#include "chat/answers/ThreadColor.h"
#include "ui/design/PaletteQt.h"

namespace orvan {

ThreadCardGround::ThreadCardGround(QWidget* parent, double fillOpacity) : QWidget(parent), fillOpacity_(fillOpacity) {
    setMaximumWidth(maxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);  // its ideal height, never squeezed or stretched
}

QSize ThreadCardGround::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    if (layout() && layout()->hasHeightForWidth()) {
        const int width = testAttribute(Qt::WA_Resized) ? this->width() : std::min(hint.width(), maxWidth);
        hint.setHeight(layout()->totalHeightForWidth(width));
    }
    return hint;
}

void ThreadCardGround::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = ui::color(ThreadColor::hairline, this);
    fill.setAlphaF(static_cast<float>(fill.alphaF() * fillOpacity_));
    painter.setPen(QPen(ui::color(ThreadColor::hoverFill, this), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace orvan
