/*
 * Feeds the watchdog hand-picked times and checks each limit just before and exactly at the moment
 * it is reached. The times are plain numbers, so nothing waits and the results do not depend on a
 * real clock.
 */
#include "recordings/live/InputWatchdog.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using WatchdogAction = InputWatchdog::Action;

TEST(InputWatchdogTests, AnIdleWatchdogAsksForNothing) {
    InputWatchdog w(2, 3);
    EXPECT_EQ(w.check(1e9), WatchdogAction::none);
    w.started(0);
    w.stopped();
    EXPECT_EQ(w.check(100), WatchdogAction::none);
}

TEST(InputWatchdogTests, ASilentInputIsRestartedThenGivenUp) {
    InputWatchdog w(2, 3);
    w.started(10);
    EXPECT_EQ(w.check(11.9), WatchdogAction::none);
    EXPECT_EQ(w.check(12), WatchdogAction::restart);
    EXPECT_EQ(w.check(12.5), WatchdogAction::none);
    // No started() followed the restart, so silence still counts from 10 and not from 12: 13 − 10
    // reaches the limit of 3.
    EXPECT_EQ(w.check(13), WatchdogAction::giveUp);
    EXPECT_FALSE(w.since);
    EXPECT_EQ(w.check(100), WatchdogAction::none);
}

TEST(InputWatchdogTests, SilenceCountsFromTheLastBufferAndABufferEndsTheRestartStage) {
    InputWatchdog w(2, 3);
    w.started(10);
    w.buffer(11);
    EXPECT_EQ(w.check(12.9), WatchdogAction::none);
    EXPECT_EQ(w.check(13), WatchdogAction::restart);
    w.buffer(13.5);
    EXPECT_EQ(w.check(15.4), WatchdogAction::none);
    // The buffer at 13.5 cleared `restarted`, so 2 seconds of silence ask for a restart again
    // instead of counting towards giving up.
    EXPECT_EQ(w.check(15.5), WatchdogAction::restart);
}

TEST(InputWatchdogTests, AStartAfterARestartKeepsTheSecondStageFromTheNewStart) {
    InputWatchdog w(2, 3);
    w.started(0);
    EXPECT_EQ(w.check(2), WatchdogAction::restart);
    w.started(3);
    EXPECT_TRUE(w.restarted);
    EXPECT_EQ(w.check(5.9), WatchdogAction::none);
    // The new start moves the reference to 3 but leaves the stage alone, hence giving up at 3 + 3.
    EXPECT_EQ(w.check(6), WatchdogAction::giveUp);
}

TEST(InputWatchdogTests, AJustStartedInputHasLongerForItsFirstBufferThanForSilenceLater) {
    InputWatchdog w(2, 3, 5);
    w.started(10);
    EXPECT_EQ(w.check(14.9), WatchdogAction::none);
    // The larger of 2 and 5 applies until the first buffer: 10 + 5.
    EXPECT_EQ(w.check(15), WatchdogAction::restart);
    w.started(15.5);  // the restart: its first buffer has the give-up time, as before
    EXPECT_EQ(w.check(18.4), WatchdogAction::none);
    EXPECT_EQ(w.check(18.5), WatchdogAction::giveUp);

    InputWatchdog late(2, 3, 5);
    late.started(0);
    EXPECT_EQ(late.check(2.25), WatchdogAction::none);
    late.buffer(2.5);  // the first buffer, late: from here silence counts as before
    EXPECT_EQ(late.check(4.25), WatchdogAction::none);
    EXPECT_EQ(late.check(4.5), WatchdogAction::restart);
}

}  // namespace
}  // namespace orvan
