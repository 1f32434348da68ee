#pragma once

// The Gregorian calendar of the user as the home rules use it: a time zone and a locale (ICU identifiers)
// passed in, never read from the process. Days start at the first instant of the local date (after a skipped
// midnight, at the first time that exists).

#include <optional>
#include <string>

#include "base/Time.h"

namespace orvan {

class HomeCalendar {
public:
    struct Day {
        int year = 0;
        int month = 0;  // 1 to 12
        int day = 0;

        bool operator==(const Day&) const = default;
    };

    HomeCalendar(std::string timeZone, std::string locale)
        : timeZone_(std::move(timeZone)), locale_(std::move(locale)) {}

    const std::string& timeZone() const { return timeZone_; }
    const std::string& locale() const { return locale_; }

    // The local date of a point in time.
    Day dayOf(TimePoint time) const;
    // The start of a local date; none for a date the calendar cannot build.
    std::optional<TimePoint> startOf(Day day) const { return at(day, 0, 0, 0); }
    // A local time of a date: a time skipped by a change of offset becomes the next time that exists, a time
    // that occurs twice the first of them.
    std::optional<TimePoint> at(Day day, int hour, int minute, int second) const;
    // The date `days` calendar days after `day` (before it when negative).
    static Day adding(Day day, int days);
    // 1 for Sunday up to 7 for Saturday.
    int weekday(TimePoint time) const;
    // "yyyy-MM-dd" as "en_US_POSIX" writes it.
    static std::string dayText(Day day);
    std::optional<TimePoint> startOfDay(TimePoint time) const { return startOf(dayOf(time)); }
    // The start of the local date `days` after that of `time`.
    std::optional<TimePoint> startOfDayAfter(TimePoint time, int days = 1) const;
    // The abbreviated weekday name in the locale ("Mon" in English).
    std::string weekdayAbbreviation(TimePoint time) const;

private:
    std::string timeZone_;
    std::string locale_;
};

}  // namespace orvan
