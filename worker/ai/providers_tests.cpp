/*
 * Runs the Providers client against an HTTP server on loopback and checks the requests it sends,
 * the events it delivers and the errors it throws. A test sets routes on the server, builds a
 * client and an access from the fixture, makes a blocking call, then reads the server's request
 * log and the fixture's lists. The client's clock and sleep are the fixture's, so waits take no
 * real time and can be compared exactly. An access that carries "operation_id" goes straight to
 * following that operation; without one, the client creates the operation first. The first tests
 * need no server and call the static and free functions directly.
 */
#include "worker/ai/providers.h"

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "tests/support/LoopbackServer.h"
#include "tests/support/PacedBodyServer.h"
#include "worker/ai/http_client.h"
#include "worker/ai/provider_error.h"

namespace orvan::worker {
namespace {

using Json = nlohmann::json;
using orvan::testing::LoopbackRequest;
using orvan::testing::LoopbackResponse;
using orvan::testing::LoopbackServer;

// Runs f and hands back the ProviderError by value, so one expression can go on to its code or
// detail. An exception of another type passes through and fails the test at the call.
template <class F>
ProviderError provider_error(F&& f) {
    try {
        f();
    } catch (const ProviderError& e) {
        return e;
    }
    // ADD_FAILURE marks the test failed but carries on, which a function with a return value
    // needs; the "none" error then lets the caller's comparison run.
    ADD_FAILURE() << "no ProviderError";
    return ProviderError("none");
}

// A platform on loopback, a fake monotonic clock that the client's waits advance, and the events it yielded.
class PlatformTest : public ::testing::Test {
protected:
    // The counter is shared by all tests of the process, so each gets a token of its own and
    // nothing kept under one test's token can answer for the next.
    void SetUp() override {
        server.start();
        static std::atomic<int> serial{0};
        token = "token-" + std::to_string(++serial);
    }

    // Leaves http null, so these clients use the shared HttpClient. The lambdas capture the
    // fixture, so a client must not outlive its test.
    Providers providers() {
        ProvidersEnvironment environment;
        environment.now = [this] { return clock; };
        // Returns at once but moves the clock by the full wait, so the client's time limits run as
        // if it had slept.
        environment.sleep = [this](double seconds) {
            sleeps.push_back(seconds);
            clock += seconds;
        };
        return Providers(platform_base(server.baseURL()), environment);
    }

    // Fields in extra are added to the defaults, and replace one of the same name.
    Access access(Json extra = Json::object()) {
        Json value = {{"access_token", token}, {"run_id", "run-1"}};
        value.update(extra);
        Access a;
        a.value = value;
        return a;
    }

    // Never stops a stream, and appends to the one list without clearing it, so a second call in
    // the same test adds to the first one's events.
    EventSink collect() {
        return [this](const StreamEvent& event) {
            events.push_back(event);
            return true;
        };
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.kind == "text") out.push_back(e.value.get<std::string>());
        return out;
    }

    // Rows go out as given: a bare array or an object holding them under "items". The tests use
    // both shapes, and the client reads both.
    void route_models(Json rows) { server.route("GET", "/v1/models", 200, rows.dump()); }

