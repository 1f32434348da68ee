#pragma once

// ThreadMark: the product mark, a diamond of 41 cells on a dark rounded square, drawn at any size. It heads
// every answer and looks the same in the light and the dark appearance.

#include <QWidget>

#include "ui/design/OrvanPalette.h"

namespace orvan {

class ThreadMark : public QWidget {
public:
    explicit ThreadMark(double size, QWidget* parent = nullptr);

    double side() const { return size_; }
    // The colour of a cell at that Manhattan distance from the centre: light at the centre, accent blue for 1
    // and 2, red for 3 and 4.
    static OrvanColor cellColor(int distance);
    // Geometry of the mark at `size`: one cell's side, the inset of the grid, the corner radius.
    static double cell(double size) { return 0.6 * size / 9; }
    static double inset(double size) { return 0.2 * size; }
    static double cornerRadius(double size) { return 0.3 * size; }

    // Draws the mark into the square `box` (for other views that show it).
    static void paint(QPainter& painter, const QRectF& box, const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
};

}  // namespace orvan
