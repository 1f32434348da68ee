/*
 * Tests cancellation from the bare state up to whole tasks. Small coroutines write what happened
 * to them into a log or counter, and each test spawns them on a RunLoop, cancels at a chosen point
 * and compares the record. Where order matters the loop is driven by hand with runUntilIdle() or
 * advance(), so the cancel lands at a known suspension. Real threads appear where a handler has to
 * run away from the loop's thread.
 */
#include "base/async/Cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/async/Continuation.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"

namespace orvan {
namespace {

Task<void> sleeper(Clock* clock, std::vector<std::string>* log) {
    try {
        co_await sleepFor(*clock, seconds(10));
        log->push_back("child woke");
    } catch (const CancellationError&) {
        log->push_back("child cancelled");
        // Rethrown so that the awaiting parent ends too; swallowing it here would let the parent
        // log its line.
        throw;
    }
}

// The log line appears only if the wait in the child ended without an exception.
Task<void> parentOf(Clock* clock, std::vector<std::string>* log) {
    co_await sleeper(clock, log);
    log->push_back("parent went on");
}

TEST(CancellationTest, CancellingATaskEndsTheWaitsOfTheChildrenItAwaits) {
    ManualClock clock;
    RunLoop loop(clock);
    std::vector<std::string> log;
    auto handle = spawn(loop, parentOf(&clock, &log));
    loop.advance(seconds(3));
    // The task is now inside its sleep, 3 of 10 seconds in, so the cancel has a real wait to end.
    EXPECT_EQ(clock.pendingTimers(), 1u);
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_THROW(handle.wait(), CancellationError);
    EXPECT_EQ(log, (std::vector<std::string>{"child cancelled"}));
    EXPECT_EQ(clock.pendingTimers(), 0u);  // the sleep's timer went with it
}

// Asks both forms of the question before and after a suspension, giving four answers: a task
// cancelled during the yield reports false, false, true, true.
Task<std::vector<bool>> observe(std::vector<std::string>* log) {
    std::vector<bool> seen;
    seen.push_back(co_await isCancelled());
    seen.push_back(currentTaskIsCancelled());
    co_await yieldNow();  // cancelled meanwhile
    seen.push_back(co_await isCancelled());
    seen.push_back(currentTaskIsCancelled());
    try {
        co_await checkCancelled();
        log->push_back("not thrown");
    } catch (const CancellationError&) {
        log->push_back("thrown");
    }
    co_return seen;
}

TEST(CancellationTest, TasksSeeTheirOwnCancellation) {
    ManualClock clock;
    RunLoop loop(clock);
    std::vector<std::string> log;
    auto handle = spawn(loop, observe(&log));
    auto other = spawn(loop, observe(&log));
    // Posted after both spawns, so it runs once the tasks have reached their yield and before they
    // go on. Only the first task is cancelled, and the second serves as the control.
    loop.post([&] { handle.cancel(); });
    loop.runUntilIdle();
    EXPECT_EQ(handle.wait(), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(other.wait(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(log, (std::vector<std::string>{"thrown", "not thrown"}));
    EXPECT_FALSE(currentTaskIsCancelled());  // outside any task
}

// Parks the task and hands its continuation to the test, which alone decides whether and when it
// resumes with a value.
Task<int> waitForever(std::shared_ptr<std::optional<Continuation<int>>> keep) {
    auto park = [keep](Continuation<int> c) { keep->emplace(std::move(c)); };  // named: see Task.h
    co_return co_await withContinuation<int>(std::move(park));
}

TEST(CancellationTest, OnCancelRunsTheHandlerExactlyOnce) {
    ManualClock clock;
    RunLoop loop(clock);
    std::atomic<int> calls{0};
    auto keep = std::make_shared<std::optional<Continuation<int>>>();
    auto handle = spawn(loop, onCancel([&calls] { ++calls; }, waitForever(keep)));
    loop.runUntilIdle();
    // Suspending in the guarded task must not trigger the handler.
    EXPECT_EQ(calls.load(), 0);
    std::thread canceller([&] { handle.cancel(); });  // from any thread
    canceller.join();
    // A second cancel, from another thread than the first, must not raise the count.
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_THROW(handle.wait(), CancellationError);
    keep->reset();
}

// A handler running on the cancelling thread while the task it guards ends on the loop thread.
struct HandlerRace {
    // All three flags are atomic because the cancelling thread and the loop's thread both use
    // them.
    std::atomic<bool> handlerEntered{false};
    std::atomic<bool> frameEnded{false};
    std::atomic<bool> frameEndedWhileHandlerRan{false};
};

// Lives in the guarded task's frame; says when the frame goes.
struct FrameMarker {
    std::atomic<bool>* ended;
    int touches = 0;
    // Runs when the coroutine frame is destroyed or its body is left, which is the moment after
    // which the handler must not touch the marker.
    ~FrameMarker() { ended->store(true); }
};

Task<void> touchesItsFrameOnCancel(std::shared_ptr<std::optional<Continuation<int>>> keep, HandlerRace* race) {
    FrameMarker marker{&race->frameEnded};
    // Captures the marker by reference on purpose: that is the use onCancel promises to allow, and
    // it holds only if the frame outlives the handler.
    std::function<void()> handler = [&marker, race] {
        race->handlerEntered = true;
        // Gives the task time to end meanwhile, which it must not do while the handler runs.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (!race->frameEnded && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        // Sampled before the touch below, so the test can report an early end of the frame. In a
        // passing run the wait above uses up its full 100 ms, because the frame cannot end while
        // the handler runs.
        race->frameEndedWhileHandlerRan = race->frameEnded.load();
        ++marker.touches;  // the task's frame
    };
    co_await onCancel(std::move(handler), waitForever(keep));
}

TEST(CancellationTest, OnCancelDoesNotReturnWhileItsHandlerRunsOnAnotherThread) {
    ManualClock clock;
    RunLoop loop(clock);
    HandlerRace race;
    auto keep = std::make_shared<std::optional<Continuation<int>>>();
    auto handle = spawn(loop, touchesItsFrameOnCancel(keep, &race));
    loop.runUntilIdle();
    ASSERT_TRUE(keep->has_value());

    std::thread canceller([&] { handle.cancel(); });
    // The time limit turns a handler that never starts into a failed assertion instead of an
    // endless loop.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!race.handlerEntered && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    ASSERT_TRUE(race.handlerEntered);
    (*keep)->resume(1);   // the guarded work ends while the handler is still running
    // The registration's destructor blocks this thread until the handler on the other thread has
    // returned, and only then does the frame with the marker go.
    loop.runUntilIdle();  // the task ends here, after the handler
    canceller.join();
    EXPECT_FALSE(race.frameEndedWhileHandlerRan);
    EXPECT_TRUE(race.frameEnded);
    EXPECT_TRUE(handle.isDone());
    keep->reset();
}

TEST(CancellationStateTest, RemovingACallbackFromInsideItselfOrBeforeItRunsDoesNotWait) {
    auto state = std::make_shared<CancellationState>();
    std::vector<std::string> log;
    CancellationState::CallbackId first = 0;
    CancellationState::CallbackId second = 0;
    // The ids are captured by reference because neither is known when the lambda is made; both are
    // set before cancel() runs it. By then this callback has left the queue while the second is
    // still in it, so the first removal returns at once and the other one erases.
    first = state->addCallback([&] {
        log.push_back("first");
        state->removeCallback(first);   // itself: returns at once
        state->removeCallback(second);  // not started yet: never runs
    });
    second = state->addCallback([&] { log.push_back("second"); });
    state->addCallback([&] { log.push_back("third"); });
    state->cancel();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third"}));
}

Task<int> already(std::atomic<int>* calls, std::vector<int>* order) {
    co_return co_await onCancel(
        [calls, order] {
            ++*calls;
            order->push_back(1);
        },
        [](std::vector<int>* o) -> Task<int> {
            // The list comes in as a parameter, which is copied into the coroutine frame; a
            // capture would end with the temporary lambda.
            o->push_back(2);
            co_return 5;
        }(order));
}

TEST(CancellationTest, OnCancelRunsAtOnceWhenAlreadyCancelledAndNotAtAllOtherwise) {
    ManualClock clock;
    RunLoop loop(clock);
    std::atomic<int> calls{0};
    std::vector<int> order;
    auto handle = spawn(loop, already(&calls, &order));
    // Cancelled before its first step, so the handler runs during registration. That precedes the
    // await of the inner task, hence the order 1, 2.
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_EQ(handle.wait(), 5);  // the task itself ignores cancellation
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(calls.load(), 1);

    auto untouched = spawn(loop, already(&calls, &order));
    loop.runUntilIdle();
    // The registration went with the finished frame, so the count stays at 1 from the first task.
    untouched.cancel();  // after the end: the handler is gone
    EXPECT_EQ(untouched.wait(), 5);
    EXPECT_EQ(calls.load(), 1);
}

TEST(CancellationStateTest, ChildFollowsItsParentButNotTheOtherWay) {
    auto parent = std::make_shared<CancellationState>();
    auto child = CancellationState::makeChild(parent.get());
    auto sibling = CancellationState::makeChild(parent.get());
    int childCallbacks = 0;
    child->addCallback([&] { ++childCallbacks; });
    // Cancelling one child reaches neither the parent nor the other child.
    sibling->cancel();
    EXPECT_FALSE(parent->isCancelled());
    EXPECT_FALSE(child->isCancelled());
    parent->cancel();
    // The repeat has no effect, so the child's callback still counts once.
    parent->cancel();
    EXPECT_TRUE(child->isCancelled());
    EXPECT_EQ(childCallbacks, 1);
    EXPECT_EQ(child->addCallback([&] { ++childCallbacks; }), 0u);  // runs at once
    EXPECT_EQ(childCallbacks, 2);
    // A child made from a cancelled parent starts out cancelled.
    auto late = CancellationState::makeChild(parent.get());
    EXPECT_TRUE(late->isCancelled());
}

Task<void> waitOn(OnceSignal* signal, bool ignoreCancellation, std::vector<std::string>* log) {
    try {
        if (ignoreCancellation) co_await waitIgnoringCancellation(*signal);
        else co_await waitFor(*signal);
        // Tells a wait that ended normally from one that outlasted a cancellation, since both
        // reach this line.
        log->push_back(currentTaskIsCancelled() ? "fired after cancel" : "fired");
    } catch (const CancellationError&) {
        log->push_back("stopped waiting");
    }
}

TEST(CancellationTest, SignalWaitsEndOnCancellationUnlessTheyIgnoreIt) {
    RunLoop loop;
    OnceSignal signal;
    std::vector<std::string> log;
    auto plain = spawn(loop, waitOn(&signal, false, &log));
    auto stubborn = spawn(loop, waitOn(&signal, true, &log));
    loop.runUntilIdle();
    plain.cancel();
    stubborn.cancel();
    loop.runUntilIdle();
    // Both tasks are cancelled here but only one has ended; the other needs the signal itself.
    EXPECT_EQ(log, std::vector<std::string>{"stopped waiting"});
    signal.fire();
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"stopped waiting", "fired after cancel"}));
    EXPECT_TRUE(plain.isDone());
    EXPECT_TRUE(stubborn.isDone());
}

}  // namespace
}  // namespace orvan
