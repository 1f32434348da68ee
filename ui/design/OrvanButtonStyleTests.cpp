/*
 * Checks the style rules as plain values, without building a widget: button colours by kind and
 * hover, opacities, the focus ring's radius, tag and key hint styles, and when a dot may move.
 * Colours are compared as palette references, not as resolved shades, so a change of shade in the
 * palette leaves these tests alone, while pointing a style at another palette entry fails them.
 */
#include "ui/design/OrvanButtonStyle.h"

#include <gtest/gtest.h>

#include "ui/design/OrvanTone.h"

namespace orvan {
namespace {

using C = OrvanColor;

TEST(OrvanButtonStyleTest, ColoursByKindAndHover) {
    struct Case {
        OrvanButtonKind kind;
        bool hover;
        OrvanButtonStyle::Colors expected;
    };
    // Primary keeps its indigo border while its fill deepens on hover, and secondary's fill
    // becomes the same as its border; record and danger have one look.
    const Case cases[] = {
        {OrvanButtonKind::secondary, false, {C::textPrimary, C::subtleFill, C::rule}},
        {OrvanButtonKind::secondary, true, {C::textPrimary, C::rule, C::rule}},
        {OrvanButtonKind::primary, false, {ColorRef::white(), C::indigo, C::indigo}},
        {OrvanButtonKind::primary, true, {ColorRef::white(), C::indigoDeep, C::indigo}},
        {OrvanButtonKind::quiet, false, {C::textSecondary, ColorRef::clear(), ColorRef::clear()}},
        {OrvanButtonKind::quiet, true, {C::textPrimary, C::hairline, ColorRef::clear()}},
        {OrvanButtonKind::record, false, {ColorRef::white(), C::madder, C::madder}},
        {OrvanButtonKind::record, true, {ColorRef::white(), C::madder, C::madder}},
        {OrvanButtonKind::danger, true, {ColorRef::white(), C::madder, C::madder}},
    };
    for (const Case& c : cases) {
        OrvanButtonStyle style{.kind = c.kind};
        // The kind is printed as its number in the enum's order, so a failure reading 2 means
        // quiet.
        EXPECT_EQ(style.colors(c.hover), c.expected) << static_cast<int>(c.kind) << " hover " << c.hover;
    }
    // Record and danger share their colours, so the dot is what tells them apart.
    EXPECT_TRUE(OrvanButtonStyle{.kind = OrvanButtonKind::record}.showsRecordDot());
    EXPECT_FALSE(OrvanButtonStyle{.kind = OrvanButtonKind::danger}.showsRecordDot());
}

// Covers the two ways to override a quiet label. Without them it would be textSecondary at rest
// and textPrimary on hover; the tinted style keeps its label in both states while its background
// still changes.
TEST(OrvanButtonStyleTest, QuietLabelFollowsStrongLabelAndAFixedColourEvenWhenHovered) {
    OrvanButtonStyle strong{.kind = OrvanButtonKind::quiet, .strongLabel = true};
    EXPECT_EQ(strong.colors(false).label, ColorRef(C::textPrimary));
    OrvanButtonStyle tinted{.kind = OrvanButtonKind::quiet, .color = ColorRef(C::madderText)};
    EXPECT_EQ(tinted.colors(false).label, ColorRef(C::madderText));
    EXPECT_EQ(tinted.colors(true).label, ColorRef(C::madderText));
    EXPECT_EQ(tinted.colors(true).background, ColorRef(C::hairline));
}

// A button can be disabled and down at once; the disabled opacity must then apply, not the pressed
// one or a product of the two.
TEST(OrvanButtonStyleTest, DisabledWinsOverPressed) {
    EXPECT_DOUBLE_EQ(OrvanButtonStyle::opacity(false, true), 0.45);
    EXPECT_DOUBLE_EQ(OrvanButtonStyle::opacity(false, false), 0.45);
    EXPECT_DOUBLE_EQ(OrvanButtonStyle::opacity(true, true), 0.85);
    EXPECT_DOUBLE_EQ(OrvanButtonStyle::opacity(true, false), 1.0);
    EXPECT_DOUBLE_EQ(OrvanPlainButtonStyle::opacity(false, true), 0.5);
    EXPECT_DOUBLE_EQ(OrvanPlainButtonStyle::opacity(true, true), 0.75);
    EXPECT_DOUBLE_EQ(OrvanPlainButtonStyle::opacity(true, false), 1.0);
    // The ring lies outside the content, so its radius grows by 3.5: 8 + 3.5 = 11.5.
    EXPECT_DOUBLE_EQ(FocusRingGeometry::cornerRadius(8), 11.5);
}

// The second argument of OrvanTagStyle::of picks the small size and the third the accent surface.
// Each tone is tried with both off and both on, and the sizes are then compared with the accent
// off.
TEST(OrvanTagStyleTest, ToneColoursSizesAndAccentSurface) {
    struct Case {
        OrvanTone tone;
        ColorRef text;
        ColorRef background;
    };
    const Case cases[] = {
        {OrvanTone::neutral, C::textSecondary, C::hairline},  {OrvanTone::madder, C::madderText, C::madderTint},
        {OrvanTone::saffron, C::saffronText, C::saffronTint}, {OrvanTone::green, C::greenText, C::greenTint},
        {OrvanTone::indigo, C::indigoText, C::indigoTint},
    };
    for (const Case& c : cases) {
        const OrvanTagStyle style = OrvanTagStyle::of(c.tone, false, false);
        EXPECT_EQ(style.text, c.text);
        EXPECT_EQ(style.background, c.background);
        // On the accent surface the tone no longer matters: all five give white text on white at
        // 0.18.
        const OrvanTagStyle accent = OrvanTagStyle::of(c.tone, true, true);
        EXPECT_EQ(accent.text, ColorRef::white());
        EXPECT_EQ(accent.background, ColorRef::white(0.18));
    }
    const OrvanTagStyle small = OrvanTagStyle::of(OrvanTone::green, true, false);
    const OrvanTagStyle regular = OrvanTagStyle::of(OrvanTone::green, false, false);
    // Tuples compare the four measures in one check, in the order font size, dot size, horizontal
    // padding, height.
    EXPECT_EQ((std::tuple{small.fontSize, small.dotSize, small.horizontalPadding, small.height}),
              (std::tuple{10.0, 6.0, 5.0, 16.0}));
    EXPECT_EQ((std::tuple{regular.fontSize, regular.dotSize, regular.horizontalPadding, regular.height}),
              (std::tuple{11.0, 8.0, 7.0, 20.0}));
    EXPECT_EQ(KbdStyle::of(true).border, ColorRef::white(0.25));
    EXPECT_EQ(KbdStyle::of(false).border, ColorRef(C::rule));
}

// Either of the two reduce-motion flags alone is enough to hold the dot still, and a dot that does
// not pulse stays still even with both off.
TEST(OrvanTagStyleTest, DotMovesOnlyWhenPulsingAndNoReduceMotion) {
    EXPECT_TRUE(dotMayMove(true, false, false));
    EXPECT_FALSE(dotMayMove(true, true, false));
    EXPECT_FALSE(dotMayMove(true, false, true));
    EXPECT_FALSE(dotMayMove(false, false, false));
}

}  // namespace
}  // namespace orvan
