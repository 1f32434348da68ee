#include "windows/views/MenuBarIcon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <cstdlib>

#include "ui/design/MarkCells.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace {

QFont countFont() { return ui::monoFont(12, QFont::DemiBold); }

}  // namespace

const std::array<std::pair<int, int>, 41>& MenuBarIcon::diamond() { return markCells(); }

MenuBarIcon::MenuBarIcon(bool recording, bool dimmed, int running) : recording_(recording), dimmed_(dimmed) {
    if (running >= 1) {
        count_ = QString::number(running);
        width_ = side + countGap + std::ceil(QFontMetricsF(countFont()).horizontalAdvance(count_));
        description_ = QStringLiteral("Orvan, %1 running").arg(running);
    } else {
        description_ = QStringLiteral("Orvan");
    }
}

QImage MenuBarIcon::render(double scale, Appearance appearance) const {
    QImage image(static_cast<int>(std::ceil(width_ * scale)), static_cast<int>(std::ceil(side * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QColor ink = ui::color(OrvanColor::textPrimary, appearance);
    ink.setAlphaF(dimmed_ ? 0.5f : 1.0f);
    // The dots overlap a little so that no seams show. Each is written over what is there (not blended), so a
    // dimmed mark stays even where they overlap; filled rectangles also keep the drawing on this thread, where
    // a filled path would hand its rows to Qt's pool of drawing threads.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& [i, j] : diamond()) {
        if (recording_ && i == 4 && j == 4) continue;
        painter.fillRect(QRectF(unit * j, unit * i, cell, cell), ink);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (recording_) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::color(OrvanColor::madder, appearance));
        const double centre = unit * 4 + cell / 2;
        painter.drawEllipse(QPointF(centre, centre), cell * 0.7, cell * 0.7);
    }
    if (!count_.isEmpty()) {
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(countFont());
        painter.setPen(ink);
        const QFontMetricsF metrics(countFont());
        const double top = (side - metrics.height()) / 2;
        painter.drawText(QPointF(side + countGap, top + metrics.ascent()), count_);
    }
    return image;
}

QIcon MenuBarIcon::icon(Appearance appearance) const {
    QIcon icon;
    for (const int pixels : {16, 22, 24, 32}) {
        for (const double ratio : {1.0, 2.0}) {
            QPixmap pixmap = QPixmap::fromImage(render(pixels / side * ratio, appearance));
            pixmap.setDevicePixelRatio(ratio);
            icon.addPixmap(pixmap);
        }
    }
    return icon;
}

}  // namespace orvan
