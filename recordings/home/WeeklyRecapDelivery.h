#pragma once

// When the weekly recap card is offered: from 09:00 local time on Monday until Wednesday 00:00, recapping the
// Monday-to-Sunday week before, in the user's time zone (ISO weeks). Pure rules, no state.

#include <cstdint>
#include <optional>
#include <string>

#include "base/Time.h"
#include "recordings/store/Identity.h"

namespace orvan {

namespace WeeklyRecapDelivery {

struct Window {
    std::string week;  // the recapped week's Monday, "yyyy-MM-dd"
    TimePoint delivery;
    TimePoint expires;

    bool operator==(const Window&) const = default;
};

// 00:00 local time of the Monday of the week that contains `date`.
TimePoint monday(TimePoint date, const std::string& timezone);
// The name of the week that contains `date`: its Monday, "yyyy-MM-dd".
std::string weekKey(TimePoint date, const std::string& timezone);
// This week's window while it is open.
std::optional<Window> homeWindow(TimePoint now, const std::string& timezone);
// This week's window before its delivery, else the following week's.
Window nextWindow(TimePoint now, const std::string& timezone);
// At least one meeting, the week not opened yet, and `now` inside the window.
bool showsCard(const Window& window, std::int64_t meetings, const std::optional<std::string>& openedWeek,
               TimePoint now);
// "weeklyRecap." + the identity's storage id + "." + the setting's name.
std::string preferenceKey(const std::string& name, const Identity& identity);
// "3 meetings · 1 h 30 min · 1 action item".
std::string counts(std::int64_t meetings, double seconds, std::int64_t items);

}  // namespace WeeklyRecapDelivery

}  // namespace orvan
