/*
 * Checks the palette from two sides: against a hand-written list of 8-bit hex colours, and by
 * exact fractions and the relations between colours. The hex comparison tolerates tiny differences
 * that rounding hides, which is why the second test compares whole Rgba values for a few entries.
 * The last test covers the choice of appearance and how each kind of ColorRef resolves.
 */
#include "ui/design/OrvanPalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace orvan {
namespace {

std::string hex(const Rgba& c) {
    // Room for '#', six digits and the terminating zero. That fits as long as components stay
    // within 0 to 1, where each one takes two digits.
    char out[8];
    // Rounding matters because the table's fractions have four decimals: 0.0941 * 255 is 23.9955,
    // which must become 24 (18 in hex), while truncation would give 23.
    auto byte = [](double v) { return static_cast<int>(std::lround(v * 255)); };
    std::snprintf(out, sizeof out, "#%02X%02X%02X", byte(c.red), byte(c.green), byte(c.blue));
    return out;
}

TEST(OrvanPaletteTest, EveryColourMatchesItsEightBitHexInBothAppearances) {
    struct Row {
        const char* name;
        const char* dark;
        double darkAlpha;
        const char* light;
        double lightAlpha;
    };
    const Row rows[] = {
        {"background", "#1B1816", 1, "#F3EDE2", 1},
        {"surface", "#26211F", 0.96, "#FAF7F1", 0.98},
        {"panel", "#2E2826", 0.96, "#FAF7F1", 0.98},
        {"charcoal", "#2E2825", 1, "#2E2825", 1},
        {"wool", "#F3EDE2", 1, "#F3EDE2", 1},
        {"textPrimary", "#F3EDE2", 1, "#1B1816", 1},
        {"textSecondary", "#B9B1A6", 1, "#5E5750", 1},
        {"textTertiary", "#979186", 1, "#6B655C", 1},
        {"textFaint", "#6B655C", 1, "#8C8579", 1},
        {"indigo", "#2F4C9C", 1, "#2F4C9C", 1},
        {"indigoDeep", "#283F85", 1, "#283F85", 1},
        {"link", "#7D95E6", 1, "#2F4C9C", 1},
        {"indigoText", "#A9B9F0", 1, "#283F85", 1},
        {"indigoTint", "#2F4C9C", 0.14, "#2F4C9C", 0.14},
        {"focusRing", "#768FD6", 1, "#2F4C9C", 0.8},
        {"madder", "#C9423A", 1, "#C9423A", 1},
        {"madderText", "#F08077", 1, "#A8332C", 1},
        {"madderTint", "#C9423A", 0.16, "#C9423A", 0.16},
        {"madderDeep", "#6E1F2E", 1, "#6E1F2E", 1},
        {"saffron", "#D69B2E", 1, "#D69B2E", 1},
        {"saffronText", "#F1C56A", 1, "#8A6210", 1},
        {"saffronTint", "#D69B2E", 0.16, "#D69B2E", 0.16},
        {"green", "#3E9E6A", 1, "#3E9E6A", 1},
        {"greenText", "#79CC98", 1, "#2E7A52", 1},
        {"greenTint", "#3E9E6A", 0.16, "#3E9E6A", 0.16},
        {"hairline", "#FFFFFF", 0.08, "#1B1816", 0.08},
        {"rule", "#FFFFFF", 0.12, "#1B1816", 0.12},
        {"subtleFill", "#FFFFFF", 0.06, "#1B1816", 0.06},
        {"selection", "#FFFFFF", 0.11, "#1B1816", 0.11},
    };
    // A colour added to the palette without a row here fails at this point, so the list cannot
    // silently fall behind.
    ASSERT_EQ(std::size(rows), orvanColorCount);
    for (const Row& row : rows) {
        // Adds the colour's name to each failure inside the loop, which would otherwise not tell
        // the rows apart.
        SCOPED_TRACE(row.name);
        const auto color = OrvanPalette::named(row.name);
        // Has to be an ASSERT, since the lines below dereference the optional.
        ASSERT_TRUE(color.has_value());
        const Rgba dark = OrvanPalette::value(*color, Appearance::dark);
        const Rgba light = OrvanPalette::value(*color, Appearance::light);
        EXPECT_EQ(hex(dark), row.dark);
        EXPECT_EQ(hex(light), row.light);
        // The hex text leaves alpha out, so it is compared separately.
        EXPECT_DOUBLE_EQ(dark.alpha, row.darkAlpha);
        EXPECT_DOUBLE_EQ(light.alpha, row.lightAlpha);
    }
    EXPECT_FALSE(OrvanPalette::named("accent").has_value());
}

TEST(OrvanPaletteTest, ComponentsAreTheExactFractionsAndTheRelationsHold) {
    using P = OrvanColor;
    // An exact comparison catches what hex cannot: 0.7255 and 0.7256 both round to 185, or B9.
    EXPECT_EQ(OrvanPalette::value(P::textSecondary, Appearance::dark), (Rgba{0.7255, 0.6941, 0.651, 1}));
    EXPECT_EQ(OrvanPalette::value(P::surface, Appearance::light), (Rgba{0.9804, 0.9686, 0.9451, 0.98}));
    // True when each colour's dark value is the other's light value, alpha included.
    const auto swapped = [](P a, P b) {
        return OrvanPalette::entry(a).dark == OrvanPalette::entry(b).light &&
               OrvanPalette::entry(a).light == OrvanPalette::entry(b).dark;
    };
    EXPECT_TRUE(swapped(P::textPrimary, P::background));
    // The faint text is the light tertiary text in the dark appearance (the dark tertiary text was raised).
    EXPECT_EQ(OrvanPalette::entry(P::textFaint).dark, OrvanPalette::entry(P::textTertiary).light);
    EXPECT_EQ(OrvanPalette::entry(P::wool).dark, OrvanPalette::entry(P::background).light);
    // The tints are their base colour at 16 % (14 % for indigo).
    for (auto [tint, base, alpha] : {std::tuple{P::madderTint, P::madder, 0.16},
                                     {P::saffronTint, P::saffron, 0.16},
                                     {P::greenTint, P::green, 0.16},
                                     {P::indigoTint, P::indigo, 0.14}}) {
        // Copies the opaque base and changes only its alpha, so a tint whose red, green or blue
        // drifted from its base fails. Only dark values are compared here; the light ones are
        // covered by the hex rows.
        Rgba expected = OrvanPalette::entry(base).dark;
        expected.alpha = alpha;
        EXPECT_EQ(OrvanPalette::entry(tint).dark, expected);
    }
}

TEST(OrvanPaletteTest, OnlyADarkBestMatchShowsTheDarkValues) {
    EXPECT_EQ(OrvanPalette::resolve(Appearance::dark), Appearance::dark);
    EXPECT_EQ(OrvanPalette::resolve(Appearance::light), Appearance::light);
    EXPECT_EQ(OrvanPalette::resolve(std::nullopt), Appearance::light);
    // From here on, each kind of ColorRef is resolved once: a palette colour through the table, a
    // fixed colour regardless of appearance, and a pair by appearance.
    EXPECT_EQ(ColorRef(OrvanColor::textPrimary).resolve(Appearance::dark), OrvanPalette::entry(OrvanColor::wool).dark);
    EXPECT_EQ(ColorRef::white(0.18).resolve(Appearance::light), (Rgba{1, 1, 1, 0.18}));
    const ColorRef own(ColorRef::PerAppearance{.dark = {1, 1, 1, 0.1}, .light = {0, 0, 0, 0.1}});
    EXPECT_EQ(own.resolve(Appearance::dark), (Rgba{1, 1, 1, 0.1}));
    EXPECT_EQ(own.resolve(Appearance::light), (Rgba{0, 0, 0, 0.1}));
}

}  // namespace
}  // namespace orvan
