/*
 * Pins the card texts and keys, the shape of the count-up curve and the daily claim for each
 * identity, with an in-memory UserDefaults holding the claims.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "os/defaults/UserDefaults.h"
#include "recordings/home/HomePreferences.h"

namespace orvan {
namespace {

namespace Home = HomePreferences;

TEST(HomePreferences, CardsAndTheirKeys) {
    const Identity identity{"u", "w"};
    EXPECT_EQ(Home::key(Home::Card::items, identity), "home.card." + identity.storageID() + ".items");
    EXPECT_EQ(Home::card("recap"), Home::Card::recap);
    EXPECT_EQ(Home::card("Recap"), std::nullopt);
    EXPECT_EQ(Home::rawValue(Home::allCards[0]), "calendar");
}

TEST(HomePreferences, TheCountUpCurve) {
    struct Case {
        double elapsed;
        double progress;
    };
    // NaN and negative times count as not started. The last two points pin the ease-out: at half
    // of the 0.42 s the progress is already 0.961.
    const Case cases[] = {{-1, 0}, {0, 0}, {0.42, 1}, {10, 1}, {std::nan(""), 0}, {0.21, 0.961}, {0.05, 0.463}};
    for (const Case& c : cases) EXPECT_NEAR(Home::countUpProgress(c.elapsed), c.progress, 0.001) << c.elapsed;
    double last = 0;
    // Steps of 1 ms up to 0.5 s run past the end at 0.42 s, so the join to the constant 1 is
    // tested too.
    for (int i = 0; i <= 500; ++i) {
        const double p = Home::countUpProgress(i * 0.001);
        EXPECT_GE(p, last);
        last = p;
    }
}

TEST(HomePreferences, TheCountUpPlaysOnceADayPerIdentity) {
    auto defaults = UserDefaults::inMemory();
    const HomeCalendar berlin("Europe/Berlin", "en_US");
    const Identity a{"a", "w"};
    const Identity b{"b", "w"};
    const TimePoint evening = parseRFC3339("2026-03-05T22:30:00Z");  // 23:30 in Berlin
    EXPECT_TRUE(Home::claimTotalsAnimation(a, evening, berlin, *defaults));
    EXPECT_EQ(defaults->string("home.totalsAnimation." + a.storageID()), "2026-3-5");
    EXPECT_FALSE(Home::claimTotalsAnimation(a, evening, berlin, *defaults));
    EXPECT_TRUE(Home::claimTotalsAnimation(b, evening, berlin, *defaults));
    // It is now 00:30 on 6 March in Berlin but 23:30 on 5 March in UTC, so the calendar's zone
    // sets the day.
    EXPECT_TRUE(Home::claimTotalsAnimation(a, evening + std::chrono::hours(1), berlin, *defaults));  // past midnight

    defaults->set("home.totalsAnimation." + a.storageID(), "2026-03-06");  // leading zeros: another text
    EXPECT_TRUE(Home::claimTotalsAnimation(a, evening + std::chrono::hours(1), berlin, *defaults));
    EXPECT_EQ(defaults->string("home.totalsAnimation." + a.storageID()), "2026-3-6");
}

}  // namespace
}  // namespace orvan
