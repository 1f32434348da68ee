#include "base/async/AsyncStream.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"

namespace orvan {
namespace {

class StreamFailure : public Error {
public:
    StreamFailure() : Error("stream failed") {}
};

// Collects values until the end; records how it ended.
Task<std::vector<int>> drain(AsyncStream<int>* stream, std::string* ending) {
    std::vector<int> values;
    try {
        while (true) {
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
    co_return values;
}

struct StreamFixture : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    std::string ending;
    std::vector<AsyncStream<int>::Termination> terminations;
};

TEST_F(StreamFixture, DeliversInOrderWhetherBufferedOrAwaited) {
    auto [stream, continuation] = AsyncStream<int>::make();
    continuation.onTermination([this](auto t) { terminations.push_back(t); });
    EXPECT_TRUE(continuation.yield(1));
    EXPECT_TRUE(continuation.yield(2));
    auto consumer = spawn(loop, drain(&stream, &ending));
    loop.runUntilIdle();  // takes 1 and 2, then waits
    EXPECT_TRUE(continuation.yield(3));
    loop.runUntilIdle();
    EXPECT_TRUE(continuation.yield(4));
    continuation.finish();
    EXPECT_FALSE(continuation.yield(5));
    loop.runUntilIdle();
    EXPECT_EQ(consumer.wait(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ending, "finished");
    EXPECT_EQ(terminations, (std::vector{StreamTermination::finished}));
}

TEST_F(StreamFixture, NewestOnlyKeepsTheNewestValues) {
    auto [stream, continuation] = AsyncStream<int>::make(BufferPolicy::newestOnly(2));
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(continuation.yield(i));
    continuation.finish();
    EXPECT_EQ(loop.runUntilDone(drain(&stream, &ending)), (std::vector<int>{4, 5}));
    EXPECT_EQ(BufferPolicy::newestOnly(2).limit, 2u);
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
    EXPECT_TRUE(continuation.isTerminated());
    EXPECT_FALSE(continuation.yield(2));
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
    loop.runUntilIdle();
    consumer.cancel();
    loop.runUntilIdle();
    EXPECT_EQ(consumer.wait(), (std::vector<int>{1}));
    EXPECT_EQ(ending, "cancelled");
    EXPECT_EQ(terminations, (std::vector{StreamTermination::cancelled}));
    EXPECT_FALSE(continuation.yield(2));
}

TEST_F(StreamFixture, TheLastProducerCopyGoingAwayFinishesTheStream) {
    auto made = AsyncStream<int>::make();
    AsyncStream<int> stream = std::move(made.first);
    {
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
                for (int i = 0; i < perThread; ++i) continuation.yield(t * perThread + i);
            });
        }
        for (auto& p : producers) p.join();
    }  // the last producer copy finishes the stream
    const std::vector<int> values = realLoop.runUntilDone(drain(&stream, &ending));
    ASSERT_EQ(values.size(), static_cast<size_t>(threads * perThread));
    std::vector<int> last(threads, -1);
    for (int v : values) {  // each producer's values arrive in its order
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
    const std::vector<int> values = realLoop.runUntilDone(drain(&stream, &ending));
    producer.join();
    ASSERT_EQ(values.size(), 3000u);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(values[i], i);
}

}  // namespace
}  // namespace orvan
