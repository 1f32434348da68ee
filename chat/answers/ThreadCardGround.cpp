#include "chat/answers/ThreadCardGround.h"

#include <QLayout>
#include <QPainter>

#include <algorithm>

#include "chat/answers/ThreadColor.h"
#include "ui/design/Painting.h"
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
    ui::paintRoundedBox(painter, QRectF(rect()), 10, fill, ui::color(ThreadColor::hoverFill, this));
}

}  // namespace orvan
