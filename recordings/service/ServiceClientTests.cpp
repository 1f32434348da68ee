/*
 * Pins down how ServiceClient accepts base addresses, builds requests, escapes path segments and
 * turns replies into values or errors. A fake transport stands in for the network: a test sets the
 * next reply or failure, runs the task to its end and compares the value or the exception. The
 * last test calls the body parsers of ServiceError directly, without a client.
 */
#include "recordings/service/ServiceClient.h"

#include <gtest/gtest.h>

#include "recordings/service/testdata/EndpointTesting.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
using testing::runTask;

// The smallest reply type that covers both kinds of field: a required string and an optional
// service time.
struct Named {
    std::string name;
    std::optional<TimePoint> at;
};

void from_json(const nlohmann::json& json, Named& named) {
    named.name = jsonRequire<std::string>(json, "name");
    named.at = optionalServiceTime(json, "at");
}

using testing::serviceErrorOf;

TEST(ServiceClient, AcceptsOnlySecureOrLoopbackBaseAddresses) {
    const auto transport = std::make_shared<FakeHTTPTransport>();
    for (const char* base : {"https://svc.example", "https://x.example/svc/", "http://localhost:8090",
                             "http://127.0.0.1", "http://127.0.0.1:9/svc"}) {
        EXPECT_NO_THROW(ServiceClient(base, transport, std::nullopt)) << base;
    }
    // Each address breaks one part of the rule: plain http to a remote host, upper case in host or
    // scheme, a foreign scheme, a missing host, no http or https scheme, no text at all, and a
    // loopback address other than 127.0.0.1.
    for (const char* base : {"http://svc.example", "http://LOCALHOST:1", "HTTPS://svc.example", "ftp://localhost",
                             "http://", "localhost:8090", "", "http://127.0.0.2"}) {
        EXPECT_EQ(serviceErrorOf([&] { ServiceClient(base, transport, std::nullopt); }),
                  ServiceError::insecureEndpoint())
            << base;
    }
}

TEST(ServiceClient, BuildsTheRequestSkeleton) {
    const auto transport = std::make_shared<FakeHTTPTransport>();
    // With or without the trailing slash, the base and the path are joined by exactly one slash,
    // and the base's own path "/svc" is kept.
    for (const char* base : {"https://h.example/svc", "https://h.example/svc/"}) {
        const ServiceClient client(base, transport, std::nullopt);
        const HTTPRequest request = client.makeRequest("api/v1/recordings", std::nullopt);
        EXPECT_EQ(request.url, "https://h.example/svc/api/v1/recordings");
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.timeoutSeconds, 15);
        // Neither a token nor a device was given, so both of their headers are absent while the
        // scope header remains.
        EXPECT_EQ(request.headers, (HTTPHeaders{{"X-Parvels-Library-Scope", "own"}}));
        EXPECT_TRUE(request.body.empty());
    }
    // Presence decides, not content: an empty device and an empty token still produce their
    // headers, with "" and "Bearer " as values.
    const ServiceClient device("https://h.example", transport, std::string());
    const HTTPRequest withToken = device.makeRequest("api/auth/logout", std::string(""));
    EXPECT_EQ(withToken.headers,
              (HTTPHeaders{{"X-Parvels-Library-Scope", "own"}, {"Authorization", "Bearer "}, {"X-Orvan-Device", ""}}));
    // The space is escaped, but the slashes of the path stay as separators.
    EXPECT_EQ(device.makeRequest("api/v1/a b", "t").url, "https://h.example/api/v1/a%20b");
}

TEST(ServiceClient, KeepsIdsInOnePathSegment) {
    // The slash becomes %2F and the percent sign %25, so the text cannot split into further
    // segments; the dots inside it stay as they are.
    EXPECT_EQ(ServiceClient::pathSegment("ab/../c%"), "ab%2F..%2Fc%25");
    EXPECT_EQ(ServiceClient::pathSegment("0a1B"), "0a1B");
    // Escaping cannot help these: an empty segment vanishes and dots are legal characters that URL
    // resolution reads as navigation. They are refused before any request, hence status 0.
    for (const char* id : {"", ".", ".."})
        EXPECT_EQ(serviceErrorOf([&] { ServiceClient::pathSegment(id); }), ServiceError::rejected(0)) << id;
}

