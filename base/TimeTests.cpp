/*
 * Checks the date functions against fixed instants given in Unix time, so the parser is held to
 * plain numbers first and not to the formatter. Later tests lean on that: they call parseRFC3339
 * to build inputs and expected values for formatting and for the conversions to and from seconds.
 * The last test sends damaged texts through the parser and the formatter.
 */
#include "base/Time.h"

#include <gtest/gtest.h>

#include <random>

namespace orvan {
namespace {

using namespace std::chrono;

// Integer nanoseconds make the comparisons exact. A clock tick coarser than a nanosecond would
// still fail the .123456789 case, since its last digits could not be stored.
std::int64_t unixNanos(TimePoint t) { return duration_cast<nanoseconds>(t.time_since_epoch()).count(); }

// The offset is subtracted to reach UTC: 14:00 at +02:00 and 06:30 at -05:30 are both 12:00Z,
// 1714564800. A fraction counts forward before 1970 too, so 23:59:59.25 on the last day of 1969 is
// -1 s + 0.25 s, or -750'000'000 ns.
TEST(RFC3339, ParsesValidTexts) {
    struct Case {
        const char* text;
        std::int64_t nanos;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2001-01-01T00:00:00Z", 978307200LL * 1'000'000'000},
        {"2024-02-29T12:34:56Z", 1709210096LL * 1'000'000'000},
        {"2000-02-29T00:00:00Z", 951782400LL * 1'000'000'000},
        {"2024-05-01T12:00:00.5Z", 1714564800LL * 1'000'000'000 + 500'000'000},
        {"2024-05-01T12:00:00.123456789Z", 1714564800LL * 1'000'000'000 + 123'456'789},
        {"2024-05-01T14:00:00+02:00", 1714564800LL * 1'000'000'000},
        {"2024-05-01T06:30:00-05:30", 1714564800LL * 1'000'000'000},
        {"2024-05-01T12:00:00+00:00", 1714564800LL * 1'000'000'000},
        {"2024-05-02T11:59:00+23:59", 1714564800LL * 1'000'000'000},
        {"1969-12-31T23:59:59Z", -1'000'000'000LL},
        {"1969-12-31T23:59:59.25Z", -750'000'000LL},
        {"1900-01-01T00:00:00Z", -2208988800LL * 1'000'000'000},
        {"2100-03-01T00:00:00Z", 4107542400LL * 1'000'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = tryParseRFC3339(c.text);
        // Leaves the test at the first refused text, because the next line dereferences the
        // optional.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(unixNanos(*parsed), c.nanos);
        EXPECT_EQ(unixNanos(parseRFC3339(c.text)), c.nanos);
    }
}

TEST(RFC3339, RefusesMalformedTexts) {
    const char* cases[] = {
        "",
        "2024-05-01",
        "2024-05-01 12:00:00Z",             // space for T
        "2024-05-01t12:00:00Z",             // lower-case t
        "2024-05-01T12:00:00z",             // lower-case z
        "2024-05-01T12:00:00",              // no zone
        "2024-13-01T12:00:00Z",             // month 13
        "2024-00-01T12:00:00Z",             // month 0
        "2024-04-31T12:00:00Z",             // 31 April
        "2023-02-29T12:00:00Z",             // not a leap year
        "1900-02-29T12:00:00Z",             // century, not a leap year
        "2024-05-00T12:00:00Z",             // day 0
        "2024-05-01T24:00:00Z",             // hour 24
        "2024-05-01T12:60:00Z",             // minute 60
        "2024-05-01T12:00:60Z",             // second 60
        "2024-05-01T12:00:00.Z",            // empty fraction
        "2024-05-01T12:00:00.1234567891Z",  // ten fraction digits
        "2024-05-01T12:00:00Zjunk",         // trailing garbage
        "2024-05-01T12:00:00Z ",
        "2024-05-01T12:00:00+24:00",  // offset beyond 23:59
        "2024-05-01T12:00:00+01:60",
        "2024-05-01T12:00:00+0100",
        "2024-05-01T12:00:00+01",
        "2024-05-01T12:00:00+",
        "24-05-01T12:00:00Z",
        "2024-5-01T12:00:00Z",
        "+2024-05-01T12:00:00Z",
        "2024-05-01T12:00:0aZ",
        "0001-01-01T00:00:00Z",  // outside TimePoint's range
        "9999-12-31T23:59:59Z",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(tryParseRFC3339(text).has_value());
    }
}

TEST(RFC3339, ErrorTextNamesTheInput) {
    // The catch needs the exception object for its message and text(); FAIL covers a call that
    // returns normally.
    try {
        parseRFC3339("2024-13-01T00:00:00Z");
        FAIL() << "no error";
    } catch (const TimeParseError& e) {
        EXPECT_STREQ(e.what(), "Not an RFC 3339 time: 2024-13-01T00:00:00Z");
        EXPECT_EQ(e.text(), "2024-13-01T00:00:00Z");
    }
}

TEST(RFC3339, FormatsInUTCWithChosenFraction) {
    const TimePoint t = parseRFC3339("2024-05-01T14:00:00.123456789+02:00");
    EXPECT_EQ(formatRFC3339(t), "2024-05-01T12:00:00Z");
    EXPECT_EQ(formatRFC3339(t, 3), "2024-05-01T12:00:00.123Z");
    // Truncated, not rounded: .123456789 would round to .123457.
    EXPECT_EQ(formatRFC3339(t, 6), "2024-05-01T12:00:00.123456Z");
    EXPECT_EQ(formatRFC3339(t, 9), "2024-05-01T12:00:00.123456789Z");
    // Before 1970 the fraction still counts forward from the whole second below.
    EXPECT_EQ(formatRFC3339(parseRFC3339("1969-12-31T23:59:59.25Z"), 3), "1969-12-31T23:59:59.250Z");
    EXPECT_EQ(formatRFC3339(parseRFC3339("1900-01-01T00:00:00Z")), "1900-01-01T00:00:00Z");
    // Twenty characters is the form without a fraction. With 64-bit nanosecond ticks the minimum
    // is about -9223372036.85 s, and the whole second below it, -9223372037, does not fit in a
    // TimePoint.
    EXPECT_EQ(formatRFC3339(TimePoint::min()).size(), 20u);  // no overflow at the edge
}

// Each text is in UTC with exactly three fraction digits, as the formatter writes it; another
// spelling of the same instant would not come back unchanged.
TEST(RFC3339, RoundTripsThroughFormat) {
    const char* texts[] = {"2024-02-29T23:59:59.999Z", "1969-07-20T20:17:40.000Z", "2038-01-19T03:14:08.000Z",
                           "2200-12-31T00:00:00.001Z", "1700-03-01T00:00:00.000Z"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(formatRFC3339(parseRFC3339(text), 3), text);
    }
}

TEST(ReferenceSeconds, ConvertsBothWays) {
    EXPECT_EQ(kReferenceDateUnixSeconds, 978307200);
    EXPECT_EQ(fromReferenceSeconds(0), parseRFC3339("2001-01-01T00:00:00Z"));
    EXPECT_DOUBLE_EQ(toReferenceSeconds(parseRFC3339("2001-01-01T00:01:00.5Z")), 60.5);
    EXPECT_DOUBLE_EQ(toReferenceSeconds(parseRFC3339("2000-12-31T23:59:59Z")), -1.0);
    // Microseconds survive; nanoseconds are rounded to them.
    const TimePoint t = fromReferenceSeconds(737000000.123456);
    // Doubles near 737000000 are about 0.12 µs apart, so the value is slightly off .123456 and
    // rounding to a microsecond brings it back.
    EXPECT_EQ(formatRFC3339(t, 6), "2024-05-10T02:13:20.123456Z");
    // -1.5 µs becomes -2 µs; cutting it to -1 µs would give .999999.
    EXPECT_EQ(formatRFC3339(fromReferenceSeconds(-0.0000015), 6), "2000-12-31T23:59:59.999998Z");
    EXPECT_DOUBLE_EQ(toUnixSeconds(parseRFC3339("1970-01-01T00:00:10.25Z")), 10.25);
    EXPECT_EQ(fromUnixSeconds(-1.5), parseRFC3339("1969-12-31T23:59:58.5Z"));
}

TEST(ReferenceSeconds, NonFiniteAndHugeValuesAreClamped) {
    EXPECT_EQ(fromReferenceSeconds(std::numeric_limits<double>::quiet_NaN()), fromReferenceSeconds(0));
    // Converting a double to an integer type that cannot hold it is undefined in C++, so the limit
    // has to apply before the conversion. The checks ask for a result past a date near each end,
    // not for an exact bound.
    EXPECT_GT(fromUnixSeconds(1e300), parseRFC3339("2262-01-01T00:00:00Z"));
    EXPECT_LT(fromUnixSeconds(-std::numeric_limits<double>::infinity()), parseRFC3339("1678-01-01T00:00:00Z"));
    EXPECT_GT(fromReferenceSeconds(std::numeric_limits<double>::infinity()), parseRFC3339("2262-01-01T00:00:00Z"));
    EXPECT_LT(toUnixSeconds(TimePoint::min()), -9e9);
}

// Every prefix and many single-byte changes of valid texts: a clean refusal or a value, never a fault.
TEST(RFC3339, SurvivesMutatedInput) {
    // The fixed seed gives the same mutations on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (std::string seed : {"2024-05-01T12:00:00.123+02:00", "1969-12-31T23:59:59Z"}) {
        for (std::size_t n = 0; n <= seed.size(); ++n) (void)tryParseRFC3339(seed.substr(0, n));
        for (int i = 0; i < 5000; ++i) {
            std::string text = seed;
            text[random() % text.size()] = static_cast<char>(random() % 256);
            if (const auto t = tryParseRFC3339(text)) {
                // Whatever was accepted must format to a text that the strict parser takes again.
                EXPECT_TRUE(tryParseRFC3339(formatRFC3339(*t, 9)));
            }
        }
    }
}

}  // namespace
}  // namespace orvan
