/*
 * Makes the short texts of a row: its date, its initials and a number summed from its characters.
 * rowDateText() and nextRowDateChange() share the limits of 900 and 518,400 seconds (six days);
 * change them together, or a row keeps an outdated text.
 */
#include "recordings/screens/RowTexts.h"

#include <chrono>
#include <ctime>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/LocaleTexts.h"
#include "base/Text.h"

namespace orvan {

namespace {

// Combining marks are neither letters nor numbers here, so a mark standing alone ends a word.
bool isWordCharacter(UChar32 c) {
    const auto mask = U_GET_GC_MASK(c);
    return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace

// The first match wins: a row from 23:55 still reads "now" at 00:05, and so does a date in the
// future, whose elapsed time is negative.
std::string rowDateText(TimePoint date, TimePoint now, std::string_view locale) {
    const double elapsed = std::chrono::duration<double>(now - date).count();
    if (elapsed < 900) return "now";
    if (calendarDaysBefore(date, now) == 0) return shortTimeText(date, locale);
    if (elapsed < 518'400) return weekdayText(date, locale);
    return dayMonthText(date, locale);
}

std::optional<TimePoint> nextRowDateChange(const std::vector<TimePoint>& dates, TimePoint now) {
    if (dates.empty()) return std::nullopt;
    // The next local midnight: today's date at 00:00 one day on, normalised by mktime across summer time.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    local.tm_mday += 1;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Lets mktime work out whether summer time holds at that midnight; today's value could put it
    // an hour off.
    local.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&local);
    TimePoint next = midnight == -1 ? now + std::chrono::hours(1) : std::chrono::system_clock::from_time_t(midnight);
    for (const TimePoint date : dates) {
        for (const auto age : {std::chrono::seconds(900), std::chrono::seconds(518'400)}) {
            const TimePoint at = date + age;
            // A limit reached exactly now is past, as in rowDateText(). At 10:00 a row from 09:50
            // gives 10:05.
            if (at > now && at < next) next = at;
        }
    }
    return next;
}

// The first characters of the first two words, in capitals; "R" when there are none. Anything but
// a letter or number parts words: "Q3-plan review" gives "QP".
std::string initials(std::string_view title, std::string_view locale) {
    const std::string clean = text::sanitizeUTF8(title);
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(clean);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> graphemes(
        icu::BreakIterator::createCharacterInstance(icu::Locale(std::string(locale).c_str()), status));
    if (U_FAILURE(status) || !graphemes) return "R";
    graphemes->setText(text);
    std::string result;
    int words = 0;
    bool inWord = false;
    for (int32_t start = graphemes->first(), end = graphemes->next(); end != icu::BreakIterator::DONE && words < 2;
         start = end, end = graphemes->next()) {
        // A grapheme counts by its base character (a letter with its marks is a letter).
        if (!isWordCharacter(text.char32At(start))) {
            inWord = false;
            continue;
        }
        if (inWord) continue;
        inWord = true;
        ++words;
        std::string first;
        text.tempSubStringBetween(start, end).toUTF8String(first);
        result += text::uppercased(first, locale);
    }
    return result.empty() ? "R" : result;
}

// Passing one sum as the next `start` continues it: "ab" from 0 gives 97 + 98 = 195.
std::int64_t codeSum(std::string_view text, std::int64_t start) {
    // Wrapping addition: a sum past the 64-bit range wraps instead of being undefined.
    auto sum = static_cast<std::uint64_t>(start);
    for (const char32_t scalar : text::scalars(text)) sum += scalar;
    return static_cast<std::int64_t>(sum);
}

}  // namespace orvan