    LoopbackServer server;
    std::string token;
    // In seconds. It moves by the client's waits and by what a test adds, so elapsed time is
    // exact.
    double clock = 1000;
    std::vector<double> sleeps;
    std::vector<StreamEvent> events;
};

// Writes the id twice, as the stream's id line and as a string inside the data. The two must
// agree: the client discards a frame where they differ, as the broken-frame test shows.
std::string frame(int id, std::string_view kind, Json data) {
    return "id: " + std::to_string(id) + "\nevent: " + std::string(kind) +
           "\ndata: " + Json{{"id", std::to_string(id)}, {"kind", kind}, {"data", data}}.dump() + "\n\n";
}

// Has no id line, so a snapshot gives no position to resume from; it reports the state of the
// operation as a whole.
std::string snapshot_frame(Json operation) {
    return "event: snapshot\ndata: " + Json{{"operation", operation}}.dump() + "\n\n";
}

// Ends a follow. The last snapshot received before it then decides the closing events or the
// error.
const std::string kCaughtUp = "event: caught_up\ndata: {}\n\n";
// "usage" becomes the charge event, and "max_output_tokens" is copied into the completion event.
const Json kSucceeded = {{"execution", "succeeded"}, {"usage", {{"input_tokens", 5}}}, {"max_output_tokens", 100}};

// Plain http is for the two loopback names alone; the port and path are kept, while every trailing
// slash goes, so "base//" becomes "base".
TEST(PlatformAddress, AcceptsHttpsAndLoopbackHttpOnly) {
    EXPECT_EQ(platform_base("http://localhost:8080/"), "http://localhost:8080");
    EXPECT_EQ(platform_base("https://example.org/base//"), "https://example.org/base");
    EXPECT_EQ(platform_base("http://127.0.0.1:9"), "http://127.0.0.1:9");
    EXPECT_EQ(platform_base(std::nullopt), platform_base(""));
    EXPECT_TRUE(platform_base(std::nullopt).starts_with("https://"));
    // The entries break different rules: http to a named host, http to a private address that is
    // not loopback, user information, a query, another scheme even on loopback, and text that is
    // no address.
    for (const char* refused : {"http://example.org", "http://10.0.0.1", "https://user:pw@example.org",
                                "https://example.org/?q=1", "ftp://127.0.0.1", "not a url"})
        EXPECT_THROW(platform_base(std::string(refused)), PlatformAddressError) << refused;
}

// The platform's code is kept if it is well formed; otherwise the error is "platform_unavailable".
// Whether it can be retried may come from the body's flag or without one.
TEST(ProviderErrors, CheckReadsThePlatformsReply) {
    struct Case {
        long status;
        std::string body;
        std::string code;
        bool retryable;
        Json detail;
    };
    // One value of 101 characters for a detail field that would otherwise be short.
    const std::string long_text(101, 'x');
    // "oops" is not JSON, "bad code!" is no valid code, and the last "error" is a string instead
    // of an object, so all three lose their code; the 429 can still be retried. Of the four detail
    // fields in the quota row just the short "usage_type" survives: the long "resets_at", the
    // number and the prompt are dropped.
    const std::vector<Case> cases = {
        {503, R"({"error":{"code":"spending_paused"}})", "spending_paused", true, Json::object()},
        {500, "oops", "platform_unavailable", false, Json::object()},
        {400, R"({"error":{"code":"bad code!"}})", "platform_unavailable", false, Json::object()},
        {400,
         R"({"error":{"code":"quota","retryable":true,"detail":{"usage_type":"t","resets_at":")" + long_text +
             R"(","limit_units":3,"prompt":"secret"}}})",
         "quota", true, Json{{"usage_type", "t"}}},
        {429, R"({"error":"busy"})", "platform_unavailable", true, Json::object()},
    };
    for (const auto& c : cases) {
        const auto error = provider_error([&] { Providers::check(c.status, c.body); });
        EXPECT_EQ(error.code(), c.code) << c.body;
        EXPECT_EQ(error.retryable(), c.retryable) << c.body;
        EXPECT_EQ(error.detail(), c.detail) << c.body;
    }
    // A success passes without its body being read as JSON, since 204 has none.
    EXPECT_NO_THROW(Providers::check(204, ""));
}

TEST(ProviderErrors, CompletionOfTheLastSnapshot) {
    std::vector<StreamEvent> got;
    const EventSink sink = [&](const StreamEvent& e) {
        got.push_back(e);
        return true;
    };
    EXPECT_EQ(provider_error([&] {
                  Providers::completion({{"execution", "failed"}, {"error_code", "content_refused"}}, sink);
              }).code(),
              "content_refused");
    // A stream that ended without a snapshot has no known outcome and counts as incomplete output.
    EXPECT_EQ(provider_error([&] { Providers::completion(Json(), sink); }).code(), "output_incomplete");
    // Running out of output tokens is the failure that does not throw here: it becomes a
    // completion event, and the reader of the events decides. The limit is null because this
    // snapshot names none, and without usage there is no charge event.
    Providers::completion({{"execution", "failed"}, {"error_code", "output_incomplete"}}, sink);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0],
              (StreamEvent{"completion", {{"stop_reason", "max_output_tokens"}, {"max_output_tokens", nullptr}}}));
    got.clear();
    Providers::completion(kSucceeded, sink);
    // The charge comes before the completion, so a reader that stops at the completion has already
    // seen the usage.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (StreamEvent{"charge", {{"input_tokens", 5}}}));
    EXPECT_EQ(got[1], (StreamEvent{"completion", {{"stop_reason", "end"}, {"max_output_tokens", 100}}}));
}

