/*
 * Converts TimePoint values to and from RFC 3339 text and floating-point seconds, counted either
 * from the Unix epoch or from a reference date. Parsing checks the fixed-position fields first,
 * then walks an optional fraction and a required zone, and ends in one overflow-checked nanosecond
 * count. The two kinds of failure differ: text that can't be represented is rejected, while
 * out-of-range seconds are clamped. Formatting writes UTC with a trailing Z. The functions share
 * no mutable state, so calls may come in any order.
 */
#include "base/Time.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "base/Text.h"

namespace orvan {

namespace {

using namespace std::chrono;

// Reads `count` digits at text[pos...]; false when any is not a digit.
bool readNumber(std::string_view text, std::size_t pos, std::size_t count, int& out) {
    // Callers may pass a range that runs past the end; it fails here before any character is read.
    // `out` is written only on success.
    if (pos + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!text::isASCIIDigit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// Rounds to whole microseconds and moves the value onto the Unix epoch by adding offsetMicros. NaN
// counts as zero, so it yields the origin of the caller's scale; infinities land on the limits.
TimePoint fromMicroseconds(double micros, std::int64_t offsetMicros) {
    if (std::isnan(micros)) micros = 0;
    // Dividing by 1000 keeps the later conversion from microseconds to nanoseconds within 64 bits,
    // and leaves room to subtract the offset below.
    constexpr std::int64_t maxMicros = std::numeric_limits<std::int64_t>::max() / 1000;
    constexpr std::int64_t minMicros = std::numeric_limits<std::int64_t>::min() / 1000;
    const double limitHigh = static_cast<double>(maxMicros - offsetMicros);
    const double limitLow = static_cast<double>(minMicros - offsetMicros);
    std::int64_t total;
    // The comparison is done in double because llround has no usable result for values beyond 64
    // bits.
    if (micros >= limitHigh) {
        total = maxMicros;
    } else if (micros <= limitLow) {
        total = minMicros;
    } else {
        total = static_cast<std::int64_t>(std::llround(micros)) + offsetMicros;
        // The limits are near 9.2e15, above 2^53, so their double forms may be rounded. The exact
        // integer sum is therefore checked again.
        if (total > maxMicros) total = maxMicros;
        if (total < minMicros) total = minMicros;
    }
    return TimePoint(duration_cast<system_clock::duration>(microseconds(total)));
}

}  // namespace

TimeParseError::TimeParseError(std::string_view text)
    : Error("Not an RFC 3339 time: " + std::string(text)), text_(text) {}

std::optional<TimePoint> tryParseRFC3339(std::string_view text) noexcept {
    // YYYY-MM-DDTHH:MM:SS
    if (text.size() < 20) return std::nullopt;
    int year, month, day, hour, minute, second;
    if (!readNumber(text, 0, 4, year) || text[4] != '-' || !readNumber(text, 5, 2, month) || text[7] != '-' ||
        !readNumber(text, 8, 2, day) || text[10] != 'T' || !readNumber(text, 11, 2, hour) || text[13] != ':' ||
        !readNumber(text, 14, 2, minute) || text[16] != ':' || !readNumber(text, 17, 2, second))
        return std::nullopt;
    // Second 60 is refused, so leap seconds don't parse.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // Catches days the month lacks, such as 02-30, or 02-29 outside a leap year.
    if (!date.ok()) return std::nullopt;

    std::size_t pos = 19;
    std::int64_t fractionNanos = 0;
    if (text[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && text::isASCIIDigit(text[pos])) ++pos;
        const std::size_t digits = pos - start;
        if (digits == 0 || digits > 9) return std::nullopt;
        // Pads on the right to nine digits: ".25" becomes 250000000. A tenth digit has already
        // been rejected rather than dropped.
        for (std::size_t i = 0; i < 9; ++i)
            fractionNanos = fractionNanos * 10 + (i < digits ? text[start + i] - '0' : 0);
    }
    if (pos >= text.size()) return std::nullopt;

    std::int64_t offsetSeconds = 0;
    if (text[pos] == 'Z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        int offsetHours, offsetMinutes;
        // readNumber vouches only for the two hour digits, so the colon's position needs its own
        // bounds check.
        if (!readNumber(text, pos + 1, 2, offsetHours) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
            !readNumber(text, pos + 4, 2, offsetMinutes))
            return std::nullopt;
        if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
        // The offset is subtracted later to reach UTC: 12:00:00+02:00 gives 7200 here and ends as
        // 10:00:00Z.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (text[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;

    const std::int64_t days = sys_days(date).time_since_epoch().count();
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    std::int64_t nanos;
    // Signed 64-bit nanoseconds span roughly the years 1677 to 2262, so a well-formed time in year
    // 9999 still returns nullopt.
    if (__builtin_mul_overflow(seconds, kNanosPerSecond, &nanos) ||
        __builtin_add_overflow(nanos, fractionNanos, &nanos))
        return std::nullopt;
    return TimePoint(duration_cast<system_clock::duration>(std::chrono::nanoseconds(nanos)));
}

TimePoint parseRFC3339(std::string_view text) {
    if (auto time = tryParseRFC3339(text)) return *time;
    throw TimeParseError(text);
}

std::string formatRFC3339(TimePoint time, int fractionDigits) {
    if (fractionDigits < 0) fractionDigits = 0;
    if (fractionDigits > 9) fractionDigits = 9;
    // Keep floor() below from stepping outside the representable range.
    if (time < TimePoint::min() + std::chrono::seconds(1)) time = TimePoint::min() + std::chrono::seconds(1);
    // Rounding down keeps the remainder non-negative before 1970: -0.25 s splits into second -1
    // and 750000000 ns, printed as 23:59:59.75.
    const auto wholeSeconds = floor<seconds>(time);
    const auto dayStart = floor<days>(wholeSeconds);
    const year_month_day date(dayStart);
    const hh_mm_ss<seconds> clock(wholeSeconds - dayStart);
    const std::int64_t nanos = duration_cast<nanoseconds>(time - wholeSeconds).count();

    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                               static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                               static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                               static_cast<int>(clock.seconds().count()));
    std::string out(buffer, static_cast<std::size_t>(length));
    if (fractionDigits > 0) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%09lld", static_cast<long long>(nanos));
        out += '.';
        // Cuts digits instead of rounding, so .9996 with three digits prints .999 and never
        // carries into the seconds. The zero padding above makes 5000000 ns print as .005.
        out.append(digits, static_cast<std::size_t>(fractionDigits));
    }
    out += 'Z';
    return out;
}

namespace {

// Seconds since the Unix epoch shifted by offsetSeconds, without overflowing near TimePoint's limits.
double secondsSince(TimePoint time, std::int64_t offsetSeconds) {
    const auto sinceEpoch = duration_cast<nanoseconds>(time.time_since_epoch());
    const std::int64_t micros = duration_cast<microseconds>(sinceEpoch).count();
    const std::int64_t restNanos = sinceEpoch.count() - micros * 1000;
    // Shifting in microseconds leaves a thousandfold margin that nanoseconds would lack; the
    // remainder under one microsecond is added back afterwards.
    const std::int64_t shifted = micros - offsetSeconds * kMicrosPerSecond;
    return static_cast<double>(shifted) / kMicrosPerSecond + static_cast<double>(restNanos) / kNanosPerSecond;
}

}  // namespace

double toUnixSeconds(TimePoint time) { return secondsSince(time, 0); }

// Results are rounded to a microsecond, so a round trip through toUnixSeconds can lose finer
// digits.
TimePoint fromUnixSeconds(double seconds) { return fromMicroseconds(seconds * kMicrosPerSecond, 0); }

double toReferenceSeconds(TimePoint time) { return secondsSince(time, kReferenceDateUnixSeconds); }

TimePoint fromReferenceSeconds(double seconds) {
    return fromMicroseconds(seconds * kMicrosPerSecond, kReferenceDateUnixSeconds * kMicrosPerSecond);
}

}  // namespace orvan
