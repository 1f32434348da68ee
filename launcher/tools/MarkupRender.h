#pragma once

// Drawing marks into a captured picture with QPainter: one mark into a painter whose coordinates are the
// picture's pixels, the output picture (the capture with its marks, always its own size, 8-bit sRGB with
// premultiplied alpha) and the PNG that Copy and Send hand on.

#include <optional>
#include <vector>

#include <QImage>

#include "base/Bytes.h"
#include "launcher/tools/Markup.h"

class QPainter;

namespace orvan {

// Draws one mark; `width` and `height` are the picture's pixel size (they decide the stroke and text sizes).
void drawMark(QPainter& painter, const Markup::Shape& shape, double width, double height);

// The picture with the marks drawn over it in order; none when no drawing surface can be made.
std::optional<QImage> renderMarkup(const QImage& picture, const std::vector<Markup::Shape>& shapes);

// The output PNG: the rendered picture when there are marks (the capture itself when there are none or
// rendering fails); empty when encoding fails.
Bytes markupPNG(const QImage& picture, const std::vector<Markup::Shape>& shapes);

}  // namespace orvan
