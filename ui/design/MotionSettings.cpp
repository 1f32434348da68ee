/*
 * Holds both flags in function-local statics, false until a setter writes them; the getters hand
 * out const references to the same objects, so observers registered through them hear the setters'
 * changes.
 */
#include "ui/design/MotionSettings.h"

namespace orvan::ui {

namespace {

// Built on first call, so it is ready even for callers in other files' static initialisers.
ObservableValue<bool>& systemReduceMotionValue() {
    static ObservableValue<bool> value(false);
    return value;
}

ObservableValue<bool>& appReduceMotionValue() {
    static ObservableValue<bool> value(false);
    return value;
}

}  // namespace

const ObservableValue<bool>& MotionSettings::systemReduceMotion() { return systemReduceMotionValue(); }
const ObservableValue<bool>& MotionSettings::appReduceMotion() { return appReduceMotionValue(); }
void MotionSettings::setSystemReduceMotion(bool reduce) { systemReduceMotionValue().set(reduce); }
void MotionSettings::setAppReduceMotion(bool reduce) { appReduceMotionValue().set(reduce); }

}  // namespace orvan::ui
