/*
 * Checks both clock forms around the one-hour boundary, for fractions and for input that is
 * negative, NaN, infinite or too large.
 */
#include "core/jobs/ClockText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

TEST(ClockTextTest, PadsMinutesOnlyInTheLongFormBelowAnHour) {
    struct Case {
        double seconds;
        const char* clock;
        const char* shortClock;
    };
    // Fractions are cut, not rounded, so 3599.99 stays below the hour. 3725 is one hour, 62 % 60 =
    // 2 minutes and 5 seconds.
    const Case cases[] = {
        {0, "00:00", "0:00"},
        {59.9, "00:59", "0:59"},
        {600, "10:00", "10:00"},
        {307, "05:07", "5:07"},
        {3599.99, "59:59", "59:59"},
        {3600, "1:00:00", "1:00:00"},
        {3725, "1:02:05", "1:02:05"},
        {360'000, "100:00:00", "100:00:00"},
        {-5, "00:00", "0:00"},
        {-0.5, "00:00", "0:00"},
        {std::nan(""), "00:00", "0:00"},
        {-std::numeric_limits<double>::infinity(), "00:00", "0:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatClock(c.seconds), c.clock) << c.seconds;
        EXPECT_EQ(formatClockShort(c.seconds), c.shortClock) << c.seconds;
    }
}

TEST(ClockTextTest, HoldsHugeCountsToTheLargestWholeNumber) {
    const std::string text = formatClock(std::numeric_limits<double>::infinity());
    EXPECT_EQ(text, formatClockShort(1e300));
    // 2562047788015215 hours leave 1807 seconds, which is 30 minutes and 7 seconds.
    EXPECT_EQ(text, "2562047788015215:30:07");  // 9223372036854775807 s
}

}  // namespace
}  // namespace orvan
