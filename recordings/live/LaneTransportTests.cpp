/*
 * Runs the transport against a fake HTTP session and checks the request it builds, the errors it
 * throws and what it tells the clock. A test first sets up a reply or failure on the fake, then
 * sends, then looks at the last recorded request or the caught error. The clock and the transport
 * read the same settable time, so offsets come out as exact numbers.
 */
#include "recordings/live/LaneTransport.h"

#include <gtest/gtest.h>

#include "recordings/service/ServiceClient.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using Credentials = URLSessionLaneTransport::Credentials;
using testing::FakeHTTPTransport;

Task<std::optional<Credentials>> someCredentials() { co_return Credentials{"tok", "native"}; }
Task<std::optional<Credentials>> noCredentials() { co_return std::nullopt; }

class LaneTransportTests : public ::testing::Test {
protected:
    std::shared_ptr<FakeHTTPTransport> http = std::make_shared<FakeHTTPTransport>();
    double nowMs = 1000;
    // The lambda reads the field at each call, so a test moves time just by assigning nowMs.
    std::shared_ptr<ServerClock> clock = std::make_shared<ServerClock>([this] { return nowMs; });

    // The default base address ends in two slashes, so tests that compare the full address also
    // cover the trimming.
    URLSessionLaneTransport transport(std::optional<std::string> device = "dev-1",
                                      URLSessionLaneTransport::CredentialsSource credentials = someCredentials,
                                      std::string base = "https://svc.test/base//") {
        return URLSessionLaneTransport(
            http, base, clock, [] { return true; }, std::move(device), std::move(credentials),
            [this] { return nowMs; });
    }
    // Takes the transport by value, which keeps it alive until the task has run to its end.
    Bytes send(URLSessionLaneTransport t, std::string method, std::string path = "/api/v1/me", HTTPHeaders headers = {},
               std::optional<Bytes> body = {}) {
        return testing::runTask(t.send(std::move(method), std::move(path), std::move(body), std::move(headers)));
    }
    // No error expected in these tests has status -1, so the second argument cannot be mistaken
    // for a real result.
    LaneError failure(URLSessionLaneTransport t, std::string path = "/api/v1/me") {
        return testing::errorOf<LaneError>([&] { send(t, "POST", path); }, LaneError(-1, "none", false));
    }
};

TEST_F(LaneTransportTests, BuildsTheRequestWithCredentialsDeviceAndTimeOut) {
    http->reply(204);
    EXPECT_TRUE(send(transport(), "PUT", "/api/v1/recordings/abc/ranges/def",
                     {{"Content-Type", "application/octet-stream"}}, toBytes("pcm"))
                    .empty());
    const HTTPRequest put = http->lastRequest();
    EXPECT_EQ(put.url, "https://svc.test/base/api/v1/recordings/abc/ranges/def");
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.timeoutSeconds, 30);
    EXPECT_EQ(put.body, toBytes("pcm"));
    // The whole header set is compared, so an additional header would fail the test as well as a
    // missing one.
    EXPECT_EQ(put.headers, (HTTPHeaders{{"Authorization", "Bearer tok"},
                                        {"X-Native-Authorization", "native"},
                                        {"X-Orvan-Device", "dev-1"},
                                        {"Content-Type", "application/octet-stream"}}));
    // Lower-case "put" is in the list to show that only the exact spelling "PUT" gets the longer
    // time-out.
    for (const char* method : {"POST", "GET", "put"}) {
        http->reply(200, "{}");
        EXPECT_EQ(send(transport(std::nullopt), method), toBytes("{}"));
        EXPECT_EQ(http->lastRequest().timeoutSeconds, 15) << method;
        EXPECT_FALSE(http->lastRequest().headers.contains("X-Orvan-Device"));
    }
    http->reply(200);
    // The caller's name differs in case from the fixed one, yet a single value remains:
    // replacement ignores case.
    send(transport(), "GET", "/api/v1/me", {{"authorization", "Bearer other"}});
    EXPECT_EQ(http->lastRequest().headers.values("Authorization"), std::vector<std::string>{"Bearer other"});
    EXPECT_EQ(transport(std::nullopt, someCredentials, "https://svc.test").origin(), "https://svc.test");
}

