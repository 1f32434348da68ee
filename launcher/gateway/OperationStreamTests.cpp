/*
 * Runs follow() against scripted stream replies, polling replies and tokens, then checks the run's
 * cursor and text, the delivered pieces, the stored runs and the requests sent. Replies are queued
 * before the follow starts, because it opens its first stream inside startFollow. The tests move
 * time by hand through `loop`, so pauses before a reconnect can be checked exactly. The handle
 * then tells whether the follow succeeded or with which error it ended.
 */
#include "launcher/gateway/OperationStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/launcher/OperationTestSupport.h"

namespace orvan {
namespace {

using ::testing::ElementsAre;
using testing::OperationTest;

class FollowTest : public OperationTest {
protected:
    // Follows `run` into a fresh answer stream whose pieces are collected.
    TaskHandle<void> startFollow(std::shared_ptr<PlatformRun> run) {
        // The reading end goes to a consumer before follow gets the writing end, so pieces yielded
        // while the follow is starting are collected too.
        auto made = AnswerStream::make();
        collected = consume(std::move(made.first));
        return start(follow(*provider, std::move(run), made.second));
    }
    std::shared_ptr<Collected> collected;
};

// The cursor goes 0, 1, 2, 3: the second id 1 is not above the cursor and adds no text, which
// leaves "Hel" + "lo". The snapshot supplies the outcome, and caught_up then ends the follow.
TEST_F(FollowTest, AppliesNewEventsOnceAndSucceedsOnCaughtUp) {
    streams->events(
        "id: 1\nevent: delta\ndata: {\"data\":{\"text\":\"Hel\"}}\n\n"
        "id: 1\nevent: delta\ndata: {\"data\":{\"text\":\"dup\"}}\n\n"  // repeated: ignored
        "event: delta\ndata: {\"data\":{\"text\":\"no id\"}}\n\n"       // no id: ignored
        "id: 2\nevent: delta\ndata: {\"data\":{\"text\":\"lo\"}}\n\n"
        "id: 3\nevent: progress\ndata: not json at all\n\n"  // other name: cursor only
        "event: snapshot\ndata: {\"operation\":{\"execution\":\"succeeded\"}}\n\n"
        "event: caught_up\ndata: {}\n\n");
    auto run = makeRun();
    auto handle = startFollow(run);
    ASSERT_TRUE(handle.isDone());
    EXPECT_NO_THROW(handle.wait());
    EXPECT_THAT(collected->pieces, ElementsAre("Hel", "lo"));
    EXPECT_EQ(run->cursor, 3);
    EXPECT_EQ(run->text, "Hello");
    EXPECT_TRUE(run->terminal);
    // No time was advanced, so the finished state reaches the store without waiting for the 2 s
    // save interval.
    ASSERT_EQ(storedRuns().size(), 1u);
    EXPECT_EQ(storedRuns()[0], *run);

    ASSERT_EQ(streams->requests.size(), 1u);
    const HTTPRequest& request = streams->requests[0];
    EXPECT_EQ(request.url, "https://platform.test/base/v1/ai/operations/op-1/events");
    EXPECT_EQ(request.headers.value("Last-Event-ID"), "0");
    EXPECT_EQ(request.headers.value("Accept"), "text/event-stream");
    EXPECT_EQ(request.headers.value("Authorization"), "Bearer tok-1");
    EXPECT_EQ(request.timeoutSeconds, 330);
    EXPECT_THAT(tokens->asked, ElementsAre(120));
}

// A raw slash would add path segments and a raw question mark would start a query, so both must
// arrive encoded. The 404 sends the follow to polling, whose address needs the same encoding.
TEST_F(FollowTest, OperationIdIsOnePathSegment) {
    streams->status(404);
    auto run = makeRun("a/../b?x");
    transport->fake.reply(200, R"({"events":[],"execution":"succeeded","funding":"settled"})");
    auto handle = startFollow(run);
    EXPECT_EQ(streams->requests.at(0).url, "https://platform.test/base/v1/ai/operations/a%2F..%2Fb%3Fx/events");
    EXPECT_EQ(transport->fake.lastRequest().url, "https://platform.test/base/v1/ai/operations/a%2F..%2Fb%3Fx?after=0");
    EXPECT_NO_THROW(handle.wait());
}

// The first stream closes without caught_up, which counts as retryable. The second replays id 7,
// which the cursor filters out, so the text ends as "ab" and not "aab".
TEST_F(FollowTest, DroppedStreamReconnectsFromTheCursor) {
    streams->events("id: 7\nevent: delta\ndata: {\"data\":{\"text\":\"a\"}}\n\n");  // then closes
    streams->events(
        "id: 7\nevent: delta\ndata: {\"data\":{\"text\":\"a\"}}\n\n"
        "id: 8\nevent: delta\ndata: {\"data\":{\"text\":\"b\"}}\n\n"
        "event: snapshot\ndata: {\"operation\":{\"execution\":\"succeeded\"}}\n\nevent: caught_up\ndata: {}\n\n");
    auto run = makeRun();
    auto handle = startFollow(run);
    EXPECT_FALSE(handle.isDone());
    EXPECT_EQ(storedRuns().at(0).cursor, 7);  // saved by the retry handler before the pause
    loop.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(streams->requests.size(), 1u);
    loop.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(handle.isDone());
    EXPECT_NO_THROW(handle.wait());
    EXPECT_EQ(streams->requests.at(1).headers.value("Last-Event-ID"), "7");
    EXPECT_EQ(run->text, "ab");
    EXPECT_THAT(collected->pieces, ElementsAre("a", "b"));
}

TEST_F(FollowTest, PersistentFailuresBackOffThenGatewayBusy) {
    // More replies than the 60 s budget can use: with pauses growing to 4 s, about 18 opens fit.
    for (int i = 0; i < 40; ++i) streams->status(503, R"({"error":{"code":"platform_unavailable"}})");
    std::vector<double> openedAt;
    auto run = makeRun();
    auto handle = startFollow(run);
    const auto began = clock.wallNow();
    std::size_t seen = 0;
    // 700 steps of 100 ms make 70 s, enough to outlast the budget, and the early open times fall
    // on whole steps.
    for (int step = 0; step < 700 && !handle.isDone(); ++step) {
        while (seen < streams->requests.size()) {
            openedAt.push_back(std::chrono::duration<double>(clock.wallNow() - began).count());
            ++seen;
        }
        loop.advance(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(platformErrorOf(handle), PlatformError("gateway_busy"));
    ASSERT_GE(openedAt.size(), 6u);
    // Pauses of 0.5, 1, 2, 4 and 4 s add up to these times, so the pause stops growing at 4 s.
    EXPECT_THAT(std::vector<double>(openedAt.begin(), openedAt.begin() + 6), ElementsAre(0, 0.5, 1.5, 3.5, 7.5, 11.5));
    EXPECT_LE(openedAt.back(), 60.0);
}

TEST_F(FollowTest, ErrorEventsAndRepliesEndOrRetryByTheirCode) {
    struct Case {
        std::string stream;
        std::string code;
    };
    // Each stream ends the follow without a pause. Reaching caught_up with no snapshot leaves the
    // outcome unknown, and delta data that is an array is an invalid response.
    const std::vector<Case> cases = {
        {"event: error\ndata: {\"code\":\"result_expired\"}\n\n", "result_expired"},
        {"event: snapshot\ndata: {\"operation\":{\"execution\":\"failed\",\"error_code\":\"provider_rejected\"}}\n\n"
         "event: caught_up\ndata: {}\n\n",
         "provider_rejected"},
        {"event: caught_up\ndata: {}\n\n", "outcome_unknown"},
        {"event: delta\ndata: [1]\n\n", "invalid_response"},
    };
    for (const Case& c : cases) {
        streams->events(c.stream);
        auto handle = startFollow(makeRun());
        ASSERT_TRUE(handle.isDone()) << c.stream;
        EXPECT_EQ(platformErrorOf(handle).code(), c.code) << c.stream;
    }
}

TEST_F(FollowTest, SignInRefusalRefreshesTheTokenThenReopens) {
    streams->status(401, R"({"error":{"code":"auth_required"}})");
    streams->events(
        "event: snapshot\ndata: {\"operation\":{\"execution\":\"succeeded\"}}\n\nevent: caught_up\ndata: {}\n\n");
    auto handle = startFollow(makeRun());
    EXPECT_EQ(tokens->invalidated, 1);
    EXPECT_FALSE(handle.isDone());
    loop.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(handle.isDone());
    EXPECT_NO_THROW(handle.wait());
    // 120 s for the first open, 60 s for the refresh after the 401, 120 s again for the reopen
    // half a second later.
    EXPECT_THAT(tokens->asked, ElementsAre(120, 60, 120));
    EXPECT_EQ(streams->requests.at(1).headers.value("Authorization"), "Bearer tok-2");
}

TEST_F(FollowTest, IdentityChangeEndsWithCancellationWithoutSaving) {
    streams->events("id: 1\nevent: delta\ndata: {\"data\":{\"text\":\"a\"}}\n\n", true);
    auto handle = startFollow(makeRun());
    provider->detach();
    attach("subject-2");
    // This event reaches a follow whose identity is gone. The run had already taken id 1, yet
    // nothing of it may be on disk for the first subject.
    streams->bodies.at(0).yield(toBytes(std::string("id: 2\nevent: delta\ndata: {\"data\":{\"text\":\"b\"}}\n\n")));
    loop.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.wait(), CancellationError);
    EXPECT_TRUE(diskRuns()->load("subject-1", "https://issuer.test").empty());
}

}  // namespace
}  // namespace orvan
