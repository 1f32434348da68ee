/*
 * Tests the concurrent forms on a RunLoop whose ManualClock moves only when a test advances it, so
 * the delays given to the children fix the order in which they end. Of the timed children, after()
 * returns a value and writes to the fixture's Log how it ended, while failAfter() throws. Several
 * tests compare that log with the result of the whole, which shows that cancelled children had
 * unwound before the caller got its answer.
 */
#include "base/async/WhenAll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"

namespace orvan {
namespace {

class TimeoutError : public Error {
public:
    explicit TimeoutError(std::string what) : Error(std::move(what)) {}
};

struct Log {
    std::vector<std::string> lines;
};

Task<int> after(Clock* clock, double secs, int value, Log* log) {
    try {
        co_await sleepFor(*clock, seconds(secs));
    } catch (const CancellationError&) {
        log->lines.push_back("cancelled " + std::to_string(value));
        // Rethrown so that the task ends as cancelled; swallowing it here would let the task go on
        // and log "done".
        throw;
    }
    log->lines.push_back("done " + std::to_string(value));
    co_return value;
}

Task<int> failAfter(Clock* clock, double secs) {
    co_await sleepFor(*clock, seconds(secs));
    throw TimeoutError("child failed");
}

struct WhenAllFixture : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    Log log;
};

TEST_F(WhenAllFixture, ResultsComeInTaskOrderWhateverTheFinishingOrder) {
    std::vector<Task<int>> tasks;
    tasks.push_back(after(&clock, 3, 1, &log));
    tasks.push_back(after(&clock, 1, 2, &log));
    tasks.push_back(after(&clock, 2, 3, &log));
    auto handle = spawn(loop, whenAll(std::move(tasks)));
    // By 2 s the second and third tasks are done, but the first needs 3 s, so there is no result
    // yet.
    loop.advance(seconds(2));
    EXPECT_FALSE(handle.isDone());
    loop.advance(seconds(1));
    EXPECT_EQ(handle.wait(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"done 2", "done 3", "done 1"}));
    EXPECT_EQ(loop.runUntilDone(whenAll(std::vector<Task<int>>{})), std::vector<int>{});
}

Task<std::string> word(Clock* clock) {
    co_await sleepFor(*clock, seconds(1));
    co_return "two";
}

TEST_F(WhenAllFixture, TwoTypesGiveATuple) {
    auto handle = spawn(loop, whenAll(after(&clock, 2, 1, &log), word(&clock)));
    loop.advance(seconds(2));
    EXPECT_EQ(handle.wait(), std::make_tuple(1, std::string("two")));
}

TEST_F(WhenAllFixture, FirstFailureCancelsTheRestAndIsRethrownAfterAllEnded) {
    std::vector<Task<int>> tasks;
    tasks.push_back(after(&clock, 10, 1, &log));
    tasks.push_back(failAfter(&clock, 1));
    tasks.push_back(after(&clock, 0.5, 3, &log));
    auto handle = spawn(loop, whenAll(std::move(tasks)));
    // Value 3 is done at 0.5 s; the failure at 1 s then cancels the 10 s task, whose timer must go
    // with it.
    loop.advance(seconds(1));
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.wait(), TimeoutError);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"done 3", "cancelled 1"}));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(WhenAllFixture, CancellingTheCallerCancelsTheChildren) {
    std::vector<Task<void>> tasks;
    // Drops the int so the tasks fit the void overload. The lambda captures nothing, so the
    // coroutine depends only on its parameter, not on the closure's lifetime.
    auto discard = [](Task<int> t) -> Task<void> { co_await t; };
    tasks.push_back(discard(after(&clock, 5, 1, &log)));
    tasks.push_back(discard(after(&clock, 6, 2, &log)));
    auto handle = spawn(loop, whenAll(std::move(tasks)));
    loop.advance(seconds(1));
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_THROW(handle.wait(), CancellationError);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"cancelled 1", "cancelled 2"}));
}

TEST_F(WhenAllFixture, WhenAnyTakesTheFirstAndCancelsTheLosers) {
    std::vector<Task<int>> tasks;
    tasks.push_back(after(&clock, 5, 1, &log));
    tasks.push_back(after(&clock, 2, 2, &log));
    tasks.push_back(after(&clock, 9, 3, &log));
    auto handle = spawn(loop, whenAny(std::move(tasks)));
    loop.advance(seconds(2));
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.wait(), std::make_pair(std::size_t{1}, 2));
    // The losers had ended before whenAny returned.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"done 2", "cancelled 1", "cancelled 3"}));

    std::vector<Task<int>> failing;
    failing.push_back(after(&clock, 5, 1, &log));
    failing.push_back(failAfter(&clock, 1));
    auto failed = spawn(loop, whenAny(std::move(failing)));
    // The failing task ends first, 1 s against 5 s, and the first to finish wins even with an
    // error.
    loop.advance(seconds(1));
    EXPECT_THROW(failed.wait(), TimeoutError);
    EXPECT_THROW(loop.runUntilDone(whenAny(std::vector<Task<int>>{})), Error);
}

TEST_F(WhenAllFixture, WithDeadlineGivesTheResultOrThrowsTheFailure) {
    auto inTime = spawn(loop, withDeadline(clock, 5.0, TimeoutError("too slow"), after(&clock, 4, 1, &log)));
    loop.advance(seconds(4));
    EXPECT_EQ(inTime.wait(), 1);
    EXPECT_EQ(clock.pendingTimers(), 0u);  // the deadline timer is gone

    // The clock has already advanced 4 s, and the timeout counts from now: the deadline falls at 9
    // s, before the task's end at 10 s.
    auto late = spawn(loop, withDeadline(clock, 5.0, TimeoutError("too slow"), after(&clock, 6, 2, &log)));
    loop.advance(seconds(5));
    ASSERT_TRUE(late.isDone());
    try {
        late.wait();
        ADD_FAILURE() << "no timeout";
    } catch (const TimeoutError& e) {
        EXPECT_STREQ(e.what(), "too slow");
    }
    EXPECT_EQ(log.lines, (std::vector<std::string>{"done 1", "cancelled 2"}));
}

}  // namespace
}  // namespace orvan
