#pragma once

#include <cmath>
#include <cstdint>

namespace orvan {

// A percentage as a status text shows it: rounded to the nearest integer, halves away from zero, and held
// to 0-100. The service's counts can overlap (more committed than retained samples, more done than total),
// and a progress line never reads above 100 % or below 0 %. Not a number gives 0.
inline std::int64_t shownPercent(double value) noexcept {
    if (std::isnan(value) || value <= 0) return 0;
    if (value >= 100) return 100;
    return static_cast<std::int64_t>(std::round(value));
}

}  // namespace orvan
