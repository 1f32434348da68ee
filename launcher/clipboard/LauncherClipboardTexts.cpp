/*
 * Words the short texts of a clipboard row: its label, symbol, age and detail line. Text is
 * examined by Unicode code point, both for counting words and for recognising a link. Ages under
 * an hour are plain arithmetic; older ones go through ICU objects cached per thread for each
 * locale and zone. The calendar among them is moved about while days are compared, so the order of
 * its calls matters.
 */
#include "launcher/clipboard/LauncherClipboardTexts.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "base/URL.h"

namespace orvan::launcher_clipboard {

namespace {

constexpr std::string_view kDot = " \u00b7 ";

// U8_NEXT advances i past a whole code point. Malformed UTF-8 yields a negative value, which is
// still visited, so a visitor must be ready for one.
template <class Visit>
void eachCodePoint(std::string_view text, Visit visit) {
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, length, c);
        visit(c);
    }
}

// The sign test keeps the negative value of malformed input away from ICU; such input counts as
// part of a word.
bool isWhite(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

// A word is counted where white space, or the start, turns into something else. "example.com/a b"
// gives 2, and extra spaces between or around words add nothing.
std::size_t wordCount(std::string_view text) {
    std::size_t words = 0;
    bool inWord = false;
    eachCodePoint(text, [&](UChar32 c) {
        const bool white = isWhite(c);
        if (!white && !inWord) ++words;
        inWord = !white;
    });
    return words;
}

// ICU counts dates in milliseconds since 1970, hence the conversion; anything finer is dropped.
std::string format(const icu::DateFormat& formatter, Date date) {
    icu::UnicodeString out;
    formatter.format(
        static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count()),
        out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

}  // namespace

bool looksLikeLink(std::string_view text) {
    // Trim white space at both ends, then refuse any inside.
    std::string trimmed(text);
    // The offsets are UTF-16 units, and moveIndex32 steps over whole code points so that a
    // surrogate pair is never split.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(trimmed);
    std::int32_t start = 0;
    std::int32_t end = u.length();
    while (start < end && isWhite(u.char32At(start))) start = u.moveIndex32(start, 1);
    while (end > start && isWhite(u.char32At(u.moveIndex32(end, -1)))) end = u.moveIndex32(end, -1);
    // Text that is empty or all white space ends here, before any parsing.
    if (start == end) return false;
    std::string inner;
    u.tempSubStringBetween(start, end).toUTF8String(inner);
    bool hasWhite = false;
    eachCodePoint(inner, [&](UChar32 c) { hasWhite = hasWhite || isWhite(c); });
    if (hasWhite) return false;
    auto url = URL::parse(inner);
    return url && (url->scheme() == "http" || url->scheme() == "https");
}

// The kind is tested first, so an image never reads as a link whatever text comes with it. Missing
// text counts as 0 words.
std::string subtitle(Kind kind, const std::optional<std::string>& text,
                     std::optional<std::pair<std::int64_t, std::int64_t>> pixelSize) {
    if (kind == Kind::image) {
        if (!pixelSize) return "Image";
        return "Image" + std::string(kDot) + std::to_string(pixelSize->first) + " \u00d7 " +
               std::to_string(pixelSize->second);
    }
    if (text && looksLikeLink(*text)) return "Link";
    const std::size_t words = wordCount(text.value_or(""));
    return "Text" + std::string(kDot) + std::to_string(words) + (words == 1 ? " word" : " words");
}

// The tests follow the same order as in subtitle(), which keeps the symbol and the label in
// agreement.
std::string_view symbolName(Kind kind, const std::optional<std::string>& text) {
    if (kind == Kind::image) return "photo";
    return text && looksLikeLink(*text) ? "link" : "textformat";
}

namespace {

// The ICU objects of one locale and time zone, made once per thread: making them reads ICU's data (the pattern
// generator behind the day and month takes about a millisecond) and a list paints the times of many rows.
struct Formatters {
    std::unique_ptr<icu::Calendar> calendar;
    std::unique_ptr<icu::DateFormat> time;
    std::unique_ptr<icu::SimpleDateFormat> dayMonth;
};

// The returned reference stays valid on this thread because map nodes do not move and no entry is
// erased. It must not be handed to another thread: using the calendar changes it.
Formatters& formatters(const std::string& locale, const std::string& timeZone) {
    // Kept by the zone itself: the user's zone is the one in force now, which may not be the one of the last
    // call.
    std::unique_ptr<icu::TimeZone> zone(timeZone.empty() ? icu::TimeZone::createDefault() : nullptr);
    std::string zoneID = timeZone;
    if (zone) {
        icu::UnicodeString id;
        zone->getID(id).toUTF8String(zoneID);
    }
    thread_local std::map<std::pair<std::string, std::string>, Formatters> made;
    auto [it, isNew] = made.try_emplace({locale, zoneID});
    Formatters& f = it->second;
    if (!isNew) return f;
    // A named zone is built only when the entry is new; a hit has already returned.
    if (!zone) zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    const icu::Locale where(locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    // Each of the three ICU objects takes ownership of the zone it is given, so each gets its own
    // clone.
    f.calendar.reset(icu::Calendar::createInstance(zone->clone(), where, status));
    if (U_FAILURE(status)) f.calendar.reset();
    f.time.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, where));
    if (f.time) f.time->adoptTimeZone(zone->clone());
    // ICU calls do nothing when handed a status that already holds a failure, so it is reset
    // before each independent step.
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    // The generator puts day and month in the locale's order, such as "MMM d" for en_US. Without
    // it the fixed pattern serves.
    const icu::UnicodeString pattern = U_SUCCESS(status) ? generator->getBestPattern("dMMM", status) : "d MMM";
    status = U_ZERO_ERROR;
    f.dayMonth = std::make_unique<icu::SimpleDateFormat>(pattern, where, status);
    f.dayMonth->adoptTimeZone(zone->clone());
    return f;
}

UDate icuDate(Date date) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

}  // namespace

