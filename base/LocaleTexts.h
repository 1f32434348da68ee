#pragma once

// Numbers, sizes and times written for a locale (an ICU locale id such as "en_US"), as the chat's context
// texts show them.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Time.h"

namespace orvan {

// An integer with the locale's digit grouping: 12345 is "12,345" in "en_US".
std::string groupedInteger(std::int64_t value, std::string_view locale);

// A file size in decimal units as file listings show it: "Zero KB", "1 byte", "532 bytes", "12 KB" (no
// fraction), "1.5 MB" (one fraction digit), "2.35 GB" (two), trailing zeros dropped; the number in the
// locale's form.
std::string fileSizeText(std::int64_t bytes, std::string_view locale);

// The locale's short time of day, without a date, in the process's time zone ("3:04 PM" in "en_US").
std::string shortTimeText(TimePoint time, std::string_view locale);

// The day of the month and the abbreviated month in the locale's order ("14 Dec" in "en_GB", "Dec 14" in
// "en_US"), in the process's time zone.
std::string dayMonthText(TimePoint time, std::string_view locale);
// The abbreviated weekday, the day of the month and the abbreviated month ("Sat, Dec 19" in "en_US").
std::string weekdayDayMonthText(TimePoint time, std::string_view locale);
// The English name of a language code ("German" for "de"); the code itself when ICU has no name for it.
std::string englishLanguageName(const std::string& code);
// The abbreviated weekday name ("Tue" in "en_US"), in the process's time zone.
std::string weekdayText(TimePoint time, std::string_view locale);
// How many calendar days `time` lies before `now` in the process's time zone: 0 for the same day, 1 for the
// day before, negative for a later day.
int calendarDaysBefore(TimePoint time, TimePoint now);

}  // namespace orvan
