#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <array>
#include <utility>

#include "ui/design/OrvanPalette.h"

namespace orvan {

// The tray item's image: a woven diamond of square dots, 16 points high. While a meeting is recorded its
// centre is a red dot (and the image is no template: it keeps its colours); while no launcher key is chosen
// mark and count are drawn at half opacity; while work runs the number of running jobs follows the mark.
// Linux trays do not tint template images, so the ink is the palette's text colour of the tray's appearance.
class MenuBarIcon {
public:
    static constexpr double side = 16;
    static constexpr double unit = side / 9;
    static constexpr double cell = unit * 1.17;
    static constexpr double countGap = 4;

    // The 41 grid places (row i, column j) with |i - 4| + |j - 4| <= 4, rows then columns ascending.
    static const std::array<std::pair<int, int>, 41>& diamond();

    MenuBarIcon(bool recording, bool dimmed, int running);

    // Size in points: `side` high; `side` wide, plus the gap and the count's width (rounded up) with a count.
    double width() const { return width_; }
    double height() const { return side; }
    // Tinted by the system where it can (never on Linux): true exactly while not recording.
    bool isTemplate() const { return !recording_; }
    // "Orvan", or "Orvan, <n> running".
    const QString& accessibilityDescription() const { return description_; }
    // The digits drawn after the mark; empty without a count.
    const QString& countText() const { return count_; }

    // The image `scale` times the size in points (a device pixel ratio of `scale`).
    QImage render(double scale, Appearance appearance) const;
    // Images for the tray: 16, 22, 24 and 32 pixels high, each at 1x and 2x.
    QIcon icon(Appearance appearance) const;

private:
    bool recording_;
    bool dimmed_;
    QString count_;
    QString description_;
    double width_ = side;
};

// The one builder of the tray image (the menu-bar label calls it when one of the three facts changes).
inline MenuBarIcon menuBarIcon(bool recording, bool dimmed, int running) {
    return MenuBarIcon(recording, dimmed, running);
}

}  // namespace orvan
