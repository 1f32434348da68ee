/*
 * Checks how an event stream is followed: which frames reach the consumer, when a lost or refused
 * connection is retried, and what ends following. The fixture runs on one loop with a manual
 * clock, so its tests don't wait in real time. A test queues answers in the scripted transport,
 * calls start(), then compares the recorded requests, pauses, events and final error. start() and
 * feed() run the loop until it is idle, so results are complete when they return. reset()
 * separates several cases within one test. The last test drives the same follower against a
 * loopback server over a real HTTP session.
 */
#include "core/service/EventStreamFollower.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <sstream>

#include "base/async/AsyncStream.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "core/service/ServerEventBytes.h"
#include "tests/support/LoopbackServer.h"

namespace orvan {
namespace {

// ---- a scripted stream transport ----

// One opened connection; the test feeds its body.
struct FakeConnection {
    HTTPRequest request;
    std::optional<AsyncStream<Bytes>::Continuation> body;

    void send(std::string_view text) const { body->yield(toBytes(text)); }
    void close() const { body->finish(); }
    void fail(std::exception_ptr error) const { body->finish(std::move(error)); }
    // The consumer dropped the body, or it ended.
    bool terminated() const { return body->isTerminated(); }
};

// Plays back queued answers in order, one for each open(). requests grows on every open(), while
// connections grows only when there was an answer, refusals included. After a scripted failure the
// indices no longer match: two failures followed by a stream leave that stream at connections[0]
// and requests[2].
class FakeStreamTransport final : public StreamTransport {
public:
    // Queues an answer: its head, the chunks already in its body, and whether the body then ends.
    void answer(int status, HTTPHeaders headers, std::vector<std::string> chunks = {}, bool close = true) {
        script_.push_back(Answer{status, std::move(headers), std::move(chunks), close, nullptr});
    }
    void answerStream(std::vector<std::string> chunks = {}, bool close = false,
                      std::string contentType = "text/event-stream") {
        answer(200, {{"Content-Type", std::move(contentType)}}, std::move(chunks), close);
    }
    template <class E>
    void fail(E error) {
        script_.push_back(Answer{0, {}, {}, false, std::make_exception_ptr(std::move(error))});
    }

    // When the script has run out, open() answers with an event stream that stays open and silent.
    Task<StreamedResponse> open(HTTPRequest request) override {
        requests.push_back(request);
        Answer next{200, {{"Content-Type", "text/event-stream"}}, {}, false, nullptr};
        if (!script_.empty()) {
            next = std::move(script_.front());
            script_.pop_front();
        }
        if (next.failure) std::rethrow_exception(next.failure);
        // Unbounded, because the scripted chunks and even the close are put in before the consumer
        // has the stream.
        auto [stream, producer] = AsyncStream<Bytes>::make(BufferPolicy::unbounded);
        auto connection = std::make_shared<FakeConnection>(FakeConnection{request, producer});
        for (const auto& chunk : next.chunks) connection->send(chunk);
        if (next.close) connection->close();
        connections.push_back(connection);
        HTTPResponse response;
        response.status = next.status;
        response.headers = next.headers;
        co_return StreamedResponse{response, std::move(stream)};
    }

    std::vector<HTTPRequest> requests;
    std::vector<std::shared_ptr<FakeConnection>> connections;

private:
    struct Answer {
        int status;
        HTTPHeaders headers;
        std::vector<std::string> chunks;
        bool close;
        std::exception_ptr failure;
    };
    std::deque<Answer> script_;
};

// Gives one line of text for each thing delivered, so a whole run compares as a list of strings. A
// missing id shows as a dash: an unnumbered message with data a becomes "event - message a".
std::string describe(const StreamEvent& event) {
    switch (event.kind()) {
        case StreamEvent::Kind::snapshot: return "snapshot " + std::get<StreamEvent::Snapshot>(event.value).data;
        case StreamEvent::Kind::event: {
            const ServerEvent& e = *event.serverEvent();
            return "event " + (e.id ? std::to_string(*e.id) : std::string("-")) + " " + e.kind + " " + e.data;
        }
        case StreamEvent::Kind::reconnecting: {
            std::ostringstream text;
            text << "reconnecting " << std::get<StreamEvent::Reconnecting>(event.value).delay;
            return text.str();
        }
        case StreamEvent::Kind::connected: return "connected";
        case StreamEvent::Kind::caughtUp: return "caught_up";
    }
    return "?";
}

// ended tells a follower that is still waiting from one that finished without a failure, which a
// null error alone could not show.
struct Collected {
    std::vector<StreamEvent> events;
    bool ended = false;
    std::exception_ptr error;
};

// Runs the follower and stores its failure instead of letting it escape. The follower and its
// functions are taken by value so that the coroutine frame owns them for the whole run; out is
// only pointed to and must outlive it.
Task<void> followInto(EventStreamFollower follower, std::optional<std::int64_t> from,
                      EventStreamFollower::RequestFunction request, EventStreamFollower::Consumer consume,
                      Collected* out) {
    out->error = (co_await attempt(follower.followInto(from, std::move(request), std::move(consume)))).failure;
    out->ended = true;
}

struct RequestCall {
    std::optional<std::int64_t> resumeID;
    bool refresh;
    bool operator==(const RequestCall&) const = default;
};

// The loop is built on clock and so must stay declared after it. The coroutines below hold a raw
// pointer to the fixture, so no follower may still be running when the members are destroyed.
class EventStreamFollowerTest : public ::testing::Test {
protected:
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<FakeStreamTransport> transport = std::make_shared<FakeStreamTransport>();
    std::optional<double> budget;
    // 1.0 leaves the computed delays as they are, so tests can compare exact numbers.
    double jitter = 1.0;
    bool sleepingPause = false;          // pause sleeps on the clock; otherwise it moves the clock on at once
    std::exception_ptr pauseFailure;     // pause fails with this
    std::set<std::size_t> failingCalls;  // the request calls (counted from 1) that fail
    std::vector<double> pauses;
    std::vector<RequestCall> requestCalls;
    double requestTimeout = 60;
    Collected collected;
    TaskHandle<void> consumer;

