/*
 * Checks one-off sleeps and RepeatingTimer on simulated time. Two ways of moving time matter here:
 * loop.advance() also runs the work that falls due, while clock.advance() only moves the clock and
 * leaves ticks queued on the loop. The second way lets a test stop, restart or delay a timer
 * between a tick falling due and its running. Later tests log tick times in milliseconds and
 * compare them with exact schedules.
 */
#include "base/async/Sleep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/async/RepeatingTimer.h"
#include "base/async/RunLoop.h"
#include "base/async/RuntimeTestSupport.h"
#include "base/async/Spawn.h"

namespace orvan {
namespace {

// The start is read when the task first runs, not when it is spawned.
Task<Duration> timedSleep(Clock* clock, Duration d) {
    const auto start = clock->monotonicNow();
    co_await sleepFor(*clock, d);
    co_return clock->monotonicNow() - start;
}

TEST(SleepTest, ResumesAfterExactlyTheDuration) {
    ManualClock clock;
    RunLoop loop(clock);
    auto handle = spawn(loop, timedSleep(&clock, seconds(600)));
    // Stops one Duration unit short of the deadline, so waking even that much early fails the
    // test.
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
    // Each wait() below comes only once the task is known to have ended, so a sleep that ignores its
    // cancellation fails here instead of blocking the test for ever.
    auto handle = spawn(loop, timedSleep(&clock, seconds(60)));
    loop.advance(seconds(30));
    handle.cancel();
    loop.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.wait(), CancellationError);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    auto cancelledFirst = spawn(loop, timedSleep(&clock, seconds(60)));
    // Cancelled before the loop has run the task at all, so the sleep begins with its token
    // already cancelled.
    cancelledFirst.cancel();
    loop.runUntilIdle();
    ASSERT_TRUE(cancelledFirst.isDone());
    EXPECT_THROW(cancelledFirst.wait(), CancellationError);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(SleepTest, ZeroOrNegativeDelayOnACancelledTaskThrows) {
    ManualClock clock;
    RunLoop loop(clock);
    // Duration::min() is the extreme case: negating it would overflow, so the sleep may only
    // compare it with zero.
    for (Duration d : {Duration::zero(), Duration(-1), Duration(std::chrono::seconds(-5)), Duration::min()}) {
        SCOPED_TRACE(d.count());
        auto handle = spawn(loop, timedSleep(&clock, d));
        handle.cancel();
        loop.runUntilIdle();
        ASSERT_TRUE(handle.isDone());
        EXPECT_THROW(handle.wait(), CancellationError);
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

Task<void> sleepUntilContinuous(Clock* clock, ContinuousTime deadline) { co_await sleepUntil(*clock, deadline); }

TEST(SleepTest, ContinuousSleepEndsAfterTheMachineSlept) {
    ManualClock clock;
    RunLoop loop(clock);
    auto monotonic = spawn(loop, timedSleep(&clock, seconds(100)));
    auto continuous = spawn(loop, sleepUntilContinuous(&clock, clock.continuousNow() + seconds(100)));
    loop.runUntilIdle();
    // Machine sleep moves the continuous clock by 150 s, past the 100 s deadline, but not the
    // monotonic one. The monotonic sleeper therefore still needs its full 100 s below.
    clock.sleepSystem(seconds(150));
    loop.runUntilIdle();
    EXPECT_TRUE(continuous.isDone());
    EXPECT_FALSE(monotonic.isDone());
    loop.advance(seconds(100));
    EXPECT_TRUE(monotonic.isDone());
}

TEST(RepeatingTimerTest, ATimerThatOutlivesItsExecutorStopsInsteadOfPostingToIt) {
    testing::FaultCapture faults;
    ManualClock clock;
    int ticks = 0;
    // Held by pointer so that the loop can be destroyed while the timer still exists.
    auto loop = std::make_unique<RunLoop>(clock);
    RepeatingTimer timer(*loop, clock, seconds(1), [&] { ++ticks; });
    timer.start();
    loop->advance(seconds(1));
    EXPECT_EQ(ticks, 1);
    loop.reset();
    clock.advance(seconds(3));  // falls due with no executor left: refused, not a use after free
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer.isRunning());
    EXPECT_TRUE(faults.contains("closed executor"));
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
    // Ticks fall 1, 2 and 3 s after start(). The 0.5 s added next reaches the fourth deadline.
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
    // Two full intervals after the restart bring the count from 3 to 5.
    loop.advance(seconds(2));
    EXPECT_EQ(ticks, 5);
}

// A clock whose timers fire late on an underlying ManualClock, as on a busy timer thread: each timer
// fires `lateness()` after its deadline.
class LateClock final : public Clock {
public:
    explicit LateClock(ManualClock& base) : base_(base) {}
    // Called once for each schedule(), so a test can make a single timer late.
    std::function<Duration()> lateness = [] { return Duration::zero(); };

    MonotonicTime monotonicNow() const override { return base_.monotonicNow(); }
    ContinuousTime continuousNow() const override { return base_.continuousNow(); }
    WallTime wallNow() const override { return base_.wallNow(); }
    TimerId schedule(Duration delay, std::function<void()> fire, ClockKind kind) override {
        // A negative delay is raised to zero first, so the lateness counts from now: -2 ms with 1
        // ms of lateness fires after 1 ms.
        return base_.schedule(std::max(delay, Duration::zero()) + lateness(), std::move(fire), kind);
    }
    bool cancelTimer(TimerId id) override { return base_.cancelTimer(id); }

private:
    ManualClock& base_;
};

// Tick times in milliseconds since `start`.
struct TickLog {
    explicit TickLog(Clock* c) : clock(c), start(c->monotonicNow()) {}
    Clock* clock;
    MonotonicTime start;
    std::vector<std::int64_t> ms;
    std::function<void()> recorder() {
        // Captures this, so the log must stay in place and outlive the timer. The tests declare it
        // before the timer for that reason.
        return [this] {
            ms.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock->monotonicNow() - start).count());
        };
    }
};

TEST(RepeatingTimerTest, KeepsToFixedDeadlinesWhenTheTimerFiresLate) {
    ManualClock clock;
    RunLoop loop(clock);
    LateClock late(clock);
    late.lateness = [] { return std::chrono::milliseconds(1); };
    TickLog log(&clock);
    RepeatingTimer timer(loop, late, std::chrono::milliseconds(5), log.recorder());
    timer.start();
    loop.advance(std::chrono::seconds(5));
    // Every tick 1 ms after its own deadline; the lateness does not add up.
    ASSERT_EQ(log.ms.size(), 999u);
    // The first tick is at 6 ms and the 999th at 4996 ms. The 1000th, due at 5000 ms, would fire
    // at 5001 ms, just after the advance ends.
    for (std::size_t i = 0; i < log.ms.size(); ++i) ASSERT_EQ(log.ms[i], static_cast<std::int64_t>(5 * (i + 1) + 1));
}

TEST(RepeatingTimerTest, SkipsDeadlinesMissedWhileTheTimerWasLate) {
    ManualClock clock;
    RunLoop loop(clock);
    LateClock late(clock);
    int scheduled = 0;
    // Only the first schedule is late: due at 1000 ms, it fires at 4500 ms. The deadlines at 2000,
    // 3000 and 4000 ms give no ticks of their own, and the next tick is back on the grid at 5000
    // ms.
    late.lateness = [&scheduled] { return ++scheduled == 1 ? std::chrono::milliseconds(3500) : Duration::zero(); };
    TickLog log(&clock);
    RepeatingTimer timer(loop, late, std::chrono::seconds(1), log.recorder());
    timer.start();
    loop.advance(std::chrono::milliseconds(7200));
    EXPECT_EQ(log.ms, (std::vector<std::int64_t>{4500, 5000, 6000, 7000}));
}

TEST(RepeatingTimerTest, RestartWaitsAFullIntervalAndDropsTicksOfTheOldSchedule) {
    ManualClock clock;
    RunLoop loop(clock);
    TickLog log(&clock);
    RepeatingTimer timer(loop, clock, std::chrono::seconds(1), log.recorder());
    timer.start();
    loop.advance(std::chrono::milliseconds(1500));
    clock.advance(std::chrono::milliseconds(500));  // t = 2 s: a tick is queued on the loop...
    timer.stop();
    timer.start();  // ...and the timer restarted before it runs
    loop.runUntilIdle();
    EXPECT_EQ(log.ms, (std::vector<std::int64_t>{1000}));
    // Reaches 2999 ms, one short of a full interval after the restart at 2000 ms.
    loop.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(log.ms, (std::vector<std::int64_t>{1000}));
    loop.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(log.ms, (std::vector<std::int64_t>{1000, 3000}));

    // Restarted in the middle of an interval: the new schedule counts from the restart.
    loop.advance(std::chrono::milliseconds(400));
    // Restarted at 3400 ms, so ticks come at 4400 and 5400 ms; the old schedule's 4000 and 5000 ms
    // must not appear.
    timer.stop();
    timer.start();
    loop.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(log.ms, (std::vector<std::int64_t>{1000, 3000, 4400, 5400}));
}

TEST(RepeatingTimerTest, MergesTicksWhenTheExecutorFallsBehindAndStopsOnDestruction) {
    ManualClock clock;
    RunLoop loop(clock);
    int ticks = 0;
    {
        RepeatingTimer timer(loop, clock, seconds(1), [&] { ++ticks; });
        timer.start();
        // Five deadlines pass while the loop is idle, yet only one tick runs once it catches up.
        clock.advance(seconds(5));  // the loop does not run meanwhile
        loop.runUntilIdle();
        EXPECT_EQ(ticks, 1);
    }
    // Leaving the block destroyed a running timer, which must leave nothing scheduled on the
    // clock.
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // A zero interval is refused by the constructor.
    EXPECT_THROW(RepeatingTimer(loop, clock, Duration::zero(), [] {}), Error);
}

}  // namespace
}  // namespace orvan
