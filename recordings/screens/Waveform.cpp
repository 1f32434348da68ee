/*
 * Keeps a copy of the latest levels and paints them as vertically centred bars; set() lays out
 * again only when their count changes.
 */
#include "recordings/screens/Waveform.h"

#include <QPainter>

#include <algorithm>

#include "recordings/screens/RecordingsColors.h"
#include "ui/design/PaletteQt.h"

namespace orvan {

namespace C = RecordingsColors;

Waveform::Waveform(QWidget* parent) : QWidget(parent) {
    setObjectName("levels");
    setFixedHeight(22);
}

void Waveform::set(const std::vector<double>& levels, bool live) {
    if (levels == levels_ && live == live_) return;
    const bool resized = levels.size() != levels_.size();
    levels_ = levels;
    live_ = live;
    if (resized) updateGeometry();  // a new level only moves the bars: the layout stays
    update();
}

QSize Waveform::sizeHint() const {
    const int n = static_cast<int>(levels_.size());
    // Must match the step of 5 in paintEvent: 4 levels take 12 + 6 = 18. No levels would otherwise
    // give -2.
    return {n > 0 ? n * 3 + (n - 1) * 2 : 0, 22};
}

void Waveform::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    static constexpr double cycle[] = {0.5, 0.7, 0.9};
    QColor madder = ui::color(C::madder, this);
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        // A level of 0.5 is 11 high from y 5.5; silence still shows 3.
        const double h = std::max(levels_[i] * 22, 3.0);
        QColor bar = madder;
        // Opacity goes by position, not level: 0.5, 0.7, 0.9 repeating while live, half that
        // otherwise.
        bar.setAlphaF(static_cast<float>((live_ ? 1.0 : 0.5) * cycle[i % 3]));
        painter.setBrush(bar);
        painter.drawRoundedRect(QRectF(static_cast<double>(i) * 5, (22 - h) / 2, 3, h), 1, 1);
    }
}

}  // namespace orvan
