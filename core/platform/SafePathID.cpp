/*
 * Tests the length first, then stops at the first character outside the accepted set.
 */
#include "core/platform/SafePathID.h"

#include "base/Text.h"

namespace orvan {

bool isSafePathID(std::string_view id) noexcept {
    if (id.empty() || id.size() > 64) return false;
    for (const char c : id) {
        if (!text::isASCIIAlphanumeric(c) && c != '-') return false;
    }
    return true;
}

}  // namespace orvan
