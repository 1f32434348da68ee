/*
 * Formats a duration as clock text, first reducing it to whole seconds that fit a long long, then
 * splitting those into hours, minutes and seconds.
 */
#include "core/jobs/ClockText.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace orvan {

namespace {

enum class Minutes { padded, unpadded };

std::string clockText(double seconds, Minutes minutes) {
    long long total = 0;
    // NaN needs its own test: it fails both comparisons and would reach the cast, which is
    // undefined for it.
    if (std::isnan(seconds) || seconds <= 0) {
        // The limit rounds up to 2^63 as a double, so >= catches each value too large to cast,
        // infinity included.
        total = 0;
    } else if (seconds >= static_cast<double>(std::numeric_limits<long long>::max())) {
        total = std::numeric_limits<long long>::max();
    } else {
        total = static_cast<long long>(std::trunc(seconds));
    }
    char text[64];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
    } else if (minutes == Minutes::padded) {
        std::snprintf(text, sizeof text, "%02lld:%02lld", total / 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

}  // namespace

std::string formatClock(double seconds) { return clockText(seconds, Minutes::padded); }

std::string formatClockShort(double seconds) { return clockText(seconds, Minutes::unpadded); }

}  // namespace orvan
