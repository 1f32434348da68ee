#pragma once

// The app's mark, woven of three threads.

#include <QWidget>

#include "ui/design/OrvanPalette.h"

class QIcon;
class QPainter;

namespace orvan::ui {

// Draws the mark filling the `side` x `side` square at the painter's origin, in the appearance's thread colours.
void paintThreadMark(QPainter& painter, double side, Appearance appearance);

// The mark as the app's icon, which its windows carry (their _NET_WM_ICON) and the window switcher and the
// About box show: 16 to 128 pixels square.
QIcon threadMarkIcon(Appearance appearance);

// The app's mark: three threads looped through one another, `size` points square.
class ThreadMark final : public QWidget {
public:
    explicit ThreadMark(double size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvan::ui
