/*
 * Maps a tag's tone and size, or a key cap's surroundings, to the colours and measures it is drawn
 * with, keeping no state.
 */
#include "ui/design/OrvanTone.h"

namespace orvan {

OrvanTagStyle OrvanTagStyle::of(OrvanTone tone, bool small, bool onAccent) {
    // Starts from the neutral look. The measures depend on `small` alone; what follows replaces
    // only the two colours.
    OrvanTagStyle style{OrvanColor::textSecondary, OrvanColor::hairline, small ? 10.0 : 11.0,
                        small ? 6.0 : 8.0,         small ? 5.0 : 7.0,    small ? 16.0 : 20.0};
    if (onAccent) {
        style.text = ColorRef::white();
        style.background = ColorRef::white(0.18);
        return style;
    }
    // Without a default case, a compiler that warns of unhandled enumerators points here when a
    // tone is added; until it has a case, it looks neutral.
    switch (tone) {
        case OrvanTone::neutral: break;
        case OrvanTone::madder:
            style.text = OrvanColor::madderText;
            style.background = OrvanColor::madderTint;
            break;
        case OrvanTone::saffron:
            style.text = OrvanColor::saffronText;
            style.background = OrvanColor::saffronTint;
            break;
        case OrvanTone::green:
            style.text = OrvanColor::greenText;
            style.background = OrvanColor::greenTint;
            break;
        case OrvanTone::indigo:
            style.text = OrvanColor::indigoText;
            style.background = OrvanColor::indigoTint;
            break;
    }
    return style;
}

KbdStyle KbdStyle::of(bool onFill) {
    if (onFill) return {ColorRef::white(), ColorRef::white(0.18), ColorRef::white(0.25)};
    return {OrvanColor::textSecondary, OrvanColor::subtleFill, OrvanColor::rule};
}

}  // namespace orvan
