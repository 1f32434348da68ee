/*
 * Runs the broker on a single-threaded loop with a manual clock, so that suspensions, pauses and
 * joins happen at points the test chooses. One fixture serves two transports: one takes replies
 * queued beforehand, the other leaves requests open until the test answers them, which is needed
 * to act in the middle of a fetch. The broker's callbacks write into an event list, and that list
 * shows both what was announced and in which order. Token expiry follows a separate time variable,
 * so advancing the loop ends pauses without ageing a token.
 */
#include "core/service/PlatformTokenBroker.h"

#include <gtest/gtest.h>

#include "base/Json.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;

// Expiry times are given as offsets from this instant, so "100 seconds left" can be read straight
// from a test.
const TimePoint kStart = parseRFC3339("2024-05-01T12:00:00Z");

// A task with nothing to do, for callbacks that are plain lambdas but must return one.
Task<void> done() { co_return; }

// Only the access token and the expiry matter to these tests; the other fields are fixed filler.
std::string tokenJSON(const std::string& access, TimePoint expiresAt) {
    return writeJson(nlohmann::json{{"access_token", access},
                                    {"token_type", "Bearer"},
                                    {"expires_at", expiresAt},
                                    {"client_id", "c"},
                                    {"issuer", "i"},
                                    {"subject", "s"}});
}

// The reason goes under error.detail.reason, where refresh() looks it up. Without one, the detail
// object is left out altogether.
std::string errorJSON(const std::string& code, std::optional<std::string> reason = std::nullopt) {
    nlohmann::json error{{"code", code}};
    if (reason) error["detail"] = {{"reason", *reason}};
    return writeJson(nlohmann::json{{"error", error}});
}

class TestCredential : public DeviceCredentialProvider {
public:
    // Resetting this makes the broker see a device that is signed out.
    std::optional<std::string> token = "device-token";
    int asked = 0;
    Task<std::optional<std::string>> deviceToken() override {
        ++asked;
        co_return token;
    }
};

// A transport whose replies the test gives one by one, after the request has gone out. The wait for the
// reply ignores cancellation, like a server that answers anyway.
class GatedTransport : public HTTPTransport {
public:
    // One open request. It is shared by the suspended send() and the list, so the test can fill in
    // the reply from outside.
    struct Pending {
        HTTPRequest request;
        OnceSignal answered;
        int status = 0;
        std::string body;
    };
    std::vector<std::shared_ptr<Pending>> pending;

    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        auto p = std::make_shared<Pending>();
        p->request = std::move(request);
        // Listed before the wait, so a test can see and count a request that has no answer yet.
        pending.push_back(p);
        co_await waitIgnoringCancellation(p->answered);
        HTTPResponse response;
        response.status = p->status;
        co_return std::make_pair(toBytes(p->body), response);
    }

    void answer(std::size_t index, int status, std::string body) {
        // The status and body are set before the signal, because send() reads them when it wakes.
        // at() throws if the expected request was never sent.
        pending.at(index)->status = status;
        pending.at(index)->body = std::move(body);
        pending.at(index)->answered.fire();
    }
};

