/*
 * Finds a missing id by walking two sorted sequences side by side, and drops kept answers by
 * reading number.
 */
#include "windows/activity/UnsentAudio.h"

#include <algorithm>

namespace orvan {

bool UnsentAudio::anyMissing(std::vector<UUID> ranges, const std::set<UUID>& durable) {
    std::sort(ranges.begin(), ranges.end());
    auto held = durable.begin();
    for (const UUID& id : ranges) {
        while (held != durable.end() && *held < id) ++held;
        if (held == durable.end() || *held != id) return true;
    }
    return false;
}

void UnsentAudio::startReading() {
    // Must precede the increment: reading_ still numbers the previous reading here.
    std::erase_if(kept_, [&](const auto& entry) { return entry.second.reading != reading_; });
    ++reading_;
}

}  // namespace orvan
