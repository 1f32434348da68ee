#include "launcher/tools/Markup.h"

#include <algorithm>

namespace orvan {
namespace {

struct ToolInfo {
    Markup::Tool tool;
    std::string_view raw;
    std::string_view name;
    std::string_view symbol;
};

constexpr std::array<ToolInfo, 5> kTools{{
    {Markup::Tool::arrow, "arrow", "Arrow", "arrow.up.right"},
    {Markup::Tool::rectangle, "rectangle", "Rectangle", "rectangle"},
    {Markup::Tool::highlight, "highlight", "Highlight", "highlighter"},
    {Markup::Tool::pen, "pen", "Pen", "pencil.tip"},
    {Markup::Tool::text, "text", "Text", "textformat"},
}};

const ToolInfo& info(Markup::Tool tool) { return kTools[static_cast<std::size_t>(tool)]; }

}  // namespace

std::string_view Markup::rawValue(Tool tool) { return info(tool).raw; }
std::string_view Markup::displayName(Tool tool) { return info(tool).name; }
std::string_view Markup::symbol(Tool tool) { return info(tool).symbol; }

std::optional<Markup::Tool> Markup::toolNamed(std::string_view raw) {
    for (const ToolInfo& t : kTools) {
        if (t.raw == raw) return t.tool;
    }
    return std::nullopt;
}

const std::array<Markup::Swatch, 5>& Markup::swatches() {
    static const std::array<Swatch, 5> swatches{{
        {"Madder", OrvanPalette::value(OrvanColor::madder, Appearance::dark)},
        {"Indigo", OrvanPalette::value(OrvanColor::indigo, Appearance::dark)},
        {"Saffron", OrvanPalette::value(OrvanColor::saffron, Appearance::dark)},
        {"Green", OrvanPalette::value(OrvanColor::green, Appearance::dark)},
        {"Wool", OrvanPalette::value(OrvanColor::wool, Appearance::dark)},
    }};
    return swatches;
}

double Markup::lineWidth(double width, double height) { return std::max(std::min(width, height) / 160, 3.0); }
double Markup::textSize(double width, double height) { return std::max(std::min(width, height) / 28, 16.0); }

Markup::Shape Markup::begin(Tool tool, Rgba color, MarkupPoint start) {
    return Shape{.id = UUID::random(), .tool = tool, .color = color, .points = {start}};
}

void Markup::update(Shape& shape, MarkupPoint start, MarkupPoint current) {
    if (shape.tool == Tool::pen) {
        shape.points.push_back(current);
    } else {
        shape.points = {start, current};
    }
}

Markup::Shape Markup::label(Rgba color, MarkupPoint at, std::string text) {
    return Shape{.id = UUID::random(), .tool = Tool::text, .color = color, .points = {at}, .text = std::move(text)};
}

void Markup::commit(Shape shape) {
    if (shape.points.empty()) return;
    if (shape.tool == Tool::text &&
        std::all_of(shape.text.begin(), shape.text.end(), [](char c) { return c == ' ' || c == '\t'; })) {
        return;
    }
    shapes.push_back(std::move(shape));
    undone.clear();
}

void Markup::undo() {
    if (shapes.empty()) return;
    undone.push_back(std::move(shapes.back()));
    shapes.pop_back();
}

void Markup::redo() {
    if (undone.empty()) return;
    shapes.push_back(std::move(undone.back()));
    undone.pop_back();
}

}  // namespace orvan
