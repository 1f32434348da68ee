#pragma once

#include <QColor>
#include <QFontMetricsF>
#include <QRectF>

class QPainter;
class QString;
class QWidget;

namespace orvan::ui {

// A rounded rectangle filled with `fill` and stroked with a 1-point line inside its edge in `border` (the
// shape of buttons, key caps and cards).
void paintRoundedBox(QPainter& painter, const QRectF& box, double radius, const QColor& fill, const QColor& border);

// A person's initial: the letter, white and bold at `points`, centred on an indigo circle filling `box`
// (`widget` gives the appearance).
void paintInitialCircle(QPainter& painter, const QRectF& box, const QString& letter, double points,
                        const QWidget* widget);

// The baseline that centres one line of text of these metrics on the height `centreY`.
inline double centredBaseline(const QFontMetricsF& metrics, double centreY) {
    return centreY + (metrics.ascent() - metrics.descent()) / 2;
}

}  // namespace orvan::ui
