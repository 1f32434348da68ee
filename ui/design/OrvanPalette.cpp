/*
 * Holds a constant table of dark and light colour pairs and turns a colour plus an appearance into
 * sRGB components. A ColorRef that names a palette colour goes through value and entry to the
 * table, while one that carries its own components is resolved without it. The enum's numeric
 * value is the table index, so the enum, the table and orvanColorCount have to change together.
 */
#include "ui/design/OrvanPalette.h"

namespace orvan {
namespace OrvanPalette {
namespace {

// Alpha defaults to 1, so table values written with three numbers are opaque.
constexpr Rgba rgb(double r, double g, double b, double a = 1) { return Rgba{r, g, b, a}; }

// Dark and light values, exactly as the design gives them (fractions, not n/255), but for the focus ring and
// the dark tertiary text, raised to read on every surface.
constexpr std::array<PaletteEntry, orvanColorCount> entries = {{
    {OrvanColor::background, "background", rgb(0.1059, 0.0941, 0.0863), rgb(0.9529, 0.9294, 0.8863)},
    {OrvanColor::surface, "surface", rgb(0.149, 0.1294, 0.1216, 0.96), rgb(0.9804, 0.9686, 0.9451, 0.98)},
    {OrvanColor::panel, "panel", rgb(0.1804, 0.1569, 0.149, 0.96), rgb(0.9804, 0.9686, 0.9451, 0.98)},
    {OrvanColor::charcoal, "charcoal", rgb(0.1804, 0.1569, 0.1451), rgb(0.1804, 0.1569, 0.1451)},
    {OrvanColor::wool, "wool", rgb(0.9529, 0.9294, 0.8863), rgb(0.9529, 0.9294, 0.8863)},
    {OrvanColor::textPrimary, "textPrimary", rgb(0.9529, 0.9294, 0.8863), rgb(0.1059, 0.0941, 0.0863)},
    {OrvanColor::textSecondary, "textSecondary", rgb(0.7255, 0.6941, 0.651), rgb(0.3686, 0.3412, 0.3137)},
    // Captions read 4.5:1 on the dark sidebar and panels too: the design's hue, a little lighter.
    {OrvanColor::textTertiary, "textTertiary", rgb(0.5936, 0.5688, 0.5264), rgb(0.4196, 0.3961, 0.3608)},
    {OrvanColor::textFaint, "textFaint", rgb(0.4196, 0.3961, 0.3608), rgb(0.549, 0.5216, 0.4745)},
    {OrvanColor::indigo, "indigo", rgb(0.1843, 0.298, 0.6118), rgb(0.1843, 0.298, 0.6118)},
    {OrvanColor::indigoDeep, "indigoDeep", rgb(0.1569, 0.2471, 0.5216), rgb(0.1569, 0.2471, 0.5216)},
    {OrvanColor::link, "link", rgb(0.4902, 0.5843, 0.902), rgb(0.1843, 0.298, 0.6118)},
    {OrvanColor::indigoText, "indigoText", rgb(0.6627, 0.7255, 0.9412), rgb(0.1569, 0.2471, 0.5216)},
    {OrvanColor::indigoTint, "indigoTint", rgb(0.1843, 0.298, 0.6118, 0.14), rgb(0.1843, 0.298, 0.6118, 0.14)},
    // The accent's hue, light enough on dark surfaces and opaque enough on light ones to stand out 3:1.
    {OrvanColor::focusRing, "focusRing", rgb(0.4621, 0.562, 0.8379), rgb(0.1843, 0.298, 0.6118, 0.8)},
    {OrvanColor::madder, "madder", rgb(0.7882, 0.2588, 0.2275), rgb(0.7882, 0.2588, 0.2275)},
    {OrvanColor::madderText, "madderText", rgb(0.9412, 0.502, 0.4667), rgb(0.6588, 0.2, 0.1725)},
    {OrvanColor::madderTint, "madderTint", rgb(0.7882, 0.2588, 0.2275, 0.16), rgb(0.7882, 0.2588, 0.2275, 0.16)},
    {OrvanColor::madderDeep, "madderDeep", rgb(0.4314, 0.1216, 0.1804), rgb(0.4314, 0.1216, 0.1804)},
    {OrvanColor::saffron, "saffron", rgb(0.8392, 0.6078, 0.1804), rgb(0.8392, 0.6078, 0.1804)},
    {OrvanColor::saffronText, "saffronText", rgb(0.9451, 0.7725, 0.4157), rgb(0.5412, 0.3843, 0.0627)},
    {OrvanColor::saffronTint, "saffronTint", rgb(0.8392, 0.6078, 0.1804, 0.16), rgb(0.8392, 0.6078, 0.1804, 0.16)},
    {OrvanColor::green, "green", rgb(0.2431, 0.6196, 0.4157), rgb(0.2431, 0.6196, 0.4157)},
    {OrvanColor::greenText, "greenText", rgb(0.4745, 0.8, 0.5961), rgb(0.1804, 0.4784, 0.3216)},
    {OrvanColor::greenTint, "greenTint", rgb(0.2431, 0.6196, 0.4157, 0.16), rgb(0.2431, 0.6196, 0.4157, 0.16)},
    {OrvanColor::hairline, "hairline", rgb(1, 1, 1, 0.08), rgb(0.1059, 0.0941, 0.0863, 0.08)},
    {OrvanColor::rule, "rule", rgb(1, 1, 1, 0.12), rgb(0.1059, 0.0941, 0.0863, 0.12)},
    {OrvanColor::subtleFill, "subtleFill", rgb(1, 1, 1, 0.06), rgb(0.1059, 0.0941, 0.0863, 0.06)},
    {OrvanColor::selection, "selection", rgb(1, 1, 1, 0.11), rgb(0.1059, 0.0941, 0.0863, 0.11)},
}};

// Compares each entry's colour with its position at compile time, because entry() indexes without
// searching. If link and indigoText were swapped, position 11 would hold 12 and the build would
// stop. A table one line short fails too: its last slot would be zero-filled, which reads as
// background (0) where 28 is expected.
constexpr bool inEnumOrder() {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (static_cast<std::size_t>(entries[i].color) != i) return false;
    return true;
}
static_assert(inEnumOrder(), "the table follows the order of OrvanColor");

}  // namespace

const std::array<PaletteEntry, orvanColorCount>& table() { return entries; }

// Constant-time and without a bounds check, so the argument must be one of the enumerators. The
// reference stays valid for the whole run, since the table is static.
const PaletteEntry& entry(OrvanColor color) { return entries[static_cast<std::size_t>(color)]; }

Rgba value(OrvanColor color, Appearance appearance) {
    const PaletteEntry& e = entry(color);
    return appearance == Appearance::dark ? e.dark : e.light;
}

// Scans the table for an exact, case-sensitive match: "textPrimary" is found, "textprimary" gives
// nullopt.
std::optional<OrvanColor> named(std::string_view name) {
    for (const PaletteEntry& e : entries)
        if (e.name == name) return e.color;
    return std::nullopt;
}

Appearance resolve(std::optional<Appearance> bestMatch) {
    // An empty optional never equals a value, so "no match" falls through to light without a test
    // of its own.
    return bestMatch == Appearance::dark ? Appearance::dark : Appearance::light;
}

}  // namespace OrvanPalette

// Tries the alternatives in turn: a palette colour is looked up, a pair is chosen from by
// appearance, and a fixed colour comes back unchanged for both appearances. A new alternative in
// the variant needs its own branch before the last line, because std::get throws when the variant
// holds another type.
Rgba ColorRef::resolve(Appearance appearance) const {
    if (const auto* named = std::get_if<OrvanColor>(&value)) return OrvanPalette::value(*named, appearance);
    if (const auto* own = std::get_if<PerAppearance>(&value))
        return appearance == Appearance::dark ? own->dark : own->light;
    return std::get<Rgba>(value);
}

}  // namespace orvan
