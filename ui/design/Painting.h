#pragma once

#include <QColor>
#include <QFontMetricsF>
#include <QRect>
#include <QRectF>

#include <array>
#include <optional>

class QPainter;
class QString;
class QWidget;

namespace orvan::ui {

// A rounded rectangle filled with `fill` and stroked with a 1-point line inside its edge in `border` (the
// shape of buttons, key caps and cards).
void paintRoundedBox(QPainter& painter, const QRectF& box, double radius, const QColor& fill, const QColor& border);

// A panel's rounded outline drawn in one pass, antialiased: the shape half a point inside `box` with corners of
// `radius`, filled with `fill` and lined with a 1-point `line` (either left out when not given). The painter
// keeps the pen, brush and antialiasing.
void paintOutlinedBox(QPainter& painter, const QRectF& box, double radius, std::optional<QColor> fill,
                      std::optional<QColor> line);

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

// A person's initial: the letter, white and bold at `points`, centred on an indigo circle filling `box`
// (`widget` gives the appearance).
void paintInitialCircle(QPainter& painter, const QRectF& box, const QString& letter, double points,
                        const QWidget* widget);

// The baseline that centres one line of text of these metrics on the height `centreY`.
inline double centredBaseline(const QFontMetricsF& metrics, double centreY) {
    return centreY + (metrics.ascent() - metrics.descent()) / 2;
}

}  // namespace orvan::ui
