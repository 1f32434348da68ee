#include "base/async/Offload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/async/RunLoop.h"
#include "base/async/RuntimeTestSupport.h"
#include "base/async/SerialQueue.h"
#include "base/async/Spawn.h"
#include "base/async/Strand.h"

namespace orvan {
namespace {

using orvan::testing::eventually;

Task<std::string> readOnPool(RunLoop* loop, bool* ranOnPool) {
    std::string text = co_await offload([ranOnPool] {
        *ranOnPool = blockingExecutor().isCurrent();
        return std::string("contents");
    });
    EXPECT_TRUE(loop->isCurrent());
    co_return text;
}

Task<int> failsOnPool() {
    int v = co_await offload([]() -> int { throw Error("disk full"); });
    co_return v;
}

TEST(OffloadTest, RunsOnTheBlockingExecutorAndResumesOnTheCaller) {
    RunLoop loop;
    bool ranOnPool = false;
    EXPECT_EQ(loop.runUntilDone(readOnPool(&loop, &ranOnPool)), "contents");
    EXPECT_TRUE(ranOnPool);
    EXPECT_THROW(loop.runUntilDone(failsOnPool()), Error);
}

Task<void> offloadTo(Executor* target, int* runs, std::shared_ptr<int> captured) {
    co_await offload(*target, [runs, captured] { ++*runs; });
}

TEST(OffloadTest, CancelledBeforeTheWorkStartsSkipsIt) {
    ManualClock clock;
    RunLoop loop(clock);
    RunLoop worker(clock);  // stands in for a busy pool: runs only when told
    int runs = 0;
    auto captured = std::make_shared<int>(0);
    auto handle = spawn(loop, offloadTo(&worker, &runs, captured));
    loop.runUntilIdle();
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_THROW(handle.wait(), CancellationError);
    EXPECT_EQ(captured.use_count(), 1);  // the skipped work's captures went before the caller resumed
    worker.runUntilIdle();
    EXPECT_EQ(runs, 0);

    auto started = spawn(loop, offloadTo(&worker, &runs, captured));
    loop.runUntilIdle();
    worker.runUntilIdle();  // started: a later cancel no longer skips it
    started.cancel();
    loop.runUntilIdle();
    EXPECT_NO_THROW(started.wait());
    EXPECT_EQ(runs, 1);
}

// Blocking work held until the test lets it go; counts how many pieces are blocked at once.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<int> blocked{0};

