#pragma once

// The marks a person draws over a captured screen area (arrows, rectangles, highlights, pen strokes and text
// labels), kept whole on an undo and a redo list. Points are in the picture's pixels (origin top left, y
// downward); mark sizes follow the picture, not the screen. Drawing them into the picture is MarkupRender's.
// A plain value; nothing of it is stored.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/UUID.h"
#include "ui/design/OrvanPalette.h"

namespace orvan {

struct MarkupPoint {
    double x = 0;
    double y = 0;
    bool operator==(const MarkupPoint&) const = default;
};

class Markup {
public:
    // In the order of the tool buttons.
    enum class Tool { arrow, rectangle, highlight, pen, text };
    static constexpr std::array<Tool, 5> tools{Tool::arrow, Tool::rectangle, Tool::highlight, Tool::pen, Tool::text};
    static std::string_view rawValue(Tool tool);
    static std::optional<Tool> toolNamed(std::string_view raw);
    // The tool button's tooltip.
    static std::string_view displayName(Tool tool);
    // The symbol on the tool button.
    static std::string_view symbol(Tool tool);

    struct Shape {
        UUID id;
        Tool tool = Tool::arrow;
        Rgba color;
        // Arrows, rectangles and highlights: start and end; a pen: every point in order; text: its top left.
        std::vector<MarkupPoint> points;
        std::string text;
        bool operator==(const Shape&) const = default;
    };

    struct Swatch {
        std::string_view name;
        Rgba color;
    };
    // Madder, Indigo, Saffron, Green, Wool; the first is chosen when a window opens.
    static const std::array<Swatch, 5>& swatches();

    // The stroke width and the text size for a picture of w × h pixels (from its shorter side).
    static double lineWidth(double width, double height);
    static double textSize(double width, double height);

    // A mark begun by a drag at `start`.
    static Shape begin(Tool tool, Rgba color, MarkupPoint start);
    // One pointer update of the drag: a pen adds the point, the other tools keep start and current.
    static void update(Shape& shape, MarkupPoint start, MarkupPoint current);
    // A text mark at the point.
    static Shape label(Rgba color, MarkupPoint at, std::string text);

    std::vector<Shape> shapes;  // oldest first: the drawing order
    std::vector<Shape> undone;  // the most recently undone last

    // Adds a finished mark and ends all redo; a mark without points, or a text mark whose text is blank
    // (spaces and tabs), is dropped.
    void commit(Shape shape);
    void undo();
    void redo();
};

}  // namespace orvan
