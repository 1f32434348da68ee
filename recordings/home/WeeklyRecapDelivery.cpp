/*
 * Turns an instant and a time zone into the Monday that names its week, then derives from that
 * Monday the recap window and whether the card shows. Windows are built from calendar days in the
 * zone rather than by adding hours, so a clock change leaves their local times alone. A window is
 * half-open: delivery belongs to it, expires does not.
 */
#include "recordings/home/WeeklyRecapDelivery.h"

#include <cmath>

#include "recordings/home/HomeCalendar.h"

namespace orvan::WeeklyRecapDelivery {
namespace {

HomeCalendar calendarIn(const std::string& timezone) { return HomeCalendar(timezone, "en_US_POSIX"); }

HomeCalendar::Day mondayOf(TimePoint date, const HomeCalendar& calendar) {
    // Steps back 0 to 6 days: weekday 2 gives (2 + 5) % 7 = 0 and weekday 1 gives 6, which fits a
    // calendar that numbers Sunday 1 and Monday 2.
    return HomeCalendar::adding(calendar.dayOf(date), -((calendar.weekday(date) + 5) % 7));
}

Window windowOf(HomeCalendar::Day monday, const HomeCalendar& calendar) {
    Window window;
    window.week = HomeCalendar::dayText(HomeCalendar::adding(monday, -7));
    window.delivery = calendar.at(monday, 9, 0, 0).value_or(TimePoint{});
    window.expires = calendar.startOf(HomeCalendar::adding(monday, 2)).value_or(TimePoint{});
    return window;
}

}  // namespace

TimePoint monday(TimePoint date, const std::string& timezone) {
    const HomeCalendar calendar = calendarIn(timezone);
    return calendar.startOf(mondayOf(date, calendar)).value_or(date);
}

std::string weekKey(TimePoint date, const std::string& timezone) {
    return HomeCalendar::dayText(mondayOf(date, calendarIn(timezone)));
}

std::optional<Window> homeWindow(TimePoint now, const std::string& timezone) {
    const HomeCalendar calendar = calendarIn(timezone);
    Window window = windowOf(mondayOf(now, calendar), calendar);
    if (window.delivery <= now && now < window.expires) return window;
    return std::nullopt;
}

Window nextWindow(TimePoint now, const std::string& timezone) {
    const HomeCalendar calendar = calendarIn(timezone);
    const HomeCalendar::Day monday = mondayOf(now, calendar);
    Window window = windowOf(monday, calendar);
    if (now < window.delivery) return window;
    // From 09:00 on Monday this week's window counts as delivered, even while it is still open, so
    // the one seven days later is returned.
    return windowOf(HomeCalendar::adding(monday, 7), calendar);
}

bool showsCard(const Window& window, std::int64_t meetings, const std::optional<std::string>& openedWeek,
               TimePoint now) {
    if (meetings < 1) return false;
    // Only the recapped week itself hides the card; having opened an older one does not.
    if (openedWeek && *openedWeek == window.week) return false;
    return window.delivery <= now && now < window.expires;
}

std::string preferenceKey(const std::string& name, const Identity& identity) {
    return "weeklyRecap." + identity.storageID() + "." + name;
}

std::string counts(std::int64_t meetings, double seconds, std::int64_t items) {
    // NaN needs its own test: it compares false with 0 and has no integer value to convert to
    // below.
    const double usable = std::isnan(seconds) || seconds < 0 ? 0 : seconds;
    // Part minutes are dropped before hours are split off: 5400 s gives 90, printed as "1 h 30
    // min".
    const auto minutes = static_cast<std::int64_t>(std::trunc(usable / 60));
    std::string duration;
    if (minutes < 60) {
        duration = std::to_string(minutes) + " min";
    } else if (minutes % 60 == 0) {
        duration = std::to_string(minutes / 60) + " h";
    } else {
        duration = std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
    }
    const std::string dot = " \u00B7 ";
    return std::to_string(meetings) + (meetings == 1 ? " meeting" : " meetings") + dot + duration + dot +
           std::to_string(items) + (items == 1 ? " action item" : " action items");
}

}  // namespace orvan::WeeklyRecapDelivery
