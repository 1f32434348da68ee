#include "ui/design/Woven.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/design/Accessibility.h"
#include "ui/design/PaletteQt.h"

namespace orvan::ui {

ThreadMark::ThreadMark(double size, QWidget* parent) : QWidget(parent) {
    setFixedSize(static_cast<int>(size), static_cast<int>(size));
    hideFromAccessibility(this);
}

void ThreadMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = width();
    const double stroke = side / 14;
    const QRectF loop(-side * 0.2, -side * 0.38, side * 0.4, side * 0.76);
    const OrvanColor threads[] = {OrvanColor::indigo, OrvanColor::madder, OrvanColor::saffron};
    painter.translate(side / 2, side / 2);
    for (int i = 0; i < 3; ++i) {
        painter.save();
        painter.rotate(i * 60.0);
        painter.setPen(QPen(color(threads[i], this), stroke, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(loop);
        painter.restore();
    }
}

}  // namespace orvan::ui
