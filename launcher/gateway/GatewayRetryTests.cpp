/*
 * Checks the backoff arithmetic, the choice of retryable errors and the whole retry loop against a
 * fake transport and a manual clock. The first two tests call static functions only. The fixture
 * tests script the transport's answers, start a call, move the clock or cancel where needed, and
 * then compare the outcome with the requests that were sent. Time passes only when a test advances
 * it, so a budget of a minute costs no real waiting.
 */
#include "launcher/gateway/GatewayRetry.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "os/log/LogCapture.h"

#include "tests/support/launcher/GatewayTestSupport.h"

namespace orvan {
namespace {

using ::testing::ElementsAreArray;
using testing::GatewayTest;
using testing::runTask;

TEST(GatewayRetryTest, DelaysDoubleToTheCapAndJitterSpansTheClosedRange) {
    EXPECT_EQ(GatewayRetry::baseDelay(0), 1.0);
    EXPECT_EQ(GatewayRetry::baseDelay(1), 2.0);
    EXPECT_EQ(GatewayRetry::baseDelay(2), 4.0);
    EXPECT_EQ(GatewayRetry::baseDelay(7), 4.0);
    EXPECT_EQ(GatewayRetry::baseDelay(0, 0.5), 0.5);
    // 2^3 * 0.5 is 4, so at this scale the exponent limit and the cap meet at the same value.
    EXPECT_EQ(GatewayRetry::baseDelay(3, 0.5), 4.0);
    EXPECT_DOUBLE_EQ(GatewayRetry::jitter(0), 0.9);
    EXPECT_DOUBLE_EQ(GatewayRetry::jitter(std::uint64_t(1) << 53), 1.1);
    EXPECT_DOUBLE_EQ(GatewayRetry::jitter(std::uint64_t(1) << 52), 1.0);
    // Clamped to 2^53 first; without that the factor would be about 410 instead of 1.1.
    EXPECT_DOUBLE_EQ(GatewayRetry::jitter(~std::uint64_t(0)), 1.1);
}

TEST(GatewayRetryTest, RetryTestByErrorKind) {
    // The parameter keeps each error's own type. make_exception_ptr stores the static type, so
    // passing through a common base would slice the error and RetryAdvice could no longer tell the
    // kinds apart.
    auto of = [](auto error) { return std::make_exception_ptr(error); };
    EXPECT_TRUE(PlatformProvider::isRetryable(of(HTTPError(HTTPError::Kind::timedOut, ""))));
    EXPECT_TRUE(PlatformProvider::isRetryable(of(HTTPError(HTTPError::Kind::network, ""))));
    EXPECT_FALSE(PlatformProvider::isRetryable(of(HTTPError(HTTPError::Kind::cancelled, ""))));
    EXPECT_TRUE(PlatformProvider::isRetryable(of(PlatformError("spending_paused"))));
    // callWithRetry throws this code itself once its budget is spent, so a caller that asks
    // isRetryable does not begin another round.
    EXPECT_FALSE(PlatformProvider::isRetryable(of(PlatformError("gateway_busy"))));
    EXPECT_FALSE(PlatformProvider::isRetryable(of(PlatformError("invalid_request"))));
    EXPECT_FALSE(PlatformProvider::isRetryable(of(CancellationError())));
    EXPECT_FALSE(PlatformProvider::isRetryable(of(Error("other"))));
}

class CallWithRetryTest : public GatewayTest {
protected:
    // More attempts than any test here expects: the fake answers each one beyond with a non-transient error,
    // so a retry loop that does not end fails its test instead of running for ever.
    static constexpr std::size_t kAttemptLimit = 40;

    // Answers every request with `status` and `body` and records the clock's reading at each one.
    void answerAlways(int status, std::string body, HTTPHeaders headers = {}) {
        // The answer is captured by value because the callback runs after this function has
        // returned.
        transport->fake.setFallback([this, status, body, headers](const HTTPRequest& request) {
            sentAt.push_back(std::chrono::duration<double>(clock.wallNow() - began).count());
            // The present request is already in sentAt, so the 40th still gets `status` and the
            // 41st is the first to get 400.
            const bool beyondLimit = sentAt.size() > kAttemptLimit;
            HTTPResponse response;
            response.status = beyondLimit ? 400 : status;
            response.headers = beyondLimit ? HTTPHeaders{} : headers;
            response.url = request.url;
            return std::make_pair(toBytes(beyondLimit ? R"({"error":{"code":"attempt_limit"}})" : body), response);
        });
    }