// The reply check: status and code decide, in the order of the rules.
TEST(ServiceClient, ChecksRepliesByStatusAndCode) {
    struct Case {
        int status;
        std::string body;
        ServiceError expected;
    };
    // Builds the object form, {"detail":{"code":"..."}}; rows that write their body out cover the
    // plain string form and malformed bodies.
    const auto detail = [](const std::string& code) { return R"({"detail":{"code":")" + code + R"("}})"; };
    // The same code can mean different things: capture_budget_exceeded is insufficientCredit with
    // 402 but checkpointRejected with 409, and usage_limit_reached counts with 402 but not with
    // 429. For 401 and 403 the seat and authorization codes come first, and the other rows end as
    // unauthorized. An unmatched 404 is unavailable, an unmatched 410 is rejected(410), and 501 is
    // unavailable despite a recording code. Codes are case-sensitive, so "Stale_Writer" is
    // unknown. The last three rows show that a code counts only as a string inside "detail".
    const std::vector<Case> cases = {
        {403, detail("seat_required"), ServiceError::seatRequired()},
        {401, detail("seat_required"), ServiceError::seatRequired()},
        {401, R"({"detail":"native_authorization_expired"})", ServiceError::validationRequired()},
        {403, detail("native_authorization_expired"), ServiceError::validationRequired()},
        {401, "", ServiceError::unauthorized()},
        {403, "<html>denied</html>", ServiceError::unauthorized()},
        {401, detail("access_revoked"), ServiceError::unauthorized()},
        {401, detail("usage_limit_reached"), ServiceError::unauthorized()},
        {401, detail("snapshot_changed"), ServiceError::unauthorized()},
        {402, detail("capture_budget_exceeded"), ServiceError::insufficientCredit()},
        {402, detail("insufficient_credit"), ServiceError::insufficientCredit()},
        {409, detail("capture_budget_exceeded"), ServiceError::checkpointRejected("capture_budget_exceeded")},
        {402, detail("usage_limit_reached"), ServiceError::usageLimitReached()},
        {429, detail("usage_limit_reached"), ServiceError::rejected(429)},
        {402, detail("other"), ServiceError::rejected(402)},
        {402, "", ServiceError::rejected(402)},
        {409, detail("stale_writer"), ServiceError::checkpointRejected("stale_writer")},
        {409, R"({"detail":"live_manifest_mismatch"})", ServiceError::checkpointRejected("live_manifest_mismatch")},
        {409, detail("snapshot_changed"), ServiceError::snapshotChanged()},
        {409, detail("library_changed"), ServiceError::libraryChanged()},
        {409, "", ServiceError::rejected(409)},
        {409, detail("Stale_Writer"), ServiceError::rejected(409)},
        {404, detail("recording_deleted"), ServiceError::recordingUnavailable()},
        {410, detail("recording_not_found"), ServiceError::recordingUnavailable()},
        {404, detail("other"), ServiceError::unavailable()},
        {404, "", ServiceError::unavailable()},
        {410, "", ServiceError::rejected(410)},
        {501, detail("recording_deleted"), ServiceError::unavailable()},
        {500, "", ServiceError::rejected(500)},
        {503, "", ServiceError::rejected(503)},
        {304, "", ServiceError::rejected(304)},
        {409, R"({"code":"stale_writer","detail":{"reason":"x"}})", ServiceError::rejected(409)},
        {409, R"({"detail":{"code":7}})", ServiceError::rejected(409)},
        {409, R"(["stale_writer"])", ServiceError::rejected(409)},
    };
    for (const auto& c : cases) {
        // Each case gets its own transport and client, so a failing case leaves nothing behind for
        // the next one.
        const auto transport = std::make_shared<FakeHTTPTransport>();
        transport->reply(c.status, c.body);
        const ServiceClient client("https://h.example", transport, std::nullopt);
        const ServiceError error =
            serviceErrorOf([&] { runTask(client.response<Named>(client.makeRequest("api/v1/x", std::nullopt))); });
        EXPECT_EQ(error, c.expected) << c.status << " " << c.body << " gave " << error.what();
    }
}

