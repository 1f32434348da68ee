#include "base/LocaleTexts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "base/Text.h"

namespace orvan {

namespace {

icu::Locale localeOf(std::string_view id) {
    icu::Locale locale(std::string(id).c_str());
    return locale.isBogus() ? icu::Locale::getRoot() : locale;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The number with at most `fractionDigits` fraction digits (trailing zeros dropped) and grouping.
std::string decimal(double value, int fractionDigits, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(localeOf(locale), status));
    if (U_FAILURE(status) || !format) return std::to_string(static_cast<std::int64_t>(std::llround(value)));
    format->setMinimumFractionDigits(0);
    format->setMaximumFractionDigits(fractionDigits);
    format->setRoundingMode(icu::NumberFormat::kRoundHalfEven);
    icu::UnicodeString out;
    format->format(value, out);
    return utf8(out);
}

}  // namespace

std::string groupedInteger(std::int64_t value, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(localeOf(locale), status));
    if (U_FAILURE(status) || !format) return std::to_string(value);
    format->setGroupingUsed(true);
    icu::UnicodeString out;
    format->format(static_cast<int64_t>(value), out);
    return utf8(out);
}

std::string fileSizeText(std::int64_t bytes, std::string_view locale) {
    if (bytes == 0) return "Zero KB";
    if (bytes < 0) bytes = 0;
    if (bytes < 1000) return groupedInteger(bytes, locale) + (bytes == 1 ? " byte" : " bytes");
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    const auto digitsFor = [](int unit) { return unit == 0 ? 0 : (unit == 1 ? 1 : 2); };
    const auto rounded = [&](double v, int unit) {
        const double scale = std::pow(10.0, digitsFor(unit));
        return std::round(v * scale) / scale;
    };
    double value = static_cast<double>(bytes) / 1000.0;
    int unit = 0;
    // Up a unit once the value as written would read 1,000 or more.
    while (unit < 5 && rounded(value, unit) >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    const int digits = digitsFor(unit);
    return decimal(value, digits, locale) + " " + units[unit];
}

namespace {

// The date formatters of one thread for one locale and time zone. Making an ICU formatter costs far more than
// formatting with one, and lists write a date per row: they are made once, and again when the locale or the
// process's time zone changes.
struct DateFormatters {
    std::string key;
    std::unique_ptr<icu::DateFormat> shortTime;
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> skeletons;
};

std::string defaultZoneID() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    if (zone) zone->getID(id);
    return utf8(id);
}

DateFormatters& dateFormatters(std::string_view locale) {
    thread_local DateFormatters cached;
    std::string key = std::string(locale) + "|" + defaultZoneID();
    if (cached.key != key) {
        cached = DateFormatters{};
        cached.key = std::move(key);
    }
    return cached;
}

}  // namespace

std::string shortTimeText(TimePoint time, std::string_view locale) {
    DateFormatters& formatters = dateFormatters(locale);
    if (!formatters.shortTime)
        formatters.shortTime.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, localeOf(locale)));
    const double millis = std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
    if (!formatters.shortTime) return {};
    icu::UnicodeString out;
    formatters.shortTime->format(millis, out);
    return utf8(out);
}

namespace {

double millisOf(TimePoint time) { return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count(); }

// The day number of a moment in the process's time zone: whole days since the epoch of the local wall-clock
// time, taken from the zone's offset at that moment. The zone alone gives it: a calendar would also read the
// locale's week data and calendar resources, which lists of rows grouped by day never use.
std::optional<std::int64_t> dayNumber(TimePoint time) {
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    if (!zone) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const double millis = millisOf(time);
    std::int32_t rawOffset = 0, dstOffset = 0;
    zone->getOffset(millis, false, rawOffset, dstOffset, status);
    if (U_FAILURE(status)) return std::nullopt;
    constexpr double kMillisPerDay = 24.0 * 60 * 60 * 1000;
    return static_cast<std::int64_t>(std::floor((millis + rawOffset + dstOffset) / kMillisPerDay));
}

}  // namespace

namespace {

// The date of `time` in the locale's best pattern for an ICU skeleton, in the process's time zone. The
// formatter of each skeleton is made once per thread, locale and zone.
std::string skeletonDateText(TimePoint time, std::string_view locale, const char* skeleton) {
    std::unique_ptr<icu::SimpleDateFormat>& format = dateFormatters(locale).skeletons[skeleton];
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale where = localeOf(locale);
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(where, status));
        if (U_FAILURE(status) || !generator) return {};
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        if (U_FAILURE(status)) return {};
        auto made = std::make_unique<icu::SimpleDateFormat>(pattern, where, status);
        if (U_FAILURE(status)) return {};
        format = std::move(made);
    }
    icu::UnicodeString out;
    format->format(millisOf(time), out);
    return utf8(out);
}

}  // namespace

std::string dayMonthText(TimePoint time, std::string_view locale) { return skeletonDateText(time, locale, "dMMM"); }

std::string weekdayDayMonthText(TimePoint time, std::string_view locale) {
    return skeletonDateText(time, locale, "EEEdMMM");
}

std::string englishLanguageName(const std::string& code) {
    icu::UnicodeString name;
    icu::Locale(code.c_str()).getDisplayLanguage(icu::Locale::getEnglish(), name);
    std::string text = utf8(name);
    return text.empty() ? code : text;
}

std::string weekdayText(TimePoint time, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("EEE"), localeOf(locale), status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString out;
    format.format(millisOf(time), out);
    return utf8(out);
}

int calendarDaysBefore(TimePoint time, TimePoint now) {
    const auto then = dayNumber(time);
    const auto today = dayNumber(now);
    if (!then || !today) return 0;
    return static_cast<int>(*today - *then);
}

std::string environmentLocale(const char* category) {
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        std::string id(value);
        if (const auto cut = id.find_first_of(".@"); cut != std::string::npos) id.resize(cut);
        if (id == "C" || id == "POSIX" || id.empty()) return "en_US_POSIX";
        return id;
    }
    return "en_US_POSIX";
}

std::optional<std::string> currencyText(std::string_view amount, std::string_view currencyCode,
                                        std::string_view locale) {
    if (currencyCode.size() != 3 || !std::all_of(currencyCode.begin(), currencyCode.end(), text::isASCIIAlpha))
        return std::nullopt;
    const std::string code = text::asciiUppercased(currencyCode);
    UErrorCode status = U_ZERO_ERROR;
    const icu::CurrencyUnit currency(icu::StringPiece(code.data(), 3), status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::Locale where = locale.find('\0') == std::string_view::npos ? localeOf(locale) : icu::Locale::getRoot();
    if (std::strcmp(where.getLanguage(), "en") == 0 && std::strcmp(where.getVariant(), "POSIX") == 0)
        where = icu::Locale("en", where.getCountry());
    const auto formatted = icu::number::NumberFormatter::withLocale(where).unit(currency).formatDecimal(
        icu::StringPiece(amount.data(), static_cast<int32_t>(amount.size())), status);
    const icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status)) return std::nullopt;
    return utf8(text);
}

}  // namespace orvan
