/*
 * Tries each rule for a slow connection on its own, with observations whose times, backlogs and
 * byte counts keep the other rules from deciding. Times are plain seconds passed in, so no clock
 * is involved.
 */
#include "recordings/live/SlowConnection.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(SlowConnectionTests, FewerThanTwoSamplesAreNeverSlow) {
    SlowConnection c;
    EXPECT_FALSE(c.slow());
    c.observe(0, "offline", 0, 0, true);
    EXPECT_FALSE(c.slow());
}

TEST(SlowConnectionTests, ThreeDropsIntoOfflineWithinTheWindowAreSlow) {
    SlowConnection c;
    const char* states[] = {"live", "offline", "live", "offline", "live", "offline"};
    // The drops come at 1010, 1030 and 1050, which makes the three entries the default asks for.
    for (int i = 0; i < 6; ++i) c.observe(1000 + i * 10, states[i], 0, 0, true);
    EXPECT_TRUE(c.slow());

    SlowConnection staying;
    for (int i = 0; i < 5; ++i) staying.observe(1000 + i, "offline", 0, 0, true);
    EXPECT_FALSE(staying.slow());  // one entry: the first observation counts, staying adds none

    SlowConnection aging;
    aging.observe(0, "offline", 0, 0, true);
    aging.observe(10, "live", 0, 0, true);
    aging.observe(20, "offline", 0, 0, true);
    aging.observe(30, "live", 0, 0, true);
    // The cutoff is 125 - 120 = 5, so the entries at 20 and 125 remain, one too few.
    aging.observe(125, "offline", 0, 0, true);  // the entry at 0 is older than 120 s now
    EXPECT_FALSE(aging.slow());
}

TEST(SlowConnectionTests, LongBehindStretchesWithMuchWaitingAreSlow) {
    // The backlog must be above 160,000, so exactly that many does not count. Sending 100,000
    // bytes a second keeps the rate rule out.
    for (const auto& [unsent, slow] : {std::pair{200000, true}, std::pair{160000, false}}) {
        SlowConnection c;
        for (int i = 0; i <= 120; ++i) c.observe(5000 + i, "behind", unsent, std::int64_t(i) * 100000, true);
        EXPECT_EQ(c.slow(), slow) << unsent;
    }
    SlowConnection shortHistory;  // 50 s decide nothing but the entries
    for (int i = 0; i <= 50; ++i) shortHistory.observe(5000 + i, "behind", 500000, 0, true);
    EXPECT_FALSE(shortHistory.slow());
}

TEST(SlowConnectionTests, ASteadyBacklogWithTooFewBytesIsSlow) {
    const auto minute = [](int oddAt, std::int64_t oddUnsent, const char* oddState) {
        SlowConnection c;
        for (int i = 60; i <= 120; ++i) {
            const bool odd = i == oddAt;
            // About 33,333 bytes go out each second, below the 48,000 needed. One odd sample can
            // break the backlog, which must hold throughout.
            c.observe(i, odd ? oddState : "live", odd ? oddUnsent : 100000, std::int64_t(i - 60) * 2000000 / 60, true);
        }
        return c.slow();
    };
    // No sample has index -1, so the backlog is unbroken.
    EXPECT_TRUE(minute(-1, 0, "live"));
    // Exactly 48,000 samples is not above the fixed backlog, so one such sample is enough to rule
    // it out.
    EXPECT_FALSE(minute(90, 48000, "live"));
    EXPECT_FALSE(minute(90, 100000, "connecting"));

    SlowConnection fast;
    // At 60,000 bytes a second the rate is sufficient, and 60 s of history are too short for the
    // "behind" rule.
    for (int i = 60; i <= 120; ++i) fast.observe(i, "behind", 100000, std::int64_t(i - 60) * 60000, true);
    EXPECT_FALSE(fast.slow());
}

TEST(SlowConnectionTests, NoNetworkForgetsTheHistoryButKeepsTheState) {
    SlowConnection c;
    // The odd seconds 1, 3 and 5 are the three drops.
    for (int i = 0; i < 6; ++i) c.observe(i, i % 2 ? "offline" : "live", 0, 0, true);
    ASSERT_TRUE(c.slow());
    c.observe(7, "offline", 0, 0, false);
    EXPECT_FALSE(c.slow());
    c.observe(8, "offline", 0, 0, true);
    c.observe(9, "live", 0, 0, true);
    c.observe(10, "offline", 0, 0, true);
    c.observe(11, "live", 0, 0, true);
    EXPECT_FALSE(c.slow());  // "offline" again right after the reset is no new entry: one entry only
}

}  // namespace
}  // namespace orvan
