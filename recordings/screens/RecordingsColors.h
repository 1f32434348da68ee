#pragma once

// The colours the recording screens name, as palette colours: one table, so that every view of these screens
// means the same colour by the same name.

#include "ui/design/OrvanPalette.h"

namespace orvan::RecordingsColors {

inline constexpr OrvanColor ink = OrvanColor::textPrimary;
inline constexpr OrvanColor inkSecondary = OrvanColor::textSecondary;
inline constexpr OrvanColor inkTertiary = OrvanColor::textTertiary;
inline constexpr OrvanColor inkFaint = OrvanColor::textFaint;
inline constexpr OrvanColor indigo = OrvanColor::indigo;
inline constexpr OrvanColor madder = OrvanColor::madder;
inline constexpr OrvanColor madderDeep = OrvanColor::madderDeep;
inline constexpr OrvanColor saffron = OrvanColor::saffron;
inline constexpr OrvanColor saffronInk = OrvanColor::saffronText;
inline constexpr OrvanColor saffronWash = OrvanColor::saffronTint;
inline constexpr OrvanColor green = OrvanColor::green;
inline constexpr OrvanColor neutral6 = OrvanColor::subtleFill;
inline constexpr OrvanColor neutral8 = OrvanColor::hairline;
inline constexpr OrvanColor neutral11 = OrvanColor::selection;
inline constexpr OrvanColor neutral12 = OrvanColor::rule;
inline constexpr OrvanColor indigoInk = OrvanColor::indigoText;
inline constexpr OrvanColor indigoAccent = OrvanColor::link;
inline constexpr OrvanColor indigoWash = OrvanColor::indigoTint;
inline constexpr OrvanColor greenInk = OrvanColor::greenText;
inline constexpr OrvanColor madderInk = OrvanColor::madderText;
inline constexpr OrvanColor sheet = OrvanColor::surface;
// The selected source card's edge: indigo at 45 %, in both appearances.
inline ColorRef indigoLine() { return ColorRef(Rgba{0.1843, 0.298, 0.6118, 0.45}); }

}  // namespace orvan::RecordingsColors
