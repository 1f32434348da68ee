#pragma once

#include "base/Observable.h"

namespace orvan::ui {

// The two reduce-motion flags that decorative animation (the pulsing dot) follows: the desktop's
// accessibility setting and the app's own appearance setting. Whoever reads those settings writes them
// here; views observe them. Main thread only.
struct MotionSettings {
    static ObservableValue<bool>& systemReduceMotion();
    static ObservableValue<bool>& appReduceMotion();
    // What views below a motion scope follow: reduced when the desktop asks for it, else as the app's setting.
    static bool reduced() { return systemReduceMotion().get() || appReduceMotion().get(); }
};

}  // namespace orvan::ui
