/*
 * Tests coroutine tasks and spawned handles by running small coroutines on a RunLoop and checking
 * their results, errors and logs. Where a test uses a ManualClock, sleeping tasks move on only
 * when it advances the time, so the test decides when a task may finish. Tasks report through
 * pointers to the test's locals, such as counters and logs, which therefore must outlive them.
 * runUntilDone() drives one task to its end, while spawned ones progress in runUntilIdle() or
 * advance().
 */
#include "base/async/Task.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"

namespace orvan {
namespace {

class ParseError : public Error {
public:
    explicit ParseError(std::string what) : Error(std::move(what)) {}
};

Task<int> number(int n) { co_return n; }
Task<int> failingTask() {
    throw ParseError("bad number");
    // Never reached, but a co_return makes this function a coroutine: without it the throw would
    // happen at the call, not when the task is awaited.
    co_return 0;
}
Task<void> nothing(int* touched) {
    ++*touched;
    co_return;
}
Task<std::unique_ptr<std::string>> moveOnly() { co_return std::make_unique<std::string>("moved"); }

Task<long long> sum(int count) {
    // The total is long long because 0 + 1 + ... + 299999 = 299999 * 300000 / 2 = 44999850000 does
    // not fit in 32 bits.
    long long total = 0;
    for (int i = 0; i < count; ++i) total += co_await number(i);
    co_return total;
}

Task<std::string> catches() {
    try {
        co_await failingTask();
    } catch (const ParseError& e) {
        co_return std::string("caught ") + e.what();
    }
    co_return "not thrown";
}

TEST(TaskTest, ValuesErrorsAndVoid) {
    ManualClock clock;
    RunLoop loop(clock);
    EXPECT_EQ(loop.runUntilDone(number(7)), 7);
    // Many sequential awaits of children that finish at once: the stack must stay flat.
    EXPECT_EQ(loop.runUntilDone(sum(300000)), 44999850000LL);
    EXPECT_THROW(loop.runUntilDone(failingTask()), ParseError);
    EXPECT_EQ(loop.runUntilDone(catches()), "caught bad number");
    int touched = 0;
    loop.runUntilDone(nothing(&touched));
    EXPECT_EQ(touched, 1);
    EXPECT_EQ(*loop.runUntilDone(moveOnly()), "moved");
}

TEST(TaskTest, IsLazyAndAwaitingAnEmptyTaskIsAnError) {
    ManualClock clock;
    RunLoop loop(clock);
    int touched = 0;
    { Task<void> never = nothing(&touched); }
    EXPECT_EQ(touched, 0);
    Task<int> empty;
    EXPECT_FALSE(empty.valid());
    EXPECT_THROW(loop.runUntilDone(std::move(empty)), Error);
}

Task<void> resumesOnLoop(RunLoop* loop, std::thread::id loopThread) {
    // The closure runs on the offload thread, so the id it returns is that thread's; the checks
    // after it show where the coroutine itself resumed.
    const std::thread::id worker = co_await offload([] { return std::this_thread::get_id(); });
    EXPECT_NE(worker, loopThread);
    EXPECT_TRUE(loop->isCurrent());
    EXPECT_EQ(std::this_thread::get_id(), loopThread);
    const int n = co_await number(3);  // a child finishing on the same executor
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(loop->isCurrent());
}

TEST(TaskTest, ResumesOnItsExecutorAfterWorkFinishedElsewhere) {
    RunLoop loop;
    loop.runUntilDone(resumesOnLoop(&loop, std::this_thread::get_id()));
}

// Counts the live copies of itself: a temporary destroyed twice drives the count below zero.
struct Tracked {
    int* live;
    std::string text;
    explicit Tracked(int* l, std::string t) : live(l), text(std::move(t)) { ++*live; }
    // A declared copy constructor suppresses the implicit move constructor, so moves come through
    // here too and count up like copies.
    Tracked(const Tracked& o) : live(o.live), text(o.text) { ++*live; }
    ~Tracked() { --*live; }
};

struct Request {  // an aggregate with a non-trivial destructor
    Tracked tracked;
    std::shared_ptr<int> shared;
};

Task<std::string> send(Request request) { co_return request.tracked.text; }

Task<std::string> awaitTemporaries(int* live) {
    // Closures and aggregates made in the same full-expression as the co_await: no need to name them.
    std::string a = co_await offload([t = Tracked(live, "closure"), p = std::make_shared<int>(1)] { return t.text; });
    std::string b = co_await send(Request{Tracked(live, "aggregate"), std::make_shared<int>(2)});
    co_return a + " " + b;
}

TEST(TaskTest, TemporariesInACoAwaitExpressionAreDestroyedOnce) {
    RunLoop loop;
    int live = 0;
    EXPECT_EQ(loop.runUntilDone(awaitTemporaries(&live)), "closure aggregate");
    EXPECT_EQ(live, 0);
}

Task<void> interleave(std::vector<std::string>* log, std::string name) {
    for (int i = 1; i <= 3; ++i) {
        log->push_back(name + std::to_string(i));
        // Without this yield, one task would log all its three lines before the other ran: a1, a2,
        // a3, b1, b2, b3.
        co_await yieldNow();
    }
}

TEST(TaskTest, YieldNowLetsOtherTasksRun) {
    ManualClock clock;
    RunLoop loop(clock);
    std::vector<std::string> log;
    spawn(loop, interleave(&log, "a"));
    spawn(loop, interleave(&log, "b"));
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "a2", "b2", "a3", "b3"}));
}

