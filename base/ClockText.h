#pragma once

#include <string>

namespace orvan {

// A running time as a clock: "%02d:%02d" below an hour, "%d:%02d:%02d" from an hour on; fractions are cut off
// and negative values count as 0 (61 → "01:01", 7200 → "2:00:00").
std::string formatClock(double seconds);

}  // namespace orvan
