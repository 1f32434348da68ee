/*
 * Gives the thread views one place to choose colours: they name a role, and pointing that role at
 * another palette entry changes each view that uses it.
 */
#pragma once

// The thread views' colours by role, each the palette colour of the same values.

#include "ui/design/OrvanPalette.h"

namespace orvan::ThreadColor {

inline constexpr OrvanColor text = OrvanColor::textPrimary;
// The names are shifted against the palette's: textSecondary here is its textTertiary, while its
// textSecondary serves as icon.
inline constexpr OrvanColor textSecondary = OrvanColor::textTertiary;
inline constexpr OrvanColor icon = OrvanColor::textSecondary;
inline constexpr OrvanColor warningText = OrvanColor::saffronText;
inline constexpr OrvanColor background = OrvanColor::background;
inline constexpr OrvanColor raisedSurface = OrvanColor::panel;
inline constexpr OrvanColor hoverFill = OrvanColor::hairline;   // 8 %
// Also shifted: the palette's own hairline is hoverFill above, so swapping one namespace for the
// other changes the strength.
inline constexpr OrvanColor hairline = OrvanColor::subtleFill;  // 6 %
inline constexpr OrvanColor hairlineStrong = OrvanColor::rule;  // 12 %
inline constexpr OrvanColor accent = OrvanColor::indigo;
inline constexpr OrvanColor accentText = OrvanColor::link;
inline constexpr OrvanColor accentTextStrong = OrvanColor::indigoText;
inline constexpr OrvanColor accentWash = OrvanColor::indigoTint;
inline constexpr OrvanColor accentEdge = OrvanColor::focusRing;
inline constexpr OrvanColor successText = OrvanColor::greenText;
inline constexpr OrvanColor danger = OrvanColor::madder;
inline constexpr OrvanColor markGround = OrvanColor::charcoal;
inline constexpr OrvanColor markLight = OrvanColor::wool;

}  // namespace orvan::ThreadColor
