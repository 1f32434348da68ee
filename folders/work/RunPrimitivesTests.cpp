/*
 * Checks the place pool, the lease's time window and the mapping from failures to codes. The pool
 * tests drive spawned tasks on a run loop by hand, so the order in which tasks park and wake is
 * fixed by the test itself.
 */
#include "folders/work/RunPrimitives.h"

#include <gtest/gtest.h>

#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "folders/native/NativeClient.h"
#include "folders/work/LocalPreview.h"
#include "folders/work/WorkerProcess.h"

namespace orvan {
namespace {

// The clock is declared before the loop that is built on it; two places mean that a third acquirer
// has to park.
struct PlacesFixture : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    StepPlaces places{2};

    TaskHandle<void> acquirer() {
        auto handle = spawn(loop, places.acquire());
        // Runs the task until it holds a place or is parked, so successive calls queue in call
        // order.
        loop.runUntilIdle();
        return handle;
    }
};

TEST_F(PlacesFixture, APlacePassesStraightToTheOldestWaiter) {
    auto first = acquirer();
    auto second = acquirer();
    auto third = acquirer();
    auto fourth = acquirer();
    EXPECT_TRUE(first.isDone() && second.isDone());
    EXPECT_FALSE(third.isDone() || fourth.isDone());
    places.release();
    loop.runUntilIdle();
    EXPECT_TRUE(third.isDone());
    EXPECT_FALSE(fourth.isDone());
    // Still 2 after a release: the place went to the third task and was never free.
    EXPECT_EQ(places.inUse(), 2);
    places.release();
    loop.runUntilIdle();
    EXPECT_TRUE(fourth.isDone());
    EXPECT_EQ(places.most(), 2);
}

TEST_F(PlacesFixture, ACancelledWaiterLeavesTheQueueAndConsumesNothing) {
    acquirer();
    acquirer();
    auto parked = acquirer();
    parked.cancel();
    loop.runUntilIdle();
    ASSERT_TRUE(parked.isDone());
    EXPECT_THROW(parked.wait(), CancellationError);
    places.release();
    // Two taken, one given back. Had the cancelled ticket stayed queued, it would have received
    // the place and the count would be 2.
    EXPECT_EQ(places.inUse(), 1);

    // Cancelled before it parks: fails at once, queues nothing.
    acquirer();
    // Both places are taken again here, and the loop does not run between spawn and cancel.
    auto early = spawn(loop, places.acquire());
    early.cancel();
    loop.runUntilIdle();
    EXPECT_THROW(early.wait(), CancellationError);
    places.release();
    EXPECT_EQ(places.inUse(), 1);
}

TEST(LeasePermission, ValidForLessThanFiftyFiveSecondsUnlessRevoked) {
    const ContinuousTime start{};
    LeasePermission lease(start);
    EXPECT_TRUE(lease.isValid(start + std::chrono::milliseconds(54'900)));
    // The limit is exclusive: an age of exactly 55 s is already invalid.
    EXPECT_FALSE(lease.isValid(start + std::chrono::seconds(55)));
    lease.renew(start + std::chrono::seconds(50));
    // Age counts from the renewal: 100 - 50 = 50 s, which is under 55.
    EXPECT_TRUE(lease.isValid(start + std::chrono::seconds(100)));
    lease.revoke();
    // Age 0 at this instant, so only the revocation can make it invalid.
    EXPECT_FALSE(lease.isValid(start + std::chrono::seconds(50)));
}

TEST(FailureCode, MapsEveryFailureToOneCode) {
    using Kind = WorkerProcess::Failure::Kind;
    EXPECT_EQ(failureCode(NativeFailure(409, "lease_lost")), "lease_lost");
    EXPECT_EQ(failureCode(WorkError("WORK_TIME_LIMIT")), "WORK_TIME_LIMIT");
    EXPECT_EQ(failureCode(LocalPreview::Invalid("ANSWER_LIMIT")), "ANSWER_LIMIT");
    EXPECT_EQ(failureCode(WorkerProcess::Failure(Kind::unavailable)), "WORKER_UNAVAILABLE");
    EXPECT_EQ(failureCode(WorkerProcess::Failure(Kind::closed)), "WORKER_CLOSED");
    EXPECT_EQ(failureCode(WorkerProcess::Failure(Kind::invalidPacket)), "INVALID_WORKER_PACKET");
    EXPECT_EQ(failureCode(CancellationError()), "WORK_REVOKED");
    EXPECT_EQ(failureCode(Timeout()), "LOCAL_WORK_NEEDS_ATTENTION");
    // An int is no std::exception, so this takes the catch-all branch of the pointer overload.
    EXPECT_EQ(failureCode(std::make_exception_ptr(42)), "LOCAL_WORK_NEEDS_ATTENTION");
    EXPECT_EQ(failureCode(std::make_exception_ptr(NativeFailure(std::nullopt, "SESSION_CHANGED"))), "SESSION_CHANGED");
}

}  // namespace
}  // namespace orvan