TEST_F(LaneTransportTests, RefusalsCarryTheStatusAndTheLaneCode) {
    struct Case {
        int status;
        std::string body;
        LaneError expected;
    };
    // The code can come from an object's "code" or from a plain string in "detail". For the
    // workspace case the more specific "reason" is expected instead. An empty body or an HTML page
    // gives no code, and the status alone is kept.
    for (const Case& c : {
             Case{409, R"({"detail": {"code": "range_conflict"}})", LaneError(409, "range_conflict", false)},
             Case{503, "", LaneError(503, std::nullopt, false)},
             Case{403, R"({"detail": {"code": "workspace_not_ready", "reason": "organization_sso_required"}})",
                  LaneError(403, "organization_sso_required", false)},
             Case{400, R"({"detail": "invalid_range"})", LaneError(400, "invalid_range", false)},
             Case{500, "<html>oops</html>", LaneError(500, std::nullopt, false)},
         }) {
        http->reply(c.status, c.body);
        EXPECT_EQ(failure(transport()), c.expected) << c.body;
    }
}

TEST_F(LaneTransportTests, FailuresBeforeOrWithoutAReply) {
    // The request count of 0 shows that missing credentials stop the call before the session is
    // touched.
    EXPECT_EQ(failure(transport("d", noCredentials)), LaneError(0, "no_credentials", true));
    EXPECT_EQ(http->requestCount(), 0u);
    // The space makes the address unparsable. This is not retryable, since the same path would
    // fail again.
    EXPECT_EQ(failure(transport(), "/api/v1/with space"), LaneError(0, "invalid_url", false));
    EXPECT_EQ(http->requestCount(), 0u);
    http->fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
    EXPECT_EQ(failure(transport()), LaneError(0, "network_error", true));
    // The session's own error code is lost: this failure and the time-out above both come out as
    // "network_error".
    http->fail(OrvanAPIError(0, "no_http_response", true));
    EXPECT_EQ(failure(transport()), LaneError(0, "network_error", true));
    // Cancellation must reach the caller unchanged, or a cancelled call would look like a network
    // failure worth retrying.
    http->fail(CancellationError());
    EXPECT_THROW(send(transport(), "GET"), CancellationError);
    EXPECT_EQ(clock->offset(), std::nullopt);  // no reply feeds nothing
}

TEST_F(LaneTransportTests, EveryReplyFeedsTheClockFromItsHeader) {
    // The handler runs between the transport's two time readings, so moving nowMs inside it sets
    // the length of the round trip.
    http->push([this](const HTTPRequest&) {
        nowMs = 1100;  // the reply arrives 100 ms after the request left at 1000
        HTTPResponse response;
        response.status = 500;
        response.headers = {{"X-Server-Time-MS", "2050"}};
        return std::make_pair(Bytes{}, response);
    });
    failure(transport());
    // 1050 is the midpoint of the sending at 1000 and the arrival at 1100; the server's 2050 is
    // 1000 ahead of it.
    EXPECT_EQ(clock->offset(), 1000);  // 2050 - 1050, from an error reply too
    nowMs = 5000;
    // A header that is not a number gives no server time, and the offset learned earlier has to
    // survive it.
    http->reply(200, "", {{"x-server-time-ms", "soon"}});
    send(transport(), "GET");
    EXPECT_EQ(clock->offset(), 1000);
}

TEST_F(LaneTransportTests, TheClientMakesTheProductionTransport) {
    ServiceClient client("https://svc.test/", http, "dev-9");
    const auto made = laneTransport(
        client, [] { return false; }, someCredentials);
    EXPECT_EQ(made->origin(), "https://svc.test");
    // No offset exists before the first reply, which shows that the factory supplies an unused
    // clock.
    EXPECT_EQ(made->clock()->offset(), std::nullopt);
    http->reply(200, "{}");
    testing::runTask(made->send("GET", "/api/v1/me", std::nullopt, {}));
    EXPECT_EQ(http->lastRequest().url, "https://svc.test/api/v1/me");
    EXPECT_EQ(http->lastRequest().headers.value("X-Orvan-Device"), "dev-9");
}

}  // namespace
}  // namespace orvan