    // The loop runs after the cancel so that the coroutine can unwind while the members it points
    // to still exist.
    void TearDown() override {
        if (consumer.valid()) consumer.cancel();
        loop.runUntilIdle();
    }

    // A static coroutine that takes self as a parameter keeps the pointer in its own frame,
    // whereas a coroutine lambda would lose its captures once the lambda object is gone.
    static Task<HTTPRequest> makeRequest(EventStreamFollowerTest* self, std::optional<std::int64_t> resumeID,
                                         bool refresh) {
        // Added before the failure check, so failed calls count too and size() is this call's
        // number from 1. The token carries the same number: "Bearer t2" belongs to the second
        // call.
        self->requestCalls.push_back({resumeID, refresh});
        if (self->failingCalls.count(self->requestCalls.size()) != 0) throw Error("no token");
        HTTPRequest request;
        request.url = "https://stream.example/v1/events";
        request.headers.set("Authorization", "Bearer t" + std::to_string(self->requestCalls.size()));
        // The follower is expected to replace this value with text/event-stream, not to add a
        // second one.
        request.headers.set("Accept", "application/json");
        request.timeoutSeconds = self->requestTimeout;
        co_return request;
    }

    static Task<void> recordPause(EventStreamFollowerTest* self, double delay) {
        self->pauses.push_back(delay);
        if (self->pauseFailure) std::rethrow_exception(self->pauseFailure);
        if (self->sleepingPause) {
            co_await sleepFor(self->clock, seconds(delay));
        } else {
            // Moves time on without suspending, so the retry budget is used up as if the pause had
            // been slept.
            self->clock.advance(seconds(delay));
        }
    }

    // Reads transport and budget now, so they must be set beforehand. The clock, jitter and pause
    // settings are looked up through this on each use and may change while following.
    EventStreamFollower follower() {
        return EventStreamFollower(
            transport, budget, [this] { return clock.monotonicNow(); },
            [this](double delay) { return recordPause(this, delay); }, [this] { return jitter; });
    }

    EventStreamFollower::RequestFunction request() {
        return [this](std::optional<std::int64_t> id, bool refresh) { return makeRequest(this, id, refresh); };
    }

    // Follows with a consumer that keeps a copy of each thing and answers with `consume` (default: go on).
    void start(std::optional<std::int64_t> from = std::nullopt,
               std::function<EventStreamFollower::Reply(const StreamEvent&)> consume = {}) {
        auto copying = [this, consume = std::move(consume)](const StreamEventView& view) -> EventStreamFollower::Reply {
            collected.events.push_back(view.owned());
            // In a reply, false means go on and true asks to stop.
            if (!consume) return false;
            return consume(collected.events.back());
        };
        consumer = spawn(loop, followInto(follower(), from, request(), copying, &collected));
        loop.runUntilIdle();
    }

    // Ends the current follower and starts the next case afresh.
    void reset() {
        // The old follower is ended before anything is cleared, as its last act is to write ended
        // into collected. budget, jitter, requestTimeout, the pause settings and the clock's time
        // carry over, so a test that needs other values sets them itself.
        if (consumer.valid()) consumer.cancel();
        loop.runUntilIdle();
        transport = std::make_shared<FakeStreamTransport>();
        collected = {};
        pauses.clear();
        requestCalls.clear();
        failingCalls.clear();
    }

