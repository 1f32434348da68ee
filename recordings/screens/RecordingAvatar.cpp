/*
 * The row hands over initials and a fill through set(), which stores them and schedules a repaint;
 * paintEvent then draws both from the stored members.
 */
#include "recordings/screens/RecordingAvatar.h"

#include <QPainter>

#include <utility>

#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan {

RecordingAvatar::RecordingAvatar(QWidget* parent) : QWidget(parent) { setFixedSize(28, 28); }

void RecordingAvatar::set(QString initials, OrvanColor fill) {
    // Unchanged values return before update(), so refilling a row with the same content causes no
    // repaint.
    if (initials == initials_ && fill == fill_) return;
    initials_ = std::move(initials);
    fill_ = fill;
    update();
}

void RecordingAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::color(fill_, this));
    painter.drawEllipse(QRectF(rect()));
    painter.setPen(Qt::white);
    painter.setFont(ui::font(11, QFont::Bold));
    painter.drawText(rect(), Qt::AlignCenter, initials_);
}

}  // namespace orvan