template <class Transport>
struct BrokerFixture : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<Transport> transport = std::make_shared<Transport>();
    std::shared_ptr<TestCredential> credential = std::make_shared<TestCredential>();
    // What the broker takes as the current time. It is independent of the manual clock above, and
    // a test moves it by hand to let a token expire.
    TimePoint now = kStart;
    std::vector<double> pauses;
    std::vector<std::string> events;
    // Declared last, so it is destroyed first: its callbacks and time functions refer to the
    // members above.
    PlatformTokenBroker broker{OrvanBackend("https://api.example.com", transport), credential, [this] { return now; },
                               [this](double s) {
                                   // Records the seconds asked for, then really suspends until the
                                   // manual clock has advanced that far.
                                   pauses.push_back(s);
                                   return sleepFor(clock, seconds(s));
                               },
                               loop};

    BrokerFixture() {
        // Registering a callback is itself a task that enters the strand, so the loop has to run
        // it before a test begins.
        finish(broker.onToken([this](std::optional<PlatformToken> token) {
            events.push_back(token ? "token " + token->accessToken : "token none");
            return done();
        }));
        finish(broker.onSessionEnded([this](PlatformTokenBroker::EndReason reason) {
            events.push_back("end " + std::string(toString(reason)));
            return done();
        }));
    }

    // Lets work that is still queued run while the fixture's members exist.
    ~BrokerFixture() override { loop.runUntilIdle(); }

    template <class T>
    TaskHandle<T> start(Task<T> task) {
        // Runs until nothing is ready. The task may still be suspended afterwards, on a pause or
        // an unanswered request.
        auto handle = spawn(loop, std::move(task));
        loop.runUntilIdle();
        return handle;
    }

    template <class T>
    T finish(Task<T> task) {
        auto handle = start(std::move(task));
        // Throws for a suspended task, so the test fails here and does not go on to wait for it.
        if (!handle.isDone()) throw Error("task did not finish");
        return handle.wait();
    }

    template <class F>
    std::optional<PlatformTokenBroker::Failure> failureOf(F&& f) {
        // Catches only the broker's own failure type; any other exception goes on to the test and
        // fails it.
        try {
            f();
        } catch (const PlatformTokenBroker::Failure& failure) {
            return failure;
        }
        ADD_FAILURE() << "no broker failure";
        return std::nullopt;
    }
};

using BrokerTest = BrokerFixture<FakeHTTPTransport>;
using GatedBrokerTest = BrokerFixture<GatedTransport>;

TEST_F(BrokerTest, ConcurrentCallersShareOneFetch) {
    transport->reply(200, tokenJSON("t1", kStart + std::chrono::seconds(300)));
    // Both are queued before the loop runs. With start() the first would have finished before the
    // second asked, and nothing would be shared.
    auto first = spawn(loop, broker.token(60));
    auto second = spawn(loop, broker.token(240));
    loop.runUntilIdle();
    ASSERT_TRUE(first.isDone() && second.isDone());
    EXPECT_EQ(first.wait().accessToken, "t1");
    // The second caller wanted 240 seconds but gets the result of the fetch that was started for
    // 60.
    EXPECT_EQ(second.wait(), first.wait());
    EXPECT_EQ(transport->requestCount(), 1u);
    EXPECT_EQ(transport->lastRequest().headers.value("Authorization"), "Bearer device-token");
    EXPECT_TRUE(transport->lastRequest().body.empty());  // asked for 60 seconds
    EXPECT_EQ(events, std::vector<std::string>{"token t1"});
    EXPECT_EQ(credential->asked, 1);
}

TEST_F(BrokerTest, HeldTokenServesOnlyAboveTheMinimum) {
    transport->reply(200, tokenJSON("t1", kStart + std::chrono::seconds(100)));
    EXPECT_EQ(finish(broker.accessToken(30)), "t1");
    // 100 seconds left is more than 99.999, so the held token still serves.
    EXPECT_EQ(finish(broker.accessToken(99.999)), "t1");
    EXPECT_EQ(transport->requestCount(), 1u);

    // Exactly the minimum left is not enough; the new token is returned without a check against it.
    transport->reply(200, tokenJSON("t2", kStart + std::chrono::seconds(50)));
    EXPECT_EQ(finish(broker.accessToken(100)), "t2");
    EXPECT_EQ(transport->requestCount(), 2u);
    // A minimum of 100 travels in the body, whereas the request for 60 seconds in the test above
    // had none.
    EXPECT_EQ(toString(transport->lastRequest().body), R"({"min_validity_s":100})");

    // t2 has 50 seconds left and would serve a request for 10, so only the invalidation explains
    // the third request.
    finish(broker.invalidate());
    transport->reply(200, tokenJSON("t3", kStart + std::chrono::seconds(500)));
    EXPECT_EQ(finish(broker.accessToken(10)), "t3");
    EXPECT_EQ(transport->requestCount(), 3u);
}

