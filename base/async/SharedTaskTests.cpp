/*
 * Runs one shared piece of work against several waiters on a ManualClock and a RunLoop, with no
 * real time passing. The fetch takes one simulated second, so a test chooses whether waiters join,
 * fail or are cancelled before, during or after the work. The run counter, checked in two tests,
 * shows that extra waiters start nothing new.
 */
#include "base/async/SharedTask.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"

namespace orvan {
namespace {

// The count goes up before the first suspension, so a run that is later cancelled or fails still
// counts.
Task<int> fetch(Clock* clock, int* runs, bool fail) {
    ++*runs;
    co_await sleepFor(*clock, seconds(1));
    if (fail) throw Error("fetch failed");
    co_return 42;
}

// Takes its SharedTask by value: the copy in the coroutine frame keeps the shared state alive
// while it waits.
Task<int> waitFor(SharedTask<int> shared) { co_return co_await shared.value(); }

struct SharedTaskFixture : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    int runs = 0;
};

TEST_F(SharedTaskFixture, OneRunManyWaitersSameResult) {
    SharedTask<int> shared(loop, fetch(&clock, &runs, false));
    loop.runUntilIdle();
    EXPECT_FALSE(shared.isStarted());  // lazy until awaited
    std::vector<TaskHandle<int>> waiters;
    for (int i = 0; i < 3; ++i) waiters.push_back(spawn(loop, waitFor(shared)));
    loop.runUntilIdle();
    EXPECT_TRUE(shared.isStarted());
    EXPECT_FALSE(shared.isDone());
    loop.advance(seconds(1));
    EXPECT_TRUE(shared.isDone());
    for (auto& w : waiters) EXPECT_EQ(w.wait(), 42);
    EXPECT_EQ(loop.runUntilDone(waitFor(shared)), 42);  // late waiters get the result too
    EXPECT_EQ(runs, 1);
}

TEST_F(SharedTaskFixture, EveryWaiterGetsTheError) {
    // Built from a factory: fetch() is not called until the first waiter starts the work.
    SharedTask<int> shared(loop, std::function<Task<int>()>([this] { return fetch(&clock, &runs, true); }));
    auto a = spawn(loop, waitFor(shared));
    auto b = spawn(loop, waitFor(shared));
    loop.advance(seconds(1));
    EXPECT_THROW(a.wait(), Error);
    EXPECT_THROW(b.wait(), Error);
    EXPECT_EQ(runs, 1);
}

TEST_F(SharedTaskFixture, ACancelledWaiterStopsWaitingButTheWorkGoesOn) {
    SharedTask<int> shared(loop, fetch(&clock, &runs, false));
    auto impatient = spawn(loop, waitFor(shared));
    auto patient = spawn(loop, waitFor(shared));
    // Half of the fetch's one second; the second half below lets it finish for the remaining
    // waiter.
    loop.advance(seconds(0.5));
    impatient.cancel();
    loop.runUntilIdle();
    EXPECT_THROW(impatient.wait(), CancellationError);
    EXPECT_FALSE(shared.isDone());
    loop.advance(seconds(0.5));
    EXPECT_EQ(patient.wait(), 42);
}

TEST_F(SharedTaskFixture, CancelStopsTheWorkForEveryone) {
    SharedTask<int> shared(loop, fetch(&clock, &runs, false));
    auto a = spawn(loop, waitFor(shared));
    auto b = spawn(loop, waitFor(shared));
    loop.runUntilIdle();
    shared.cancel();
    loop.runUntilIdle();
    EXPECT_TRUE(shared.isDone());
    EXPECT_THROW(a.wait(), CancellationError);
    EXPECT_THROW(b.wait(), CancellationError);
    // The cancelled sleep inside fetch() must also have taken its timer off the clock.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

}  // namespace
}  // namespace orvan
