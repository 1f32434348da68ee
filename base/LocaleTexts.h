#pragma once

// Numbers, sizes and times written for a locale (an ICU locale id such as "en_US"), as the chat's context
// texts show them.

#include <cstdint>
#include <optional>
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

// The person's locale for one category of the environment ("LC_MONETARY", "LC_TIME") as an ICU id: LC_ALL, then
// the category, then LANG, the first set ("de_DE.UTF-8" gives "de_DE"); "en_US_POSIX" for the C and POSIX locales
// and when none is set. Read from the environment each time, not from ICU's default locale, which the libraries
// of the process may change as they start (the web engine sets it to the language of its own texts).
std::string environmentLocale(const char* category);

// An amount (decimal text, "." as its separator) in a currency (an ISO 4217 code, any case) as the locale writes
// money ("\u20ac12.50" in "en_US", "12,50\u00a0\u20ac" in "de_DE"). The C and POSIX locales write it as an
// English one does: ICU's en_US_POSIX puts a space after the symbol that no person's locale has. None when the
// code is not three letters or the amount does not read.
std::optional<std::string> currencyText(std::string_view amount, std::string_view currencyCode,
                                        std::string_view locale);

}  // namespace orvan
