/*
 * Cuts a duration to whole seconds and splits them into clock fields by division and remainder.
 */
#include "base/ClockText.h"

#include <cmath>
#include <cstdio>

namespace orvan {

std::string formatClock(double seconds) {
    // NaN fails this comparison too, so it gives 0 without reaching the cast.
    const long total = seconds > 0 ? static_cast<long>(std::floor(seconds)) : 0;
    char text[32];
    if (total < 3600) {
        std::snprintf(text, sizeof text, "%02ld:%02ld", total / 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
    }
    return text;
}

}  // namespace orvan