TEST(ServiceClient, DecodesSuccessfulRepliesStrictlyAndPassesOtherFailures) {
    const auto transport = std::make_shared<FakeHTTPTransport>();
    const ServiceClient client("https://h.example", transport, std::nullopt);
    // Each call sends one request, so a reply or failure has to be set before it.
    const auto send = [&] { return runTask(client.response<Named>(client.makeRequest("api/v1/x", std::nullopt))); };

    // Any "detail" in a successful body is ignored: 201 with a known error code in it still
    // decodes.
    transport->reply(201, R"({"name":"a","at":"2024-05-01T10:00:00.250Z","detail":"stale_writer"})");
    EXPECT_EQ(send().name, "a");
    transport->reply(200, R"({"name":"b","at":"2024-05-01T10:00:00+02:00"})");
    // 10:00 at an offset of +02:00 is 08:00 UTC, so the offset is applied and not just skipped.
    EXPECT_EQ(send().at, parseRFC3339("2024-05-01T08:00:00Z"));
    // A success status does not excuse the body: even a 204 must decode, and here the name is
    // missing, of the wrong type, or the text is not JSON.
    for (const char* body : {"", "{}", R"({"name":1})", "<html></html>"}) {
        transport->reply(204, body);
        EXPECT_THROW(send(), JsonError) << body;
    }
    // An optional time may be absent but not malformed. These have a space in place of the T, no
    // offset, or no time of day, and each fails the whole reply instead of reading as no time.
    for (const char* at : {"2024-05-01 10:00:00Z", "2024-05-01T10:00:00", "2024-05-01"}) {
        transport->reply(200, std::string(R"({"name":"c","at":")") + at + "\"}");
        const JsonError error = testing::errorOf<JsonError>(send, JsonError::malformed(""));
        EXPECT_STREQ(error.what(), "Invalid timestamp") << at;
    }
    // Only the failure without an HTTP response is translated, to unavailable. Timeouts and
    // cancellation below keep their own types, so callers can still tell them apart.
    transport->fail(OrvanAPIError(0, "no_http_response", true));
    EXPECT_EQ(serviceErrorOf(send), ServiceError::unavailable());
    transport->fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
    EXPECT_THROW(send(), HTTPError);
    transport->fail(CancellationError());
    EXPECT_THROW(send(), CancellationError);
}

TEST(ServiceError, ReadsCodesOfErrorBodies) {
    const auto code = [](const char* body) { return ServiceError::code(toBytes(body)); };
    EXPECT_EQ(code(R"({"detail":{"code":"a","reason":"b"}})"), "a");
    EXPECT_EQ(code(R"({"detail":"a"})"), "a");
    // A code beside "detail" does not count, even if "detail" has none of its own.
    EXPECT_EQ(code(R"({"detail":{"reason":"b"},"code":"a"})"), std::nullopt);
    EXPECT_EQ(code(R"({"detail":3})"), std::nullopt);
    EXPECT_EQ(code("not json"), std::nullopt);
    EXPECT_EQ(code(""), std::nullopt);

    // laneCode goes a step further than code: for workspace_not_ready it returns a known
    // organization reason in place of the code.
    const auto lane = [](const char* body) { return ServiceError::laneCode(toBytes(body)); };
    EXPECT_EQ(lane(R"({"detail":{"code":"workspace_not_ready","reason":"organization_sso_required"}})"),
              "organization_sso_required");
    // "detail" is a plain string without a reason, so the one nested under "error" is used.
    EXPECT_EQ(lane(R"({"detail":"workspace_not_ready","error":{"detail":{"reason":"organization_sso_unavailable"}}})"),
              "organization_sso_unavailable");
    // A reason in "detail" takes precedence even when it is unknown: "other" hides the known one
    // under "error", and the plain code comes back.
    EXPECT_EQ(lane(R"({"detail":{"code":"workspace_not_ready","reason":"other"},
                       "error":{"detail":{"reason":"organization_sso_required"}}})"),
              "workspace_not_ready");
    EXPECT_EQ(lane(R"({"detail":{"code":"workspace_not_ready","reason":"ORGANIZATION_SSO_REQUIRED"}})"),
              "workspace_not_ready");
    // With another code the reason is not considered, and with no code at all, as in the next
    // check, a known reason alone gives nothing.
    EXPECT_EQ(lane(R"({"detail":{"code":"stale_writer","reason":"organization_sso_required"}})"), "stale_writer");
    EXPECT_EQ(lane(R"({"error":{"detail":{"reason":"organization_sso_required"}}})"), std::nullopt);
}

}  // namespace
}  // namespace orvan
