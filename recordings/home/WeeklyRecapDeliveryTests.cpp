/*
 * Pins the recap window, the week names, the card rule and the counts line to fixed instants,
 * mostly in the Berlin zone, and checks how HomeCalendar resolves local times that are skipped or
 * repeated. The instants carry their UTC offset, so the expected values do not depend on the zone
 * of the machine that runs the tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "recordings/home/HomeCalendar.h"
#include "recordings/home/WeeklyRecapDelivery.h"

namespace orvan {
namespace {

namespace RecapDelivery = WeeklyRecapDelivery;
const std::string kBerlinZone = "Europe/Berlin";

TimePoint parsedAt(const char* text) { return parseRFC3339(text); }

// 10 March 2025 is a Monday, so its window recaps the week of 3 March. Both edges are probed from
// either side: 08:59 and 09:00 for delivery, Tuesday 23:59 and Wednesday 00:00 for expiry.
TEST(WeeklyRecapDelivery, TheWindowOpensMondayAtNineAndClosesWednesday) {
    const RecapDelivery::Window march10{"2025-03-03", parsedAt("2025-03-10T09:00:00+01:00"),
                                        parsedAt("2025-03-12T00:00:00+01:00")};
    EXPECT_EQ(RecapDelivery::homeWindow(parsedAt("2025-03-10T08:59:00+01:00"), kBerlinZone), std::nullopt);
    EXPECT_EQ(RecapDelivery::nextWindow(parsedAt("2025-03-10T08:59:00+01:00"), kBerlinZone), march10);
    EXPECT_EQ(RecapDelivery::homeWindow(parsedAt("2025-03-10T09:00:00+01:00"), kBerlinZone), march10);
    // At the very moment of delivery nextWindow moves on a week, while homeWindow returns the
    // window that has just opened.
    EXPECT_EQ(RecapDelivery::nextWindow(parsedAt("2025-03-10T09:00:00+01:00"), kBerlinZone),
              (RecapDelivery::Window{"2025-03-10", parsedAt("2025-03-17T09:00:00+01:00"),
                                     parsedAt("2025-03-19T00:00:00+01:00")}));
    EXPECT_EQ(RecapDelivery::homeWindow(parsedAt("2025-03-11T23:59:00+01:00"), kBerlinZone), march10);
    EXPECT_EQ(RecapDelivery::homeWindow(parsedAt("2025-03-12T00:00:00+01:00"), kBerlinZone), std::nullopt);

    // Across the change to summer time (30 March) the window keeps its local times.
    EXPECT_EQ(RecapDelivery::nextWindow(parsedAt("2025-03-29T12:00:00+01:00"), kBerlinZone),
              (RecapDelivery::Window{"2025-03-24", parsedAt("2025-03-31T09:00:00+02:00"),
                                     parsedAt("2025-04-02T00:00:00+02:00")}));
    // And back to winter time (26 October).
    EXPECT_EQ(RecapDelivery::homeWindow(parsedAt("2025-10-27T10:00:00+01:00"), kBerlinZone)->week, "2025-10-20");
}

// Sunday 16 March at 23:30 still belongs to the week of the 10th; half an hour later the 17th
// starts its own.
TEST(WeeklyRecapDelivery, WeeksStartOnMondayInTheirZone) {
    EXPECT_EQ(RecapDelivery::monday(parsedAt("2025-03-16T23:30:00+01:00"), kBerlinZone),
              parsedAt("2025-03-10T00:00:00+01:00"));
    EXPECT_EQ(RecapDelivery::monday(parsedAt("2025-03-17T00:00:00+01:00"), kBerlinZone),
              parsedAt("2025-03-17T00:00:00+01:00"));
    // Sunday 23:30 in Berlin is already Monday in Tokyo.
    const TimePoint instant = parsedAt("2025-03-16T22:30:00Z");
    EXPECT_EQ(RecapDelivery::weekKey(instant, kBerlinZone), "2025-03-10");
    EXPECT_EQ(RecapDelivery::weekKey(instant, "Asia/Tokyo"), "2025-03-17");
    // 1 January 2025 is a Wednesday, two days after the Monday that names its week.
    EXPECT_EQ(RecapDelivery::weekKey(parsedAt("2025-01-01T12:00:00Z"), "UTC"),
              "2024-12-30");  // a week across the new year
}

// The recap rules inherit these choices: monday() and a window's expiry come from startOf, which
// gives the first moment that exists on a day and so need not be 00:00.
TEST(WeeklyRecapDelivery, SkippedAndRepeatedLocalTimes) {
    const HomeCalendar calendar(kBerlinZone, "en_US");
    // 02:30 does not exist on 30 March: the next existing time is 03:00 summer time.
    EXPECT_EQ(calendar.at({2025, 3, 30}, 2, 30, 0), parsedAt("2025-03-30T03:00:00+02:00"));
    // 02:30 occurs twice on 26 October: the first is taken.
    EXPECT_EQ(calendar.at({2025, 10, 26}, 2, 30, 0), parsedAt("2025-10-26T02:30:00+02:00"));
    // A zone whose midnight is skipped starts that day parsedAt 01:00 (Santiago, 2024-09-08).
    EXPECT_EQ(HomeCalendar("America/Santiago", "en_US").startOf({2024, 9, 8}), parsedAt("2024-09-08T01:00:00-03:00"));
}

TEST(WeeklyRecapDelivery, TheCardAndItsLine) {
    // 9 March is a Sunday, past the delivery of its own week, so nextWindow yields the window of
    // 10 March, whose week is "2025-03-03".
    const RecapDelivery::Window window = RecapDelivery::nextWindow(parsedAt("2025-03-09T12:00:00+01:00"), kBerlinZone);
    const TimePoint inside = parsedAt("2025-03-10T10:00:00+01:00");
    EXPECT_TRUE(RecapDelivery::showsCard(window, 1, std::nullopt, inside));
    EXPECT_FALSE(RecapDelivery::showsCard(window, 0, std::nullopt, inside));
    // The opened week equals the window's week here and hides the card; the older week in the next
    // check leaves it showing.
    EXPECT_FALSE(RecapDelivery::showsCard(window, 3, "2025-03-03", inside));
    EXPECT_TRUE(RecapDelivery::showsCard(window, 3, "2025-02-24", inside));
    EXPECT_FALSE(RecapDelivery::showsCard(window, 3, std::nullopt, window.expires));

    const Identity identity{"u", "w"};
    EXPECT_EQ(RecapDelivery::preferenceKey("openedWeek", identity),
              "weeklyRecap." + identity.storageID() + ".openedWeek");

    struct Case {
        std::int64_t meetings;
        double seconds;
        std::int64_t items;
        const char* line;
    };
    // The singular is used for exactly 1, so 0 and -1 take the plural. Negative and NaN durations
    // count as 0 min. Minutes are truncated: 3659 s is 60 whole minutes and prints "1 h", while
    // 3599 s stays at 59 min.
    const Case cases[] = {
        {3, 5400, 1, "3 meetings \u00B7 1 h 30 min \u00B7 1 action item"},
        {1, 7200, 0, "1 meeting \u00B7 2 h \u00B7 0 action items"},
        {0, 59, 2, "0 meetings \u00B7 0 min \u00B7 2 action items"},
        {12, 3659, 1, "12 meetings \u00B7 1 h \u00B7 1 action item"},
        {-1, -5, -1, "-1 meetings \u00B7 0 min \u00B7 -1 action items"},
        {2, std::nan(""), 2, "2 meetings \u00B7 0 min \u00B7 2 action items"},
        {2, 3599, 2, "2 meetings \u00B7 59 min \u00B7 2 action items"},
        {2, 3600, 2, "2 meetings \u00B7 1 h \u00B7 2 action items"},
    };
    for (const Case& c : cases) EXPECT_EQ(RecapDelivery::counts(c.meetings, c.seconds, c.items), c.line);
}

}  // namespace
}  // namespace orvan
