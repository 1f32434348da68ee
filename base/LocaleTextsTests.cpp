#include "base/LocaleTexts.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ScopedEnv.h"

namespace orvan {
namespace {

TEST(LocaleTexts, SizesReadAsFileListingsWriteThem) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Zero KB"},        {1, "1 byte"},           {532, "532 bytes"},         {999, "999 bytes"},
        {1000, "1 KB"},        {1500, "2 KB"},          {999'499, "999 KB"},        {999'500, "1 MB"},
        {1'500'000, "1.5 MB"}, {12'340'000, "12.3 MB"}, {2'346'000'000, "2.35 GB"}, {1'000'000'000, "1 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(fileSizeText(bytes, "en_US"), text) << bytes;
    EXPECT_EQ(fileSizeText(1'500'000, "de_DE"), "1,5 MB");
}

TEST(LocaleTexts, NumbersAndTimesFollowTheLocale) {
    EXPECT_EQ(groupedInteger(1234, "en_US"), "1,234");
    EXPECT_EQ(groupedInteger(250'000, "de_DE"), "250.000");
    EXPECT_EQ(groupedInteger(12, "en_US"), "12");
    // 2023-11-14 22:13:20 UTC (the tests run in UTC): a time of day without a date.
    const std::string time = shortTimeText(TimePoint(std::chrono::seconds(1'700'000'000)), "en_US");
    EXPECT_TRUE(time.starts_with("10:13")) << time;
    EXPECT_TRUE(time.ends_with("PM")) << time;
    EXPECT_EQ(shortTimeText(TimePoint(std::chrono::seconds(1'700'000'000)), "de_DE"), "22:13");
}

// The formatters are kept between calls: a text written after the locale or the process's time zone changed
// still follows the new one.
TEST(LocaleTexts, DatesFollowALaterLocaleAndTimeZone) {
    const TimePoint lateEvening(std::chrono::seconds(1'700'000'000));  // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(dayMonthText(lateEvening, "en_US"), "Nov 14");
    EXPECT_EQ(dayMonthText(lateEvening, "en_GB"), "14 Nov");
    EXPECT_EQ(calendarDaysBefore(lateEvening, lateEvening + std::chrono::hours(2)), 1);
    const std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Tokyo"));  // already the 15th there
    const std::string tokyo = dayMonthText(lateEvening, "en_US");
    const std::string tokyoTime = shortTimeText(lateEvening, "de_DE");
    const int tokyoDays = calendarDaysBefore(lateEvening, lateEvening + std::chrono::hours(2));
    icu::TimeZone::setDefault(*saved);
    EXPECT_EQ(tokyo, "Nov 15");
    EXPECT_EQ(tokyoTime, "07:13");
    EXPECT_EQ(tokyoDays, 0);
    EXPECT_EQ(dayMonthText(lateEvening, "en_US"), "Nov 14");
}

// Days are counted on the local wall clock: across a change to summer time, at a zone's half hours and before
// the epoch, where a day number rounded towards zero would join the last day of 1969 with the first of 1970.
TEST(LocaleTexts, CalendarDaysFollowTheLocalWallClock) {
    const auto at = [](std::int64_t seconds) { return TimePoint(std::chrono::seconds(seconds)); };
    struct Case {
        const char* zone;
        std::int64_t time, now;
        int days;
    };
    const Case cases[] = {
        {"UTC", -3600, 3600, 1},                                // 1969-12-31 23:00 and 1970-01-01 01:00
        {"UTC", -86'400 - 1, -1, 1},                            // two moments of the days before the epoch
        {"UTC", -86'400, -1, 0},                                // 1969-12-31 00:00 and 23:59:59
        {"America/New_York", 1'710'045'000, 1'710'048'600, 1},  // Mar 9 23:30 EST and Mar 10 00:30 EST
        {"America/New_York", 1'710'048'600, 1'710'127'800, 0},  // Mar 10 00:30 EST and 23:30 EDT
        {"America/New_York", 1'710'127'800, 1'710'130'200, 1},  // Mar 10 23:30 EDT and Mar 11 00:10 EDT
        {"Asia/Kolkata", 1'699'986'000, 1'699'987'200, 1},      // Nov 14 23:50 and Nov 15 00:10 (UTC+5:30)
        {"Asia/Kolkata", 1'700'005'800, 1'700'007'000, 0},      // Nov 15 05:20 and 05:40, two UTC days
    };
    const std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    std::vector<int> seen;
    for (const Case& c : cases) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(c.zone));
        seen.push_back(calendarDaysBefore(at(c.time), at(c.now)));
    }
    icu::TimeZone::setDefault(*saved);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(seen[i], cases[i].days) << cases[i].zone << " " << cases[i].time;
}

// Money reads the same in every locale however it is reached: a C session writes it as an English one does.
TEST(LocaleTexts, MoneyIsWrittenInTheLocalesOneForm) {
    const struct {
        const char* locale;
        const char* written;
    } cases[] = {
        {"en_US_POSIX", "\u20ac25.00"}, {"en_US", "\u20ac25.00"},       {"en", "\u20ac25.00"},
        {"de_DE", "25,00\u00a0\u20ac"}, {"fr_FR", "25,00\u00a0\u20ac"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(currencyText("25", "EUR", c.locale), std::optional<std::string>(c.written)) << c.locale;
        EXPECT_EQ(currencyText("25.00", "eur", c.locale), std::optional<std::string>(c.written)) << c.locale;
    }
    EXPECT_EQ(currencyText("1234.5", "usd", "en_US"), std::optional<std::string>("$1,234.50"));
    for (const char* code : {"EU", "EURO", "E1R", ""})
        EXPECT_EQ(currencyText("25", code, "en_US"), std::nullopt) << code;
    EXPECT_EQ(currencyText("lots", "EUR", "en_US"), std::nullopt);
}

// A category's locale is LC_ALL's when that is set, whatever the category and LANG say; then the category's, then
// LANG's. So money and times are written as the locale that wins writes them.
TEST(LocaleTexts, LCALLWinsOverEachCategoryAndLANG) {
    struct Case {
        const char* all;
        const char* category;  // LC_MONETARY and LC_TIME alike
        const char* lang;
        const char* locale;
        const char* money;
        const char* time;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "de_DE", "25,00\u00a0\u20ac", "22:13"},
        {"de_DE.UTF-8", nullptr, "en_US.UTF-8", "de_DE", "25,00\u00a0\u20ac", "22:13"},
        {"", "de_DE.UTF-8", "en_US.UTF-8", "de_DE", "25,00\u00a0\u20ac", "22:13"},
        {nullptr, "en_US.UTF-8", "de_DE.UTF-8", "en_US", "\u20ac25.00", "10:13\u202fPM"},
        {nullptr, nullptr, "de_DE.UTF-8", "de_DE", "25,00\u00a0\u20ac", "22:13"},
        {"C.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", "en_US_POSIX", "\u20ac25.00", "10:13\u202fPM"},
    };
    const TimePoint lateEvening(std::chrono::seconds(1'700'000'000));  // 2023-11-14 22:13:20 UTC
    for (const Case& c : cases) {
        const testing::ScopedEnv all("LC_ALL", c.all);
        const testing::ScopedEnv monetary("LC_MONETARY", c.category);
        const testing::ScopedEnv time("LC_TIME", c.category);
        const testing::ScopedEnv lang("LANG", c.lang);
        const std::string label = std::string(c.all ? c.all : "-") + " " + (c.category ? c.category : "-");
        EXPECT_EQ(environmentLocale("LC_MONETARY"), c.locale) << label;
        EXPECT_EQ(environmentLocale("LC_TIME"), c.locale) << label;
        EXPECT_EQ(currencyText("25", "EUR", environmentLocale("LC_MONETARY")), std::optional<std::string>(c.money))
            << label;
        EXPECT_EQ(shortTimeText(lateEvening, environmentLocale("LC_TIME")), c.time) << label;
    }
}

}  // namespace
}  // namespace orvan
