#pragma once

// Whether an SVG document stays inside itself, judged on the document as Qt's XML reader parses it (the reader
// the SVG renderer is handed): entities and character references already resolved, so nothing written in the
// source text can hide a reference from the check.
//
// Refused: a document type (and so every entity declaration, internal or external), an entity the reader leaves
// unresolved, a style sheet processing instruction, an @import or a backslash escape in style text, text that
// is not well-formed XML, any url() in an attribute or a style element whose target is neither a reference
// inside the document ("#id", or empty) nor an inline picture whose bytes are a raster format (a data address
// naming an SVG, or bytes that are one, would be drawn by a renderer of its own that loads what it names), and
// any href (in whatever namespace) but an empty one, a "#id" on an element that references another (use,
// gradients, patterns, clip paths, markers, filters), or on an <image> an inline raster picture ("data:" from
// its first character: Qt's <image> reads anything else, "#id" too, as a file name).

#include <string_view>

namespace orvan {

bool svgIsSelfContained(std::string_view text);

}  // namespace orvan