// The rows differ in one property each, so each refusal has a single cause. A row that is not
// callable gives its own "reason" as the code, or "model_paused" if it has none.
TEST_F(PlatformTest, ModelChecksAndCatalogueCache) {
    route_models({{"items",
                   {{{"id", "m"}, {"kind", "chat"}, {"callable", true}, {"capabilities", {"effort"}}},
                    {{"id", "h"}, {"kind", "chat"}, {"callable", true}, {"hidden", true}},
                    {{"id", "p"}, {"kind", "chat"}, {"callable", false}},
                    {{"id", "r"}, {"kind", "chat"}, {"callable", false}, {"reason", "model_retired"}},
                    {{"id", "i"}, {"kind", "image"}, {"callable", true}}}}});
    auto client = providers();
    EXPECT_EQ(client.model(access(), "m", "chat")["id"], "m");
    EXPECT_EQ(provider_error([&] { client.model(access(), "x", "chat"); }).code(), "model_not_found");
    EXPECT_EQ(provider_error([&] { client.model(access(), "h", "chat"); }).code(), "model_hidden");
    EXPECT_EQ(provider_error([&] { client.model(access(), "p", "chat"); }).code(), "model_paused");
    EXPECT_EQ(provider_error([&] { client.model(access(), "r", "chat"); }).code(), "model_retired");
    EXPECT_EQ(provider_error([&] { client.model(access(), "i", "chat"); }).code(), "parameter_unsupported");
    // The kind fits, but "vision" is not among the model's capabilities, which gives the same code
    // as a wrong kind.
    EXPECT_EQ(provider_error([&] { client.model(access(), "m", "chat", {"vision"}); }).code(), "parameter_unsupported");
    EXPECT_EQ(server.requestCount(), 1u);  // one catalogue fetch served all of them
    // The list was fetched at 1000; at 1301 it is too old and the next lookup fetches it again.
    clock += 301;
    client.model(access(), "m", "chat");
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer " + token);
    // Turns the list of capability names into a record with a value for each: "effort" brings its
    // levels and a default, and what the row does not list, such as "walkthrough", is false.
    const auto record = Providers::model_record({{"id", "m"}, {"kind", "chat"}, {"capabilities", {"effort", "tools"}}});
    EXPECT_EQ(record["capabilities"]["effort_levels"], Json({"low", "medium", "high"}));
    EXPECT_EQ(record["capabilities"]["default_effort"], "medium");
    EXPECT_EQ(record["capabilities"]["search"], true);
    EXPECT_EQ(record["capabilities"]["walkthrough"], false);
}

// No route is set and the count stays at zero, so the refusal comes even before the model list is
// fetched.
TEST_F(PlatformTest, ConversationShapeIsCheckedBeforeAnyRequest) {
    auto client = providers();
    Json many = Json::array();
    // All 65 are user messages, so the conversation ends as it should and its length is what is
    // refused.
    for (int i = 0; i < 65; ++i) many.push_back({{"role", "user"}, {"content", "q"}});
    // A named variable, because events takes the access by non-const reference and a temporary
    // would not bind.
    auto a = access();
    EXPECT_EQ(provider_error([&] { client.events(a, "m", many, {}, collect()); }).code(), "model_limit_exceeded");
    const Json ends_with_assistant = {{{"role", "user"}, {"content", "q"}}, {{"role", "assistant"}, {"content", "a"}}};
    EXPECT_EQ(provider_error([&] { client.events(a, "m", ends_with_assistant, {}, collect()); }).code(),
              "model_limit_exceeded");
    EXPECT_EQ(server.requestCount(), 0u);
}

