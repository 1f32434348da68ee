#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

#include <string_view>

class QPainter;

namespace orvan::ui {

// System symbols drawn from the symbol table (scripts/generate-symbols): an icon drawn at a font size of
// `points` logical pixels (its square box is a little larger than the font size, as a symbol set in a line
// of text of that size), tinted with one colour. Main thread only.

// Whether the table has the name.
bool hasSymbol(std::string_view name);

// The side of the square a symbol of that font size takes.
double symbolBoxSize(double points);

// Draws the symbol centred in `box`. An unknown name draws nothing and is logged once.
void drawSymbol(QPainter& painter, std::string_view name, const QRectF& box, double points, const QColor& color);

// The tinted symbol as a pixmap for the given device pixel ratio (cached); null for an unknown name.
QPixmap symbolPixmap(std::string_view name, double points, const QColor& color, double devicePixelRatio);

}  // namespace orvan::ui
