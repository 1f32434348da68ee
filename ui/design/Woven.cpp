/*
 * One routine draws the mark for both the widget and the icon, with measures taken as fractions of
 * the side so the proportions hold from size to size. The widget looks up its appearance at each
 * paint, while an icon keeps the one it was rendered for.
 */
#include "ui/design/Woven.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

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

void paintThreadMark(QPainter& painter, double side, Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = side / 14;
    // The loop is centred on the origin, so the rotation turns it about the tile's middle. At side
    // 28 it reaches 10.64 plus half the stroke of 2, or 11.64, within the 14 available.
    const QRectF loop(-side * 0.2, -side * 0.38, side * 0.4, side * 0.76);
    const OrvanColor threads[] = {OrvanColor::indigo, OrvanColor::madder, OrvanColor::saffron};
    painter.translate(side / 2, side / 2);
    for (int i = 0; i < 3; ++i) {
        painter.save();
        painter.rotate(i * 60.0);
        painter.setPen(QPen(color(threads[i], appearance), stroke, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(loop);
        painter.restore();
    }
    painter.restore();
}

QIcon threadMarkIcon(Appearance appearance) {
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintThreadMark(painter, side, appearance);
        // The painter must let go of the pixmap before the icon takes its copy.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void ThreadMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintThreadMark(painter, width(), appearanceOf(this));
}

}  // namespace orvan::ui
