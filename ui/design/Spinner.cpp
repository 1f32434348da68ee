/*
 * Paints a ring of twelve fading spokes and turns it by one spoke per timer tick, 960 ms a round;
 * the timer runs only between show and hide.
 */
#include "ui/design/Spinner.h"

#include <QPainter>

#include "ui/design/PaletteQt.h"

namespace orvan::ui {

Spinner::Spinner(const QString& label, QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    setAccessibleName(label);
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) { timer_.start(); }
void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor colour = color(OrvanColor::textSecondary, this);
    for (int i = 0; i < 12; ++i) {
        QColor spoke = colour;
        // Alpha climbs from a quarter to full around the ring: at step 3, spoke 3 has 0.25 and
        // spoke 2 has 1.0. Adding 12 keeps the remainder from going negative.
        spoke.setAlphaF(colour.alphaF() * (0.25 + 0.75 * ((i - step_ + 12) % 12) / 11.0));
        painter.setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, 3.5), QPointF(0, 7));
        painter.rotate(30);
    }
}

}  // namespace orvan::ui
