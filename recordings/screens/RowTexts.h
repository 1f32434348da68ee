#pragma once

// The texts of a row of the recordings list: its short date, the initials of its avatar and the code sum
// from which the avatar takes its colour.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"

namespace orvan {

// "now" within fifteen minutes (also for a later date); the locale's short time for a date of today; the
// abbreviated weekday within six days; else the day and the abbreviated month in the locale's order. Days
// and times are of the process's time zone; `locale` is an ICU locale id.
std::string rowDateText(TimePoint date, TimePoint now, std::string_view locale);

// The first moment after `now` at which rowDateText of one of `dates`, or the week a row falls in, reads
// otherwise: a date under fifteen minutes old when it turns fifteen minutes, one of the last six days when it
// turns six days old, and every row at the next midnight of the process's time zone (times of today become
// weekdays, a week begins). None without dates.
std::optional<TimePoint> nextRowDateChange(const std::vector<TimePoint>& dates, TimePoint now);

// The first character of the first two words (runs of letters and numbers, by grapheme), each upper-cased
// in full ("ß" gives "SS"); "R" for a title without a word.
std::string initials(std::string_view title, std::string_view locale);

// `start` plus the sum of the text's Unicode scalar values.
std::int64_t codeSum(std::string_view text, std::int64_t start);

}  // namespace orvan
