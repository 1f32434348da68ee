/*
 * Feeds the clock hand-made exchanges and checks the offset it settles on, then which header texts
 * it reads as numbers. Local time comes from a lambda, so the results do not depend on the real
 * clock.
 */
#include "recordings/live/ServerClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

TEST(ServerClockTests, AFreshClockTellsLocalTime) {
    ServerClock clock([] { return 5000.0; });
    EXPECT_EQ(clock.offset(), std::nullopt);
    EXPECT_EQ(clock.serverNow(), 5000.0);
}

TEST(ServerClockTests, TheFastestRoundTripWinsAndTiesGoToTheLatest) {
    double local = 10000;
    ServerClock clock([&] { return local; });
    // The midpoint of 0 and 100 is 50, so the offset is 1000 - 50 = 950.
    clock.observe(1000, 0, 100);
    EXPECT_EQ(clock.offset(), 950);
    // A round trip of 40 beats 100: the midpoint is 1020 and the offset 2000 - 1020 = 980.
    clock.observe(2000, 1000, 1040);
    EXPECT_EQ(clock.offset(), 980);
    clock.observe(9000, 2000, 2060);  // slower: ignored
    EXPECT_EQ(clock.offset(), 980);
    // Another round trip of 40, with its midpoint at 3020, gives 3100 - 3020 = 80.
    clock.observe(3100, 3000, 3040);  // as fast: replaces
    EXPECT_EQ(clock.offset(), 80);
    EXPECT_EQ(clock.serverNow(), 10080.0);
}

TEST(ServerClockTests, MidpointsRoundHalfAwayFromZero) {
    struct Case {
        double server;
        std::int64_t offset;
    };
    // The midpoint is 0.5, so the raw offsets are 9.5, -0.5 and -5.5.
    for (const Case c : {Case{10, 10}, Case{0, -1}, Case{-5, -6}}) {
        ServerClock clock([] { return 0.0; });
        clock.observe(c.server, 0, 1);
        EXPECT_EQ(clock.offset(), c.offset) << c.server;
    }
}

TEST(ServerClockTests, UnusableSamplesChangeNothing) {
    ServerClock clock([] { return 0.0; });
    const double inf = std::numeric_limits<double>::infinity();
    clock.observe(std::nullopt, 0, 1);
    clock.observe(inf, 0, 1);
    clock.observe(std::nan(""), 0, 1);
    clock.observe(1000, 100, 50);          // the reply before the request
    clock.observe(1000, 0, std::nan(""));  // a round trip that is no number
    clock.observe(1e300, 0, 1);            // an offset beyond 64 bits
    clock.observe(-1e300, 0, 1);
    EXPECT_EQ(clock.offset(), std::nullopt);
    // The limit is 2^63, about 9.223e18, so this offset lies just below it.
    clock.observe(9.2e18, 0, 0);  // still fits
    EXPECT_TRUE(clock.offset());
}

TEST(ServerClockTests, TheHeaderIsTheWholeTextAsADecimalNumber) {
    EXPECT_EQ(ServerClock::parseHeader("1734600000123"), 1734600000123.0);
    EXPECT_EQ(ServerClock::parseHeader("1734600000123.5"), 1734600000123.5);
    EXPECT_EQ(ServerClock::parseHeader("-12"), -12.0);
    EXPECT_EQ(ServerClock::parseHeader("1e3"), 1000.0);
    for (const char* bad :
         {"", " 1", "1 ", "12abc", "abc", "inf", "infinity", "nan", "-inf", "1e400", "0x10", "+5", "1,5"})
        EXPECT_EQ(ServerClock::parseHeader(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace orvan