Task<int> slowValue(Clock* clock, int* finished) {
    co_await sleepFor(*clock, seconds(5));
    ++*finished;
    co_return 42;
}

// Taking the handle by value keeps a copy in the coroutine's frame, so the caller's own handle may
// go first.
Task<int> awaitHandle(TaskHandle<int> handle) { co_return co_await handle.value(); }

TEST(SpawnTest, HandleReportsCompletionAndSharesTheResult) {
    ManualClock clock;
    RunLoop loop(clock);
    int finished = 0;
    TaskHandle<int> handle = spawn(loop, slowValue(&clock, &finished));
    int doneCallbacks = 0;
    handle.onDone([&] { ++doneCallbacks; });
    TaskHandle<int> waiter = spawn(loop, awaitHandle(handle));
    // 4 s of the 5 s sleep: neither the task nor the one awaiting it can have ended.
    loop.advance(seconds(4));
    EXPECT_FALSE(handle.isDone());
    EXPECT_FALSE(waiter.isDone());
    loop.advance(seconds(1));
    EXPECT_TRUE(handle.isDone());
    EXPECT_EQ(handle.wait(), 42);
    EXPECT_EQ(waiter.wait(), 42);
    EXPECT_EQ(doneCallbacks, 1);
    handle.onDone([&] { ++doneCallbacks; });  // already done: runs at once
    EXPECT_EQ(doneCallbacks, 2);
    EXPECT_FALSE(handle.isCancelled());
}

TEST(SpawnTest, DroppingTheHandleDoesNotCancelAndACancelledAwaiterOnlyStopsWaiting) {
    ManualClock clock;
    RunLoop loop(clock);
    int finished = 0;
    TaskHandle<int> work;
    {
        work = spawn(loop, slowValue(&clock, &finished));
        spawn(loop, slowValue(&clock, &finished));  // handle dropped at once
    }
    TaskHandle<int> waiter = spawn(loop, awaitHandle(work));
    loop.advance(seconds(1));
    // Cancels only the awaiting task; the two 5 s sleeps go on and end at 1 + 4 = 5 s, which makes
    // finished 2.
    waiter.cancel();
    loop.runUntilIdle();
    ASSERT_TRUE(waiter.isDone());
    EXPECT_THROW(waiter.wait(), CancellationError);
    EXPECT_FALSE(work.isCancelled());
    loop.advance(seconds(4));
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(work.wait(), 42);
}

Task<void> waitsOnItself(TaskHandle<int>* handle, bool* threw) {
    try {
        // The handle belongs to another task on this same loop. Blocking here would keep the loop
        // from ever running that task to its end, so wait() throws.
        handle->wait();
    } catch (const Error&) {
        *threw = true;
    }
    co_return;
}

TEST(SpawnTest, BlockingWaitOnTheTasksOwnExecutorIsAnError) {
    ManualClock clock;
    RunLoop loop(clock);
    int finished = 0;
    TaskHandle<int> handle = spawn(loop, slowValue(&clock, &finished));
    bool threw = false;
    loop.runUntilDone(waitsOnItself(&handle, &threw));
    EXPECT_TRUE(threw);
    // The sleeping task is ended before the test returns, since it holds pointers to the locals
    // clock and finished.
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_THROW(TaskHandle<int>().isDone(), Error);
}

}  // namespace
}  // namespace orvan