    // Moves the manual clock on a second at a time until the task has ended, for at most `limit`. A task
    // still running then is cancelled, so that the test goes on to fail rather than wait for it.
    template <class T>
    bool endsWithin(TaskHandle<T>& handle, std::chrono::seconds limit) {
        // The end is tested before each step, so a limit of zero moves no time and only asks
        // whether the task has already ended.
        for (std::chrono::seconds waited{0}; !handle.isDone() && waited < limit; waited += std::chrono::seconds(1)) {
            loop.advance(std::chrono::seconds(1));
        }
        if (handle.isDone()) return true;
        // Cancelling is only a request; the loop has to run before the task can act on it.
        handle.cancel();
        loop.runUntilIdle();
        return false;
    }

    // Recorded times count from here. A test that times a second call has to set this again and
    // clear sentAt.
    TimePoint began = clock.wallNow();
    std::vector<double> sentAt;
};

TEST_F(CallWithRetryTest, NonTransientErrorFailsAfterOneAttempt) {
    attach();
    answerAlways(400, R"({"error":{"code":"invalid_request"}})");
    EXPECT_EQ(platformErrorOf(provider->callWithRetry("/v1/x", std::nullopt, std::nullopt)).code(), "invalid_request");
    // A single request shows that the error was passed on at once and not merely reported after
    // retries.
    EXPECT_EQ(sentAt.size(), 1u);
}

TEST_F(CallWithRetryTest, TransientFailuresBackOffUntilTheBudgetIsSpent) {
    attach();
    answerAlways(503, "");
    auto handle = start(provider->callWithRetry("/v1/x", std::nullopt, std::nullopt));
    // Twice the budget, so the call has given up by then whatever the jitter.
    loop.advance(std::chrono::seconds(120));
    EXPECT_EQ(platformErrorOf(handle), PlatformError("gateway_busy"));
    // Pauses of 1, 2, 4, then 4 s each; the pause at 59 s would end past 60 s.
    std::vector<double> expected = {0, 1, 3};
    // Adds 7, 11, and so on to 59, which is 14 times and makes 17 attempts with the first three.
    // Whole seconds come out only when the jitter factor is exactly 1.
    for (double t = 7; t <= 59; t += 4) expected.push_back(t);
    EXPECT_THAT(sentAt, ElementsAreArray(expected));
}

TEST_F(CallWithRetryTest, ExhaustedBudgetReportsSpendingPausedWhenThatWasTheLastCode) {
    attach();
    // The status is the same as in the busy case; only the code in the body makes the final error
    // differ.
    answerAlways(503, R"({"error":{"code":"spending_paused"}})");
    auto handle = start(provider->callWithRetry("/v1/x", std::nullopt, std::nullopt));
    loop.advance(std::chrono::seconds(120));
    EXPECT_EQ(platformErrorOf(handle), PlatformError("spending_paused"));
}

// A platform that cannot be reached for the whole budget is unavailable, not busy, and the log says why.
TEST_F(CallWithRetryTest, APlatformNeverReachedIsUnavailableAndTheLogSaysWhy) {
    ScopedLogCapture log;
    attach();
    // Throwing stands for a transfer without any response. A 503 would show that the platform was
    // reached and end as gateway_busy.
    transport->fake.setFallback([](const HTTPRequest&) -> std::pair<Bytes, HTTPResponse> {
        throw HTTPError(HTTPError::Kind::network, "Could not connect to server");
    });
    auto handle = start(provider->callWithRetry("/v1/x", std::nullopt, std::nullopt));
    ASSERT_TRUE(endsWithin(handle, std::chrono::seconds(120)));
    const PlatformError failure = platformErrorOf(handle);
    EXPECT_EQ(failure, PlatformError("platform_unavailable"));
    EXPECT_EQ(failure.errorDescription(),
              "Orvan Account is temporarily unavailable. The existing operation may still finish.");
    // As many attempts as with 503 answers, since both kinds of failure back off alike.
    EXPECT_TRUE(log->containsText("GET /v1/x gave up after 17 attempts (platform_unavailable)"));
    EXPECT_TRUE(log->containsText("Could not connect to server"));
}

TEST_F(CallWithRetryTest, RetryAfterLengthensThePauseAndOneBeyondTheBudgetEndsAtOnce) {
    attach();
    // 25 s outweighs the backoff of 1 and 2 s. After the request at 50 s another pause would end
    // at 75 s, so the call gives up there.
    answerAlways(429, "", {{"Retry-After", "25"}});
    auto handle = start(provider->callWithRetry("/v1/x", std::nullopt, std::nullopt));
    ASSERT_TRUE(endsWithin(handle, std::chrono::seconds(120))) << "still retrying after 120 s";
    EXPECT_EQ(platformErrorOf(handle), PlatformError("gateway_busy"));
    EXPECT_THAT(sentAt, ElementsAreArray({0.0, 25.0, 50.0}));

    sentAt.clear();
    began = clock.wallNow();
    answerAlways(429, "", {{"Retry-After", "90"}});
    auto beyond = start(provider->callWithRetry("/v1/x", std::nullopt, std::nullopt));
    // With a zero limit this passes only if the call ended without any movement of the clock.
    ASSERT_TRUE(endsWithin(beyond, std::chrono::seconds(0))) << "paused although the pause ends past the budget";
    EXPECT_EQ(platformErrorOf(beyond), PlatformError("gateway_busy"));
    EXPECT_EQ(sentAt.size(), 1u);
}

TEST_F(CallWithRetryTest, TimeOutsAreRetriedAndClientCancelledTransfersAreNot) {
    attach();
    // Scripted answers are used in order: the time-out meets the first attempt, the 200 its retry.
    transport->fake.fail(HTTPError(HTTPError::Kind::timedOut, ""));
    transport->fake.reply(200, R"({"done":true})");
    auto handle = start(provider->callWithRetry("/v1/x", std::nullopt, std::nullopt));
    // Enough for the first pause, which is at most 1.1 s with jitter.
    loop.advance(std::chrono::seconds(2));
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.wait(), (nlohmann::json{{"done", true}}));