// A whole answer: the operation is created with its payload and key, then followed to its end.
TEST_F(PlatformTest, StartsAnOperationAndFollowsItToTheEnd) {
    // The model's limit of 500 is below the 800 the options ask for further down, so the request
    // must carry 500.
    route_models({{{"id", "m"},
                   {"kind", "chat"},
                   {"callable", true},
                   {"capabilities", {"effort", "structured_output"}},
                   {"max_output_tokens", 500},
                   {"max_input_bytes", 1000}}});
    // The slash checks that such an id still leads to its own event stream.
    server.route("POST", "/v1/ai/operations", 201, R"({"id":"op/1"})");
    // The snapshot comes first, yet its charge and completion are delivered last, after
    // "caught_up". The "accepted" frame yields no event, so the total is six: operation, text,
    // tool step, text, charge, completion.
    server.route("GET", "/v1/ai/operations/op/1/events", 200,
                 snapshot_frame(kSucceeded) + frame(1, "delta", {{"text", "Hel"}}) +
                     frame(2, "tool_call", {{"name", "read_file"}}) + frame(3, "delta", {{"text", "lo"}}) +
                     frame(4, "accepted", {{"x", 1}}) + kCaughtUp,
                 {{"Content-Type", "text/event-stream"}});
    auto a = access({{"account_id", "acct"}});
    std::vector<std::string> created;
    a.on_operation = [&](const std::string& id) { created.push_back(id); };
    EventsOptions options;
    options.system = "Be brief.";
    options.max_tokens = 800;
    options.output_schema = Json{{"type", "object"}};
    auto client = providers();
    const Json messages = Json::array({{{"role", "user"}, {"content", "Hi"}}});
    EXPECT_TRUE(client.events(a, "m", messages, options, collect()));
    EXPECT_EQ(created, std::vector<std::string>{"op/1"});
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0], (StreamEvent{"operation", "op/1"}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Hel", "lo"}));
    // A tool call without arguments is delivered with an empty object, so readers find the field
    // either way.
    EXPECT_EQ(events[2], (StreamEvent{"tool_step", {{"name", "read_file"}, {"arguments", Json::object()}}}));
    EXPECT_EQ(events[4].kind, "charge");
    EXPECT_EQ(events[5].kind, "completion");

    const auto requests = server.requests();
    // In order: the model list, the creation, the event stream.
    ASSERT_EQ(requests.size(), 3u);
    const auto& create = requests[1];
    // kSourcePrefix followed by the access's run_id. The key depends on the run alone, so creating
    // again for the same run repeats the same key.
    EXPECT_EQ(create.header("Idempotency-Key"), "orvan:canvas:run:run-1");
    const Json body = Json::parse(create.body);
    EXPECT_EQ(body["source_id"], "orvan:canvas:run:run-1");
    EXPECT_EQ(body["feature"], "canvas");
    EXPECT_EQ(body["max_output_tokens"], 500);
    EXPECT_EQ(body["effort"], "medium");
    EXPECT_EQ(body["cache_system"], true);
    EXPECT_EQ(body["messages"][0], (Json{{"role", "system"}, {"content", "Be brief."}}));
    // Fields of the access stay out of the payload.
    EXPECT_FALSE(body.contains("account_id"));
    EXPECT_EQ(requests[2].header("Accept"), "text/event-stream");
    // The first connection has seen no event, so it names no position.
    EXPECT_EQ(requests[2].header("Last-Event-ID"), std::nullopt);
}

TEST_F(PlatformTest, CreationRetriesRateLimitsThreeTimes) {
    std::atomic<int> tries{0};
    // Atomic because the handler runs on another thread while the test's own thread is blocked in
    // the client call.
    std::atomic<int> limited_tries{3};
    server.route("POST", "/v1/ai/research", [&](const LoopbackRequest&, LoopbackResponse& response) {
        if (++tries <= limited_tries) {
            response.status = 429;
            response.body = R"({"error":{"code":"rate_limited"}})";
        } else {
            response.body = R"({"id":"op-r"})";
        }
    });
    server.route("GET", "/v1/ai/operations/op-r/events", 200, snapshot_frame(kSucceeded) + kCaughtUp);
    auto client = providers();
    auto a = access();
    const Json messages = {{{"role", "user"}, {"content", "q"}}};
    EXPECT_TRUE(client.research(a, messages, "pro", collect()));
    // One first attempt and three retries, after 1, 2 and 4 seconds; the fourth attempt is the
    // first one the handler lets through.
    EXPECT_EQ(tries, 4);
    EXPECT_EQ(sleeps, (std::vector<double>{1, 2, 4}));

    tries = 0;
    // More refusals than the client has attempts, so the fourth one's error reaches the caller,
    // with no wait after it.
    limited_tries = 10;
    sleeps.clear();
    EXPECT_EQ(provider_error([&] { client.research(a, messages, "pro", collect()); }).code(), "rate_limited");
    EXPECT_EQ(tries, 4);
    EXPECT_EQ(sleeps, (std::vector<double>{1, 2, 4}));
}

