#pragma once

#include <string>

namespace orvan {

// The app's clock texts of a duration in seconds, truncated toward zero; a negative or non-finite count reads
// as zero and a count beyond the range of a 64-bit integer is held to the largest one. From one hour on both
// read "%d:%02d:%02d" (1:02:05, 100:00:00).
// formatClock: two-digit minutes below an hour (00:00 to 59:59).
std::string formatClock(double seconds);
// formatClockShort: unpadded minutes below an hour (0:00 to 59:59).
std::string formatClockShort(double seconds);

}  // namespace orvan