TEST_F(BrokerTest, SleepingServesAnyUnexpiredToken) {
    transport->reply(200, tokenJSON("t1", kStart + std::chrono::seconds(10)));
    EXPECT_EQ(finish(broker.accessToken(0)), "t1");
    finish(broker.setSleeping(true));
    // The token has 10 seconds left and 60 are asked for, which would normally mean a request.
    // Asleep, the fetch returns the held token instead.
    EXPECT_EQ(finish(broker.accessToken(60)), "t1");
    EXPECT_EQ(transport->requestCount(), 1u);

    now = kStart + std::chrono::seconds(10);  // expired
    transport->reply(200, tokenJSON("t2", kStart + std::chrono::seconds(400)));
    EXPECT_EQ(finish(broker.accessToken(60)), "t2");
    EXPECT_EQ(transport->requestCount(), 2u);
}

TEST_F(BrokerTest, IdentityRefreshPendingWaitsAndAsksAgain) {
    // The Retry-After text, if any, and the pause in seconds that must follow from it.
    struct Case {
        std::optional<std::string> retryAfter;
        double waited;
    };
    for (const Case& c : {Case{"0.2", 0.5}, Case{std::nullopt, 1.0}, Case{"3", 3.0}}) {
        // Drops the token of the round before: with 300 seconds left it would serve the next
        // request for 60.
        finish(broker.invalidate());
        pauses.clear();
        HTTPHeaders headers;
        if (c.retryAfter) headers.set("Retry-After", *c.retryAfter);
        transport->reply(503, errorJSON("identity_refresh_pending"), headers);
        transport->reply(200, tokenJSON("t", kStart + std::chrono::seconds(300)));
        auto handle = start(broker.token(60));
        EXPECT_FALSE(handle.isDone());
        // Advancing by exactly the expected pause is enough to finish. The token does not age,
        // since the broker's time stays at the start.
        loop.advance(seconds(c.waited));
        ASSERT_TRUE(handle.isDone());
        EXPECT_EQ(handle.wait().accessToken, "t");
        EXPECT_EQ(pauses, std::vector<double>{c.waited});
    }

    // Nine answers in a row: eight waits, then unavailable.
    finish(broker.invalidate());
    pauses.clear();
    // The count includes the requests of the three rounds above, so the difference is compared.
    const auto before = transport->requestCount();
    for (int i = 0; i < 9; ++i) transport->reply(503, errorJSON("identity_refresh_pending"));
    auto handle = start(broker.token(60));
    // Without Retry-After the eight pauses last 1 second each, so 100 seconds covers them all in
    // one step.
    loop.advance(seconds(100));
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(failureOf([&] { handle.wait(); }), PlatformTokenBroker::Failure::unavailable("identity_refresh_pending"));
    EXPECT_EQ(transport->requestCount() - before, 9u);
    EXPECT_EQ(pauses.size(), 8u);
}

TEST_F(BrokerTest, SessionEndDropsTokenAndTellsOwner) {
    using Reason = PlatformTokenBroker::EndReason;
    struct Case {
        const char* code;
        std::optional<std::string> reason;
        Reason expected;
    };
    // The pairs cover both codes that end a session. "Device_Removed" differs only in case and the
    // last row has no reason; both must come out as revoked.
    const Case cases[] = {
        {"not_authenticated", "device_removed", Reason::deviceRemoved},
        {"session_revoked", "ended_at_tallwick", Reason::endedAtPlatform},
        {"session_revoked", "idle", Reason::idle},
        {"not_authenticated", "Device_Removed", Reason::revoked},
        {"session_revoked", std::nullopt, Reason::revoked},
    };
    for (const auto& c : cases) {
        transport->reply(200, tokenJSON("held", kStart + std::chrono::seconds(100)));
        // Leaves a token with 100 seconds to be lost in the next step.
        finish(broker.token(0));
        events.clear();
        transport->reply(401, errorJSON(c.code, c.reason));
        // 200 is more than the 100 seconds left, so the backend is asked. The held token is
        // unexpired, yet it is not used as a fallback when the session has ended.
        EXPECT_EQ(failureOf([&] { finish(broker.token(200)); }), PlatformTokenBroker::Failure::sessionEnded(c.expected))
            << c.code;
        // The order matters: the owner hears of the lost token first and of the end afterwards.
        EXPECT_EQ(events, (std::vector<std::string>{"token none", "end " + std::string(toString(c.expected))}));
        // The held token is gone: the next request asks the backend again.
        transport->reply(200, tokenJSON("next", kStart + std::chrono::seconds(100)));
        EXPECT_EQ(finish(broker.accessToken(0)), "next");
        // Otherwise "next" would serve the next round's token(0), and the replies queued there
        // would be used by the wrong requests.
        finish(broker.invalidate());
    }
}

