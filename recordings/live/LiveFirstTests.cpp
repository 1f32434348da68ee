/*
 * Drives the gate on a run loop that the tests pump by hand, so a test chooses what happens
 * between waking a turn and running it. Updates take effect at once and call the observers before
 * returning, while turns make their progress when the loop runs. The tests therefore alternate
 * update calls with runUntilIdle and check the parked count and the task handles after each step.
 */
#include "recordings/live/LiveFirst.h"

#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/ThreadPool.h"

namespace orvan {
namespace {

class LiveFirstTests : public ::testing::Test {
protected:
    // Declaration order matters: the loop is built on the clock and the gate on the loop, so each
    // must be constructed before the next.
    ManualClock clock;
    RunLoop loop{clock};
    LiveFirst gate{loop};
    UUID a = UUID::random();
    UUID b = UUID::random();

    TaskHandle<void> turn() { return spawn(loop, gate.turn()); }
};

TEST_F(LiveFirstTests, OnlyConnectingOrBehindClosesTheGate) {
    EXPECT_TRUE(gate.isOpen());
    // Matching is exact, so "Behind" with a capital and the empty text both leave the gate open.
    for (const char* state : {"live", "offline", "off", "blocked", "Behind", ""}) {
        gate.update(a, std::string(state));
        EXPECT_TRUE(gate.isOpen()) << state;
    }
    gate.update(b, "connecting");
    EXPECT_FALSE(gate.isOpen());
    gate.update(a, "behind");
    EXPECT_FALSE(gate.isOpen());
    // Forgetting b removes one holding lane, but a is still "behind", so the gate stays closed.
    gate.update(b, std::nullopt);
    EXPECT_FALSE(gate.isOpen());
    gate.update(a, "live");
    EXPECT_TRUE(gate.isOpen());
}

TEST_F(LiveFirstTests, AnOpenGateLetsATurnThroughWithoutParking) {
    TaskHandle<void> h = turn();
    loop.runUntilIdle();
    EXPECT_TRUE(h.isDone());
    EXPECT_EQ(gate.parked(), 0u);
}

TEST_F(LiveFirstTests, TheLastHoldingLaneToLeaveWakesEveryTurnThenTheObservers) {
    std::vector<std::string> seen;
    // Records the parked count as seen from inside the observer: "first:0" shows the waiters were
    // emptied before observers ran.
    gate.observe([&] { seen.push_back("first:" + std::to_string(gate.parked())); });
    gate.observe([&] { seen.push_back("second"); });
    gate.update(a, "behind");
    gate.update(b, "behind");
    TaskHandle<void> one = turn();
    TaskHandle<void> two = turn();
    loop.runUntilIdle();
    EXPECT_EQ(gate.parked(), 2u);

    gate.update(a, "connecting");  // between holding states: nobody wakes
    gate.update(a, "live");        // b still behind
    loop.runUntilIdle();
    EXPECT_FALSE(one.isDone());
    EXPECT_TRUE(seen.empty());

    gate.update(b, std::nullopt);
    EXPECT_EQ(seen, (std::vector<std::string>{"first:0", "second"}));
    loop.runUntilIdle();
    EXPECT_TRUE(one.isDone());
    EXPECT_TRUE(two.isDone());

    gate.update(a, "behind");  // open to closed calls nobody
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(LiveFirstTests, AWokenTurnParksAgainWhenTheGateClosedBeforeItRan) {
    gate.update(a, "connecting");
    TaskHandle<void> h = turn();
    loop.runUntilIdle();
    gate.update(a, "live");
    // Closes the gate again before the loop runs the woken turn, which rechecks the gate and parks
    // under a new token.
    gate.update(a, "behind");
    loop.runUntilIdle();
    EXPECT_FALSE(h.isDone());
    EXPECT_EQ(gate.parked(), 1u);
    gate.update(a, "live");
    loop.runUntilIdle();
    EXPECT_TRUE(h.isDone());
}

TEST_F(LiveFirstTests, ACancelledTurnReturnsAndLeavesNoWaiter) {
    gate.update(a, "connecting");
    TaskHandle<void> parked = turn();
    loop.runUntilIdle();
    ASSERT_EQ(gate.parked(), 1u);
    parked.cancel();
    loop.runUntilIdle();
    EXPECT_TRUE(parked.isDone());
    // The turn catches the cancellation itself and returns normally, so waiting on it does not
    // throw.
    EXPECT_NO_THROW(parked.wait());
    EXPECT_EQ(gate.parked(), 0u);

    TaskHandle<void> early = turn();
    early.cancel();
    loop.runUntilIdle();
    EXPECT_TRUE(early.isDone());
    EXPECT_NO_THROW(early.wait());
    EXPECT_EQ(gate.parked(), 0u);
}

TEST_F(LiveFirstTests, ATurnAwaitedFromThePoolWaitsOnTheGatesLoop) {
    gate.update(a, "behind");
    TaskHandle<void> h = spawn(threadPool(), gate.turn());
    while (gate.parked() == 0) loop.runUntilIdle();
    gate.update(a, std::nullopt);
    loop.runUntilIdle();
    h.wait();
    EXPECT_EQ(gate.parked(), 0u);
}

TEST_F(LiveFirstTests, ForgettingAnUnknownRecordingChangesNothing) {
    gate.update(a, "behind");
    int calls = 0;
    gate.observe([&] { ++calls; });
    gate.update(b, std::nullopt);
    EXPECT_FALSE(gate.isOpen());
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace orvan