TEST_F(PlatformTest, FollowReconnectsAfterTheLastEventItSaw) {
    std::atomic<int> connection{0};
    server.route("GET", "/v1/ai/operations/a/events", [&](const LoopbackRequest&, LoopbackResponse& response) {
        const int n = ++connection;
        // Ends after event 3 without "caught_up", which the client takes as a dropped connection.
        if (n == 1) {
            response.body = snapshot_frame(kSucceeded) + frame(1, "delta", {{"text", "a"}}) +
                            frame(2, "delta", {{"text", "b"}}) + frame(3, "delta", {{"text", "c"}});
        } else if (n == 2) {
            // Event 3 is sent again and must not be delivered twice: the texts hold a single "c".
            response.body = frame(3, "delta", {{"text", "c"}}) + "event: reconnect\ndata: {}\n\n";
        } else {
            response.body = frame(4, "delta", {{"text", "d"}}) + snapshot_frame(kSucceeded) + kCaughtUp;
        }
    });
    auto client = providers();
    auto a = access({{"operation_id", "a"}});
    EXPECT_TRUE(client.events(a, "m", Json::array(), {}, collect()));
    EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c", "d"}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].header("Last-Event-ID"), "3");
    // Still 3, since the second connection brought nothing newer.
    EXPECT_EQ(requests[2].header("Last-Event-ID"), "3");
    // The drop and the reconnect frame each wait 0.5 s: every frame ends the outage.
    EXPECT_EQ(sleeps, (std::vector<double>{0.5, 0.5}));
}

TEST_F(PlatformTest, FollowRefreshesTheAccessOnceAfterASignInFailure) {
    std::atomic<int> rejections{1};
    server.route("GET", "/v1/ai/operations/b/events", [&](const LoopbackRequest&, LoopbackResponse& response) {
        // The post-decrement refuses exactly as many requests as were set: with 1, the first gets
        // 401 and the second is served.
        if (rejections-- > 0) {
            response.status = 401;
            response.body = R"({"error":{"code":"session_revoked"}})";
            return;
        }
        response.body = snapshot_frame(kSucceeded) + kCaughtUp;
    });
    struct Dispatch : AccessDispatch {
        int refreshed = 0;
        nlohmann::ordered_json refresh_access() override {
            return {{"access_token", "fresh-" + std::to_string(++refreshed)}};
        }
        void remember(const std::string&) override {}
    };
    // The test keeps its own share, so the reference below stays valid and the count runs on
    // across both accesses.
    auto owned = std::make_shared<Dispatch>();
    Dispatch& dispatch = *owned;
    auto client = providers();
    auto a = Access::through(Json{{"access_token", token}, {"run_id", "r"}, {"operation_id", "b"}}, owned);
    EXPECT_TRUE(client.events(a, "m", Json::array(), {}, collect()));
    EXPECT_EQ(dispatch.refreshed, 1);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer fresh-1");

    // Now the refreshed token is refused too. One refresh is all a follow gets, so the platform's
    // code is thrown and the count goes from 1 to 2.
    rejections = 2;
    auto again = Access::through(Json{{"access_token", token}, {"run_id", "r"}, {"operation_id", "b"}}, owned);
    EXPECT_EQ(provider_error([&] { client.events(again, "m", Json::array(), {}, collect()); }).code(),
              "session_revoked");
    EXPECT_EQ(dispatch.refreshed, 2);
    // The retry after a refresh is made at once, without the wait of a lost connection.
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(PlatformTest, FollowGivesUpAfterAMinuteWithoutConnection) {
    // Read while the server runs; once it has stopped nothing answers there, and every connection
    // attempt fails.
    const std::string base = server.baseURL();
    server.stop();
    ProvidersEnvironment environment;
    environment.now = [this] { return clock; };
    environment.sleep = [this](double s) {
        sleeps.push_back(s);
        clock += s;
    };
    Providers client(platform_base(base), environment);
    auto a = access({{"operation_id", "gone"}});
    EXPECT_EQ(provider_error([&] { client.events(a, "m", Json::array(), {}, collect()); }).code(), "result_pending");
    ASSERT_GE(sleeps.size(), 4u);
    EXPECT_EQ((std::vector<double>(sleeps.begin(), sleeps.begin() + 4)), (std::vector<double>{0.5, 1, 2, 4}));
    double waited = 0;
    // Failed attempts take no time on the fake clock, so the sum of the waits is the whole outage.
    // It reaches 60 with the last wait and not before, so the client gives up at the first chance
    // after a minute.
    for (double s : sleeps) waited += s;
    EXPECT_GE(waited, 60);
    EXPECT_LT(waited - sleeps.back(), 60);
}

TEST_F(PlatformTest, ErrorFrameEndsTheFollowAndBrokenFramesReconnect) {
    std::atomic<int> connection{0};
    server.route("GET", "/v1/ai/operations/c/events", [&](const LoopbackRequest&, LoopbackResponse& response) {
        // The id line says 1 and the data says 2, so the frame is dropped and the client
        // reconnects after 0.5 s. The error frame on the second connection is final and is not
        // retried.
        if (++connection == 1)
            response.body =
                "id: 1\nevent: delta\ndata: {\"id\":\"2\",\"kind\":\"delta\",\"data\":{\"text\":\"x\"}}\n\n";
        else
            response.body = R"(event: error
data: {"code":"content_refused"}

)";
    });
    auto client = providers();
    auto a = access({{"operation_id", "c"}});
    EXPECT_EQ(provider_error([&] { client.events(a, "m", Json::array(), {}, collect()); }).code(), "content_refused");
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(sleeps, (std::vector<double>{0.5}));
}