TEST_F(BrokerTest, OtherFailuresFallBackToAnUnexpiredHeldToken) {
    transport->reply(200, tokenJSON("held", kStart + std::chrono::seconds(30)));
    finish(broker.token(0));
    transport->fail(HTTPError(HTTPError::Kind::network, "refused"));
    // 30 seconds left is less than the 60 asked for, but the token is unexpired and so better than
    // a failure.
    EXPECT_EQ(finish(broker.accessToken(60)), "held");
    transport->reply(500, "");
    EXPECT_EQ(finish(broker.accessToken(60)), "held");

    // Now exactly zero seconds are left, which counts as expired, so the same kind of failure
    // reaches the caller with its code.
    now = kStart + std::chrono::seconds(30);
    transport->fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
    EXPECT_EQ(failureOf([&] { finish(broker.token(60)); }), PlatformTokenBroker::Failure::unavailable("timeout"));
    transport->reply(402, errorJSON("insufficient_credit"));
    EXPECT_EQ(failureOf([&] { finish(broker.token(60)); }),
              PlatformTokenBroker::Failure::unavailable("insufficient_credit"));
}

TEST_F(BrokerTest, SignedOutWithoutDeviceToken) {
    credential->token.reset();
    EXPECT_EQ(failureOf([&] { finish(broker.token(60)); }), PlatformTokenBroker::Failure::signedOut());
    // The missing device token is noticed before anything is sent, and neither callback is told.
    EXPECT_EQ(transport->requestCount(), 0u);
    EXPECT_TRUE(events.empty());
}

TEST_F(GatedBrokerTest, JoinersTakeTheFetchInFlight) {
    auto first = start(broker.token(60));
    ASSERT_EQ(transport->pending.size(), 1u);
    transport->answer(0, 200, tokenJSON("t1", kStart + std::chrono::seconds(100)));
    loop.runUntilIdle();
    EXPECT_EQ(first.wait().accessToken, "t1");

    // t1 would do for 60 seconds, but a fetch is in flight: the caller waits for it.
    auto needsMore = start(broker.token(200));
    auto wouldBeServed = start(broker.token(60));
    EXPECT_FALSE(wouldBeServed.isDone());
    ASSERT_EQ(transport->pending.size(), 2u);
    transport->answer(1, 200, tokenJSON("t2", kStart + std::chrono::seconds(150)));
    loop.runUntilIdle();
    // t2 has only 150 seconds, fewer than the 200 asked for: a fetched token is passed on without
    // checking it against the minimum.
    EXPECT_EQ(needsMore.wait().accessToken, "t2");
    EXPECT_EQ(wouldBeServed.wait().accessToken, "t2");
}

TEST_F(GatedBrokerTest, CancelledCallerStillReceivesTheFetch) {
    auto caller = start(broker.token(60));
    caller.cancel();
    loop.runUntilIdle();
    // The cancellation has been delivered, but the wait for the fetch ignores it.
    EXPECT_FALSE(caller.isDone());
    transport->answer(0, 200, tokenJSON("t1", kStart + std::chrono::seconds(100)));
    loop.runUntilIdle();
    ASSERT_TRUE(caller.isDone());
    EXPECT_EQ(caller.wait().accessToken, "t1");
}

