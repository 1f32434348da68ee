#include "base/async/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/async/Clock.h"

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
    EXPECT_FALSE(loop.cancel(cancelled));

    loop.advance(seconds(0.999));
    EXPECT_TRUE(fired.empty());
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
    std::thread other([&] { loop.post([&] { loop.stop(); }); });
    loop.run();
    other.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    loop.stop();  // a stop before run makes the next run return at once
    loop.run();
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
    EXPECT_THROW(loop.runUntilIdle(), Error);
    loop.post([&] { order.push_back(2); });
    loop.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(RunLoopTest, WakeHandlerHearsOfWorkFromPostsTimersAndOtherThreads) {
    ManualClock clock;
    RunLoop loop(clock);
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
TEST(RunLoopTest, MainLoopBelongsToTheThreadThatRunsIt) {
    std::thread mainThread([] {
        RunLoop::main().post([] { RunLoop::main().stop(); });
        RunLoop::main().run();
        EXPECT_NO_THROW(RunLoop::assertOnMain());
    });
    mainThread.join();
    EXPECT_FALSE(RunLoop::isMainThread());
    EXPECT_THROW(RunLoop::assertOnMain(), Error);
    bool onMain = false;
    RunLoop::main().post([&] { onMain = RunLoop::isMainThread(); });
    RunLoop::main().runUntilIdle();  // work the main loop runs counts as main
    EXPECT_TRUE(onMain);
}
#endif

}  // namespace
}  // namespace orvan
