/*
 * Checks the clocks through their public calls. Most tests move a ManualClock by hand and compare
 * which timers fired, in what order and at what reading; its callbacks run inside the call that
 * moves the clock, so they can write to plain local vectors. The SystemClock tests use real time:
 * there the callbacks run on the clock's own thread and report through promises and atomics.
 */
#include "base/async/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace orvan {
namespace {

// The edges matter more than the plain case: NaN compares false with everything, so a check for
// negative values alone would let it through, and 1e300 s is far beyond the roughly 9.2e9 s that
// 64-bit nanoseconds can hold.
TEST(ClockTest, SecondsConvertsAndClamps) {
    struct Case {
        double in;
        Duration out;
    };
    const Case cases[] = {
        {1.5, std::chrono::milliseconds(1500)},
        {0.000000001, Duration(1)},
        {0, Duration::zero()},
        {-3, Duration::zero()},
        {NAN, Duration::zero()},
        {1e300, Duration::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(seconds(c.in), c.out) << c.in;
}

TEST(ManualClockTest, SleepMovesContinuousAndWallButNotMonotonic) {
    ManualClock clock;
    const auto m0 = clock.monotonicNow();
    const auto c0 = clock.continuousNow();
    const auto w0 = clock.wallNow();
    EXPECT_EQ(w0, ManualClock::defaultWallStart());

    clock.advance(seconds(2));
    clock.sleepSystem(seconds(60));
    EXPECT_EQ(clock.monotonicNow() - m0, seconds(2));
    EXPECT_EQ(clock.continuousNow() - c0, seconds(62));
    EXPECT_EQ(clock.wallNow() - w0, seconds(62));
}

// One timer per line, each brought due by a different call, so a timer filed under the wrong line
// would fire at the wrong step.
TEST(ManualClockTest, TimersFollowTheirOwnTimeLine) {
    ManualClock clock;
    std::vector<std::string> fired;
    clock.schedule(
        seconds(30), [&] { fired.push_back("monotonic"); }, ClockKind::monotonic);
    clock.schedule(
        seconds(30), [&] { fired.push_back("continuous"); }, ClockKind::continuous);
    clock.schedule(
        seconds(40), [&] { fired.push_back("wall"); }, ClockKind::wall);

    clock.sleepSystem(seconds(35));  // the machine slept through the continuous deadline
    EXPECT_EQ(fired, (std::vector<std::string>{"continuous"}));
    // The sleep already moved the wall clock 35 s, so 5 s more land exactly on the 40 s deadline:
    // reaching a deadline is enough to be due.
    clock.setWall(clock.wallNow() + seconds(5));
    EXPECT_EQ(fired, (std::vector<std::string>{"continuous", "wall"}));
    // Neither the sleep nor the wall change moved monotonic time, so this timer still has its full
    // 30 s to go; 29 s must leave it pending.
    clock.advance(seconds(29));
    EXPECT_EQ(fired.size(), 2u);
    clock.advance(seconds(1));
    EXPECT_EQ(fired, (std::vector<std::string>{"continuous", "wall", "monotonic"}));
}

TEST(ManualClockTest, AdvanceFiresEachTimerAtItsDeadlineInOrder) {
    ManualClock clock;
    const auto start = clock.monotonicNow();
    std::vector<std::pair<int, Duration>> fired;
    // The inner lambda copies n, because record's parameter is gone by the time the timer fires;
    // the vector, clock and start outlive it and are held by reference.
    auto record = [&](int n) { return [&, n] { fired.emplace_back(n, clock.monotonicNow() - start); }; };
    clock.schedule(seconds(3), record(3));
    clock.schedule(seconds(1), [&] {
        record(1)();
        // The clock reads 1 s while this runs, so the new deadline is 2 s, ahead of the timer
        // already waiting at 3 s.
        clock.schedule(seconds(1), record(2));  // scheduled while firing, due inside the window
    });
    const TimerId cancelled = clock.schedule(seconds(2), record(99));
    clock.schedule(seconds(1), record(11));  // same deadline: scheduling order
    EXPECT_TRUE(clock.cancelTimer(cancelled));
    EXPECT_FALSE(clock.cancelTimer(cancelled));

    clock.advance(seconds(10));
    const std::vector<std::pair<int, Duration>> expected{
        {1, seconds(1)}, {11, seconds(1)}, {2, seconds(2)}, {3, seconds(3)}};
    EXPECT_EQ(fired, expected);
    // The clock finishes at the full 10 s, not at the last deadline it stopped for.
    EXPECT_EQ(clock.monotonicNow() - start, seconds(10));
    EXPECT_EQ(clock.nextDue(), std::nullopt);
}

// The raw deadlines can't be compared across lines, since wall time counts from a different start
// than the other two. What ties these timers is the equal 5 s left on each, and then scheduling
// order decides.
TEST(ManualClockTest, TimersOfDifferentKindsDueTogetherFireInSchedulingOrder) {
    ManualClock clock;
    std::vector<std::string> fired;
    auto record = [&](std::string name) { return [&fired, name] { fired.push_back(name); }; };
    clock.schedule(seconds(5), record("wall"), ClockKind::wall);
    clock.schedule(seconds(5), record("monotonic"), ClockKind::monotonic);
    clock.schedule(seconds(5), record("continuous"), ClockKind::continuous);
    clock.schedule(seconds(5), record("wall 2"), ClockKind::wall);
    clock.schedule(seconds(5), record("monotonic 2"), ClockKind::monotonic);
    clock.advance(seconds(5));
    EXPECT_EQ(fired, (std::vector<std::string>{"wall", "monotonic", "continuous", "wall 2", "monotonic 2"}));

    // The same after the machine slept: continuous and wall timers due together keep their order.
    fired.clear();
    clock.schedule(seconds(5), record("continuous"), ClockKind::continuous);
    clock.schedule(seconds(5), record("wall"), ClockKind::wall);
    clock.schedule(seconds(5), record("continuous 2"), ClockKind::continuous);
    clock.sleepSystem(seconds(5));
    EXPECT_EQ(fired, (std::vector<std::string>{"continuous", "wall", "continuous 2"}));
}

// The timer with a leeway has the deadline 30 s and may fire until 32 s; a plain timer's limit is
// its own deadline. The wake-up is the latest deadline not beyond the smallest limit: with a plain
// timer at 31.5 s that is 31.5 s for both, while at 32.5 s the limit of 32 s leaves only the 30 s
// deadline.
TEST(ManualClockTest, TimersWithALeewayShareTheWakeUpOfALaterOneWithinIt) {
    struct Case {
        const char* what;
        Duration otherDelay;   // a plain timer's, beside one due at 30 s with 2 s of leeway
        Duration leewayFires;  // when the timer with the leeway fires
    };
    const Case cases[] = {
        {"a later timer inside the leeway", seconds(31.5), seconds(31.5)},
        {"at the leeway's end", seconds(32), seconds(32)},
        {"beyond the leeway", seconds(32.5), seconds(30)},
        {"an earlier timer", seconds(29), seconds(30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock;
        const auto start = clock.continuousNow();
        std::vector<std::pair<std::string, Duration>> fired;
        auto record = [&](std::string name) {
            return [&, name] { fired.emplace_back(name, clock.continuousNow() - start); };
        };
        clock.scheduleWithLeeway(seconds(30), seconds(2), record("leeway"), ClockKind::continuous);
        clock.schedule(c.otherDelay, record("plain"), ClockKind::continuous);
        // nextDue reports the wake-up, not the earliest deadline: 31.5 s in the first case, though
        // one timer was due at 30 s.
        EXPECT_EQ(clock.nextDue(), std::min(c.otherDelay, c.leewayFires));
        clock.advance(seconds(40));
        ASSERT_EQ(fired.size(), 2u);
        for (const auto& [name, at] : fired) {
            if (name == "leeway") EXPECT_EQ(at, c.leewayFires);
            if (name == "plain") EXPECT_EQ(at, c.otherDelay);  // never moved by another's leeway
        }
        // Timers sharing a wake-up record the same reading, so only their position in the list
        // shows which ran first.
        EXPECT_EQ(fired.front().first, c.otherDelay < seconds(30) ? "plain" : "leeway");  // deadline order
    }
}

TEST(ManualClockTest, TwoStepsWithALeewayStayTogetherOnceTheyShareAWakeUp) {
    // Two 30 s steps started 0.4 s apart, each scheduling its next step after it ran: from the second round on
    // they fire at one instant, however long they run.
    ManualClock clock;
    std::vector<Duration> first, second;
    const auto start = clock.continuousNow();
    // A named std::function lets the step schedule itself again: the clock receives a copy, whose
    // captured reference leads back to this variable.
    std::function<void()> stepA = [&] {
        first.push_back(clock.continuousNow() - start);
        clock.scheduleWithLeeway(seconds(30), seconds(2), stepA, ClockKind::continuous);
    };
    std::function<void()> stepB = [&] {
        second.push_back(clock.continuousNow() - start);
        clock.scheduleWithLeeway(seconds(30), seconds(2), stepB, ClockKind::continuous);
    };
    clock.scheduleWithLeeway(seconds(30), seconds(2), stepA, ClockKind::continuous);
    clock.advance(seconds(0.4));
    clock.scheduleWithLeeway(seconds(30), seconds(2), stepB, ClockKind::continuous);
    // The first wake-up is at 30.4 s, and both steps then reschedule from that reading: 60.4, 90.4
    // and 120.4 s follow. The clock stops at 125.4 s, which gives four rounds.
    clock.advance(seconds(125));
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.front(), seconds(30.4));  // the earlier step waited for the later one, within its leeway
}

TEST(SystemClockTest, ReadsTheThreeClocksAndFiresTimers) {
    SystemClock clock;
    // The second of slack covers the time between the two readings, which are not taken at one
    // instant.
    EXPECT_GE(clock.continuousNow().time_since_epoch(), clock.monotonicNow().time_since_epoch() - seconds(1));
    EXPECT_GT(clock.wallNow(), ManualClock::defaultWallStart());

    const TimerId far = clock.schedule(seconds(3600), [] {});
    EXPECT_TRUE(clock.cancelTimer(far));
    EXPECT_FALSE(clock.cancelTimer(far));

    std::promise<void> monotonic, continuous;
    clock.schedule(Duration::zero(), [&] { monotonic.set_value(); });
    clock.schedule(
        Duration::zero(), [&] { continuous.set_value(); }, ClockKind::continuous);
    monotonic.get_future().wait();
    continuous.get_future().wait();
}

// Each line sleeps until its earliest deadline: a timer due sooner than the one the line waits for is armed
// when it is scheduled, and a cancelled one leaves the line waiting for the next.
TEST(SystemClockTest, EachLineWakesForItsEarliestTimer) {
    SystemClock clock;
    for (const ClockKind kind : {ClockKind::monotonic, ClockKind::continuous, ClockKind::wall}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::promise<void> soon, later;
        // Written on the timer thread and read here, hence atomic.
        std::atomic<bool> farFired = false, cancelledFired = false;
        const TimerId far = clock.schedule(
            seconds(3600), [&] { farFired = true; }, kind);
        // Sooner than the hour-long timer the line is already armed for, so the wake-up has to be
        // brought forward.
        const TimerId cancelled = clock.schedule(
            std::chrono::milliseconds(10), [&] { cancelledFired = true; }, kind);
        clock.schedule(
            std::chrono::milliseconds(40), [&] { later.set_value(); }, kind);
        // Scheduled after the 40 ms timer but due before it.
        clock.schedule(
            std::chrono::milliseconds(20), [&] { soon.set_value(); }, kind);
        // On a loaded machine the cancel may come too late; a cancel that succeeded must hold.
        const bool wasCancelled = clock.cancelTimer(cancelled);
        // The generous limit tolerates a slow machine, yet still fails if the line kept waiting
        // for the hour-long timer.
        EXPECT_EQ(soon.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(later.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_FALSE(wasCancelled && cancelledFired);
        // The clock outlives this round, so the timer must be gone before the flag it refers to
        // goes out of scope.
        EXPECT_TRUE(clock.cancelTimer(far));
        EXPECT_FALSE(farFired);
    }
}

}  // namespace
}  // namespace orvan
