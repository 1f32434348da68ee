#include "base/async/Sleep.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/async/RepeatingTimer.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"

namespace orvan {
namespace {

Task<Duration> timedSleep(Clock* clock, Duration d) {
    const auto start = clock->monotonicNow();
    co_await sleepFor(*clock, d);
    co_return clock->monotonicNow() - start;
}

TEST(SleepTest, ResumesAfterExactlyTheDuration) {
    ManualClock clock;
    RunLoop loop(clock);
    auto handle = spawn(loop, timedSleep(&clock, seconds(600)));
    loop.advance(seconds(600) - Duration(1));
    EXPECT_FALSE(handle.isDone());
    loop.advance(Duration(1));
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.wait(), seconds(600));

    auto zero = spawn(loop, timedSleep(&clock, Duration::zero()));
    loop.runUntilIdle();
    EXPECT_EQ(zero.wait(), Duration::zero());
}

TEST(SleepTest, CancelledMidWaitThrowsAndCancelsTheTimer) {
    ManualClock clock;
    RunLoop loop(clock);
    auto handle = spawn(loop, timedSleep(&clock, seconds(60)));
    loop.advance(seconds(30));
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_THROW(handle.wait(), CancellationError);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    auto cancelledFirst = spawn(loop, timedSleep(&clock, seconds(60)));
    cancelledFirst.cancel();
    loop.runUntilIdle();
    EXPECT_THROW(cancelledFirst.wait(), CancellationError);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

Task<void> sleepUntilContinuous(Clock* clock, ContinuousTime deadline) { co_await sleepUntil(*clock, deadline); }

TEST(SleepTest, ContinuousSleepEndsAfterTheMachineSlept) {
    ManualClock clock;
    RunLoop loop(clock);
    auto monotonic = spawn(loop, timedSleep(&clock, seconds(100)));
    auto continuous = spawn(loop, sleepUntilContinuous(&clock, clock.continuousNow() + seconds(100)));
    loop.runUntilIdle();
    clock.sleepSystem(seconds(150));
    loop.runUntilIdle();
    EXPECT_TRUE(continuous.isDone());
    EXPECT_FALSE(monotonic.isDone());
    loop.advance(seconds(100));
    EXPECT_TRUE(monotonic.isDone());
}

TEST(RepeatingTimerTest, TicksOnTheExecutorUntilStopped) {
    ManualClock clock;
    RunLoop loop(clock);
    int ticks = 0;
    RepeatingTimer timer(loop, clock, seconds(1), [&] {
        EXPECT_TRUE(loop.isCurrent());
        ++ticks;
    });
    EXPECT_FALSE(timer.isRunning());
    loop.advance(seconds(5));
    EXPECT_EQ(ticks, 0);

    timer.start();
    timer.start();  // no second schedule
    EXPECT_TRUE(timer.isRunning());
    loop.advance(seconds(3.5));
    EXPECT_EQ(ticks, 3);

    clock.advance(seconds(0.5));  // a tick is queued on the loop...
    timer.stop();                 // ...and stopped before it runs
    loop.runUntilIdle();
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.isRunning());
    loop.advance(seconds(10));
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    timer.start();
    loop.advance(seconds(2));
    EXPECT_EQ(ticks, 5);
}

TEST(RepeatingTimerTest, MergesTicksWhenTheExecutorFallsBehindAndStopsOnDestruction) {
    ManualClock clock;
    RunLoop loop(clock);
    int ticks = 0;
    {
        RepeatingTimer timer(loop, clock, seconds(1), [&] { ++ticks; });
        timer.start();
        clock.advance(seconds(5));  // the loop does not run meanwhile
        loop.runUntilIdle();
        EXPECT_EQ(ticks, 1);
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_THROW(RepeatingTimer(loop, clock, Duration::zero(), [] {}), Error);
}

}  // namespace
}  // namespace orvan
