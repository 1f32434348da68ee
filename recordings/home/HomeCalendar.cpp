/*
 * Converts between points in time and local dates with an ICU Gregorian calendar that is built
 * anew for each call from the stored zone and locale. Starts of days go through at(), which
 * settles skipped and repeated local times, and steps between days are made on dates, not on
 * hours. ICU failures don't throw: they come back as an empty value or a fallback.
 */
#include "recordings/home/HomeCalendar.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace orvan {
namespace {

// ICU counts milliseconds as a double. Going through microseconds keeps the fraction: 1500
// microseconds become 1.5.
UDate toUDate(TimePoint time) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count()) /
           1000.0;
}

// Rounds instead of truncating, since the product of doubles can fall just short of the whole
// microsecond.
TimePoint fromUDate(UDate date) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
        std::chrono::microseconds(static_cast<std::int64_t>(std::llround(date * 1000.0)))));
}

icu::Locale localeOf(const std::string& id) {
    icu::Locale locale(id.c_str());
    return locale.isBogus() ? icu::Locale::getRoot() : locale;
}

// The calendar takes ownership of the zone. An ID unknown to ICU is no failure: ICU then supplies
// a zone that behaves like GMT.
std::unique_ptr<icu::Calendar> calendar(const std::string& zone, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto out = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), localeOf(locale), status);
    if (U_FAILURE(status)) return nullptr;
    return out;
}

}  // namespace

HomeCalendar::Day HomeCalendar::dayOf(TimePoint time) const {
    auto cal = calendar(timeZone_, locale_);
    if (!cal) return {};
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(time), status);
    // ICU months start at 0, hence the + 1. Once status holds a failure the later calls do
    // nothing, so one check at the end is enough.
    Day day{cal->get(UCAL_EXTENDED_YEAR, status), cal->get(UCAL_MONTH, status) + 1, cal->get(UCAL_DATE, status)};
    return U_FAILURE(status) ? Day{} : day;
}

std::optional<TimePoint> HomeCalendar::at(Day day, int hour, int minute, int second) const {
    auto cal = calendar(timeZone_, locale_);
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    // Without this the calendar would keep the current time's milliseconds, which are not set
    // below.
    cal->clear();
    cal->set(UCAL_EXTENDED_YEAR, day.year);
    cal->set(UCAL_MONTH, day.month - 1);
    cal->set(UCAL_DATE, day.day);
    cal->set(UCAL_HOUR_OF_DAY, hour);
    cal->set(UCAL_MINUTE, minute);
    cal->set(UCAL_SECOND, second);
    // The fields are resolved to an instant only here, so a failure shows up here and not at the
    // setters.
    const UDate at = cal->getTime(status);
    if (U_FAILURE(status) || !std::isfinite(at)) return std::nullopt;
    return fromUDate(at);
}

HomeCalendar::Day HomeCalendar::adding(Day day, int days) {
    // Plain date arithmetic: a zone without offsets has no gaps to step over.
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar cal(icu::TimeZone::getGMT()->clone(), icu::Locale::getRoot(), status);
    cal.clear();
    cal.set(UCAL_EXTENDED_YEAR, day.year);
    cal.set(UCAL_MONTH, day.month - 1);
    cal.set(UCAL_DATE, day.day);
    // Carries over months and years: 2024-02-28 plus 2 gives 2024-03-01.
    cal.add(UCAL_DATE, days, status);
    return Day{cal.get(UCAL_EXTENDED_YEAR, status), cal.get(UCAL_MONTH, status) + 1, cal.get(UCAL_DATE, status)};
}

int HomeCalendar::weekday(TimePoint time) const {
    auto cal = calendar(timeZone_, locale_);
    if (!cal) return 1;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(time), status);
    return cal->get(UCAL_DAY_OF_WEEK, status);
}

std::string HomeCalendar::dayText(Day day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

// Adding 24 hours per day instead would miss midnight after a day of 23 or 25 hours.
std::optional<TimePoint> HomeCalendar::startOfDayAfter(TimePoint time, int days) const {
    return startOf(adding(dayOf(time), days));
}

std::string HomeCalendar::weekdayAbbreviation(TimePoint time) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("EEE"), localeOf(locale_), status);
    if (U_FAILURE(status)) return {};
    // The format takes ownership of the zone. Without it the process's default zone would decide
    // the weekday, which can differ near midnight.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone_)));
    icu::UnicodeString text;
    format.format(toUDate(time), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace orvan