    void block() {
        blocked.fetch_add(1);
        opened.wait();
    }
};

Task<void> blockingWork(Gate* gate) {
    co_await offload([gate] { gate->block(); });
}

Task<int> insideStrand(Strand* strand) {
    co_await strand->enter();
    co_return 7;
}

TEST(OffloadTest, BlockedOffloadsDoNotHoldUpStrandsOrEachOther) {
    Gate gate;
    const int blockers = static_cast<int>(threadPool().size()) + 4;  // more than the pool has threads
    std::vector<TaskHandle<void>> work;
    for (int i = 0; i < blockers; ++i) work.push_back(spawn(threadPool(), blockingWork(&gate)));
    // All of them block at once (the blocking executor grows)...
    const bool allBlocked = eventually([&] { return gate.blocked.load() == blockers; });
    // ...and an actor on the pool still runs meanwhile.
    Strand strand;
    TaskHandle<int> entry = spawn(threadPool(), insideStrand(&strand));
    const bool entered = eventually([&] { return entry.isDone(); });
    gate.open.set_value();
    EXPECT_TRUE(allBlocked) << gate.blocked.load() << " of " << blockers << " blocked at once";
    ASSERT_TRUE(entered);
    EXPECT_EQ(entry.wait(), 7);
    for (auto& w : work) w.wait();
}

TEST(BlockingExecutorTest, GrowsToItsBoundThenQueuesAndIdleThreadsRetireButTheParkedOnes) {
    for (const unsigned parked : {0u, 1u}) {
        SCOPED_TRACE(parked);
        ManualClock clock;
        BlockingExecutor executor(clock, {.maxThreads = 2, .keepAlive = seconds(10), .parked = parked});
        EXPECT_EQ(executor.threadCount(), 0u);
        Gate gate;
        std::atomic<int> finished{0};
        for (int i = 0; i < 3; ++i) {
            executor.post([&] {
                gate.block();
                finished.fetch_add(1);
            });
        }
        ASSERT_TRUE(eventually([&] { return gate.blocked.load() == 2; }));
        EXPECT_EQ(executor.threadCount(), 2u);  // the third waits for a thread
        gate.open.set_value();
        ASSERT_TRUE(eventually([&] { return finished.load() == 3 && executor.idleThreadCount() == 2; }));
        EXPECT_EQ(gate.blocked.load(), 3);

        clock.advance(seconds(10) - Duration(1));
        EXPECT_EQ(executor.threadCount(), 2u);
        clock.advance(Duration(1));
        EXPECT_EQ(executor.threadCount(), parked);
        // A parked thread waits without a timer: nothing wakes at rest.
        EXPECT_EQ(clock.pendingTimers(), 0u);
        clock.advance(std::chrono::hours(1));
        EXPECT_EQ(executor.threadCount(), parked);

        std::promise<bool> ran;  // a new thread starts for new work, or the parked one serves it
        executor.post([&] { ran.set_value(executor.isCurrent()); });
        EXPECT_TRUE(ran.get_future().get());
        ASSERT_TRUE(eventually([&] { return executor.idleThreadCount() == 1; }));
        EXPECT_EQ(executor.threadCount(), 1u);
        EXPECT_EQ(clock.pendingTimers(), parked == 0 ? 1u : 0u);  // only a thread that may retire has a timer
    }
}

// Runs one piece of work on the executor and waits (by time) until its thread is idle again.
void runOnceAndRest(BlockingExecutor& executor) {
    std::promise<void> ran;
    executor.post([&] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_TRUE(eventually([&] { return executor.idleThreadCount() == executor.threadCount(); }));
}

TEST(BlockingExecutorTest, ThreadsGoingIdleCloseTogetherEndOnOneWakeUpOfTheClock) {
    // Two sets on one clock (the pool and the blocking executor at rest), idle 0.3 s apart: both threads end at
    // the later one's time, so the clock wakes once for both.
    ManualClock clock;
    BlockingExecutor first(clock, {.maxThreads = 2, .keepAlive = seconds(2)});
    BlockingExecutor second(clock, {.maxThreads = 2, .keepAlive = seconds(2)});
    runOnceAndRest(first);
    clock.advance(seconds(0.3));
    runOnceAndRest(second);
    EXPECT_EQ(clock.nextDue(), seconds(2));  // one wake-up, 2.3 s after the first went idle
    clock.advance(seconds(2) - Duration(1));
    EXPECT_EQ(first.threadCount(), 1u);
    EXPECT_EQ(second.threadCount(), 1u);
    clock.advance(Duration(1));
    EXPECT_EQ(first.threadCount(), 0u);
    EXPECT_EQ(second.threadCount(), 0u);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // A thread that went idle, ran once more a moment later and rested again ends at its first timer: no timer
    // of its own follows a moment after.
    runOnceAndRest(first);
    clock.advance(seconds(0.1));
    runOnceAndRest(first);
    EXPECT_EQ(clock.pendingTimers(), 1u);
    clock.advance(seconds(2));
    EXPECT_EQ(first.threadCount(), 0u);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // Busy for longer than the leeway, it keeps its 2 s from its last work.
    runOnceAndRest(first);
    clock.advance(seconds(1));
    runOnceAndRest(first);
    clock.advance(seconds(2) - Duration(1));
    EXPECT_EQ(first.threadCount(), 1u);
    clock.advance(seconds(1));
    EXPECT_EQ(first.threadCount(), 0u);
}

TEST(BlockingExecutorTest, WorkPostedWhileEveryThreadIsBusyWaitsItsStartDelayForOneOfThem) {
    ManualClock clock;
    BlockingExecutor executor(clock,
                              {.maxThreads = 2, .keepAlive = std::chrono::hours(1), .startDelay = seconds(0.001)});
    // The busy thread frees itself before the delay: it takes the second work, and no thread starts.
    {
        Gate gate;
        std::promise<void> second;
        executor.post([&] { gate.block(); });
        ASSERT_TRUE(eventually([&] { return gate.blocked.load() == 1; }));
        executor.post([&] { second.set_value(); });
        EXPECT_EQ(executor.threadCount(), 1u);
        gate.open.set_value();
        ASSERT_EQ(second.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
        ASSERT_TRUE(eventually([&] { return executor.idleThreadCount() == 1; }));
        EXPECT_EQ(clock.pendingTimers(), 1u);  // its retirement only: the start delay's timer went
        clock.advance(seconds(0.001));
        EXPECT_EQ(executor.threadCount(), 1u);
    }
    // Still busy when the delay runs out: a thread starts for the waiting work.
    {
        Gate gate;
        std::promise<void> second;
        executor.post([&] { gate.block(); });
        ASSERT_TRUE(eventually([&] { return gate.blocked.load() == 1; }));
        executor.post([&] { second.set_value(); });
        auto ran = second.get_future();
        clock.advance(seconds(0.001) - Duration(1));
        EXPECT_EQ(executor.threadCount(), 1u);
        clock.advance(Duration(1));
        EXPECT_EQ(executor.threadCount(), 2u);
        EXPECT_EQ(ran.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        gate.open.set_value();
        ASSERT_TRUE(eventually([&] { return executor.idleThreadCount() == 2; }));
    }
}

Task<int> seven() { co_return 7; }

// What a blocking wait on the calling thread reports, or "" when it did not throw.
std::string blockingWaitError(const std::function<void()>& wait) {
    try {
        wait();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

TEST(OffloadTest, BlockingWaitsThrowOnRuntimeWorkerThreads) {
    RunLoop loop;
    SerialQueue queue;
    SerialQueue otherQueue;
    Strand strand;
    TaskHandle<int> unfinished = spawn(loop, seven());  // the loop never runs it
    const std::vector<std::pair<std::string, std::function<void()>>> waits = {
        {"blockOn", [&] { blockOn(loop, seven()); }},
        {"TaskHandle::wait", [&] { unfinished.wait(); }},
        {"SerialQueue::sync", [&] { queue.sync([] {}); }},
    };
    const std::vector<std::pair<std::string, Executor*>> workers = {{"pool", &threadPool()},
                                                                    {"blocking executor", &blockingExecutor()},
                                                                    {"strand", &strand},
                                                                    {"serial queue", &otherQueue}};
    for (const auto& [waitName, wait] : waits) {
        for (const auto& [workerName, worker] : workers) {
            std::promise<std::string> error;
            worker->post([&] { error.set_value(blockingWaitError(wait)); });
            auto result = error.get_future();
            ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready) << waitName;
            EXPECT_NE(result.get().find("runtime worker thread"), std::string::npos)
                << waitName << " on " << workerName;
        }
    }
    unfinished.cancel();
    loop.runUntilIdle();
}

}  // namespace
}  // namespace orvan
