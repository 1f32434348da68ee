/*
 * Maps a button's kind and hover state to its colours, and its enabled and pressed states to an
 * opacity, keeping no state of its own.
 */
#include "ui/design/OrvanButtonStyle.h"

namespace orvan {

OrvanButtonStyle::Colors OrvanButtonStyle::colors(bool hover) const {
    using C = OrvanColor;
    switch (kind) {
        case OrvanButtonKind::secondary: return {C::textPrimary, hover ? C::rule : C::subtleFill, C::rule};
        case OrvanButtonKind::primary: return {ColorRef::white(), hover ? C::indigoDeep : C::indigo, C::indigo};
        case OrvanButtonKind::quiet: {
            // A fixed colour wins over both strongLabel and hover; the background still reacts to
            // hover.
            ColorRef label = color ? *color : ColorRef(hover || strongLabel ? C::textPrimary : C::textSecondary);
            return {label, hover ? ColorRef(C::hairline) : ColorRef::clear(), ColorRef::clear()};
        }
        // These kinds look the same hovered or not.
        case OrvanButtonKind::record:
        case OrvanButtonKind::danger: return {ColorRef::white(), C::madder, C::madder};
    }
    // Reached only by a value outside the enum, which gets the look of an unhovered secondary
    // button.
    return {C::textPrimary, C::subtleFill, C::rule};
}

double OrvanButtonStyle::opacity(bool enabled, bool pressed) {
    if (!enabled) return 0.45;
    return pressed ? 0.85 : 1.0;
}

double OrvanPlainButtonStyle::opacity(bool enabled, bool pressed) {
    if (!enabled) return 0.5;
    return pressed ? 0.75 : 1.0;
}

}  // namespace orvan