TEST_F(GatedBrokerTest, ResetVoidsTheFetchInFlight) {
    auto caller = start(broker.token(60));
    finish(broker.reset());
    // The loss is announced although no token had been held yet.
    EXPECT_EQ(events, std::vector<std::string>{"token none"});
    // This transport answers in spite of the cancellation, so the late reply does reach the fetch
    // and has to be discarded there.
    transport->answer(0, 200, tokenJSON("old", kStart + std::chrono::seconds(100)));
    loop.runUntilIdle();
    ASSERT_TRUE(caller.isDone());
    EXPECT_THROW(caller.wait(), CancellationError);
    // Still a single event: "old" was neither stored nor announced.
    EXPECT_EQ(events, std::vector<std::string>{"token none"});

    // Nothing was kept: the next request fetches anew.
    auto next = start(broker.token(60));
    ASSERT_EQ(transport->pending.size(), 2u);
    transport->answer(1, 200, tokenJSON("new", kStart + std::chrono::seconds(100)));
    loop.runUntilIdle();
    EXPECT_EQ(next.wait().accessToken, "new");
}

TEST_F(GatedBrokerTest, InvalidateDuringFetchKeepsTheNewToken) {
    auto caller = start(broker.token(60));
    // Clears only what is held at this moment, which is nothing. The fetch goes on and stores its
    // token afterwards.
    finish(broker.invalidate());
    transport->answer(0, 200, tokenJSON("t1", kStart + std::chrono::seconds(100)));
    loop.runUntilIdle();
    EXPECT_EQ(caller.wait().accessToken, "t1");
    EXPECT_EQ(finish(broker.accessToken(60)), "t1");
    // The second call was served from the held t1, so no further request went out.
    EXPECT_EQ(transport->pending.size(), 1u);
}

TEST(PlatformTokenBrokerLifetimeTest, DestroyingTheBrokerEndsItsFetch) {
    ManualClock clock;
    RunLoop loop(clock);
    auto transport = std::make_shared<FakeHTTPTransport>();
    transport->reply(503, errorJSON("identity_refresh_pending"));
    // Declared outside the block so that the caller's result can be read after the broker is gone.
    TaskHandle<PlatformToken> caller;
    {
        PlatformTokenBroker broker(
            OrvanBackend("https://api.example.com", transport), std::make_shared<TestCredential>(),
            [] { return kStart; }, [&clock](double s) { return sleepFor(clock, seconds(s)); }, loop);
        caller = spawn(loop, broker.token(60));
        loop.runUntilIdle();
        ASSERT_EQ(clock.pendingTimers(), 1u);  // the fetch pauses before asking again
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);  // the fetch ended with the broker
    loop.runUntilIdle();
    // The caller is resumed by the loop, so its outcome appears only after this last run, with the
    // broker already destroyed.
    ASSERT_TRUE(caller.isDone());
    EXPECT_THROW(caller.wait(), CancellationError);
}

TEST(EndReasonTest, RawValues) {
    using Reason = PlatformTokenBroker::EndReason;
    for (Reason reason : {Reason::deviceRemoved, Reason::signedOut, Reason::endedAtPlatform, Reason::idle,
                          Reason::replaced, Reason::revoked}) {
        EXPECT_EQ(PlatformTokenBroker::endReasonFromRawValue(toString(reason)), reason);
    }
    // The round trip above would still pass if a spelling changed in toString(), so one text is
    // pinned literally.
    EXPECT_EQ(toString(Reason::endedAtPlatform), "ended_at_tallwick");
    // Matching is by exact case, so a capital letter is enough to be unknown.
    EXPECT_EQ(PlatformTokenBroker::endReasonFromRawValue("Revoked"), std::nullopt);
}

}  // namespace
}  // namespace orvan
