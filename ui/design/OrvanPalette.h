#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <variant>

namespace orvan {

// The app's 29 named colours, each with a value for the dark and one for the light appearance. Views take
// every colour from here and never pick by appearance themselves: they name the colour and the value is
// resolved, at paint time, for the appearance of the window they are in (ui/design/PaletteQt.h).
enum class OrvanColor {
    background,
    surface,
    panel,
    charcoal,
    wool,
    textPrimary,
    textSecondary,
    textTertiary,
    textFaint,
    indigo,
    indigoDeep,
    link,
    indigoText,
    indigoTint,
    focusRing,
    madder,
    madderText,
    madderTint,
    madderDeep,
    saffron,
    saffronText,
    saffronTint,
    green,
    greenText,
    greenTint,
    hairline,
    rule,
    subtleFill,
    selection,
};
inline constexpr std::size_t orvanColorCount = 29;

// sRGB components and alpha on the 0-1 scale.
struct Rgba {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const Rgba&) const = default;
};

enum class Appearance { dark, light };

struct PaletteEntry {
    OrvanColor color;
    std::string_view name;
    Rgba dark;
    Rgba light;
};

namespace OrvanPalette {

// The table, in the order of OrvanColor.
const std::array<PaletteEntry, orvanColorCount>& table();
const PaletteEntry& entry(OrvanColor color);
Rgba value(OrvanColor color, Appearance appearance);
// The colour's name as the views spell it ("textPrimary"); nullopt for a name that is not in the table.
std::optional<OrvanColor> named(std::string_view name);

// Which values an appearance shows: given the appearance's best match between the dark and the light
// appearance (nothing when it matches neither), the dark values for dark and the light values otherwise.
Appearance resolve(std::optional<Appearance> bestMatch);

}  // namespace OrvanPalette

// A colour as a view names it: a palette colour, a fixed colour for the few places that use plain white,
// black or clear, or a theme's own colour with a value for each appearance (the answer text's theme).
struct ColorRef {
    struct PerAppearance {
        Rgba dark;
        Rgba light;
        bool operator==(const PerAppearance&) const = default;
    };
    std::variant<OrvanColor, Rgba, PerAppearance> value;

    ColorRef(OrvanColor color) : value(color) {}  // NOLINT: a palette colour reads as a colour
    explicit ColorRef(Rgba fixed) : value(fixed) {}
    explicit ColorRef(PerAppearance values) : value(values) {}
    static ColorRef white(double alpha = 1) { return ColorRef(Rgba{1, 1, 1, alpha}); }
    static ColorRef black(double alpha = 1) { return ColorRef(Rgba{0, 0, 0, alpha}); }
    static ColorRef clear() { return ColorRef(Rgba{0, 0, 0, 0}); }

    Rgba resolve(Appearance appearance) const;
    bool operator==(const ColorRef&) const = default;
};

}  // namespace orvan
