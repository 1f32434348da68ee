#include "ui/design/MotionSettings.h"

namespace orvan::ui {

ObservableValue<bool>& MotionSettings::systemReduceMotion() {
    static ObservableValue<bool> value(false);
    return value;
}

ObservableValue<bool>& MotionSettings::appReduceMotion() {
    static ObservableValue<bool> value(false);
    return value;
}

}  // namespace orvan::ui
