#pragma once

#include "ui/design/OrvanPalette.h"

namespace orvan {

// The tones of tags, in order.
enum class OrvanTone { neutral, madder, saffron, green, indigo };

// How a tag is drawn: its text and background colours (white on 18 % white on an accent surface, whatever
// the tone) and its size.
struct OrvanTagStyle {
    ColorRef text;
    ColorRef background;
    double fontSize;
    double dotSize;
    double horizontalPadding;
    double height;

    static OrvanTagStyle of(OrvanTone tone, bool small, bool onAccent);

    static constexpr double spacing = 5;
    static constexpr double cornerRadius = 5;
    static constexpr double letterSpacing = 0.2;
};

// The key cap's colours: white on an accent surface, else secondary text on the subtle fill.
struct KbdStyle {
    ColorRef text;
    ColorRef background;
    ColorRef border;

    static KbdStyle of(bool onFill);

    static constexpr double fontSize = 11;
    static constexpr double horizontalPadding = 6;
    static constexpr double height = 20;
    static constexpr double cornerRadius = 5;
};

// Whether a pulsing dot may move: it pulses only when asked to and neither the system nor the app asks
// for reduced motion.
constexpr bool dotMayMove(bool pulsing, bool systemReduceMotion, bool appReduceMotion) {
    return pulsing && !systemReduceMotion && !appReduceMotion;
}

}  // namespace orvan
