/*
 * Drives PlatformClient with a fake transport that hands out queued replies and a fake token
 * provider that records what it was asked, then once more with the shared transport against a
 * loopback server. A test queues its replies first, runs the client's task to its end with
 * runTask, and then inspects the recorded request or the error caught by apiErrorOf. Replies are
 * used up in the order they were queued, so a call that is refused with 401 needs two of them.
 * Request counts and token counters run on within one test, which is why later checks in a test
 * build on earlier calls.
 */
#include "core/service/PlatformClient.h"

#include <gtest/gtest.h>

#include "base/async/Spawn.h"
#include "base/async/ThreadPool.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/FakeTokenProvider.h"

namespace orvan {
namespace {

using testing::apiErrorOf;
using testing::FakeHTTPTransport;
using testing::FakeTokenProvider;
using testing::LoopbackRequest;
using testing::LoopbackResponse;
using testing::LoopbackServer;
using testing::runTask;

// The defaulted comparison lets a test match a decoded reply as a whole instead of field by field.
struct Reply {
    std::string name;
    int count = 0;
    bool operator==(const Reply&) const = default;
};

// The JSON library finds this by argument-dependent lookup, so it must stay in the namespace of
// Reply. Both fields are required: {"name":"n"} fails to decode, while extra keys are never looked
// at.
void from_json(const nlohmann::json& json, Reply& reply) {
    reply.name = jsonRequire<std::string>(json, "name");
    reply.count = jsonRequire<int>(json, "count");
}

// GoogleTest builds a new fixture for each test, so queues and counters start empty. The client
// comes last because its initialiser uses the two members above it.
struct PlatformClientTest : ::testing::Test {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<FakeTokenProvider> tokens = std::make_shared<FakeTokenProvider>();
    PlatformClient client{*URL::parse("https://platform.example.com/base"), tokens, transport};
};

TEST_F(PlatformClientTest, BuildsAddresses) {
    // The path is appended to the base's own path, so "/base" stays in the address.
    EXPECT_EQ(client.url("v1/me/access").str(), "https://platform.example.com/base/v1/me/access");
    // Slashes still separate segments, but a space, "?" and "#" are escaped. Left bare, "?" would
    // start a query and "#" a fragment.
    EXPECT_EQ(client.url("v1/chat/sessions/a b?c#d", {}).str(),
              "https://platform.example.com/base/v1/chat/sessions/a%20b%3Fc%23d");
    // Query items keep the order given, z before a, and "&" inside a value becomes %26 so that it
    // does not split the item.
    EXPECT_EQ(client.url("v1/models", {{"z", "1"}, {"a", "x&y z"}}).str(),
              "https://platform.example.com/base/v1/models?z=1&a=x%26y%20z");
}

TEST_F(PlatformClientTest, BuildsRequestsWithTokenAndBody) {
    transport->reply(200, "{}");
    // Both kinds of body and a content type are given on purpose: the JSON body wins, and with it
    // application/json over the text/plain asked for here.
    runTask(client.send("v1/chat/sessions", "POST",
                        {.query = {{"b", "2"}, {"a", "1"}},
                         .body = nlohmann::json{{"zeta", 1}, {"alpha", {{"y", 2}, {"x", 1}}}},
                         .rawBody = toBytes("raw"),
                         .contentType = "text/plain",
                         .idempotencyKey = "orvan:chat:session:k",
                         .minimumValidity = 240}));
    auto request = transport->lastRequest();
    EXPECT_EQ(request.url, "https://platform.example.com/base/v1/chat/sessions?b=2&a=1");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.timeoutSeconds, 30);
    EXPECT_EQ(request.headers.value("Accept"), "application/json");
    EXPECT_EQ(request.headers.value("Authorization"), "Bearer tok-1");
    EXPECT_EQ(request.headers.value("Idempotency-Key"), "orvan:chat:session:k");
    EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
    // Object keys come out sorted at both levels although they were given as zeta, alpha and y, x.
    // The query above, in contrast, stays unsorted.
    EXPECT_EQ(toString(request.body), R"({"alpha":{"x":1,"y":2},"zeta":1})");
    // The caller's minimum of 240 reaches the token provider unchanged.
    EXPECT_EQ(tokens->asked, std::vector<double>{240});

