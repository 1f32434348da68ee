/*
 * Tests which threads may make blocking calls: a thread is guarded once its RunLoop has run, and
 * stays so until the loop is destroyed or the thread ends its guard. The fixture swaps the fault
 * handler for a recorder, so a refused call becomes a string that the test reads with take(). The
 * death test leaves the default handler in place, which ends the process.
 */
#include "base/async/BlockingGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/async/Offload.h"
#include "base/async/RunLoop.h"

namespace orvan {
namespace {

// Records refused calls instead of aborting, while it lives.
class RefusedCalls {
public:
    RefusedCalls() {
        setBlockingFaultHandler([this](const char* what) {
            std::lock_guard lock(mutex_);
            calls_.emplace_back(what);
        });
    }
    // The handler holds this, so it is replaced before the mutex and the list go.
    ~RefusedCalls() { setBlockingFaultHandler({}); }

    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        // Leaves the list empty, so the next take() shows only the calls refused since this one.
        return std::exchange(calls_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

class BlockingGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kBlockingGuardEnabled) GTEST_SKIP() << "the guard is compiled out of release builds";
    }
    RefusedCalls refused;
};

TEST_F(BlockingGuardTest, ALoopThreadRefusesBlockingFromItsFirstRunUntilTheLoopGoes) {
    auto loop = std::make_unique<RunLoop>();
    assertBlockingAllowed("before the loop runs");  // start-up: not checked
    EXPECT_TRUE(refused.take().empty());

    loop->post([] { assertBlockingAllowed("inside the loop's work"); });
    loop->runUntilIdle();
    assertBlockingAllowed("between runs");  // a click handler on the main thread is no different
    EXPECT_EQ(refused.take(), (std::vector<std::string>{"inside the loop's work", "between runs"}));
    EXPECT_FALSE(blockingAllowed());

    {
        AllowBlocking allow;
        // Leaving the scope ends both permissions, and the thread must then refuse again.
        AllowBlocking nested;
        assertBlockingAllowed("allowed");
    }
    EXPECT_TRUE(refused.take().empty());
    EXPECT_FALSE(blockingAllowed());

    loop.reset();
    assertBlockingAllowed("after the loop");
    EXPECT_TRUE(refused.take().empty());
}

TEST_F(BlockingGuardTest, OffloadedWorkAndOtherThreadsMayBlock) {
    RunLoop loop;
    // Guards this thread first, so that only the switch to another thread can explain an allowed
    // call.
    loop.runUntilIdle();
    const bool offThread = loop.runUntilDone([]() -> Task<bool> {
        co_return co_await offload([] {
            assertBlockingAllowed("offloaded");
            return blockingAllowed();
        });
    }());
    EXPECT_TRUE(offThread);
    bool plainThread = false;
    std::thread([&] { plainThread = blockingAllowed(); }).join();
    EXPECT_TRUE(plainThread);
    EXPECT_TRUE(refused.take().empty());
}

TEST_F(BlockingGuardTest, AThreadThatEndsItsGuardAtShutdownMayBlock) {
    std::thread([] {
        RunLoop loop;
        loop.runUntilIdle();
        EXPECT_FALSE(blockingAllowed());
        // The later run of the same loop must not bring the guard back.
        endBlockingGuardOnThisThread();
        loop.runUntilIdle();  // draining at shutdown
        assertBlockingAllowed("saving at quit");
    }).join();
    EXPECT_TRUE(refused.take().empty());
}

TEST_F(BlockingGuardTest, ALoopDestroyedOnAnotherThreadReleasesItsThread) {
    auto loop = std::make_unique<RunLoop>();
    loop->runUntilIdle();
    EXPECT_FALSE(blockingAllowed());
    std::thread([&] { loop.reset(); }).join();
    EXPECT_TRUE(blockingAllowed());
}

TEST(BlockingGuardDeathTest, TheDefaultReportNamesTheCallAndStops) {
    // No fixture here, because a RefusedCalls would replace the handler under test; the skip is
    // therefore repeated.
    if (!kBlockingGuardEnabled) GTEST_SKIP() << "the guard is compiled out of release builds";
    // Runs the death test in a freshly started copy of the test program rather than in a bare
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            RunLoop loop;
            loop.runUntilIdle();
            assertBlockingAllowed("readFile");
        },
        "blocking call on a loop's thread: readFile");
}

}  // namespace
}  // namespace orvan
