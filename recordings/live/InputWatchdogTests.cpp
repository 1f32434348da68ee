#include "recordings/live/InputWatchdog.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using Action = InputWatchdog::Action;

TEST(InputWatchdogTests, AnIdleWatchdogAsksForNothing) {
    InputWatchdog w(2, 3);
    EXPECT_EQ(w.check(1e9), Action::none);
    w.started(0);
    w.stopped();
    EXPECT_EQ(w.check(100), Action::none);
}

TEST(InputWatchdogTests, ASilentInputIsRestartedThenGivenUp) {
    InputWatchdog w(2, 3);
    w.started(10);
    EXPECT_EQ(w.check(11.9), Action::none);
    EXPECT_EQ(w.check(12), Action::restart);
    EXPECT_EQ(w.check(12.5), Action::none);
    EXPECT_EQ(w.check(13), Action::giveUp);
    EXPECT_FALSE(w.since);
    EXPECT_EQ(w.check(100), Action::none);
}

TEST(InputWatchdogTests, SilenceCountsFromTheLastBufferAndABufferEndsTheRestartStage) {
    InputWatchdog w(2, 3);
    w.started(10);
    w.buffer(11);
    EXPECT_EQ(w.check(12.9), Action::none);
    EXPECT_EQ(w.check(13), Action::restart);
    w.buffer(13.5);
    EXPECT_EQ(w.check(15.4), Action::none);
    EXPECT_EQ(w.check(15.5), Action::restart);
}

TEST(InputWatchdogTests, AStartAfterARestartKeepsTheSecondStageFromTheNewStart) {
    InputWatchdog w(2, 3);
    w.started(0);
    EXPECT_EQ(w.check(2), Action::restart);
    w.started(3);
    EXPECT_TRUE(w.restarted);
    EXPECT_EQ(w.check(5.9), Action::none);
    EXPECT_EQ(w.check(6), Action::giveUp);
}

TEST(InputWatchdogTests, AJustStartedInputHasLongerForItsFirstBufferThanForSilenceLater) {
    InputWatchdog w(2, 3, 5);
    w.started(10);
    EXPECT_EQ(w.check(14.9), Action::none);
    EXPECT_EQ(w.check(15), Action::restart);
    w.started(15.5);  // the restart: its first buffer has the give-up time, as before
    EXPECT_EQ(w.check(18.4), Action::none);
    EXPECT_EQ(w.check(18.5), Action::giveUp);

    InputWatchdog late(2, 3, 5);
    late.started(0);
    EXPECT_EQ(late.check(2.25), Action::none);
    late.buffer(2.5);  // the first buffer, late: from here silence counts as before
    EXPECT_EQ(late.check(4.25), Action::none);
    EXPECT_EQ(late.check(4.5), Action::restart);
}

}  // namespace
}  // namespace orvan
