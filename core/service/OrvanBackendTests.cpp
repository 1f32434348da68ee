/*
 * Checks the account backend's request sender from the address check in its constructor, through
 * the request it builds, to the typed reply or error that comes back. Most tests script a
 * FakeHTTPTransport with reply or fail first, then run one send per scripted outcome, and the
 * outcomes are used up in the order they were queued. runTask drives each task to its end, and
 * apiErrorOf hands back the OrvanAPIError it failed with, so status, code and retry flag are
 * compared as one value. The last test swaps the fake for the shared transport and real loopback
 * connections.
 */
#include "core/service/OrvanBackend.h"

#include <gtest/gtest.h>

#include "tests/support/LoopbackServer.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {

// Reaches the private sender, as the backend's own operations do.
struct OrvanBackendTestAccess {
    // Reply appears in no parameter, so each call has to name it. This is plain forwarding and not
    // a coroutine: it returns the backend's own task and moves the arguments into that call. The
    // defaults describe the barest request, and a caller that needs a later argument, such as
    // emptyReplyAllowed, must spell out the ones before it.
    template <class Reply>
    static Task<Reply> send(const OrvanBackend& backend, std::string path, std::string method,
                            std::optional<nlohmann::json> body = std::nullopt,
                            std::optional<std::string> token = std::nullopt,
                            std::map<std::string, std::string> headers = {}, bool emptyReplyAllowed = false,
                            std::vector<std::pair<std::string, std::string>> query = {}) {
        return backend.send<Reply>(std::move(path), std::move(method), std::move(body), std::move(token),
                                   std::move(headers), emptyReplyAllowed, std::move(query));
    }
};