    std::vector<std::string> trace() const {
        std::vector<std::string> out;
        for (const auto& e : collected.events) out.push_back(describe(e));
        return out;
    }

    // Empty both when nothing failed and when the failure is of another type, so a test that
    // expects a foreign error must also check collected.error.
    std::optional<StreamError> streamError() const {
        if (!collected.error) return std::nullopt;
        try {
            std::rethrow_exception(collected.error);
        } catch (const StreamError& error) {
            return error;
        } catch (...) {
            return std::nullopt;
        }
    }

    // Counts answered opens, not requests. Throwing makes a wrong index fail the test instead of
    // reading past the vector.
    FakeConnection& connection(std::size_t index) {
        if (index >= transport->connections.size()) throw Error("no such connection");
        return *transport->connections[index];
    }

    void feed(std::size_t index, std::string_view text) {
        connection(index).send(text);
        loop.runUntilIdle();
    }
};

using Strings = std::vector<std::string>;

TEST_F(EventStreamFollowerTest, DeliversEventsAndFramesOfAStream) {
    transport->answerStream({}, false, "text/event-stream; charset=utf-8");
    start();
    EXPECT_EQ(trace(), Strings{"connected"});
    // The second chunk stops before the blank line that ends event 5, so the event is held until
    // the next feed brings it. The keep-alive comment with its blank line yields nothing, and
    // caught_up counts even with empty data.
    feed(0, "event: snapshot\ndata: {\"s\":1}\n\nid: 5\ndata: a\n");
    feed(0, "\n: keep-alive\n\ndata: no id\n\nevent: caught_up\ndata:\n\n");
    EXPECT_EQ(trace(),
              (Strings{"connected", "snapshot {\"s\":1}", "event 5 message a", "event - message no id", "caught_up"}));
    EXPECT_FALSE(collected.ended);
    EXPECT_EQ(requestCalls, (std::vector<RequestCall>{{std::nullopt, false}}));
    ASSERT_EQ(transport->requests.size(), 1u);
    const HTTPRequest& sent = transport->requests[0];
    EXPECT_EQ(sent.headers.value("Accept"), "text/event-stream");
    EXPECT_EQ(sent.headers.values("Accept").size(), 1u);
    EXPECT_EQ(sent.headers.value("Authorization"), "Bearer t1");
    EXPECT_FALSE(sent.headers.contains("Last-Event-ID"));
}

TEST_F(EventStreamFollowerTest, RequestTimeoutAndResumeHeader) {
    struct Case {
        double timeout;
        double sent;
    };
    // Values below 300 are expected to be raised to 330, while 300 and above pass unchanged: 299.5
    // sends 330, 300 sends 300. The script is empty, so each case gets the silent default stream.
    for (const Case& c : {Case{60, 330}, Case{299.5, 330}, Case{300, 300}, Case{900, 900}}) {
        SCOPED_TRACE(c.timeout);
        reset();
        requestTimeout = c.timeout;
        start(41);
        ASSERT_EQ(transport->requests.size(), 1u);
        EXPECT_EQ(transport->requests[0].timeoutSeconds, c.sent);
        EXPECT_EQ(transport->requests[0].headers.value("Last-Event-ID"), "41");
    }
}

TEST_F(EventStreamFollowerTest, AnswersThatAreNotStreamsEndFollowingWithoutRetry) {
    struct Case {
        int status;
        std::optional<std::string> contentType;
    };
    // The 200 fails on its content type alone, while 404 and 501 fail even with the right one. A
    // 501 is final here although a 503 is retried.
    const std::vector<Case> cases = {{200, "application/json"}, {204, std::nullopt}, {404, "text/event-stream"},
                                     {405, std::nullopt},       {406, "text/html"},  {501, "text/event-stream"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        reset();
        HTTPHeaders headers;
        if (c.contentType) headers.set("Content-Type", *c.contentType);
        transport->answer(c.status, headers);
        start();
        ASSERT_TRUE(collected.ended);
        EXPECT_EQ(streamError(), StreamError::notAStream(c.status));
        EXPECT_EQ(transport->requests.size(), 1u);
        EXPECT_TRUE(trace().empty());
    }
}

TEST(EventStreamRefusalTest, ReadFromErrorAnswers) {
    struct Case {
        std::int64_t status;
        std::string body;
        std::string code;
        bool retryable;
    };
    // Without a usable body the status decides: 5xx gives unavailable, 401 auth_required, the
    // other rows invalid_request, and only 5xx and 429 are retryable. A string code and a boolean
    // retryable in the body each override that on their own. The 409 row shows wrong types being
    // ignored, the 502 row a body that turns retrying off.
    const std::vector<Case> cases = {
        {503, "", "unavailable", true},
        {500, "<html>", "unavailable", true},
        {429, "", "invalid_request", true},
        {400, "", "invalid_request", false},
        {401, "", "auth_required", false},
        {400, R"({"error":{"code":"bad_filter","retryable":false}})", "bad_filter", false},
        {400, R"({"error":{"code":"busy","retryable":true}})", "busy", true},
        {503, R"({"error":{"code":"draining"}})", "draining", true},
        {409, R"({"error":{"code":7,"retryable":"yes"}})", "invalid_request", false},
        {502, R"({"error":{"code":"x","retryable":false}})", "x", false},
        {403, R"({"error":"forbidden"})", "invalid_request", false},
        {401, R"({"error":{"code":"session_revoked"}})", "session_revoked", false},
    };
    for (const auto& c : cases) {
        auto refusal = readRefusal(c.status, toBytes(c.body), 2.5);
        EXPECT_EQ(refusal.code, c.code) << c.status << " " << c.body;
        EXPECT_EQ(refusal.retryable, c.retryable) << c.status << " " << c.body;
        EXPECT_EQ(refusal.status, c.status);
        EXPECT_EQ(refusal.retryAfter, 2.5);
    }
}

TEST_F(EventStreamFollowerTest, RefusalsAreRetriedOrEndFollowing) {
    // The computed delays are 0.5, 1 and 2. The 7 replaces the 0.5, the date leaves the 1, and
    // 0.25 is shorter than 2, so 2 stays. The 400 is not retryable and ends following.
    transport->answer(503, {{"Retry-After", "7"}});
    transport->answer(429, {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}});
    transport->answer(503, {{"Retry-After", "0.25"}}, {R"({"error":{"code":"draining"})", "}"});
    transport->answer(400, {{"Content-Type", "application/json"}},
                      {R"({"error":{"code":"bad_filter","retryable":false}})"});
    start();
    // Retry-After wins when it is longer than the backoff, an HTTP date counts as absent.
    EXPECT_EQ(pauses, (std::vector<double>{7, 1, 2}));
    EXPECT_EQ(streamError(), StreamError::refused("bad_filter", 400));
    EXPECT_EQ(transport->requests.size(), 4u);
    EXPECT_EQ(trace(), (Strings{"reconnecting 7", "reconnecting 1", "reconnecting 2"}));
}

TEST_F(EventStreamFollowerTest, UnauthorisedIsRetriedOnceWithAFreshToken) {
    // The first 401 costs a normal pause of 0.5 s and makes the next request call ask for a
    // refresh. A second 401 in a row ends following with its own code.
    transport->answer(401, {}, {R"({"error":{"code":"token_expired"}})"});
    transport->answer(401, {}, {R"({"error":{"code":"token_expired"}})"});
    start();
    EXPECT_EQ(requestCalls, (std::vector<RequestCall>{{std::nullopt, false}, {std::nullopt, true}}));
    EXPECT_EQ(trace(), Strings{"reconnecting 0.5"});
    EXPECT_EQ(streamError(), StreamError::refused("token_expired", 401));

    // An accepted connection clears the mark: the next 401 is retried again.
    reset();
    // The steps are a 401, a refresh, a stream that delivers id 3 and closes, a 401 with the flag
    // back at false, a second refresh and the final 401. The resume id 3 survives the refusal in
    // between.
    transport->answer(401, {});
    transport->answerStream({"id: 3\ndata: x\n\n"}, true);
    transport->answer(401, {});
    transport->answer(401, {});
    start();
    EXPECT_EQ(requestCalls,
              (std::vector<RequestCall>{{std::nullopt, false}, {std::nullopt, true}, {3, false}, {3, true}}));
    EXPECT_EQ(streamError(), StreamError::refused("auth_required", 401));

    // A revoked session ends following at once.
    reset();
    // The code outweighs the flag: the body says retryable, yet no refresh is tried.
    transport->answer(401, {}, {R"({"error":{"code":"session_revoked","retryable":true}})"});
    start();
    EXPECT_EQ(streamError(), StreamError::refused("session_revoked", 401));
    EXPECT_EQ(transport->requests.size(), 1u);
}

TEST_F(EventStreamFollowerTest, ResumesAfterTheLastDeliveredIdAndDropsReplays) {
    // The unnumbered event leaves the resume id at 6. On the second connection 5 and 6 are not
    // above it and are dropped, but the unnumbered one has nothing to compare and is delivered
    // again.
    transport->answerStream({"id: 5\ndata: a\n\nid: 6\ndata: b\n\ndata: plain\n\n"}, true);
    transport->answerStream({"id: 5\ndata: a\n\nid: 6\ndata: b\n\ndata: plain\n\nid: 7\ndata: c\n\n"});
    start();
    EXPECT_EQ(trace(), (Strings{"connected", "event 5 message a", "event 6 message b", "event - message plain",
                                "reconnecting 0.5", "connected", "event - message plain", "event 7 message c"}));
    ASSERT_EQ(transport->requests.size(), 2u);
    EXPECT_EQ(transport->requests[1].headers.value("Last-Event-ID"), "6");

    // A resume id given by the caller filters from the start; a smaller id later is dropped too.
    reset();
    // 9 equals the given id and is dropped, 10 raises the mark, and 2 lies below it.
    transport->answerStream({"id: 9\ndata: old\n\nid: 10\ndata: new\n\nid: 2\ndata: older\n\n"});
    start(9);
    EXPECT_EQ(trace(), (Strings{"connected", "event 10 message new"}));
}

TEST_F(EventStreamFollowerTest, PlannedReconnectAndErrorFrames) {
    // "reconnect": a new request at once, without reconnecting or pause; the rest of the chunk is not delivered.
    transport->answerStream({"id: 1\ndata: a\n\nevent: reconnect\ndata: x\n\nid: 2\ndata: b\n\n"});
    // "error" with "auth_required": the same, with the refresh flag.
    transport->answerStream({"event: error\ndata: {\"code\":\"auth_required\"}\n\nid: 3\ndata: c\n\n"});
    // A retryable error frame is retried after a pause.
    transport->answerStream({"event: error\ndata: {\"code\":\"overloaded\",\"retryable\":true}\n\n"});
    // An error frame whose data is not JSON ends following with "unavailable".
    transport->answerStream({"event: error\ndata: oops\n\n"});
    start();
    EXPECT_EQ(trace(),
              (Strings{"connected", "event 1 message a", "connected", "connected", "reconnecting 0.5", "connected"}));
    // The resume id stays at 1, since ids 2 and 3 sat behind the control frames and were never
    // delivered. Advancing to them would lose those events.
    EXPECT_EQ(requestCalls, (std::vector<RequestCall>{{std::nullopt, false}, {1, false}, {1, true}, {1, false}}));
    EXPECT_EQ(pauses, std::vector<double>{0.5});
    EXPECT_EQ(streamError(), StreamError::refused("unavailable", 0));

    reset();
    // With no retryable field, an error frame is final.
    transport->answerStream({"event: error\ndata: {\"code\":\"not_allowed\"}\n\n"});
    start();
    EXPECT_EQ(streamError(), StreamError::refused("not_allowed", 0));
}

TEST_F(EventStreamFollowerTest, BackoffScheduleUnderABudget) {
    budget = 60;
    for (int i = 0; i < 40; ++i) transport->fail(HTTPError(HTTPError::Kind::network, "refused"));
    start();
    // 0.5, 1, 2, 4, then 4 s until the time left in the window is no longer greater than the next delay.
    std::vector<double> expected = {0.5, 1, 2};
    // The clock moves only by the pauses: 0.5 + 1 + 2 and thirteen times 4 make 55.5, which leaves
    // 4.5 s, enough for one more pause of 4 s. At 59.5 only 0.5 s is left, so following ends after
    // 17 pauses and 18 requests.
    for (int i = 0; i < 14; ++i) expected.push_back(4);
    EXPECT_EQ(pauses, expected);
    EXPECT_EQ(streamError(), StreamError::gatewayBusy());
    EXPECT_EQ(transport->requests.size(), expected.size() + 1);

    // Jitter multiplies every computed delay; without a budget following goes on.
    reset();
    budget.reset();
    jitter = 1.1;
    for (int i = 0; i < 5; ++i) transport->fail(Error("open failed"));
    start();
    ASSERT_EQ(pauses.size(), 5u);
    // Jitter is applied after the cap of 4 s, so 4 becomes 4.4 rather than being cut back to 4.
    const double expectedJittered[] = {0.55, 1.1, 2.2, 4.4, 4.4};
    for (std::size_t i = 0; i < pauses.size(); ++i) EXPECT_DOUBLE_EQ(pauses[i], expectedJittered[i]);
    EXPECT_FALSE(collected.ended);
    EXPECT_EQ(trace().back(), "connected");
}

TEST(StreamBackoffTest, DelaysBudgetAndReset) {
    const MonotonicTime t0{std::chrono::seconds(100)};
    // The window of 5 s opens at t0. delay() is told the moment by its caller, so the first three
    // calls all see the full 5 s whatever delays they return.
    StreamBackoff backoff(t0, 5.0);
    EXPECT_EQ(backoff.delay(std::nullopt, t0, 1.0), 0.5);
    EXPECT_EQ(backoff.delay(0.2, t0, 1.0), 1.0);  // a shorter retry-after does not shorten it
    EXPECT_EQ(backoff.delay(3.0, t0, 1.0), 3.0);  // a longer one wins
    EXPECT_EQ(backoff.attempt, 3);
    EXPECT_EQ(backoff.delay(std::nullopt, t0 + std::chrono::seconds(1), 1.0), std::nullopt);  // 4 s >= 5 - 1
    EXPECT_EQ(backoff.attempt, 3);                                                            // not counted
    // The refused call left attempt at 3, so the base is still 4 s. Jitter 0.5 makes it 2, less
    // than the 4.001 s left.
    EXPECT_EQ(backoff.delay(std::nullopt, t0 + std::chrono::milliseconds(999), 0.5), 2.0);
    // Opens a new window at 50 s: at 54 s one second is left, which covers 0.5. Measured from t0,
    // the 5 s would be long over.
    backoff.reset(t0 + std::chrono::seconds(50));
    EXPECT_EQ(backoff.attempt, 0);
    EXPECT_EQ(backoff.delay(std::nullopt, t0 + std::chrono::seconds(54), 1.0), 0.5);
}

TEST_F(EventStreamFollowerTest, ProgressAndLongAttemptsRestartTheSchedule) {
    transport->fail(Error("down"));
    transport->fail(Error("down"));
    // The two failures opened no connection, so this stream, the third request, is connection(0).
    transport->answerStream();
    start();
    EXPECT_EQ(pauses, (std::vector<double>{0.5, 1}));
    // The stream lives 30 s and closes normally: not a quick failure.
    clock.advance(std::chrono::seconds(30));
    connection(0).close();
    loop.runUntilIdle();
    EXPECT_EQ(pauses, (std::vector<double>{0.5, 1, 0.5}));

    // A quick close after a new id also restarts it.
    transport->fail(Error("down"));
    // The failure is queued before the close so that the reconnect meets it. The new id restarts
    // the schedule, giving 0.5 for the close and 1 for the failure; without the restart they would
    // be 1 and 2.
    feed(1, "id: 1\ndata: a\n\n");
    connection(1).close();
    loop.runUntilIdle();
    EXPECT_EQ(pauses, (std::vector<double>{0.5, 1, 0.5, 0.5, 1}));
}

TEST_F(EventStreamFollowerTest, FailuresOfTheRequestFunctionAndTransportAreRetried) {
    // A failing request function is retried with the same refresh flag: false at first, true after a 401.
    failingCalls = {1, 3};
    // Call 1 fails, call 2 is answered with this 401, call 3 asks for a refresh and fails, and
    // call 4 gets the silent stream. Only calls 2 and 4 reach the transport, and the three
    // setbacks share one schedule: 0.5, 1, 2.
    transport->answer(401, {});
    start();
    EXPECT_EQ(requestCalls,
              (std::vector<RequestCall>{
                  {std::nullopt, false}, {std::nullopt, false}, {std::nullopt, true}, {std::nullopt, true}}));
    EXPECT_EQ(pauses, (std::vector<double>{0.5, 1, 2}));
    EXPECT_EQ(trace().back(), "connected");
    EXPECT_EQ(transport->requests.size(), 2u);

    // The body failing mid-stream is retried; an answer that is not HTTP ends following unchanged.
    reset();
    transport->answerStream({"data: a\n\n"});
    transport->fail(StreamError::transport("no_http_response"));
    start();
    connection(0).fail(std::make_exception_ptr(HTTPError(HTTPError::Kind::network, "reset")));
    loop.runUntilIdle();
    EXPECT_EQ(trace(), (Strings{"connected", "event - message a", "reconnecting 0.5"}));
    EXPECT_EQ(streamError(), StreamError::transport("no_http_response"));
}

TEST_F(EventStreamFollowerTest, BrokenFramingEndsFollowing) {
    std::string manyDataLines;
    // Comes to 1.1 million characters of data with no blank line, so the event never ends and the
    // limit has to be noticed while it is still being gathered.
    for (int i = 0; i < 1100; ++i) manyDataLines += "data: " + std::string(1000, 'x') + "\n";
    struct Case {
        std::string chunk;
        std::string text;
    };
    // Each chunk begins with a complete, valid event that must be held back with the rest. The
    // first bad line is lineLimit plus the six characters of its "data: " prefix. In the second,
    // 0xC3 opens a two-byte sequence that 0x28 cannot continue.
    const std::vector<Case> cases = {
        {"id: 1\ndata: early\n\ndata: " + std::string(ServerEventBytes::lineLimit, 'x') + "\n", "line_too_long"},
        {"id: 1\ndata: early\n\ndata: \xC3\x28\n\n", "invalid_utf8"},
        // One event's data lines past the data limit, each line short.
        {"id: 1\ndata: early\n\n" + manyDataLines, "invalid_response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        transport->answerStream({c.chunk});
        start();
        EXPECT_EQ(streamError(), StreamError::transport(c.text));
        // Nothing of the failing chunk was delivered, and no reconnect was tried.
        EXPECT_EQ(trace(), Strings{"connected"});
        EXPECT_EQ(transport->requests.size(), 1u);
    }
}

TEST_F(EventStreamFollowerTest, AStopAnswerEndsFollowingRightAfterTheThingItCameFor) {
    // This refusal takes connection index 0, so the stream checked at the end is connection(1).
    transport->answer(503, {});
    transport->answerStream({"data: a\n\nevent: caught_up\ndata:\n\ndata: after\n\n"});
    // Asking to stop after reconnecting and connected counts for nothing.
    start(std::nullopt, [](const StreamEvent& e) { return describe(e) != "event - message a"; });
    // The consumer asks to stop at everything but message a, so caught_up is the first stop that
    // counts, and the event behind it in the same chunk is not delivered.
    EXPECT_TRUE(collected.ended);
    EXPECT_FALSE(collected.error);
    EXPECT_EQ(trace(), (Strings{"reconnecting 0.5", "connected", "event - message a", "caught_up"}));
    // The connection was let go.
    EXPECT_TRUE(connection(1).terminated());
}

TEST_F(EventStreamFollowerTest, ConsumerGoingAwayStopsFollowing) {
    // During a pause: nothing more is yielded and no further request is made.
    sleepingPause = true;
    // The pause now waits on the clock, so start() returns with the follower asleep in its 0.5 s.
    transport->fail(Error("down"));
    start();
    EXPECT_EQ(trace(), Strings{"reconnecting 0.5"});
    consumer.cancel();
    loop.runUntilIdle();
    // Well past the 0.5 s, so a timer left behind would have fired and led to a second request.
    loop.advance(std::chrono::seconds(10));
    EXPECT_EQ(transport->requests.size(), 1u);
    EXPECT_TRUE(collected.ended);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // While connected: the body is let go.
    reset();
    start();
    EXPECT_FALSE(connection(0).terminated());
    consumer.cancel();
    loop.runUntilIdle();
    EXPECT_TRUE(connection(0).terminated());
    EXPECT_EQ(transport->requests.size(), 1u);
}

TEST_F(EventStreamFollowerTest, AFailingPauseEndsFollowingWithItsFailure) {
    // A failure of the pause itself is not retried: it reaches the caller as it was thrown, not
    // turned into a StreamError.
    pauseFailure = std::make_exception_ptr(Error("clock gone"));
    transport->fail(Error("down"));
    start();
    ASSERT_TRUE(collected.error);
    try {
        std::rethrow_exception(collected.error);
    } catch (const StreamError&) {
        ADD_FAILURE() << "a StreamError";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "clock gone");
    }
}

// Work a consumer hands back: holds the follower for a second, then reads the view it was given.
Task<void> holdThenRead(ManualClock* clock, std::string_view data, std::vector<std::string>* seen, bool fail) {
    // data still points into the event the follower handed out. Reading it only after the sleep
    // shows that the event is kept while the work runs.
    co_await sleepFor(*clock, seconds(1));
    seen->push_back("work " + std::string(data));
    if (fail) throw Error("save failed");
}

TEST_F(EventStreamFollowerTest, TheConsumersWorkIsAwaitedBeforeTheNextRead) {
    std::vector<std::string> seen;
    // Bypasses start(), whose consumer gets a copy of each event, since the work here has to read
    // the borrowed text itself.
    auto consume = [this, &seen](const StreamEventView& view) -> EventStreamFollower::Reply {
        seen.push_back(describe(view.owned()));
        if (view.kind != StreamEvent::Kind::event || view.event.data != "slow") return false;
        return {false, holdThenRead(&clock, view.event.data, &seen, false)};
    };
    consumer = spawn(loop, followInto(follower(), std::nullopt, request(), consume, &collected));
    loop.runUntilIdle();
    // The work's view still reads its event although the next chunk is waiting, and nothing after it is
    // delivered before the work ends.
    feed(0, "id: 1\ndata: slow\n\nid: 2\ndata: next\n\n");
    feed(0, "id: 3\ndata: later\n\n");
    EXPECT_EQ(seen, (Strings{"connected", "event 1 message slow"}));
    loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(seen, (Strings{"connected", "event 1 message slow", "work slow", "event 2 message next",
                             "event 3 message later"}));
    EXPECT_FALSE(collected.ended);
}

TEST_F(EventStreamFollowerTest, AFailingConsumerEndsFollowingWithItsFailure) {
    // Runs twice: first the consumer itself throws, then the work it returned throws after its
    // sleep of one second.
    for (const bool inWork : {false, true}) {
        SCOPED_TRACE(inWork);
        reset();
        std::vector<std::string> seen;
        auto consume = [this, &seen, inWork](const StreamEventView& view) -> EventStreamFollower::Reply {
            if (view.kind != StreamEvent::Kind::event) return false;
            if (!inWork) throw Error("save failed");
            return {false, holdThenRead(&clock, view.event.data, &seen, true)};
        };
        transport->answerStream({"id: 1\ndata: a\n\nid: 2\ndata: b\n\n"});
        consumer = spawn(loop, followInto(follower(), std::nullopt, request(), consume, &collected));
        loop.runUntilIdle();
        loop.advance(std::chrono::seconds(1));
        ASSERT_TRUE(collected.ended);
        ASSERT_TRUE(collected.error);
        // Together with the check above, an empty result means the error kept its own type.
        EXPECT_FALSE(streamError());
        try {
            std::rethrow_exception(collected.error);
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "save failed");
        }
        // Not retried, and nothing after the failing event was taken.
        EXPECT_EQ(transport->requests.size(), 1u);
        EXPECT_TRUE(pauses.empty());
        EXPECT_EQ(seen, inWork ? Strings{"work a"} : Strings{});
    }
}

// ---- against a real server ----

Task<HTTPRequest> liveRequest(testing::LoopbackServer* server) {
    HTTPRequest request;
    request.url = server->url("/events");
    request.timeoutSeconds = 10;
    co_return request;
}

// The pause returns at once: the test does not wait on the wall clock.
Task<void> recordLivePause(std::vector<double>* pauses, double delay) {
    pauses->push_back(delay);
    co_return;
}

// The server's side of the live test, one step for each thing the follower delivers.
struct LiveScript {
    testing::LoopbackServer* server;
    std::vector<std::string> seen;
    // Holds one entry per connection, empty where the header was absent. Even an empty entry marks
    // the first connection as taken, which is how take() tells the two connected steps apart.
    std::vector<std::optional<std::string>> resumeHeaders;
    std::shared_ptr<testing::ChunkWriter> stream;