    transport->fake.fail(HTTPError(HTTPError::Kind::cancelled, ""));
    auto cancelled = start(provider->callWithRetry("/v1/x", std::nullopt, std::nullopt));
    ASSERT_TRUE(cancelled.isDone());
    // The transport error arrives with its own type, not turned into a PlatformError.
    EXPECT_THROW(cancelled.wait(), HTTPError);
    // Two requests from the first call and one from the cancelled transfer.
    EXPECT_EQ(transport->fake.requestCount(), 3u);
}

TEST_F(CallWithRetryTest, MethodFollowsTheBodyAndTheKeyGoesWithEveryAttempt) {
    attach();
    // The first two replies serve the POST and its retry, the third the GET.
    transport->fake.reply(503, "");
    transport->fake.reply(200, "{}");
    transport->fake.reply(200, "{}");
    // An empty object is still a body, so this is a POST; only nullopt makes a GET.
    auto handle = start(provider->callWithRetry("/v1/x", nlohmann::json::object(), std::string("orvan:chat:action:K")));
    loop.advance(std::chrono::seconds(2));
    ASSERT_TRUE(handle.isDone());
    runTask(loop, provider->callWithRetry("/v1/y", std::nullopt, std::nullopt));

    const auto requests = transport->fake.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(toString(requests[0].body), "{}");
    EXPECT_EQ(requests[0].headers.value("Idempotency-Key"), "orvan:chat:action:K");
    // The retry must repeat the key, or the server could not recognise both requests as one
    // operation.
    EXPECT_EQ(requests[1].headers.value("Idempotency-Key"), "orvan:chat:action:K");
    EXPECT_EQ(requests[2].method, "GET");
}

TEST_F(CallWithRetryTest, CancellationDuringAPauseEndsTheCall) {
    attach();
    answerAlways(503, "");
    auto handle = start(provider->callWithRetry("/v1/x", std::nullopt, std::nullopt));
    // The first attempt has failed and the call sits in its pause. The clock is not moved, so only
    // the cancellation can end it.
    EXPECT_FALSE(handle.isDone());
    handle.cancel();
    loop.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.wait(), CancellationError);
    EXPECT_EQ(sentAt.size(), 1u);
}

TEST_F(CallWithRetryTest, PendingRunsAreEmptyWhileSignedOutAndWithoutAFolder) {
    const auto dir = provider->runs().directory();
    EXPECT_TRUE(runTask(loop, provider->pendingRuns()).empty());
    attach();
    EXPECT_TRUE(runTask(loop, provider->pendingRuns()).empty());
    // Listing runs only reads: neither call above may create the folder.
    EXPECT_FALSE(std::filesystem::exists(dir));

    PlatformRun run;
    run.key = UUID::random().uppercase();
    run.subject = "subject-1";
    run.issuer = "https://issuer.test";
    run.model = "m";
    // Same subject at another issuer, so a filter on the subject alone would return both runs and
    // fail the size check.
    PlatformRun foreign = run;
    foreign.key = UUID::random().uppercase();
    foreign.issuer = "https://elsewhere.test";
    diskRuns()->save(run);  // runs an earlier start left on disk
    diskRuns()->save(foreign);
    const auto pending = runTask(loop, provider->pendingRuns());
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].key, run.key);
}

}  // namespace
}  // namespace orvan
