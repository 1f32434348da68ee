#include "recordings/home/HomeCalendar.h"

#include <chrono>
#include <cmath>
#include <memory>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace orvan {
namespace {

UDate toUDate(TimePoint time) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count()) /
           1000.0;
}

TimePoint fromUDate(UDate date) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
        std::chrono::microseconds(static_cast<std::int64_t>(std::llround(date * 1000.0)))));
}

icu::Locale localeOf(const std::string& id) {
    icu::Locale locale(id.c_str());
    return locale.isBogus() ? icu::Locale::getRoot() : locale;
}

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
    Day day{cal->get(UCAL_EXTENDED_YEAR, status), cal->get(UCAL_MONTH, status) + 1, cal->get(UCAL_DATE, status)};
    return U_FAILURE(status) ? Day{} : day;
}

std::optional<TimePoint> HomeCalendar::startOf(Day day) const {
    auto cal = calendar(timeZone_, locale_);
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cal->clear();
    cal->set(UCAL_EXTENDED_YEAR, day.year);
    cal->set(UCAL_MONTH, day.month - 1);
    cal->set(UCAL_DATE, day.day);
    const UDate at = cal->getTime(status);
    if (U_FAILURE(status) || !std::isfinite(at)) return std::nullopt;
    return fromUDate(at);
}

std::optional<TimePoint> HomeCalendar::startOfDayAfter(TimePoint time, int days) const {
    auto cal = calendar(timeZone_, locale_);
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(time), status);
    cal->add(UCAL_DATE, days, status);
    const Day next{cal->get(UCAL_EXTENDED_YEAR, status), cal->get(UCAL_MONTH, status) + 1, cal->get(UCAL_DATE, status)};
    if (U_FAILURE(status)) return std::nullopt;
    return startOf(next);
}

std::string HomeCalendar::weekdayAbbreviation(TimePoint time) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("EEE"), localeOf(locale_), status);
    if (U_FAILURE(status)) return {};
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone_)));
    icu::UnicodeString text;
    format.format(toUDate(time), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace orvan
