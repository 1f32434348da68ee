/*
 * Checks ordering, context and shutdown of the serial executors with real threads, a RunLoop
 * driven by the test thread and a manual clock. Work appends to plain vectors without a lock, so
 * order and exclusion come from the executor under test alone. Promises, sync and task handles
 * tell the test thread when it may read them.
 */
#include "base/async/Strand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/async/Continuation.h"
#include "base/async/RunLoop.h"
#include "base/async/RuntimeIdle.h"
#include "base/async/RuntimeTestSupport.h"
#include "base/async/SerialQueue.h"
#include "base/async/Spawn.h"

namespace orvan {
namespace {

TEST(StrandTest, NeverRunsTwoAtOnceAndKeepsOrderUnderLoad) {
    ThreadPool pool(4);
    Strand strand(pool);
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<int> seen;  // touched only on the strand
    constexpr int producers = 4, perProducer = 500;
    std::promise<void> allDone;
    // Starts at 4 * 500 = 2000; the piece that sees 1 before its decrement is the last, so the
    // promise is set exactly once.
    std::atomic<int> remaining{producers * perProducer};
    std::vector<std::vector<int>> byProducer(producers);
    for (int p = 0; p < producers; ++p) {
        pool.post([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                strand.post([&, p, i] {
                    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
                    EXPECT_TRUE(strand.isCurrent());
                    EXPECT_FALSE(pool.isCurrent());
                    byProducer[p].push_back(i);
                    inside.fetch_sub(1);
                    if (remaining.fetch_sub(1) == 1) allDone.set_value();
                });
            }
        });
    }
    allDone.get_future().wait();
    EXPECT_EQ(overlaps.load(), 0);
    // Only the order within one producer is fixed: the four loops post concurrently, so their
    // items may interleave differently from run to run.
    for (const auto& items : byProducer) {
        ASSERT_EQ(items.size(), static_cast<size_t>(perProducer));
        for (int i = 0; i < perProducer; ++i) EXPECT_EQ(items[i], i);
    }
}

struct Account {
    Strand strand;
    int balance = 0;
    std::vector<std::string> log;
};

struct Approval {
    std::optional<Continuation<bool>> continuation;
    std::promise<void> asked;
};

Task<void> depositAfterApproval(Account* account, int amount, Approval* approval) {
    co_await account->strand.enter();
    account->log.push_back("waiting " + std::to_string(amount));
    const bool approved = co_await withContinuation<bool>([approval](Continuation<bool> c) {
        approval->continuation.emplace(std::move(c));
        // Signalled after the emplace; the other way round, the test thread could reach for a
        // continuation that is not there yet.
        approval->asked.set_value();
    });
    // resume() is called on the test thread, yet the task goes on here on the strand, so the
    // balance needs no lock.
    EXPECT_TRUE(account->strand.isCurrent());
    if (approved) account->balance += amount;
    account->log.push_back("deposited " + std::to_string(amount));
}

Task<void> deposit(Account* account, int amount) {
    co_await account->strand.enter();
    EXPECT_TRUE(account->strand.isCurrent());
    account->balance += amount;
    account->log.push_back("deposited " + std::to_string(amount));
}

TEST(StrandTest, IsReentrantWhileATaskInsideIsSuspended) {
    Account account;
    Approval approval;
    auto first = spawn(threadPool(), depositAfterApproval(&account, 10, &approval));
    approval.asked.get_future().wait();
    // The first deposit waits inside the strand; the second runs meanwhile.
    blockOn(threadPool(), deposit(&account, 5));
    approval.continuation->resume(true);
    first.wait();
    approval.continuation.reset();
    EXPECT_EQ(account.balance, 15);
    // The balance goes 0, 5, 15: the second deposit finishes between the first one's two log
    // entries, which a strand held across the await would not allow.
    EXPECT_EQ(account.log, (std::vector<std::string>{"waiting 10", "deposited 5", "deposited 10"}));
}

Task<bool> readOnStrand(Strand* strand) {
    co_await strand->enter();
    co_return strand->isCurrent();
}

Task<void> parentOnLoop(RunLoop* loop, Strand* strand) {
    EXPECT_TRUE(loop->isCurrent());
    // The child's enter() changes only the child's own promise; this task's executor still names
    // the loop, and finishTo posts it back there.
    const bool wasOnStrand = co_await readOnStrand(strand);
    EXPECT_TRUE(wasOnStrand);
    EXPECT_TRUE(loop->isCurrent());  // back on the parent's executor
    EXPECT_EQ(co_await currentExecutor(), loop);
    co_await strand->enter();
    EXPECT_TRUE(strand->isCurrent());
}

TEST(StrandTest, ParentResumesOnItsOwnExecutorAfterAChildEnteredTheStrand) {
    RunLoop loop;
    Strand strand;
    loop.runUntilDone(parentOnLoop(&loop, &strand));
}

TEST(SerialQueueTest, RunsInOrderAndSyncReturnsOrRethrows) {
    SerialQueue queue;
    std::vector<int> order;  // touched only on the queue
    for (int i = 0; i < 100; ++i) queue.post([&, i] { order.push_back(i); });
    // Queued behind the 100 posts, so it sees all of them, and once it returns the test thread can
    // read order directly.
    const size_t size = queue.sync([&] { return order.size(); });
    EXPECT_EQ(size, 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);

    EXPECT_THROW(queue.sync([]() -> int { throw Error("inside"); }), Error);
    const bool current = queue.sync([&] { return queue.isCurrent(); });
    EXPECT_TRUE(current);
    EXPECT_FALSE(queue.isCurrent());

    std::promise<bool> threwOnOwnThread;
    queue.post([&] {
        try {
            // Waiting here for work queued behind this very piece could never end, so sync is
            // expected to throw instead.
            queue.sync([] {});
            threwOnOwnThread.set_value(false);
        } catch (const Error&) {
            threwOnOwnThread.set_value(true);
        }
    });
    EXPECT_TRUE(threwOnOwnThread.get_future().get());
}

TEST(StrandTest, WorkThatThrowsIsReportedAndLaterWorkStillRuns) {
    testing::FaultCapture faults;
    ManualClock clock;
    RunLoop loop(clock);
    Strand strand(loop);
    std::vector<int> ran;
    strand.post([] { throw Error("inside the strand"); });
    strand.post([&] { ran.push_back(1); });
    EXPECT_NO_THROW(loop.runUntilIdle());
    strand.post([&] { ran.push_back(2); });
    loop.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_TRUE(faults.contains("inside the strand"));
}

Task<int> one() { co_return 1; }

Task<std::vector<std::string>> awaitOnQueue(SerialQueue* queue) {
    std::vector<std::string> log;  // touched only on the queue
    for (int i = 0; i < 100; ++i) {
        // Queued ahead of the await: if awaiting one() sent this task through the queue, "other"
        // would land between "await" and "resumed".
        queue->post([&log] { log.push_back("other"); });
        log.push_back("await");
        co_await one();
        log.push_back("resumed");
        // Puts the task behind the posted piece, so that piece has used its reference to log
        // before the next round or the co_return. Resuming from the queue also restarts the direct
        // transfer count, so 100 rounds never reach its bound.
        co_await yieldNow();  // lets the posted work run
    }
    co_return log;
}

TEST(SerialQueueTest, IsTheCurrentExecutorOfItsWorkSoAwaitsResumeInPlace) {
    SerialQueue queue;
    const std::vector<std::string> log = spawn(queue, awaitOnQueue(&queue)).wait();
    ASSERT_EQ(log.size(), 300u);
    for (int i = 0; i < 100; ++i) {
        // Round i fills entries 3i to 3i + 2: round 1 gives "await" at 3, "resumed" at 4 and
        // "other" at 5.
        EXPECT_EQ(log[3 * i + 1], "resumed") << "other work ran inside await " << i;
        EXPECT_EQ(log[3 * i + 2], "other");
    }
    std::promise<bool> current;
    queue.post([&] { current.set_value(queue.isCurrent() && Executor::current() == &queue); });
    EXPECT_TRUE(current.get_future().get());
}

TEST(SerialQueueTest, DestroyedFromItsOwnWorkFinishesTheQueueOnItsOwn) {
    auto* queue = new SerialQueue();
    std::promise<bool> later;
    queue->post([queue, &later] {
        // Posted before the delete, so it is still queued when the destructor runs; it must not
        // touch queue, which is gone by then.
        queue->post([&later] { later.set_value(Executor::current() == nullptr); });  // runs, as no executor
        delete queue;
    });
    auto ran = later.get_future();
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(ran.get());
}

TEST(SerialQueueTest, AQueueWithAKeepAliveEndsItsThreadWhenIdleAndKeepsOrderAfter) {
    ManualClock clock;
    SerialQueue queue(std::chrono::seconds(5), clock);
    EXPECT_EQ(queue.threadCount(), 0u);
    std::vector<int> order;  // touched only on the queue
    for (int i = 0; i < 50; ++i) queue.post([&, i] { order.push_back(i); });
    queue.sync([] {});
    EXPECT_EQ(queue.threadCount(), 1u);
    // Advancing the clock earlier could start the five seconds late, and the thread would then
    // outlive the step to 5 below.
    ASSERT_TRUE(waitForIdleRuntime(std::chrono::seconds(30)));  // its idle stretch has begun
    clock.advance(std::chrono::seconds(4));
    EXPECT_EQ(queue.threadCount(), 1u);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(queue.threadCount(), 0u);
    for (int i = 50; i < 100; ++i) queue.post([&, i] { order.push_back(i); });
    const bool current = queue.sync([&] { return queue.isCurrent(); });
    EXPECT_TRUE(current);
    EXPECT_EQ(queue.threadCount(), 1u);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(ThreadPoolTest, DefaultSizeIsClampedAndWorkRunsOnThePool) {
    EXPECT_GE(threadPool().size(), 2u);
    EXPECT_LE(threadPool().size(), 8u);
    std::promise<bool> onPool;
    threadPool().post([&] { onPool.set_value(threadPool().isCurrent()); });
    EXPECT_TRUE(onPool.get_future().get());
    // The pool is current only on its own threads, and the test thread is not one, though it has
    // just waited for pool work.
    EXPECT_FALSE(threadPool().isCurrent());
}

}  // namespace
}  // namespace orvan