// The first piece reaches the caller while the platform still holds the stream open; stopping closes it.
TEST_F(PlatformTest, StreamedPiecesArriveAsTheyComeAndStoppingClosesTheConnection) {
    server.routeStream("GET", "/v1/ai/operations/d/events", 200, {{"Content-Type", "text/event-stream"}});
    auto client = providers();
    auto a = access({{"operation_id", "d"}});
    std::vector<std::string> pieces;
    // text blocks until the stream ends or is stopped, so it runs on a second thread while this
    // one plays the platform.
    auto running = std::async(std::launch::async, [&] {
        return client.text(a, "m", Json::array(), {}, [&](std::string_view piece) {
            pieces.emplace_back(piece);
            // Stops after the first piece.
            return false;
        });
    });
    auto writer = server.waitForStream();
    ASSERT_NE(writer, nullptr);
    writer->write(frame(1, "delta", {{"text", "first"}}));
    // No "caught_up" was written, so the call can return only because the sink stopped it. Waiting
    // for the result also makes it right to read pieces from this thread afterwards.
    EXPECT_FALSE(running.get());
    EXPECT_EQ(pieces, std::vector<std::string>{"first"});
    EXPECT_TRUE(writer->waitUntilDisconnected());
}

// The snapshot gives a completion event that text turns into an error, unlike events, which would
// deliver it. Pieces that came earlier have already reached the caller.
TEST_F(PlatformTest, TextFailsWhenTheOutputRanOut) {
    server.route("GET", "/v1/ai/operations/e/events", 200,
                 frame(1, "delta", {{"text", "part"}}) +
                     snapshot_frame({{"execution", "failed"}, {"error_code", "output_incomplete"}}) + kCaughtUp);
    auto client = providers();
    auto a = access({{"operation_id", "e"}});
    std::string answer;
    const auto error = provider_error([&] {
        client.text(a, "m", Json::array(), {}, [&](std::string_view piece) {
            answer += piece;
            return true;
        });
    });
    EXPECT_EQ(error.code(), "output_incomplete");
    EXPECT_EQ(error.detail(), (Json{{"stop_reason", "max_output_tokens"}}));
    EXPECT_EQ(answer, "part");
}

TEST_F(PlatformTest, ProxySettingsOfTheEnvironmentAreIgnored) {
    server.route("GET", "/v1/models", 200, "[]");
    ::setenv("http_proxy", "http://127.0.0.1:9", 1);
    ::setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
    // Built while the variables are set, so settings read at construction or at the request would
    // both show. It is declared before the client that borrows it by pointer, and so outlives it.
    HttpClient http;
    ProvidersEnvironment environment;
    environment.http = &http;
    Providers client(platform_base(server.baseURL()), environment);
    const Json rows = client.catalogue(access(), true);
    ::unsetenv("http_proxy");
    ::unsetenv("ALL_PROXY");
    EXPECT_EQ(rows, Json::array());
    // The request reached the server directly, not the proxy address.
    EXPECT_EQ(server.requestCount(), 1u);
}

