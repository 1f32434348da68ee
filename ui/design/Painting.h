#pragma once

#include <QColor>
#include <QFontMetricsF>
#include <QList>
#include <QRect>
#include <QRectF>

#include <array>
#include <optional>

class QPainter;
class QString;
class QWidget;

namespace orvan::ui {

// The radii of a box's corners.
struct Corners {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;

    static Corners all(double radius) { return {radius, radius, radius, radius}; }
    bool uniform() const { return topLeft == topRight && topRight == bottomRight && bottomRight == bottomLeft; }
    bool operator==(const Corners&) const = default;
};

// How paintBox draws a rounded box: its fill and line (either left out when not given), its corners, and where
// the shape lies in the rectangle.
struct BoxLook {
    std::optional<QColor> fill;
    std::optional<QColor> line;
    double radius = 0;               // every corner's radius...
    std::optional<Corners> corners;  // ...or each corner's own
    // The shape's edge lies this far inside the rectangle on every side: 0.5 puts a 1-point line centred on it
    // on whole pixels.
    double inset = 0;
    // The line lies inside the shape's edge, over a fill that reaches the edge: the line's shape is inset by half
    // its width with radii less that half (buttons, key caps, cards). Otherwise fill and line are one shape and the
    // line is centred on its edge.
    bool lineInside = false;
    double lineWidth = 1;
    QList<qreal> dashes;  // the line's dash pattern (in line widths); solid when empty
};

// Paints the rounded box `look` into `box`, antialiased. The painter's pen, brush and hints are as they were.
void paintBox(QPainter& painter, const QRectF& box, const BoxLook& look);

// A rounded card of `size` (corners of `radius`, a one-pixel line inside its edge) cut into pieces Qt fills in
// place. Qt fills an antialiased shape of many rows on its pool of drawing threads, every row of it whatever is
// exposed; drawn in pieces, only the corners are the shape. `inside`: the rectangles within the line; `edges`: the
// line's straight parts (top, bottom, left, right); `corners`: the squares to draw the whole shape in, clipped to
// each. None when the card is too small to cut.
struct CardPieces {
    std::array<QRect, 3> inside;
    std::array<QRect, 4> edges;
    std::array<QRect, 4> corners;
};
std::optional<CardPieces> cardPieces(QSize size, double radius);
// The box to draw the card's shape in for one of its corner squares: a card twice the square's side and more,
// placed on the same corner, whose arc and two edges cover the square as the whole card's do. The raster
// engine then fills a small shape for each corner rather than the whole card clipped to the square.
QRect cornerCard(QSize size, const QRect& square);

// A person's initial: the letter, white and bold at `points`, centred on an indigo circle filling `box`
// (`widget` gives the appearance).
void paintInitialCircle(QPainter& painter, const QRectF& box, const QString& letter, double points,
                        const QWidget* widget);

// The text elided at its right to `width`, as metrics.elidedText gives it; a text that surely fits (printable
// Latin-1 characters, each in the font and each at most the font's widest advance) is handed back unmeasured,
// since measuring shapes it.
QString elidedRight(const QFontMetricsF& metrics, const QString& text, double width);

// The baseline that centres one line of text of these metrics on the height `centreY`.
inline double centredBaseline(const QFontMetricsF& metrics, double centreY) {
    return centreY + (metrics.ascent() - metrics.descent()) / 2;
}

}  // namespace orvan::ui
