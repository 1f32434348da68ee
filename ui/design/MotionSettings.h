#pragma once

#include "base/Observable.h"

namespace orvan::ui {

// The two reduce-motion flags that decorative animation (the pulsing dot) follows: the desktop's
// accessibility setting and the app's own appearance setting. Whoever reads those settings writes them
// here; views observe them. Main thread only.
struct MotionSettings {
    static const ObservableValue<bool>& systemReduceMotion();
    static const ObservableValue<bool>& appReduceMotion();
    // The desktop's setting as its reader found it; observers hear of a change only.
    static void setSystemReduceMotion(bool reduce);
    // The app's appearance setting as stored; observers hear of a change only.
    static void setAppReduceMotion(bool reduce);
    // What views below a motion scope follow: reduced when the desktop asks for it, else as the app's setting.
    static bool reduced() { return systemReduceMotion().get() || appReduceMotion().get(); }
};

}  // namespace orvan::ui
