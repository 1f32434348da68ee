/*
 * Checks formatBuildTime against a table of zones and locales, looking for fragments of the text
 * and for the absence of long names.
 */
#include "app/launch/BuildTime.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(BuildTimeTest, LocaleStylesAndZones) {
    const TimePoint time = parseRFC3339("2026-01-02T03:04:05Z");
    struct Case {
        const char* zone;
        const char* locale;
        std::vector<std::string> parts;  // each found in the text
    };
    // The zone rows shift 03:04 UTC: Shanghai adds eight hours and stays on January 2, Los Angeles
    // in winter takes eight away and lands on 19:04 of January 1.
    const Case cases[] = {
        {"UTC", "en_US", {"Jan 2, 2026", "3:04", "AM"}},
        {"Asia/Shanghai", "en_US", {"Jan 2, 2026", "11:04", "AM"}},       // eight hours east
        {"America/Los_Angeles", "en_US", {"Jan 1, 2026", "7:04", "PM"}},  // the day before
        {"UTC", "en_US_POSIX", {"Jan 2, 2026", "3:04"}},
        {"UTC", "de_DE", {"2026", "03:04"}},
        {"No/Such_Zone", "en_US", {"Jan 2, 2026", "3:04"}},  // read as UTC
        {"", "en_US", {"Jan 2, 2026", "3:04"}},
    };
    for (const Case& c : cases) {
        const std::string text = formatBuildTime(time, c.zone, c.locale);
        for (const std::string& part : c.parts) {
            // Fragments are matched instead of the whole text because the space before AM or PM
            // can differ between versions of the locale data.
            EXPECT_NE(text.find(part), std::string::npos) << c.zone << " " << c.locale << ": " << text;
        }
        EXPECT_EQ(text.find("Friday"), std::string::npos) << text;   // no weekday
        EXPECT_EQ(text.find("January"), std::string::npos) << text;  // abbreviated month
    }
}

}  // namespace
}  // namespace orvan