    transport->reply(200, "");
    // A raw body without a content type is labelled application/octet-stream, and its bytes go out
    // as they are.
    runTask(client.send("v1/files", "PUT", {.rawBody = toBytes("abc")}));
    request = transport->lastRequest();
    EXPECT_EQ(request.headers.value("Content-Type"), "application/octet-stream");
    EXPECT_EQ(toString(request.body), "abc");
    EXPECT_FALSE(request.headers.contains("Idempotency-Key"));

    transport->reply(204, "");
    // An empty 204 is a success for send(), which does not decode. The same reply makes get()
    // fail, as a later test shows.
    const auto reply = runTask(client.send("v1/x", "DELETE"));
    EXPECT_TRUE(reply.first.empty());
    EXPECT_EQ(reply.second.status, 204);
    request = transport->lastRequest();
    EXPECT_FALSE(request.headers.contains("Content-Type"));
    EXPECT_TRUE(request.body.empty());
    EXPECT_EQ(request.headers.size(), 2u);  // Accept and Authorization only
}

TEST_F(PlatformClientTest, ResendsOnceWithAFreshTokenAfter401) {
    transport->reply(401, R"({"error":{"code":"token_expired"}})");
    transport->reply(200, R"({"name":"n","count":2})");
    // The first reply refuses tok-1, so the client invalidates it, asks for another token and
    // sends again. The caller sees only the final 200.
    EXPECT_EQ(runTask(client.send("v1/items", "POST",
                                  {.body = nlohmann::json{{"b", 1}, {"a", 2}}, .idempotencyKey = "key-1"}))
                  .second.status,
              200);
    const auto requests = transport->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.value("Authorization"), "Bearer tok-1");
    EXPECT_EQ(requests[1].headers.value("Authorization"), "Bearer tok-2");
    // The resend carries the same idempotency key and the same body, so a server can recognise
    // both attempts as one operation.
    EXPECT_EQ(requests[1].headers.value("Idempotency-Key"), "key-1");
    EXPECT_EQ(requests[1].body, requests[0].body);
    EXPECT_EQ(tokens->invalidated, 1);
    // Both attempts ask for a token, each with the default minimum of 60 seconds.
    EXPECT_EQ(tokens->asked, (std::vector<double>{60, 60}));

    // A second 401 is the caller's error.
    transport->reply(401, "");
    transport->reply(401, R"({"error":{"code":"token_rejected","request_id":"r9"}})");
    EXPECT_EQ(apiErrorOf([&] { runTask(client.get<Reply>("v1/items")); }),
              OrvanAPIError(401, "token_rejected", false, "r9"));
    // Two requests from the first call and two from this one: the second 401 is not followed by a
    // third attempt. It does not invalidate again either, so the counter only moves from 1 to 2.
    EXPECT_EQ(transport->requestCount(), 4u);
    EXPECT_EQ(tokens->invalidated, 2);
}

TEST_F(PlatformClientTest, GetDecodesOrFailsWithInvalidResponse) {
    transport->reply(200, R"({"name":"n","count":2,"extra":true})");
    EXPECT_EQ(runTask(client.get<Reply>("v1/items", {{"limit", "5"}})), (Reply{"n", 2}));
    EXPECT_EQ(transport->lastRequest().method, "GET");
    EXPECT_EQ(transport->lastRequest().url, "https://platform.example.com/base/v1/items?limit=5");
    EXPECT_EQ(tokens->asked.back(), 60);

    // Text that is not JSON, an empty body and a missing required field all end in the same error.
    // Its status is 200 even where the reply had 204 or 201.
    for (auto [status, body] : {std::pair{200, "<html>"}, std::pair{204, ""}, std::pair{201, R"({"name":"n"})"}}) {
        transport->reply(status, body);
        EXPECT_EQ(apiErrorOf([&] { runTask(client.get<Reply>("v1/items")); }),
                  OrvanAPIError(200, "invalid_response", false))
            << body;
    }
}

