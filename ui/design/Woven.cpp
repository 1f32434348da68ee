#include "ui/design/Woven.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/design/Accessibility.h"
#include "ui/design/PaletteQt.h"

namespace orvan::ui {

WovenStrip::WovenStrip(Scene scene, double knot, QWidget* parent) : QWidget(parent), scene_(scene), knot_(knot) {
    setFixedHeight(static_cast<int>(knot * (scene == Scene::landscape ? 14 : 8)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hideFromAccessibility(this);
}

void WovenStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const std::vector<OrvanColor> threads =
        scene_ == Scene::landscape ? std::vector<OrvanColor>{OrvanColor::indigoTint, OrvanColor::indigo,
                                                             OrvanColor::green, OrvanColor::saffron, OrvanColor::madder}
                                   : std::vector<OrvanColor>{OrvanColor::saffronTint, OrvanColor::saffron,
                                                             OrvanColor::madder, OrvanColor::madderDeep};
    const int columns = static_cast<int>(std::ceil(width() / knot_));
    const int rows = static_cast<int>(std::round(height() / knot_));
    const double bands = static_cast<double>(threads.size());
    for (int column = 0; column < columns; ++column) {
        // The bands' boundaries swell and settle like hills (or a line of loads) across the strip.
        const double swell = scene_ == Scene::landscape
                                 ? 1.6 * std::sin(column / 23.0) + 0.9 * std::sin(column / 7.0 + 1.3)
                                 : (column % 18 < 11 ? 1.2 : -0.6);
        for (int row = 0; row < rows; ++row) {
            const double level = (row + swell) * bands / rows;
            const int band = std::clamp(static_cast<int>(level), 0, static_cast<int>(threads.size()) - 1);
            QColor colour = color(threads[static_cast<std::size_t>(band)], this);
            if ((row + column) % 2 == 1) colour.setAlphaF(colour.alphaF() * 0.72);  // the thread beneath
            painter.fillRect(QRectF(column * knot_, row * knot_, knot_, knot_), colour);
        }
    }
}

WovenRug::WovenRug(double knot, QWidget* parent) : QWidget(parent), knot_(knot) {
    setFixedSize(static_cast<int>(std::ceil(columns * knot)), static_cast<int>(std::ceil(rows * knot)));
    hideFromAccessibility(this);
}

std::optional<OrvanColor> WovenRug::knot(int x, int y) {
    if (y < 15 || y >= rows || x < 2 * (22 - y) || x >= columns - 2 * (22 - y)) return std::nullopt;
    const int m = (x + 3) % 12;
    if (y < 17 + std::min(m, 12 - m) / 6) return OrvanColor::green;
    const int k = (x + 9) % 16;
    if (y < 19 + std::min(k, 16 - k) / 8) return OrvanColor::saffron;
    return OrvanColor::madder;
}

void WovenRug::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const std::optional<OrvanColor> thread = knot(x, y);
            if (!thread) continue;
            QColor colour = color(*thread, this);
            if ((x + y) % 2 == 1) colour.setAlphaF(colour.alphaF() * 0.72);  // the thread beneath
            painter.fillRect(QRectF(x * knot_, y * knot_, knot_, knot_), colour);
        }
    }
}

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
