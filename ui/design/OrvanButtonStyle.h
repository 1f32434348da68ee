#pragma once

#include <optional>

#include "ui/design/OrvanPalette.h"

namespace orvan {

// The five kinds of text button, in order.
enum class OrvanButtonKind { secondary, primary, quiet, record, danger };

// How a text button looks: every text button of the app takes one. Ordinary buttons are 28 high with a
// 13-point label, compact ones 26 or 24 with 12.
struct OrvanButtonStyle {
    OrvanButtonKind kind = OrvanButtonKind::secondary;
    double height = 28;
    double fontSize = 13;
    bool fill = false;              // take all the width offered, the label centred
    bool strongLabel = false;       // quiet: primary text colour even when not hovered
    std::optional<ColorRef> color;  // quiet: a fixed label colour

    struct Colors {
        ColorRef label;
        ColorRef background;
        ColorRef border;
        bool operator==(const Colors&) const = default;
    };

    // Label, background and border colours for the hover state.
    Colors colors(bool hover) const;
    // Record buttons show a white dot before the label.
    bool showsRecordDot() const { return kind == OrvanButtonKind::record; }

    static constexpr double cornerRadius = 8;
    static constexpr double horizontalPadding = 10;
    static constexpr double spacing = 6;
    static constexpr double recordDotSize = 8;

    // Opacity of the whole button: 0.45 disabled, else 0.85 pressed and 1 otherwise.
    static double opacity(bool enabled, bool pressed);

    bool operator==(const OrvanButtonStyle&) const = default;
};

// The plain style keeps the label's own look: 0.5 disabled, else 0.75 pressed and 1 otherwise.
struct OrvanPlainButtonStyle {
    double radius = 8;  // the corner radius the focus ring follows
    static double opacity(bool enabled, bool pressed);
};

// The keyboard focus ring: a 3-point stroke inside a rounded rectangle 5 points outside the content.
struct FocusRingGeometry {
    static constexpr double outset = 5;
    static constexpr double lineWidth = 3;
    static constexpr double radiusGrowth = 3.5;
    static double cornerRadius(double contentRadius) { return contentRadius + radiusGrowth; }
};

}  // namespace orvan
