/*
 * Drives RunLoop by hand on a ManualClock where order and time matter, so those tests need no real
 * waiting, and on the default clock with real threads where blocking, sleeping and waking are the
 * subject. Work enters by post or postAfter and runs on the thread that drives the loop; the tests
 * then check order, run counts or the loop's sleep counter. A second group destroys a loop under
 * waiting tasks and follows them to their end through their handles. The main-loop test works on
 * process-wide state, unlike the others, which build their own loops.
 */
#include "base/async/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/RuntimeTestSupport.h"
#include "base/async/Sleep.h"
#include "base/async/WhenAll.h"

namespace orvan {
namespace {

TEST(RunLoopTest, RunsPostedWorkInOrderIncludingWorkPostedWhileRunning) {
    ManualClock clock;
    RunLoop loop(clock);
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        EXPECT_TRUE(loop.isCurrent());
        EXPECT_EQ(Executor::current(), &loop);
        loop.post([&] { order.push_back(3); });
    });
    loop.post([&] { order.push_back(2); });
    EXPECT_FALSE(loop.isCurrent());
    // The first batch holds two entries; the work posted while it runs lands in the queue and
    // makes a second batch of one, so the count is 2 + 1.
    EXPECT_EQ(loop.runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(loop.runUntilIdle(), 0u);
}

TEST(RunLoopTest, AdvanceFiresTimersInDeadlineOrderAndChainsInsideTheWindow) {
    ManualClock clock;
    RunLoop loop(clock);
    const auto start = clock.monotonicNow();
    std::vector<std::string> fired;
    auto at = [&](const std::string& name) {
        return [&fired, &clock, start, name] {
            // The clock counts nanoseconds, so dividing by 1'000'000 gives whole milliseconds: 1.5
            // s shows as 1500ms.
            fired.push_back(name + "@" + std::to_string((clock.monotonicNow() - start).count() / 1'000'000) + "ms");
        };
    };
    loop.postAfter(seconds(2), at("b"));
    loop.postAfter(seconds(1), [&] {
        at("a")();
        loop.postAfter(seconds(0.5), [&] {
            at("a2")();
            loop.postAfter(seconds(0.5), at("a3"));  // due at 2 s, after b (scheduled later)
        });
    });
    const TimerId cancelled = loop.postAfter(seconds(1.5), at("never"));
    EXPECT_TRUE(loop.cancel(cancelled));
    // The first cancel erased the loop's entry for this id, so the second finds nothing and
    // returns false.
    EXPECT_FALSE(loop.cancel(cancelled));

    loop.advance(seconds(0.999));
    EXPECT_TRUE(fired.empty());
    // Starts at 0.999 s and steps 0.001 s to a, 0.5 s to a2 and 0.5 s to b and a3, which uses up
    // the 1.001 s exactly. Running the loop after each step is what lets a2 and a3 be scheduled in
    // time to fire inside the same call.
    loop.advance(seconds(1.001));
    EXPECT_EQ(fired, (std::vector<std::string>{"a@1000ms", "a2@1500ms", "b@2000ms", "a3@2000ms"}));
    EXPECT_EQ(clock.monotonicNow() - start, seconds(2));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(RunLoopTest, CancelStopsATimerThatFellDueButHasNotRun) {
    ManualClock clock;
    RunLoop loop(clock);
    int runs = 0;
    const TimerId id = loop.postAfter(seconds(1), [&] { ++runs; });
    clock.advance(seconds(1));  // the clock fires: the work is queued on the loop
    // The queued work looks its timer up by id when it runs; cancel has erased the entry by then,
    // so it returns without calling the function.
    EXPECT_TRUE(loop.cancel(id));
    loop.runUntilIdle();
    EXPECT_EQ(runs, 0);
}

TEST(RunLoopTest, DestroyingALoopCancelsItsClockTimers) {
    ManualClock clock;
    {
        RunLoop loop(clock);
        loop.postAfter(seconds(5), [] {});
        EXPECT_EQ(clock.pendingTimers(), 1u);
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(RunLoopTest, RunBlocksUntilStopFromAnotherThread) {
    RunLoop loop;
    std::thread::id ranOn;
    loop.post([&] { ranOn = std::this_thread::get_id(); });
    // stop() is posted rather than called, so it runs on the loop's thread after the work queued
    // above it.
    std::thread other([&] { loop.post([&] { loop.stop(); }); });
    loop.run();
    other.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    loop.stop();  // a stop before run makes the next run return at once
    loop.run();
}

TEST(RunLoopTest, AHintedLoopWatchesForWorkFromAnotherThreadInsteadOfSleeping) {
    RunLoop loop;
    std::thread other;
    loop.post([&] {
        // Hinting from inside the loop's own work sets the window before the loop next looks for
        // work. A minute far outlasts the start of a thread, so the post arrives while the loop is
        // still yielding.
        loop.expectWorkWithin(std::chrono::minutes(1));
        other = std::thread([&] { loop.post([&] { loop.stop(); }); });
    });
    loop.run();
    other.join();
    EXPECT_EQ(loop.sleeps(), 0u);
}

// The watch never outlasts its window, and without a hint there is none: the loop's thread goes to sleep, and
// the work posted once it sleeps wakes it.
TEST(RunLoopTest, WithoutAHintOrOnceItsWindowHasPassedTheLoopSleeps) {
    // A zero window is ignored, leaving no hint at all; one of 1 us has normally passed before the
    // other thread posts.
    for (const auto window : {std::chrono::microseconds(0), std::chrono::microseconds(1)}) {
        RunLoop loop;
        std::atomic<bool> done{false};
        std::thread other;
        loop.post([&] {
            loop.expectWorkWithin(window);
            other = std::thread([&] {
                // The sleep counter rises under the loop's lock, which is released only by the
                // wait itself, so a post made after seeing it must wake a waiting thread. The 30 s
                // limit posts anyway, so a loop that never sleeps fails the count below instead of
                // hanging.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (loop.sleeps() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
                loop.post([&] { done = true; });
            });
        });
        // Nobody has driven this loop yet, so driveWhile accepts the calling thread and makes it
        // the owner.
        EXPECT_TRUE(loop.driveWhile([&] { return !done; }));
        other.join();
        EXPECT_EQ(loop.sleeps(), 1u) << window.count() << " us";
    }
}

TEST(RunLoopTest, AdvanceNeedsAManualClock) {
    RunLoop loop;
    EXPECT_THROW(loop.advance(seconds(1)), Error);
}

TEST(RunLoopTest, WorkThatThrowsKeepsTheRestOfTheQueue) {
    ManualClock clock;
    RunLoop loop(clock);
    std::vector<int> order;
    loop.post([] { throw Error("boom"); });
    loop.post([&] { order.push_back(1); });
    // The throwing entry was already taken from the batch, so it does not run again. The next
    // drive finishes that batch (1) before it takes the newer queue (2).
    EXPECT_THROW(loop.runUntilIdle(), Error);
    loop.post([&] { order.push_back(2); });
    loop.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(RunLoopTest, NestedDrivesKeepTheOrderOfWork) {
    ManualClock clock;
    RunLoop loop(clock);
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(4); });
        loop.runUntilIdle();  // runs the rest of this batch first, then what was posted since
        order.push_back(5);
    });
    loop.post([&] { order.push_back(2); });
    loop.post([&] { order.push_back(3); });
    loop.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

struct Counted {
    int* alive;
    explicit Counted(int* a) : alive(a) { ++*alive; }
    ~Counted() { --*alive; }
};

Task<void> sleepHolding(Clock* clock, int* alive, bool* resumed) {
    // Lives in the coroutine frame, so the count falls when the frame is destroyed, whether or not
    // the task ever resumed.
    Counted held(alive);
    co_await sleepFor(*clock, seconds(5));
    *resumed = true;
}

Task<void> sleepersInAGroup(Clock* clock, int* alive, bool* resumed) {
    std::vector<Task<void>> sleepers;
    sleepers.push_back(sleepHolding(clock, alive, resumed));
    sleepers.push_back(sleepHolding(clock, alive, resumed));
    co_await whenAll(std::move(sleepers));
}

TEST(ExecutorRefTest, ATaskWaitingWhenItsLoopIsDestroyedIsAbandonedNotResumed) {
    testing::FaultCapture faults;
    ManualClock clock;
    int alive = 0;
    bool resumed = false;
    TaskHandle<void> alone;
    TaskHandle<void> group;
    ExecutorRef ref;
    {
        RunLoop loop(clock);  // on the stack, like runTask()'s
        ref = loop.ref();
        alone = spawn(loop, sleepHolding(&clock, &alive, &resumed));
        group = spawn(loop, sleepersInAGroup(&clock, &alive, &resumed));
        loop.runUntilIdle();
        // One sleeper runs alone and two in the group, each suspended with its counter held.
        EXPECT_EQ(alive, 3);
        EXPECT_FALSE(ref.isClosed());
    }
    clock.advance(seconds(5));  // the sleeps end: the tasks cannot go back to their loop
    EXPECT_FALSE(resumed);
    EXPECT_EQ(alive, 0);  // their frames are freed
    // An assertion that ends the test here, before wait() is called on a task that has not
    // finished.
    ASSERT_TRUE(alone.isDone());
    EXPECT_THROW(alone.wait(), ExecutorClosedError);
    ASSERT_TRUE(group.isDone());
    EXPECT_THROW(group.wait(), ExecutorClosedError);
    EXPECT_TRUE(faults.contains("abandoned"));

    EXPECT_TRUE(ref.isClosed());
    bool ran = false;
    EXPECT_FALSE(ref.post([&] { ran = true; }));
    EXPECT_TRUE(faults.contains("closed executor"));
    EXPECT_THROW(spawn(ref, sleepHolding(&clock, &alive, &resumed)).wait(), ExecutorClosedError);
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(ran);
}

TEST(RunLoopTest, WakeHandlerHearsOfWorkFromPostsTimersAndOtherThreads) {
    ManualClock clock;
    RunLoop loop(clock);
    // Atomic because the handler runs on whichever thread posts.
    std::atomic<int> wakes{0};
    loop.setWakeHandler([&] { ++wakes; });
    std::vector<int> ran;
    loop.post([&] { ran.push_back(1); });
    EXPECT_EQ(wakes.load(), 1);
    std::thread other([&] { loop.post([&] { ran.push_back(2); }); });
    other.join();
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(loop.runUntilIdle(), 2u);  // the handler only wakes; the outside loop runs the work
    loop.postAfter(std::chrono::seconds(5), [&] { ran.push_back(3); });
    EXPECT_EQ(wakes.load(), 2);  // a timer wakes the loop when it falls due, not when it is set
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(wakes.load(), 3);
    EXPECT_EQ(loop.runUntilIdle(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    loop.setWakeHandler({});
    loop.post([] {});
    EXPECT_EQ(wakes.load(), 3);
    EXPECT_EQ(loop.runUntilIdle(), 1u);
}

#ifndef NDEBUG
TEST(RunLoopTest, MainLoopBelongsToTheThreadThatFirstDrivesIt) {
    // The owner is recorded once and kept for the life of the process, so this needs a main loop
    // that nothing has driven before.
    std::thread mainThread([] {
        RunLoop::main().runUntilIdle();  // any drive claims it, not only run()
        EXPECT_NO_THROW(RunLoop::assertOnMain());
    });
    mainThread.join();
    EXPECT_FALSE(RunLoop::isMainThread());
    EXPECT_THROW(RunLoop::assertOnMain(), Error);
    bool onMain = false;
    // isMainThread() asks first whether the main loop is the current executor, so it is true
    // inside this work although the owner is the thread that has ended.
    RunLoop::main().post([&] { onMain = RunLoop::isMainThread(); });
    RunLoop::main().runUntilIdle();  // work the main loop runs counts as main
    EXPECT_TRUE(onMain);
}
#endif

}  // namespace
}  // namespace orvan
