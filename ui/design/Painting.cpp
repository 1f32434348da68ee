/*
 * Paints rounded boxes and initials, and supplies the geometry for drawing a card in pieces and
 * the eliding of text. paintBox turns a look into one or two shapes and hands them to drawShape,
 * which chooses between Qt's rounded rectangle and a path built here. cardPieces and cornerCard
 * belong together: the first cuts a card up, the second takes one of its corner squares and gives
 * the small card to draw there.
 */
#include "ui/design/Painting.h"

#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>

#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan::ui {

namespace {

// The rectangle with each corner rounded by its own radius, clockwise from the top left.
QPainterPath cornered(const QRectF& r, const Corners& c) {
    QPainterPath path;
    path.moveTo(r.left() + c.topLeft, r.top());
    path.lineTo(r.right() - c.topRight, r.top());
    // Qt counts angles anticlockwise from three o'clock, so starting at 90 and sweeping -90 runs
    // from the corner's top to its right side. A radius of 0 leaves the arc no extent and the
    // corner square.
    path.arcTo(QRectF(r.right() - 2 * c.topRight, r.top(), 2 * c.topRight, 2 * c.topRight), 90, -90);
    path.lineTo(r.right(), r.bottom() - c.bottomRight);
    path.arcTo(
        QRectF(r.right() - 2 * c.bottomRight, r.bottom() - 2 * c.bottomRight, 2 * c.bottomRight, 2 * c.bottomRight), 0,
        -90);
    path.lineTo(r.left() + c.bottomLeft, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * c.bottomLeft, 2 * c.bottomLeft, 2 * c.bottomLeft), 270, -90);
    path.lineTo(r.left(), r.top() + c.topLeft);
    path.arcTo(QRectF(r.left(), r.top(), 2 * c.topLeft, 2 * c.topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

// Fills and strokes the rounded rectangle with the painter's brush and pen. A dashed pen's dashes run from where
// Qt's rounded-rectangle path begins (on the top left corner), not from the top edge as drawRoundedRect's do.
void drawShape(QPainter& painter, const QRectF& box, const Corners& corners) {
    // Qt's rounded rectangle takes one pair of radii for all four corners, so differing corners
    // need the path above.
    if (!corners.uniform()) {
        painter.drawPath(cornered(box, corners));
    } else if (painter.pen().style() == Qt::CustomDashLine) {
        QPainterPath path;
        path.addRoundedRect(box, corners.topLeft, corners.topLeft);
        painter.drawPath(path);
    } else {
        painter.drawRoundedRect(box, corners.topLeft, corners.topLeft);
    }
}

}  // namespace

void paintBox(QPainter& painter, const QRectF& box, const BoxLook& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const Corners corners = look.corners.value_or(Corners::all(look.radius));
    const QRectF shape = box.adjusted(look.inset, look.inset, -look.inset, -look.inset);
    QPen pen(Qt::NoPen);
    if (look.line) {
        pen = QPen(*look.line, look.lineWidth);
        // Setting a pattern also turns the pen's style into CustomDashLine, which is what
        // drawShape tests for.
        if (!look.dashes.isEmpty()) pen.setDashPattern(look.dashes);
    }
    if (look.line && look.lineInside) {
        if (look.fill) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(*look.fill);
            drawShape(painter, shape, corners);
        }
        // A 1-point line on corners of radius 8 is drawn 0.5 further in with radii of 7.5, so its
        // outer edge coincides with the fill's.
        const double half = look.lineWidth / 2;
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        drawShape(
            painter, shape.adjusted(half, half, -half, -half),
            {corners.topLeft - half, corners.topRight - half, corners.bottomRight - half, corners.bottomLeft - half});
    } else {
        painter.setPen(pen);
        painter.setBrush(look.fill ? QBrush(*look.fill) : QBrush(Qt::NoBrush));
        drawShape(painter, shape, corners);
    }
    painter.restore();
}

std::optional<CardPieces> cardPieces(QSize size, double radius) {
    // One pixel beyond the radius rounded up: 14 gives squares of 15, and 10.5 gives 12.
    const int corner = static_cast<int>(std::ceil(radius)) + 1;
    const int w = size.width();
    const int h = size.height();
    // At least one pixel must remain between the squares: with radius 12 they are 13 wide, so a
    // height of 40 can be cut and one of 26 cannot.
    if (w <= 2 * corner || h <= 2 * corner) return std::nullopt;
    // The pieces meet without overlapping and cover the card exactly once, so a see-through colour
    // is never laid down twice.
    return CardPieces{.inside = {QRect(1, corner, w - 2, h - 2 * corner), QRect(corner, 1, w - 2 * corner, corner - 1),
                                 QRect(corner, h - corner, w - 2 * corner, corner - 1)},
                      .edges = {QRect(corner, 0, w - 2 * corner, 1), QRect(corner, h - 1, w - 2 * corner, 1),
                                QRect(0, corner, 1, h - 2 * corner), QRect(w - 1, corner, 1, h - 2 * corner)},
                      .corners = {QRect(0, 0, corner, corner), QRect(w - corner, 0, corner, corner),
                                  QRect(0, h - corner, corner, corner), QRect(w - corner, h - corner, corner, corner)}};
}

QString elidedRight(const QFontMetricsF& metrics, const QString& text, double width) {
    // The cheap bound is tested before the characters are looked at. Empty text passes at any
    // width from 0 up, since all_of holds for no characters.
    if (static_cast<double>(text.size()) * metrics.maxWidth() <= width &&
        std::all_of(text.begin(), text.end(), [&](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x100 && c.unicode() != 0x7f && metrics.inFont(c);
        })) {
        return text;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

QRect cornerCard(QSize size, const QRect& square) {
    // A square of 15 gives a side of 32, room for both corners and 2 pixels between; the side
    // never exceeds the card's own.
    const int side = std::min({2 * std::max(square.width(), square.height()) + 2, size.width(), size.height()});
    // A square not at the left edge is taken to be at the right: in a card 1000 wide, a side of 32
    // starts at 968. The same goes for top and bottom.
    const int x = square.left() == 0 ? 0 : size.width() - side;
    const int y = square.top() == 0 ? 0 : size.height() - side;
    return {x, y, side, side};
}

void paintInitialCircle(QPainter& painter, const QRectF& box, const QString& letter, double points,
                        const QWidget* widget) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(OrvanColor::indigo, widget));
    painter.drawEllipse(box);
    // Set only after the ellipse, so the circle gets no outline while the letter is drawn in
    // white.
    painter.setPen(color(ColorRef::white(), widget));
    painter.setFont(font(points, QFont::Bold));
    painter.drawText(box, Qt::AlignCenter, letter);
    painter.restore();
}

}  // namespace orvan::ui
