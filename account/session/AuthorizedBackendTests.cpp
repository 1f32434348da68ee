/*
 * Exercises AuthorizedBackend against a fake transport, so each test checks what was sent and how
 * the outcome comes back, without a network. A test queues a reply or a failure first, then drives
 * the coroutine to its end with runTask, and last reads the recorded request. The fixture shares
 * its transport and credentials with the backend by pointer, so a change made to either between
 * two calls shows in the next one.
 */
#include "account/session/AuthorizedBackend.h"

#include <gtest/gtest.h>

#include "core/service/OrvanAPIError.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
using testing::runTask;

// Answers with a copy of `value` as it stands when the task runs; the member is public so that a
// test can drop or swap a credential between requests.
class FixedCredentials : public BackendCredentialSource {
public:
    BackendCredentials value;
    Task<BackendCredentials> backendCredentials() override { co_return value; }
};

struct AuthorizedBackendTest : ::testing::Test {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<FixedCredentials> credentials = std::make_shared<FixedCredentials>();
    // Declared after the two pointers on purpose: members are initialised in declaration order, so
    // placed above them it would be built from pointers not yet constructed.
    AuthorizedBackend backend{*URL::parse("https://api.example.com/"), transport, credentials};

    void SetUp() override { credentials->value = {"device-token", "dev-1"}; }

    // Runs a request that is expected to fail and hands back its error for comparison. Another
    // type of exception passes through, and a request that succeeds ends in the logic_error, so
    // neither can be taken for the expected failure.
    OrvanAPIError failure(AuthorizedRequest request) {
        try {
            runTask(backend.request(std::move(request)));
        } catch (const OrvanAPIError& error) {
            return error;
        }
        throw std::logic_error("nothing thrown");
    }
};

TEST_F(AuthorizedBackendTest, SendsUnderTheDeviceTokenWithTheCallersHeaders) {
    transport->reply(200, R"({"ok":true})");
    const auto bytes = runTask(backend.request({.method = "PATCH",
                                                .path = "api/v1/library/x1/title",
                                                .query = {{"kind", "chat"}, {"q", "a b&c"}},
                                                .body = nlohmann::json{{"title", "New"}},
                                                .idempotencyKey = "orvan:chat:rename:1",
                                                .headers = {{"If-Match", "7"}, {"authorization", "Bearer mine"}}}));
    EXPECT_EQ(toString(bytes), R"({"ok":true})");
    const auto sent = transport->lastRequest();
    EXPECT_EQ(sent.method, "PATCH");
    // The space and the "&" inside the value are percent-encoded, so "a b&c" stays one parameter
    // instead of starting a second one at "c".
    EXPECT_EQ(sent.url, "https://api.example.com/api/v1/library/x1/title?kind=chat&q=a%20b%26c");
    // The whole list of values is compared, so a second Authorization header next to the right one
    // would fail too. The caller spelled the name in lower case, which must not get it past the
    // rule.
    EXPECT_EQ(sent.headers.values("Authorization"),
              std::vector<std::string>{"Bearer device-token"});  // never the caller's
    EXPECT_EQ(sent.headers.value("X-Orvan-Device"), "dev-1");
    EXPECT_EQ(sent.headers.value("Idempotency-Key"), "orvan:chat:rename:1");
    EXPECT_EQ(sent.headers.value("If-Match"), "7");
    EXPECT_EQ(sent.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(toString(sent.body), R"({"title":"New"})");
    EXPECT_EQ(sent.timeoutSeconds, 20);
}

TEST_F(AuthorizedBackendTest, LeavesOutWhatIsNotGiven) {
    // Only the device ID goes; the token stays, so the request is still sent.
    credentials->value.deviceID.reset();
    transport->reply(204);
    EXPECT_TRUE(runTask(backend.request({.path = "api/v1/activity/jobs"})).empty());
    const auto sent = transport->lastRequest();
    EXPECT_EQ(sent.url, "https://api.example.com/api/v1/activity/jobs");
    EXPECT_FALSE(sent.headers.contains("X-Orvan-Device"));
    EXPECT_FALSE(sent.headers.contains("Content-Type"));
    EXPECT_FALSE(sent.headers.contains("Idempotency-Key"));
    EXPECT_TRUE(sent.body.empty());

    // An extra header of the same name replaces the key given as an argument, once.
    transport->reply(200);
    runTask(
        backend.request({.method = "POST", .path = "p", .idempotencyKey = "a", .headers = {{"idempotency-key", "b"}}}));
    // The two names differ in case only, and the list holds just "b": the header took the place of
    // "a" and was not added beside it.
    EXPECT_EQ(transport->lastRequest().headers.values("Idempotency-Key"), std::vector<std::string>{"b"});
}

TEST_F(AuthorizedBackendTest, OneFormOfError) {
    credentials->value.deviceToken.reset();
    EXPECT_EQ(failure({.path = "api/v1/library"}), OrvanAPIError(401, "not_authenticated", false));
    // Without a device token the request is refused before the transport is reached.
    EXPECT_EQ(transport->requestCount(), 0u);

    credentials->value.deviceToken = "t";
    transport->reply(409, R"({"error":{"code":"revision_conflict","retryable":false}})");
    const auto conflict = failure({.path = "api/v1/library"});
    EXPECT_EQ(conflict.status(), 409);
    EXPECT_EQ(conflict.code(), "revision_conflict");

    transport->fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
    EXPECT_EQ(failure({.path = "a"}), OrvanAPIError(0, "network", true));
    // Even an OrvanAPIError raised by the transport itself is recast: callers see "network" and
    // not "no_http_response".
    transport->fail(OrvanAPIError(0, "no_http_response", true));
    EXPECT_EQ(failure({.path = "a"}), OrvanAPIError(0, "network", true));
}

TEST_F(AuthorizedBackendTest, UploadPutsTheBytes) {
    transport->reply(200);
    runTask(backend.upload("/api/v1/uploads/u1/content", toBytes("# Title"), "text/markdown"));
    const auto sent = transport->lastRequest();
    EXPECT_EQ(sent.method, "PUT");
    // The path given here starts with a slash, unlike those above, and still joins the base
    // address with a single one.
    EXPECT_EQ(sent.url, "https://api.example.com/api/v1/uploads/u1/content");
    EXPECT_EQ(sent.headers.value("Content-Type"), "text/markdown");
    EXPECT_EQ(sent.headers.value("X-Orvan-Device"), "dev-1");
    EXPECT_EQ(toString(sent.body), "# Title");
    EXPECT_EQ(sent.timeoutSeconds, 60);

    // An error status throws even when the body, an empty object, names no error code.
    transport->reply(500, "{}");
    EXPECT_THROW(runTask(backend.upload("p", {}, "text/plain")), OrvanAPIError);
}

}  // namespace
}  // namespace orvan