    void openStream() {
        stream = server->waitForStream();
        if (!stream) throw Error("no stream");
        resumeHeaders.push_back(stream->request().header("Last-Event-ID"));
    }

    // The follower calls this on each delivery, so server and client move in step: the next write
    // waits until the previous event has arrived. The answer is true only for id 4, which stops
    // the follower.
    bool take(const StreamEventView& view) {
        seen.push_back(describe(view.owned()));
        const std::string& last = seen.back();
        if (last == "connected" && resumeHeaders.empty()) {
            openStream();
            stream->write("id: 1\ndata: one\n\n");
        } else if (last == "event 1 message one") {
            stream->write("id: 2\nda");  // one event in two chunks
            stream->write("ta: two\n\n");
        } else if (last == "event 2 message two") {
            // Breaks the connection off. Event 2 has already been delivered, so the next request
            // has to resume after 2.
            stream->abort();
        } else if (last == "connected") {
            openStream();
            // Event 2 is a replay that must be dropped, so seen goes straight from connected to
            // event 3.
            stream->write("id: 2\ndata: two\n\nid: 3\ndata: three\n\n");
        } else if (last == "event 3 message three") {
            // CRLF line ends must be read like the bare LF used before.
            stream->write("id: 4\r\ndata: four\r\n\r\n");
        }
        return view.kind == StreamEvent::Kind::event && view.event.id == 4;
    }
};

TEST(EventStreamFollowerLiveTest, FollowsALoopbackStreamAcrossADroppedConnection) {
    // Locals are destroyed in reverse order, so the server and the session outlive the transport,
    // follower and script that use them.
    testing::LoopbackServer server;
    server.routeStream("GET", "/events", 200, {{"Content-Type", "text/event-stream"}});
    server.start();
    HTTPSession session;
    auto transport = std::make_shared<URLSessionStreamTransport>(session);
    RunLoop loop;
    std::vector<double> pauses;
    // The clock is real, but the pause returns at once and jitter is fixed at 1, so the single
    // delay is exactly 0.5.
    EventStreamFollower follower(
        transport, std::nullopt, [&loop] { return loop.clock().monotonicNow(); },
        [&pauses](double delay) { return recordLivePause(&pauses, delay); }, [] { return 1.0; });
    LiveScript script{.server = &server};
    loop.runUntilDone(follower.followInto(
        std::nullopt, [&server](std::optional<std::int64_t>, bool) { return liveRequest(&server); },
        [&script](const StreamEventView& view) { return script.take(view); }));
    EXPECT_EQ(script.seen, (Strings{"connected", "event 1 message one", "event 2 message two", "reconnecting 0.5",
                                    "connected", "event 3 message three", "event 4 message four"}));
    EXPECT_EQ(script.resumeHeaders, (std::vector<std::optional<std::string>>{std::nullopt, "2"}));
    EXPECT_EQ(pauses, std::vector<double>{0.5});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Accept"), "text/event-stream");
}

}  // namespace
}  // namespace orvan
