#include "base/async/RuntimeIdle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "base/async/BlockingExecutor.h"
#include "base/async/SerialQueue.h"

namespace orvan {
namespace {

// A program about to end waits for work still running on the runtime's threads, including work that work
// posts as it ends, and gives up at its bound while something is still busy.
TEST(RuntimeIdleTest, WaitsForRunningWorkAndWhatItPostsAndGivesUpAtTheBound) {
    ManualClock clock;
    BlockingExecutor executor(clock);
    SerialQueue queue;
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<bool> followUpRan{false};
    executor.post([&] {
        opened.wait();
        queue.post([&] { followUpRan = true; });
    });

    EXPECT_FALSE(waitForIdleRuntime(Duration(0)));
    open.set_value();
    EXPECT_TRUE(waitForIdleRuntime(std::chrono::seconds(30)));
    EXPECT_TRUE(followUpRan);
}

}  // namespace
}  // namespace orvan