// A date in the future has a negative age and reads "just now". 3,599 seconds still give "59 min
// ago"; from 3,600 on, the calendar day decides.
std::string relativeTime(Date date, Date now, const std::string& locale, const std::string& timeZone) {
    const double age = std::chrono::duration<double>(now - date).count();
    if (age < 60) return "just now";
    if (age < 3600) return std::to_string(static_cast<int>(age / 60)) + " min ago";

    Formatters& f = formatters(locale, timeZone);
    if (f.calendar) {
        icu::Calendar& calendar = *f.calendar;
        UErrorCode status = U_ZERO_ERROR;
        // Leaves the calendar set to the date it was given. Era and year belong to the comparison
        // because the day of the year repeats.
        auto dayOf = [&](Date d) {
            calendar.setTime(icuDate(d), status);
            return std::tuple(calendar.get(UCAL_ERA, status), calendar.get(UCAL_YEAR, status),
                              calendar.get(UCAL_DAY_OF_YEAR, status));
        };
        const auto today = dayOf(now);
        if (U_SUCCESS(status) && dayOf(date) == today && f.time) return format(*f.time, date);
        // The calendar may stand at the item's date by now, so it is set back first. Stepping by a
        // calendar day rather than 24 hours holds across clock changes, and 1 January steps to 31
        // December of the year before.
        calendar.setTime(icuDate(now), status);
        calendar.add(UCAL_DATE, -1, status);
        if (U_SUCCESS(status)) {
            // Yesterday's fields are read out before dayOf(date) moves the calendar again.
            const auto yesterday = std::tuple(calendar.get(UCAL_ERA, status), calendar.get(UCAL_YEAR, status),
                                              calendar.get(UCAL_DAY_OF_YEAR, status));
            if (U_SUCCESS(status) && dayOf(date) == yesterday) return "yesterday";
        }
    }
    // Older dates end here, as does any calendar failure, since the pattern formatter does not
    // depend on the calendar above.
    return dayAndMonth(date, locale, timeZone);
}

std::string dayAndMonth(Date date, const std::string& locale, const std::string& timeZone) {
    return format(*formatters(locale, timeZone).dayMonth, date);
}

std::string detail(std::string_view device, Date time, Date now, std::int64_t bytes, const std::string& locale,
                   const std::string& timeZone) {
    return std::string(device) + std::string(kDot) + relativeTime(time, now, locale, timeZone) + std::string(kDot) +
           byteCountText(bytes);
}

}  // namespace orvan::launcher_clipboard