// The client's connections to this computer's loopback go only to this user's programs: one whose owner is another
// user, or cannot be told, is closed before the request (and its token) is written, and the platform is taken as
// unavailable.
TEST_F(PlatformTest, ALoopbackPeerOfAnotherUserOrOfNoKnownUserIsSentNothing) {
    server.route("GET", "/v1/models", 200, "[]");
    // No known owner, and a user id one above this process's own.
    for (const std::optional<uid_t> owner : {std::optional<uid_t>(), std::optional<uid_t>(::getuid() + 1)}) {
        // The check asks a function for the owner, and this one gives the chosen answer for any
        // connection.
        HttpClient http({}, LoopbackPeerCheck([owner](int) { return owner; }));
        HttpRequest request;
        request.url = server.url("/v1/models");
        request.headers.emplace_back("Authorization", "Bearer platform_secret");
        try {
            http.send(request);
            ADD_FAILURE() << "sent";
        } catch (const LoopbackPeerRefused& refused) {
            EXPECT_EQ(refused.owner, owner);
        }
        ProvidersEnvironment environment;
        environment.http = &http;
        Providers client(platform_base(server.baseURL()), environment);
        // The same refusal seen through Providers, which turns it into a ProviderError for its
        // callers.
        EXPECT_EQ(provider_error([&] { client.catalogue(access(), true); }).code(), "platform_unavailable");
        // Still zero after both attempts: the connection was closed before any request line or
        // header was written.
        EXPECT_EQ(server.requestCount(), 0u);
    }
    // The counterpart: with this process's own user as owner, the same request goes through.
    HttpClient own({}, LoopbackPeerCheck([](int) { return std::optional(::getuid()); }));
    HttpRequest request;
    request.url = server.url("/v1/models");
    EXPECT_EQ(own.send(request).body, "[]");
}

// A broken or hostile platform that answers with an endless body: the read stops at the reply limit.
TEST_F(PlatformTest, AnOversizedReplyIsCutOffAndFailsAsUnavailable) {
    constexpr std::int64_t kBody = 1LL << 30;
    orvan::testing::PacedBodyServer huge(kBody, 256 << 10);
    HttpClient http;
    HttpRequest request;
    request.url = huge.baseURL();
    EXPECT_THROW(http.send(request), ReplyTooLargeError);

    ProvidersEnvironment environment;
    environment.http = &http;
    Providers client(platform_base(huge.baseURL()), environment);
    EXPECT_EQ(provider_error([&] { client.catalogue(access(), true); }).code(), "platform_unavailable");
    // Two clients connected, one from the plain send and one from the catalogue call. Both must
    // have ended before the counts are read.
    ASSERT_TRUE(huge.waitUntilEnded(2));
    EXPECT_EQ(huge.clientsGone(), 2u);
    // A sixteenth of 1 GiB is 64 MiB, and both reads together must stay below it.
    EXPECT_LT(huge.bytesSent(), kBody / 16);
}

TEST_F(PlatformTest, ImageResultIsPolledAndDecoded) {
    route_models({{{"id", "img"}, {"kind", "image"}, {"callable", true}}});
    server.route("POST", "/v1/ai/images", 200, R"({"id":"i1"})");
    std::atomic<int> polls{0};
    server.route("GET", "/v1/ai/operations/i1", [&](const LoopbackRequest& request, LoopbackResponse& response) {
        if (++polls == 1) {
            response.body = R"({"execution":"running","events":[{"id":"5","kind":"progress"}]})";
        } else {
            // The poll asks for what follows event 5, the last one in the reply before.
            EXPECT_EQ(request.query, "after=5");
            // This reply has no "execution" field: the result event alone ends the polling.
            response.body =
                R"({"events":[{"id":"6","kind":"result","data":{"images":[{"b64_json":"aGk=","mime_type":"image/webp"}]}}]})";
        }
    });
    auto client = providers();
    auto a = access();
    const auto [bytes, mime] = client.image(a, "img", "a cat");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hi");
    EXPECT_EQ(mime, "image/webp");
    // One wait, between the "running" reply and the one with the result.
    EXPECT_EQ(sleeps, (std::vector<double>{0.5}));
}

}  // namespace
}  // namespace orvan::worker
