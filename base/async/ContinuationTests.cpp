/*
 * Runs small coroutines on a RunLoop, each awaiting a continuation that ends in its own way:
 * resumed from a thread or at once, failed, dropped, or cancelled while parked. The tests then
 * check the value or error that reaches the caller through runUntilDone or the spawned handle.
 */
#include "base/async/Continuation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"

namespace orvan {
namespace {

class LegacyError : public Error {
public:
    explicit LegacyError(int c) : Error("legacy"), code(c) {}
    int code;
};

Task<std::string> resumedFromAThread(RunLoop* loop, std::thread* worker) {
    const std::thread::id loopThread = std::this_thread::get_id();
    // The thread is handed out through the pointer so that the test can join it once the loop is
    // done.
    std::string value = co_await withContinuation<std::string>(
        [worker](Continuation<std::string> c) { *worker = std::thread([c] { c.resume("from worker"); }); });
    EXPECT_TRUE(loop->isCurrent());
    EXPECT_EQ(std::this_thread::get_id(), loopThread);
    co_return value;
}

TEST(ContinuationTest, ResumedFromAnotherThreadResumesOnTheLoop) {
    RunLoop loop;
    std::thread worker;
    EXPECT_EQ(loop.runUntilDone(resumedFromAThread(&loop, &worker)), "from worker");
    worker.join();
}

Task<int> resumedAtOnce(bool* secondAccepted) {
    int v = co_await withContinuation<int>([secondAccepted](Continuation<int> c) {
        c.resume(1);
        *secondAccepted = c.resume(2);  // ignored
    });
    co_return v;
}

Task<int> failsWith(int code) {
    int v = co_await withContinuation<int>([code](Continuation<int> c) { c.resumeThrowing(LegacyError(code)); });
    co_return v;
}

// Nothing keeps a copy, so the count falls to zero unresumed as soon as the awaiter releases its
// own, and the wait fails instead of hanging.
Task<int> dropped() {
    int v = co_await withContinuation<int>([](Continuation<int>) {});
    co_return v;
}

// The awaiter catches the exception and delivers it through its own copy, so the original type
// reaches the caller.
Task<int> throwsInside() {
    int v = co_await withContinuation<int>([](Continuation<int>) { throw LegacyError(9); });
    co_return v;
}

Task<void> voidResume() {
    co_await withContinuation<void>([](Continuation<void> c) { c.resume(); });
}

TEST(ContinuationTest, ResumeOnceValuesErrorsAndDrops) {
    ManualClock clock;
    RunLoop loop(clock);
    bool secondAccepted = true;
    EXPECT_EQ(loop.runUntilDone(resumedAtOnce(&secondAccepted)), 1);
    EXPECT_FALSE(secondAccepted);
    try {
        loop.runUntilDone(failsWith(7));
        ADD_FAILURE() << "no error";
    } catch (const LegacyError& e) {
        EXPECT_EQ(e.code, 7);
    }
    try {
        loop.runUntilDone(dropped());
        ADD_FAILURE() << "no error";
    } catch (const CancellationError&) {
        ADD_FAILURE() << "wrong error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "continuation dropped");
    }
    EXPECT_THROW(loop.runUntilDone(throwsInside()), LegacyError);
    loop.runUntilDone(voidResume());
}

Task<int> parked(std::optional<Continuation<int>>* slot) {
    // Moving the continuation into the slot keeps one copy alive after the callback returns;
    // otherwise the wait would end as dropped.
    int v = co_await withContinuation<int>([slot](Continuation<int> c) { slot->emplace(std::move(c)); });
    co_return v;
}

TEST(ContinuationTest, ACancelledWaiterStopsWaitingAndALateResumeIsIgnored) {
    ManualClock clock;
    RunLoop loop(clock);
    std::optional<Continuation<int>> slot;
    auto handle = spawn(loop, parked(&slot));
    // Lets the task reach its wait first, so that the cancel meets an open one.
    loop.runUntilIdle();
    ASSERT_TRUE(slot.has_value());
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_THROW(handle.wait(), CancellationError);
    // The slot still shares ownership of the state, so resuming is valid although the waiter has
    // finished.
    slot->resume(3);
    slot.reset();
    loop.runUntilIdle();
}

}  // namespace
}  // namespace orvan