namespace {

using Access = OrvanBackendTestAccess;
using testing::apiErrorOf;
using testing::FakeHTTPTransport;
using testing::runTask;

// A small reply type with two ways to fail decoding: a value of the wrong JSON type, and a string
// that is not an accepted time.
struct Session {
    std::string user;
    TimePoint since;
    bool operator==(const Session&) const = default;
};

// The JSON library finds this by argument-dependent lookup, so it has to stay in Session's
// namespace. Both keys are required, while keys it does not ask for, such as "extra" in a test
// below, are ignored.
void from_json(const nlohmann::json& j, Session& s) {
    s.user = jsonRequire<std::string>(j, "user");
    s.since = jsonRequire<TimePoint>(j, "since");
}

TEST(OrvanBackendTest, EndpointCheck) {
    auto transport = std::make_shared<FakeHTTPTransport>();
    // https is accepted for any of these hosts, in either case and with a port or base path. Plain
    // http is accepted just for this machine, named as localhost or 127.0.0.1.
    for (const char* ok : {"https://example.com", "https://EXAMPLE.com:8443/base", "http://localhost",
                           "http://127.0.0.1:8090", "http://localhost:3000/x"}) {
        EXPECT_NO_THROW(OrvanBackend(ok, transport)) << ok;
    }
    // The comparison is exact: an upper-case scheme or LOCALHOST is refused, and so are the IPv6
    // loopback address and an address without a scheme. The last two hosts merely begin with a
    // permitted name, so a prefix match in place of a whole-host match would fail here.
    for (const char* bad :
         {"http://example.com", "http://LOCALHOST", "http://[::1]:8090", "example.com", "ftp://localhost",
          "HTTPS://example.com", "http://localhost.evil.com", "http://127.0.0.1.nip.io"}) {
        const auto error = apiErrorOf([&] { OrvanBackend(bad, transport); });
        // Status 0 stands for a failure without any HTTP reply. The constructor itself throws, so
        // no backend exists that could send to a refused address.
        EXPECT_EQ(error, OrvanAPIError(0, "insecure_endpoint", false)) << bad;
    }
    // The built-in addresses pass through the same constructor check, so changing one of them to a
    // form the check refuses fails here.
    EXPECT_NO_THROW(OrvanBackend(OrvanBackend::production(), transport));
    EXPECT_NO_THROW(OrvanBackend(OrvanBackend::staging(), transport));
    EXPECT_NO_THROW(OrvanBackend(OrvanBackend::local(), transport));
}

TEST(OrvanBackendTest, BuildsRequest) {
    auto transport = std::make_shared<FakeHTTPTransport>();
    // The base has both a path and a trailing slash; the join must keep "/base" and produce a
    // single slash before "api".
    OrvanBackend backend("https://api.example.com/base/", transport);
    transport->reply(200, "{}");
    // Each argument needs some treatment: a space and a "?" in the path, object keys out of order
    // at two levels, and caller headers that collide with the sender's own in a different letter
    // case.
    runTask(Access::send<OrvanBackend::Empty>(
        backend, "api/v1/a b?c", "PATCH", nlohmann::json{{"zeta", 1}, {"alpha", {{"y", 2}, {"x", 1}}}}, "tok",
        {{"Accept", "text/plain"}, {"content-type", "text/xml"}, {"Idempotency-Key", "k1"}, {"authorization", "x"}},
        false, {{"b", "2 &"}, {"a", "1"}}));
    const auto request = transport->lastRequest();
    // The "?" inside the path becomes %3F, so the only bare "?" is the one that starts the query.
    // Pairs keep the caller's order, b before a, and "2 &" becomes "2%20%26" so that its ampersand
    // does not split the pair.
    EXPECT_EQ(request.url, "https://api.example.com/base/api/v1/a%20b%3Fc?b=2%20%26&a=1");
    EXPECT_EQ(request.method, "PATCH");
    EXPECT_EQ(request.timeoutSeconds, 15);
    // Accept is a header the caller may choose, unlike Authorization and Content-Type, which the
    // sender sets from the token and the body.
    EXPECT_EQ(request.headers.value("Accept"), "text/plain");
    EXPECT_EQ(request.headers.values("Authorization"), std::vector<std::string>{"Bearer tok"});  // never the caller's
    EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
    // The caller's lower-case "content-type" was replaced, not joined by a second entry, which
    // shows that header names are matched without regard to case.
    EXPECT_EQ(request.headers.values("content-type").size(), 1u);
    EXPECT_EQ(request.headers.value("Idempotency-Key"), "k1");
    // Keys come out sorted in the nested object as well as the outer one, so equal JSON values
    // give equal bytes whatever order they were built in.
    EXPECT_EQ(toString(request.body), R"({"alpha":{"x":1,"y":2},"zeta":1})");
}

TEST(OrvanBackendTest, NoBodyNoContentTypeAndEmptyObjectBody) {
    auto transport = std::make_shared<FakeHTTPTransport>();
    OrvanBackend backend("https://api.example.com", transport);
    // Both replies are valid JSON but not objects, and Empty accepts them. They are queued
    // together and used by the two sends below, one each.
    transport->reply(200, "null");
    transport->reply(200, "[]");
    runTask(Access::send<OrvanBackend::Empty>(backend, "api/v1/session", "GET"));
    auto request = transport->lastRequest();
    EXPECT_EQ(request.url, "https://api.example.com/api/v1/session");
    EXPECT_FALSE(request.headers.contains("Content-Type"));
    EXPECT_FALSE(request.headers.contains("Authorization"));
    EXPECT_TRUE(request.body.empty());
    // An empty object is still a body: it is sent as the two bytes "{}" with a content type,
    // whereas nullopt in the GET above sends neither.
    runTask(Access::send<OrvanBackend::Empty>(backend, "x", "POST", nlohmann::json::object()));
    request = transport->lastRequest();
    EXPECT_EQ(toString(request.body), "{}");
    EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
}

TEST(OrvanBackendTest, RepliesAndErrors) {
    auto transport = std::make_shared<FakeHTTPTransport>();
    OrvanBackend backend("https://api.example.com", transport);

    // Fractional seconds in the time and an unknown key must not make the reply fail.
    transport->reply(200, R"({"user":"u1","since":"2024-05-01T10:00:00.250Z","extra":1})");
    const auto session = runTask(Access::send<Session>(backend, "s", "GET"));
    EXPECT_EQ(session.user, "u1");

    // With emptyReplyAllowed set, a reply without any bytes counts as success for Empty.
    transport->reply(204, "");
    EXPECT_NO_THROW(
        runTask(Access::send<OrvanBackend::Empty>(backend, "s", "POST", std::nullopt, std::nullopt, {}, true)));
    struct Case {
        int status;
        std::string body;
        bool emptyAllowed;
        OrvanAPIError expected;
    };
    // The flag excuses only a missing body on a 2xx reply. The same 204 fails without it, "<html>"
    // fails despite it because bytes are present but are not JSON, and a non-2xx status stays an
    // error. The code comes from error.code when the body has one; the 302 without a body falls
    // back to "invalid_request".
    const std::vector<Case> emptyCases = {
        {204, "", false, OrvanAPIError(204, "invalid_response", false)},
        {200, "<html>", true, OrvanAPIError(200, "invalid_response", false)},
        {401, R"({"error":{"code":"session_revoked"}})", true, OrvanAPIError(401, "session_revoked", false)},
        {302, "", true, OrvanAPIError(302, "invalid_request", false)},
    };
    for (const auto& c : emptyCases) {
        transport->reply(c.status, c.body);
        const auto error = apiErrorOf([&] {
            runTask(Access::send<OrvanBackend::Empty>(backend, "s", "POST", std::nullopt, std::nullopt, {},
                                                      c.emptyAllowed));
        });
        EXPECT_EQ(error, c.expected) << c.status << " " << c.body;
    }
    // Session needs real content, so a reply without a body cannot decode. A space in place of the
    // "T" makes the time invalid, and the number 7 is not converted to a string. The error keeps
    // the status that arrived, 201 in the last case, and does not replace it with 200 or 0.
    const std::vector<Case> sessionCases = {
        {204, "", true, OrvanAPIError(204, "invalid_response", false)},
        {200, R"({"user":"u1","since":"2024-05-01 10:00:00Z"})", false, OrvanAPIError(200, "invalid_response", false)},
        {201, R"({"user":7,"since":"2024-05-01T10:00:00Z"})", false, OrvanAPIError(201, "invalid_response", false)},
    };
    for (const auto& c : sessionCases) {
        transport->reply(c.status, c.body);
        const auto error = apiErrorOf([&] { runTask(Access::send<Session>(backend, "s", "GET")); });
        EXPECT_EQ(error, c.expected) << c.body;
    }
    // Earlier sends have already raised the count, so only the difference says anything about this
    // one. PlatformClient behaves differently: it resends once after a 401.
    const auto before = transport->requestCount();
    transport->reply(401, "");
    apiErrorOf([&] { runTask(Access::send<Session>(backend, "s", "GET", std::nullopt, "tok")); });
    EXPECT_EQ(transport->requestCount(), before + 1);  // never retried
}

TEST(OrvanBackendTest, TransportFailures) {
    auto transport = std::make_shared<FakeHTTPTransport>();
    OrvanBackend backend("https://api.example.com", transport);
    // The queue order must match the codes in the loop below. An HTTPError of kind cancelled is
    // reported as "network", and an OrvanAPIError thrown by the transport comes through with its
    // own code, not wrapped in another.
    transport->fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
    transport->fail(HTTPError(HTTPError::Kind::network, "refused"));
    transport->fail(HTTPError(HTTPError::Kind::cancelled, "stopped"));
    transport->fail(OrvanAPIError(0, "no_http_response", true));
    for (const char* code : {"timeout", "network", "network", "no_http_response"}) {
        const auto error = apiErrorOf([&] { runTask(Access::send<Session>(backend, "s", "GET")); });
        EXPECT_EQ(error, OrvanAPIError(0, code, true));
    }
    // CancellationError is the one failure here that keeps its own type, so a cancelled task is
    // not mistaken for a retryable network error.
    transport->fail(CancellationError());
    EXPECT_THROW(runTask(Access::send<Session>(backend, "s", "GET")), CancellationError);
}

TEST(OrvanBackendTest, RealTransportAgainstLoopback) {
    testing::LoopbackServer server;
    server.route("GET", "/api/v1/session",
                 [](const testing::LoopbackRequest& request, testing::LoopbackResponse& response) {
                     // The body is a valid session under either status, so a lost token shows up
                     // through the 401 alone.
                     response.status = request.header("Authorization") == "Bearer tok" ? 200 : 401;
                     response.headers = {{"Content-Type", "application/json"}};
                     response.body = R"({"user":"u1","since":"2024-05-01T10:00:00Z"})";
                 });
    server.route("GET", "/api/v1/busy", [](const testing::LoopbackRequest&, testing::LoopbackResponse& response) {
        response.status = 503;
        response.headers = {{"Retry-After", "2"}};
        response.body = R"({"error":{"code":"busy","retryable":true,"request_id":"r9"}})";
    });
    server.start();
    std::string base = server.baseURL();
    // The server's address has to pass the endpoint check as well, which plain http does only on
    // loopback.
    OrvanBackend backend(base, sharedTransport());
    const auto session = runTask(Access::send<Session>(backend, "api/v1/session", "GET", std::nullopt, "tok"));
    EXPECT_EQ(session.user, "u1");
    const auto error = apiErrorOf([&] { runTask(Access::send<Session>(backend, "api/v1/busy", "GET")); });
    // Every part of the error comes from the reply: code, retry flag and "r9" from the JSON body,
    // and 2.0 seconds from the Retry-After header "2".
    EXPECT_EQ(error, OrvanAPIError(503, "busy", true, "r9", std::nullopt, 2.0));

    // This relies on nothing listening on port 1 of the local machine, so the connection is
    // refused and no status arrives.
    OrvanBackend refused("http://127.0.0.1:1", sharedTransport());
    EXPECT_EQ(apiErrorOf([&] { runTask(Access::send<Session>(refused, "x", "GET")); }),
              OrvanAPIError(0, "network", true));
}

}  // namespace
}  // namespace orvan
