/*
 * Divides a byte count by 1000 until it fits a unit, then prints it with at most one decimal.
 */
#include "base/ByteCountText.h"

#include <cstdio>
#include <iterator>

namespace orvan {

std::string byteCountText(std::int64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // The limit is 999.5 because %.0f would round up from there: 999,600 bytes give "1.0 MB", not
    // "1000 KB".
    while (value >= 999.5 && unit + 1 < std::size(kUnits)) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    if (unit == 0 || value >= 100) {
        std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);  // kilobytes in whole numbers
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    }
    return text;
}

}  // namespace orvan
