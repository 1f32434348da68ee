#pragma once

// One meeting of the user's calendar as the recordings side sees it: which meeting a recording that starts now
// belongs to, and which comes next. Stands ready for a companion client.

#include <optional>
#include <string>
#include <vector>

#include "base/Time.h"

namespace orvan {

struct UpcomingMeeting {
    static constexpr double untitledLookAhead = 300;
    static constexpr double titledLookAhead = 7200;

    std::string title;
    TimePoint start;
    TimePoint end;
    std::vector<std::string> initials;
    std::vector<std::string> attendees;
    bool allDay = false;
    bool declined = false;
    bool cancelled = false;

    bool eligible() const { return !allDay && !declined && !cancelled; }

    // The one meeting running now or soon (matching the chosen title when there is one); none when not unique.
    static std::optional<UpcomingMeeting> recordingContext(const std::vector<UpcomingMeeting>& meetings, TimePoint now,
                                                           const std::optional<std::string>& chosenTitle);
    // The earliest meeting starting within two hours from now.
    static std::optional<UpcomingMeeting> next(const std::vector<UpcomingMeeting>& meetings, TimePoint now);

    bool operator==(const UpcomingMeeting&) const = default;
};

}  // namespace orvan
