/*
 * Paints a level as ten bars and gives the same level as a percentage to assistive technology.
 * setLevel stores the value, renews the accessible description and asks for a repaint, which reads
 * the stored value back.
 */
#include "recordings/screens/LevelMeter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "recordings/screens/RecordingsColors.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"

namespace orvan {

namespace C = RecordingsColors;

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
    setObjectName("levelMeter");
    setFixedSize(48, 14);
    setAccessibleName("Input level");
    setAccessibleDescription(ui::q(valueText(0)));
}

void LevelMeter::setLevel(double level) {
    if (level == level_) return;
    level_ = level;
    setAccessibleDescription(ui::q(valueText(level)));
    update();
}

int LevelMeter::litBars(double level) {
    int lit = 0;
    // The comparison is strict: 0 lights nothing, 0.4 lights four bars and 0.426 lights five.
    for (int i = 0; i < 10; ++i)
        if (static_cast<double>(i) / 10 < level) ++lit;
    return lit;
}

std::string LevelMeter::valueText(double level) {
    // Casting a NaN to int is undefined and std::clamp would not remove it, so non-finite levels
    // become 0 first.
    const double percent = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) * 100 : 0;
    return std::to_string(static_cast<int>(percent)) + " %";
}

void LevelMeter::paintEvent(QPaintEvent*) {
    static constexpr int heights[] = {4, 7, 10, 12, 9, 6, 8, 5, 3, 4};
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int lit = litBars(level_);
    for (int i = 0; i < 10; ++i) {
        painter.setBrush(ui::color(i < lit ? ColorRef(C::green) : ColorRef(C::neutral12), this));
        // Bars are 3 wide at a pitch of 5, so the last ends at 45 + 3 = 48, the fixed width; they
        // stand on the bottom edge at 14.
        painter.drawRoundedRect(QRectF(i * 5.0, 14.0 - heights[i], 3, heights[i]), 1, 1);
    }
}

}  // namespace orvan
