/*
 * Chooses a meeting by one pass over a list that need not be sorted. Both searches turn a
 * look-ahead in seconds into a horizon and skip ineligible meetings; one insists on a single
 * match, the other takes the earliest start.
 */
#include "recordings/store/UpcomingMeeting.h"

#include <chrono>

namespace orvan {

namespace {

TimePoint after(TimePoint t, double seconds) {
    return t + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

std::optional<UpcomingMeeting> UpcomingMeeting::recordingContext(const std::vector<UpcomingMeeting>& meetings,
                                                                 TimePoint now,
                                                                 const std::optional<std::string>& chosenTitle) {
    const TimePoint horizon = after(now, chosenTitle ? titledLookAhead : untitledLookAhead);
    std::optional<UpcomingMeeting> found;
    int count = 0;
    for (const UpcomingMeeting& m : meetings) {
        // A meeting ending exactly now is out, one starting exactly at the horizon is in: without
        // a title, a start 300 seconds ahead still counts.
        if (!m.eligible() || !(m.end > now) || !(m.start <= horizon)) continue;
        if (chosenTitle && m.title != *chosenTitle) continue;
        if (++count == 1) found = m;
    }
    return count == 1 ? found : std::nullopt;
}

std::optional<UpcomingMeeting> UpcomingMeeting::next(const std::vector<UpcomingMeeting>& meetings, TimePoint now) {
    const TimePoint horizon = after(now, titledLookAhead);
    const UpcomingMeeting* best = nullptr;
    for (const UpcomingMeeting& m : meetings) {
        if (!m.eligible() || m.start < now || m.start > horizon) continue;
        // The strict comparison keeps the first listed of meetings that start together.
        if (!best || m.start < best->start) best = &m;
    }
    return best ? std::optional<UpcomingMeeting>(*best) : std::nullopt;
}

}  // namespace orvan
