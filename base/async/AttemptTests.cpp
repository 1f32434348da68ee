/*
 * Checks how a value, a failure and a cancellation look to a task that awaits through attempt(),
 * attemptUnlessCancelled() or failureDropped(). Small tasks supply the three endings, kept() turns
 * what it received into text, and the tests compare that text or expect wait() to throw. The
 * ManualClock is never advanced, so a sleeping task is still pending when it is cancelled.
 */
#include "base/async/Attempt.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"

namespace orvan {
namespace {

Task<int> answer(int value) { co_return value; }
Task<int> failing() {
    // The co_return below is not reached, but it makes this function a coroutine: the exception is
    // kept in the task and thrown to the awaiter, not to the caller of failing().
    throw std::runtime_error("refused");
    co_return 0;
}
Task<int> sleeping(Clock* clock) {
    co_await sleepFor(*clock, seconds(10));
    co_return 1;
}

// What each form makes of a value, a failure and a cancellation, as the awaiting task sees it afterwards.
Task<std::string> kept(bool unlessCancelled, Task<int> task) {
    // With unlessCancelled set, a cancellation is thrown from this statement, so kept() ends
    // without producing text.
    Attempt<int> outcome =
        unlessCancelled ? co_await attemptUnlessCancelled(std::move(task)) : co_await attempt(std::move(task));
    if (outcome.succeeded()) co_return "value " + std::to_string(*outcome.value);
    if (isCancellation(outcome.failure)) co_return "kept the cancellation";
    co_return "kept " + failureText(outcome.failure);
}

TEST(AttemptTest, EachFormKeepsAFailureAsAValueAndOnlyOneKeepsACancellation) {
    struct Case {
        bool unlessCancelled;
        const char* ended;    // how the awaited task ends: "value", "failure" or "cancelled"
        std::string outcome;  // what the awaiting task had, or "cancelled" when it ended too
    };
    const std::vector<Case> cases = {
        {false, "value", "value 7"},
        {true, "value", "value 7"},
        {false, "failure", "kept refused"},
        {true, "failure", "kept refused"},
        {false, "cancelled", "kept the cancellation"},
        {true, "cancelled", "cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ended) + (c.unlessCancelled ? ", unless cancelled" : ", attempt"));
        ManualClock clock;
        RunLoop loop(clock);
        const std::string ended = c.ended;
        Task<int> task = ended == "value" ? answer(7) : ended == "failure" ? failing() : sleeping(&clock);
        auto handle = spawn(loop, kept(c.unlessCancelled, std::move(task)));
        loop.runUntilIdle();
        if (ended == "cancelled") {
            handle.cancel();
            loop.runUntilIdle();
        }
        ASSERT_TRUE(handle.isDone());
        if (c.outcome == "cancelled") {
            EXPECT_THROW(handle.wait(), CancellationError);
        } else {
            EXPECT_EQ(handle.wait(), c.outcome);
        }
    }
}

TEST(AttemptTest, ADroppedFailureEndsQuietlyAndACancellationStillEnds) {
    ManualClock clock;
    RunLoop loop(clock);
    auto failed = spawn(loop, failureDropped([]() -> Task<void> {
                            throw std::runtime_error("refused");
                            co_return;
                        }()));
    // The clock is a parameter, not a capture: the lambda object dies at the end of this
    // statement, while parameters are copied into the coroutine's frame and last until it ends.
    auto stopped =
        spawn(loop, failureDropped([](Clock* c) -> Task<void> { co_await sleepFor(*c, seconds(10)); }(&clock)));
    loop.runUntilIdle();
    EXPECT_NO_THROW(failed.wait());
    stopped.cancel();
    loop.runUntilIdle();
    EXPECT_THROW(stopped.wait(), CancellationError);
}

}  // namespace
}  // namespace orvan