TEST_F(PlatformClientTest, MapsFailures) {
    HTTPHeaders headers;
    // The header's 7 arrives in the error as 7.0 seconds. With an empty body there is no service
    // code to read, and the error still says rate_limited.
    headers.set("retry-after", "7");
    transport->reply(429, "", headers);
    EXPECT_EQ(apiErrorOf([&] { runTask(client.send("v1/x", "GET")); }),
              OrvanAPIError(429, "rate_limited", true, std::nullopt, std::nullopt, 7.0));

    // Only a timeout has a code of its own. Other transport failures become "network", including a
    // transport-level cancelled error and an exception of an unrelated type.
    transport->fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
    EXPECT_EQ(apiErrorOf([&] { runTask(client.send("v1/x", "GET")); }), OrvanAPIError::transport("timeout"));
    transport->fail(HTTPError(HTTPError::Kind::cancelled, "stopped"));
    EXPECT_EQ(apiErrorOf([&] { runTask(client.send("v1/x", "GET")); }), OrvanAPIError::transport("network"));
    transport->fail(std::runtime_error("odd"));
    EXPECT_EQ(apiErrorOf([&] { runTask(client.send("v1/x", "GET")); }), OrvanAPIError::transport("network"));
    // An error that already is an OrvanAPIError passes through unchanged.
    transport->fail(OrvanAPIError(0, "no_http_response", true));
    EXPECT_EQ(apiErrorOf([&] { runTask(client.send("v1/x", "GET")); }), OrvanAPIError(0, "no_http_response", true));
    // Cancellation keeps its own type, so a caller can tell a stopped call from a failed one.
    transport->fail(CancellationError());
    EXPECT_THROW(runTask(client.send("v1/x", "GET")), CancellationError);

    // The token provider's failure passes through and nothing is sent.
    const auto sent = transport->requestCount();
    tokens->failWith(Error("signed out"));
    // The OrvanAPIError handler stands first, so that a wrongly mapped error is reported as such
    // and not taken for the provider's own.
    try {
        runTask(client.send("v1/x", "GET"));
        ADD_FAILURE() << "nothing thrown";
    } catch (const OrvanAPIError&) {
        ADD_FAILURE() << "mapped to OrvanAPIError";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "signed out");
    }
    EXPECT_EQ(transport->requestCount(), sent);
}

TEST_F(PlatformClientTest, CallOutlivesTheClientValue) {
    transport->reply(200, R"({"name":"n","count":1})");
    // The client is a temporary that is gone at the end of this statement, while the task is run
    // in the next one. The task therefore has to hold the address, tokens and transport itself.
    Task<Reply> call = PlatformClient(*URL::parse("https://p.example.com"), tokens, transport).get<Reply>("v1/a");
    EXPECT_EQ(runTask(std::move(call)), (Reply{"n", 1}));
    EXPECT_EQ(transport->lastRequest().url, "https://p.example.com/v1/a");
}

TEST(PlatformClientLoopbackTest, RealTransportHeadersRetryAndCancellation) {
    LoopbackServer server;
    // Refuses the first token and accepts others, which forces one resend. The reply puts the
    // request body into "name", so a matching answer proves that the bytes arrived.
    server.route("POST", "/api/v1/items", [](const LoopbackRequest& request, LoopbackResponse& response) {
        if (request.header("Authorization") == "Bearer tok-1") {
            response.status = 401;
            response.body = R"({"error":{"code":"token_expired"}})";
            return;
        }
        response.status = 201;
        response.setHeader("Content-Type", "application/json");
        response.body = R"({"name":")" + request.body + R"(","count":3})";
    });
    server.routeHang("GET", "/api/v1/slow");
    server.start();

    auto tokens = std::make_shared<FakeTokenProvider>();
    PlatformClient client(*URL::parse(server.url("api")), tokens, sharedTransport());
    const auto reply = runTask(client.send("v1/items", "POST",
                                           {.query = {{"q", "a b"}},
                                            .rawBody = toBytes("hello"),
                                            .contentType = "text/plain",
                                            .idempotencyKey = "key-7"}));
    EXPECT_EQ(reply.second.status, 201);
    EXPECT_EQ(toString(reply.first), R"({"name":"hello","count":3})");

    const auto requests = server.requests();
    // The refused attempt and its resend. Apart from the token, both must look the same on the
    // wire.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.path, "/api/v1/items");
        EXPECT_EQ(request.query, "q=a%20b");
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("Content-Type"), "text/plain");
        EXPECT_EQ(request.header("Idempotency-Key"), "key-7");
        EXPECT_EQ(request.body, "hello");
    }
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer tok-2");

    // Cancelling the caller while the request waits gives a cancellation, not an OrvanAPIError.
    auto handle = spawn(threadPool(), client.send("v1/slow", "GET"));
    // The two POSTs and this GET make three. Waiting for the third makes sure that the
    // cancellation hits a request the server has already received.
    ASSERT_TRUE(server.waitForRequests(3));
    handle.cancel();
    EXPECT_THROW(handle.wait(), CancellationError);
    server.stop();
}

}  // namespace
}  // namespace orvan
