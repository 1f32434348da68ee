#include "base/async/Offload.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"

namespace orvan {
namespace {

Task<std::string> readOnPool(RunLoop* loop, bool* ranOnPool) {
    std::string text = co_await offload([ranOnPool] {
        *ranOnPool = threadPool().isCurrent();
        return std::string("contents");
    });
    EXPECT_TRUE(loop->isCurrent());
    co_return text;
}

Task<int> failsOnPool() {
    int v = co_await offload([]() -> int { throw Error("disk full"); });
    co_return v;
}

TEST(OffloadTest, RunsOnThePoolAndResumesOnTheCaller) {
    RunLoop loop;
    bool ranOnPool = false;
    EXPECT_EQ(loop.runUntilDone(readOnPool(&loop, &ranOnPool)), "contents");
    EXPECT_TRUE(ranOnPool);
    EXPECT_THROW(loop.runUntilDone(failsOnPool()), Error);
}

Task<void> offloadTo(Executor* target, int* runs) { co_await offload(*target, [runs] { ++*runs; }); }

TEST(OffloadTest, CancelledBeforeTheWorkStartsSkipsIt) {
    ManualClock clock;
    RunLoop loop(clock);
    RunLoop worker(clock);  // stands in for a busy pool: runs only when told
    int runs = 0;
    auto handle = spawn(loop, offloadTo(&worker, &runs));
    loop.runUntilIdle();
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_THROW(handle.wait(), CancellationError);
    worker.runUntilIdle();
    EXPECT_EQ(runs, 0);

    auto started = spawn(loop, offloadTo(&worker, &runs));
    loop.runUntilIdle();
    worker.runUntilIdle();  // started: a later cancel no longer skips it
    started.cancel();
    loop.runUntilIdle();
    EXPECT_NO_THROW(started.wait());
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace orvan
