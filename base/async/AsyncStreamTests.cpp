/*
 * Pins down how AsyncStream passes values from the holders of a continuation to one consumer
 * awaiting next(), through an unbounded, newest-only or bounded buffer, and how the stream ends.
 * The single-threaded tests run their tasks on the fixture's loop, which advances only when the
 * test calls runUntilIdle() or runUntilDone(), so the order of calls in a test fixes the
 * interleaving. drain() reports the ending through the fixture's string, and termination handlers
 * append to the fixture's vector. Tests with real threads use RunLoops of their own and check
 * order and counts instead.
 */
#include "base/async/AsyncStream.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"

namespace orvan {
namespace {

// A type of its own lets drain() tell the producer's error from a cancellation; an exception of
// another type escapes drain() and surfaces in the test.
class StreamFailure : public Error {
public:
    StreamFailure() : Error("stream failed") {}
};

// Collects values until the end; records how it ended.
Task<std::vector<int>> drain(AsyncStream<int>* stream, std::string* ending) {
    std::vector<int> values;
    try {
        while (true) {
            // An empty optional is the normal end of the stream. A failure or a cancellation
            // arrives here as an exception instead.
            std::optional<int> v = co_await stream->next();
            if (!v) break;
            values.push_back(*v);
        }
        *ending = "finished";
    } catch (const StreamFailure&) {
        *ending = "failed";
    } catch (const CancellationError&) {
        *ending = "cancelled";
    }
    // Reached after each of the three endings, so a cancelled consumer still completes normally
    // and wait() returns its partial list rather than throwing.
    co_return values;
}

struct StreamFixture : ::testing::Test {
    ManualClock clock;
    // Built from clock, so it must be declared after it: members are constructed in declaration
    // order and destroyed in reverse.
    RunLoop loop{clock};
    std::string ending;
    // A list rather than a flag, so that a handler running twice shows up as an extra element.
    std::vector<AsyncStream<int>::Termination> terminations;
};

TEST_F(StreamFixture, DeliversInOrderWhetherBufferedOrAwaited) {
    auto [stream, continuation] = AsyncStream<int>::make();
    continuation.onTermination([this](auto t) { terminations.push_back(t); });
    EXPECT_TRUE(continuation.yield(1));
    EXPECT_TRUE(continuation.yield(2));
    // drain() holds raw pointers to stream and ending, so both must outlive the task.
    auto consumer = spawn(loop, drain(&stream, &ending));
    loop.runUntilIdle();  // takes 1 and 2, then waits
    EXPECT_TRUE(continuation.yield(3));
    loop.runUntilIdle();
    EXPECT_TRUE(continuation.yield(4));
    // The loop does not run between yielding 4 and finishing, so 4 must be delivered before the
    // consumer sees the end.
    continuation.finish();
    EXPECT_FALSE(continuation.yield(5));
    loop.runUntilIdle();
    EXPECT_EQ(consumer.wait(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ending, "finished");
    EXPECT_EQ(terminations, (std::vector{StreamTermination::finished}));
}

TEST_F(StreamFixture, NewestOnlyKeepsTheNewestValues) {
    auto [stream, continuation] = AsyncStream<int>::make(BufferPolicy::newestOnly(2));
    // yield() returns true even when it pushes out an older value: with a limit of 2, yielding 3
    // drops 1, 4 drops 2 and 5 drops 3, which leaves 4 and 5.
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(continuation.yield(i));
    continuation.finish();
    EXPECT_EQ(loop.runUntilDone(drain(&stream, &ending)), (std::vector<int>{4, 5}));
    EXPECT_EQ(BufferPolicy::newestOnly(2).limit, 2u);
    // A limit of zero must not compare equal to having no limit.
    EXPECT_NE(BufferPolicy::unbounded, BufferPolicy::newestOnly(0));
}

TEST_F(StreamFixture, FinishWithAnErrorDeliversBufferedValuesFirst) {
    auto [stream, continuation] = AsyncStream<int>::make();
    continuation.yield(7);
    continuation.finish(StreamFailure());
    EXPECT_EQ(loop.runUntilDone(drain(&stream, &ending)), (std::vector<int>{7}));
    EXPECT_EQ(ending, "failed");
    // After the error, the stream simply ends.
    EXPECT_EQ(loop.runUntilDone(drain(&stream, &ending)), std::vector<int>{});
    EXPECT_EQ(ending, "finished");
}

TEST_F(StreamFixture, DroppingTheConsumerTerminatesAsCancelledOnce) {
    auto made = AsyncStream<int>::make();
    auto continuation = made.second;
    continuation.onTermination([this](auto t) { terminations.push_back(t); });
    continuation.yield(1);
    { AsyncStream<int> dropped = std::move(made.first); }
    // The stream died in the inner scope with 1 still buffered. That alone terminates it, without
    // the loop having run.
    EXPECT_TRUE(continuation.isTerminated());
    EXPECT_FALSE(continuation.yield(2));
    // Finishing after termination changes nothing: the handler is not called again and the ending
    // stays cancelled.
    continuation.finish();
    EXPECT_EQ(terminations, (std::vector{StreamTermination::cancelled}));
    // A handler set after termination runs at once.
    continuation.onTermination([this](auto t) { terminations.push_back(t); });
    EXPECT_EQ(terminations.size(), 2u);
}

TEST_F(StreamFixture, CancellingTheWaitingConsumerTerminatesTheStream) {
    auto [stream, continuation] = AsyncStream<int>::make();
    continuation.onTermination([this](auto t) { terminations.push_back(t); });
    auto consumer = spawn(loop, drain(&stream, &ending));
    continuation.yield(1);
    // Lets drain() take 1 and suspend in its second next(), which is where the cancellation lands.
    loop.runUntilIdle();
    consumer.cancel();
    loop.runUntilIdle();
    EXPECT_EQ(consumer.wait(), (std::vector<int>{1}));
    EXPECT_EQ(ending, "cancelled");
    EXPECT_EQ(terminations, (std::vector{StreamTermination::cancelled}));
    // The stream object is still alive here; cancelling its waiting consumer is enough to have
    // later values refused.
    EXPECT_FALSE(continuation.yield(2));
}

// The value reaches the waiting consumer, whose resumption is queued on the loop; its owner cancels it before
// the loop runs it. The consumer must not act on the value: the owner cancelled it because it is going away.
TEST_F(StreamFixture, AConsumerCancelledAfterAValueReachedItButBeforeItResumedDoesNotTakeIt) {
    auto [stream, continuation] = AsyncStream<int>::make();
    continuation.onTermination([this](auto t) { terminations.push_back(t); });
    auto consumer = spawn(loop, drain(&stream, &ending));
    loop.runUntilIdle();  // waiting in next()
    continuation.yield(1);
    // The loop must not run between the yield and this call: the consumer would resume, store 1
    // and wait again, and the test would no longer cover the gap between delivery and resumption.
    consumer.cancel();
    loop.runUntilIdle();
    EXPECT_EQ(consumer.wait(), std::vector<int>{});
    EXPECT_EQ(ending, "cancelled");
    EXPECT_EQ(terminations, (std::vector{StreamTermination::cancelled}));
    EXPECT_FALSE(continuation.yield(2));
}

TEST_F(StreamFixture, TheLastProducerCopyGoingAwayFinishesTheStream) {
    auto made = AsyncStream<int>::make();
    AsyncStream<int> stream = std::move(made.first);
    {
        // Moved, not copied: a live continuation left in made.second would outlast this block, and
        // the stream would not finish.
        auto producer = std::move(made.second);
        auto copy = producer;
        copy.yield(1);
    }
    EXPECT_EQ(loop.runUntilDone(drain(&stream, &ending)), (std::vector<int>{1}));
    EXPECT_EQ(ending, "finished");
}

TEST_F(StreamFixture, ManyProducerThreads) {
    RunLoop realLoop;
    auto made = AsyncStream<int>::make();
    AsyncStream<int> stream = std::move(made.first);
    constexpr int threads = 4, perThread = 2000;
    {
        auto continuation = std::move(made.second);
        std::vector<std::thread> producers;
        for (int t = 0; t < threads; ++t) {
            producers.emplace_back([continuation, t] {
                // Each value encodes its origin: producer 2 sends 2 * 2000 + 3 = 4003 as its
                // fourth value, so the check below can recover both the producer and the position
                // from one int.
                for (int i = 0; i < perThread; ++i) continuation.yield(t * perThread + i);
            });
        }
        // Joining has to come before the vector is destroyed, since destroying a joinable
        // std::thread terminates the process. Afterwards all 8000 values sit in the unbounded
        // buffer.
        for (auto& p : producers) p.join();
    }  // the last producer copy finishes the stream
    const std::vector<int> values = realLoop.runUntilDone(drain(&stream, &ending));
    ASSERT_EQ(values.size(), static_cast<size_t>(threads * perThread));
    // Starts at -1 so that a producer's first value, at position 0, passes the strict comparison.
    std::vector<int> last(threads, -1);
    for (int v : values) {  // each producer's values arrive in its order
        // For 4003, 4003 / 2000 selects producer 2 and 4003 % 2000 gives position 3, which must
        // exceed the last position seen from that producer. Values of different producers may
        // interleave freely.
        EXPECT_GT(v % perThread, last[v / perThread]);
        last[v / perThread] = v % perThread;
    }
}

TEST_F(StreamFixture, ConsumerWaitingWhileProducersRunOnOtherThreads) {
    RunLoop realLoop;
    auto made = AsyncStream<int>::make();
    AsyncStream<int> stream = std::move(made.first);
    std::thread producer([continuation = std::move(made.second)] {
        for (int i = 0; i < 3000; ++i) continuation.yield(i);
        continuation.finish();
    });
    // Draining overlaps with producing, so a value may find the consumer waiting or may be
    // buffered first; the order must be the same either way.
    const std::vector<int> values = realLoop.runUntilDone(drain(&stream, &ending));
    producer.join();
    ASSERT_EQ(values.size(), 3000u);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(values[i], i);
}

// ---- bounded streams ----

// Sends `values` one by one, logging each accepted one, and returns how many were accepted.
Task<int> sendAll(AsyncStream<int>::Continuation continuation, std::vector<int> values, std::vector<int>* sent) {
    int accepted = 0;
    for (int v : values) {
        // send() suspends while a bounded buffer is full and gives false once the stream has
        // terminated. A cancellation is thrown from here and not caught, so the task then ends
        // without a count.
        if (!co_await continuation.send(v)) break;
        sent->push_back(v);
        ++accepted;
    }
    co_return accepted;
}

// Takes a single value and leaves the stream open, where drain() would go on waiting for the end.
Task<std::optional<int>> takeOne(AsyncStream<int>* stream) { co_return co_await stream->next(); }

TEST_F(StreamFixture, BoundedStreamSuspendsTheProducerUntilTheConsumerMakesRoom) {
    auto [stream, continuation] = AsyncStream<int>::make(BufferPolicy::bounded(2));
    std::vector<int> sent;
    auto producer = spawn(loop, sendAll(continuation, {1, 2, 3, 4, 5}, &sent));
    loop.runUntilIdle();
    EXPECT_EQ(sent, (std::vector<int>{1, 2}));  // full: the producer waits
    EXPECT_FALSE(producer.isDone());

    // Taking 1 frees one slot, so the suspended send of 3 completes and the producer suspends
    // again on 4.
    EXPECT_EQ(loop.runUntilDone(takeOne(&stream)), 1);
    loop.runUntilIdle();
    EXPECT_EQ(sent, (std::vector<int>{1, 2, 3}));  // one taken, one more in

    continuation.finish();  // the last value was waiting for room: refused
    loop.runUntilIdle();
    ASSERT_TRUE(producer.isDone());
    // The pending send of 4 gave false, so sendAll() stopped without trying 5 and its count stayed
    // at 3.
    EXPECT_EQ(producer.wait(), 3);
    EXPECT_EQ(loop.runUntilDone(drain(&stream, &ending)), (std::vector<int>{2, 3}));
    EXPECT_EQ(ending, "finished");
}

TEST_F(StreamFixture, BoundedStreamTellsACallbackProducerWhenFullAndWhenThereIsRoom) {
    auto [stream, continuation] = AsyncStream<int>::make(BufferPolicy::bounded(1));
    int readyCalls = 0;
    continuation.whenReady([&] { ++readyCalls; });  // room now: runs at once
    EXPECT_EQ(readyCalls, 1);

    EXPECT_EQ(continuation.tryYield(1), StreamYield::enqueued);
    int value = 2;
    EXPECT_EQ(continuation.tryYield(std::move(value)), StreamYield::full);
    EXPECT_EQ(value, 2);  // still the caller's
    // The buffer is full, so this callback is kept until room appears. Each registration runs
    // once: three are made in this test, and the count ends at 3.
    continuation.whenReady([&] { ++readyCalls; });
    EXPECT_EQ(readyCalls, 1);
    EXPECT_EQ(loop.runUntilDone(takeOne(&stream)), 1);
    EXPECT_EQ(readyCalls, 2);  // the consumer made room
    EXPECT_EQ(continuation.tryYield(std::move(value)), StreamYield::enqueued);

    EXPECT_EQ(loop.runUntilDone(takeOne(&stream)), 2);

    // A consumer waiting for a value takes it directly, past the buffer.
    auto waiting = spawn(loop, takeOne(&stream));
    loop.runUntilIdle();
    EXPECT_EQ(continuation.tryYield(3), StreamYield::enqueued);
    // Accepted although the limit is 1: 3 went to the waiting consumer and left the slot free for
    // 4, which then makes 5 find the buffer full.
    EXPECT_EQ(continuation.tryYield(4), StreamYield::enqueued);
    loop.runUntilIdle();
    EXPECT_EQ(waiting.wait(), 3);
    EXPECT_EQ(continuation.tryYield(5), StreamYield::full);

    // When the consumer goes away, whoever waits for room hears of it, and values are refused.
    continuation.whenReady([&] { ++readyCalls; });
    { AsyncStream<int> gone = std::move(stream); }
    EXPECT_EQ(readyCalls, 3);
    EXPECT_EQ(continuation.tryYield(6), StreamYield::terminated);
}

TEST_F(StreamFixture, CancellingAWaitingSenderDropsItsValueAndLeavesTheStreamWorking) {
    auto [stream, continuation] = AsyncStream<int>::make(BufferPolicy::bounded(1));
    std::vector<int> sent;
    auto first = spawn(loop, sendAll(continuation, {1, 2}, &sent));
    loop.runUntilIdle();
    // The buffer holds 1, so the sender is suspended on 2 when it is cancelled.
    first.cancel();
    loop.runUntilIdle();
    ASSERT_TRUE(first.isDone());
    // Unlike drain(), sendAll() does not catch the cancellation, so wait() throws it.
    EXPECT_THROW(first.wait(), CancellationError);
    EXPECT_EQ(sent, std::vector<int>{1});

    auto second = spawn(loop, sendAll(continuation, {3}, &sent));
    EXPECT_EQ(loop.runUntilDone(takeOne(&stream)), 1);
    loop.runUntilIdle();
    EXPECT_EQ(second.wait(), 1);
    continuation.finish();
    // Had the cancelled send kept its place in the queue, 2 would come out ahead of 3.
    EXPECT_EQ(loop.runUntilDone(drain(&stream, &ending)), std::vector<int>{3});
}

TEST_F(StreamFixture, BoundedStreamAcrossThreadsKeepsOrderAndBound) {
    RunLoop consumerLoop;
    RunLoop producerLoop;
    std::thread producerThread([&] { producerLoop.run(); });
    auto made = AsyncStream<int>::make(BufferPolicy::bounded(4));
    AsyncStream<int> stream = std::move(made.first);
    std::vector<int> values(5000);
    for (int i = 0; i < 5000; ++i) values[i] = i;
    std::vector<int> sent;
    // The task receives the only continuation and sendAll() never calls finish(), so the stream
    // ends when the finished task lets go of it. A copy kept in the test would leave drain()
    // waiting.
    auto producer = spawn(producerLoop, sendAll(std::move(made.second), values, &sent));
    EXPECT_EQ(consumerLoop.runUntilDone(drain(&stream, &ending)), values);
    EXPECT_EQ(producer.wait(), 5000);
    // run() occupies the producer thread until the loop is stopped, so this must precede the join.
    producerLoop.stop();
    producerThread.join();
    EXPECT_EQ(ending, "finished");
}

}  // namespace
}  // namespace orvan
