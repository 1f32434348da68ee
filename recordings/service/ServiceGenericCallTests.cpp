/*
 * Checks the generic assistant call of ServiceClient against a fake transport: how replies turn
 * into errors, how bodies are decoded and how the request is put together. A test sets up replies
 * or a failure on the transport of a Generic, runs the call to its end with runTask, and then
 * looks at the outcome or at the last request. The reply has to be in place before the call that
 * consumes it. The small local types decide how much of a body must be right for decoding to
 * succeed.
 */
#include <gtest/gtest.h>

#include "base/Json.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/service/testdata/EndpointTesting.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::errorOf;
using testing::FakeHTTPTransport;
using testing::runTask;

struct Ack {};
// Reads no field, so an Ack accepts the empty object and a throw has to come from an earlier step.
void from_json(const nlohmann::json&, Ack&) {}

struct Template {
    std::string id;
    std::optional<std::string> errorCode;
};
// A missing id throws JsonError, a missing error_code leaves nullopt, and keys not named here are
// ignored.
void from_json(const nlohmann::json& json, Template& t) {
    t.id = jsonRequire<std::string>(json, "id");
    t.errorCode = jsonOptional<std::string>(json, "error_code");
}

struct Generic {
    // Must stay above client: members are initialized in declaration order, and client is built
    // from this pointer.
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    ServiceClient client{"https://h.example/svc", transport, "dev-1"};
};

TEST(ServiceGenericCall, MapsRefusalsByItsOwnRule) {
    struct Case {
        int status;
        std::string body;
        std::optional<AssistantFailure> failure;  // none: ServiceError::unauthorized
    };
    // Status and code decide together. Both 401 rows mean unauthorized, with or without a code,
    // while access_revoked counts only in this exact spelling and under detail.code. A detail that
    // is a plain string, or a code that is a number such as 42, falls back to request_failed with
    // the status kept.
    const std::vector<Case> cases = {
        {401, R"({"detail":{"code":"seat_required"}})", std::nullopt},
        {401, "", std::nullopt},
        {403, R"({"detail":{"code":"access_revoked"}})", std::nullopt},
        {500, R"({"detail":{"code":"access_revoked"}})", std::nullopt},
        {403, R"({"detail":{"code":"seat_required"}})", AssistantFailure("seat_required", 403)},
        {403, R"({"detail":{"code":"ACCESS_REVOKED"}})", AssistantFailure("ACCESS_REVOKED", 403)},
        {404, R"({"detail":"access_revoked"})", AssistantFailure("request_failed", 404)},
        {500, "<html>oops</html>", AssistantFailure("request_failed", 500)},
        {422, R"({"detail":{"code":42}})", AssistantFailure("request_failed", 422)},
        {304, "", AssistantFailure("request_failed", 304)},
        {409, R"({"detail":{"code":"stale_writer"}})", AssistantFailure("stale_writer", 409)},
    };
    for (const auto& c : cases) {
        Generic g;
        g.transport->reply(c.status, c.body);
        const auto call = [&] { runTask(g.client.assistant<Ack>("me", "t", "GET")); };
        if (c.failure) {
            // No row expects "none" with -1, so this placeholder can't match by accident.
            EXPECT_EQ(errorOf<AssistantFailure>(call, AssistantFailure("none", -1)), *c.failure) << c.body;
        } else {
            EXPECT_EQ(errorOf<ServiceError>(call, ServiceError::rejected(-1)), ServiceError::unauthorized()) << c.body;
        }
    }
    Generic g;
    // A failure with status 0 is turned into unavailable, whereas the timeout below reaches the
    // caller still as an HTTPError.
    g.transport->fail(OrvanAPIError(0, "no_http_response", true));
    EXPECT_EQ(
        errorOf<ServiceError>([&] { runTask(g.client.assistant<Ack>("me", "t", "GET")); }, ServiceError::rejected(-1)),
        ServiceError::unavailable());
    g.transport->fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
    EXPECT_THROW(runTask(g.client.assistant<Ack>("me", "t", "GET")), HTTPError);
}

TEST(ServiceGenericCall, DecodesEmptyBodiesAsAnEmptyObject) {
    Generic g;
    // The missing body counts as {}. Ack accepts that, a vector fails because an object is not an
    // array, and Template fails for want of its id.
    g.transport->reply(204);
    EXPECT_NO_THROW(runTask(g.client.assistant<Ack>("chats/1", "t", "DELETE")));
    g.transport->reply(204);
    EXPECT_THROW(runTask(g.client.assistant<std::vector<Template>>("action-templates", "t", "GET")), JsonError);
    g.transport->reply(200);
    EXPECT_THROW(runTask(g.client.assistant<Template>("x", "t", "GET")), JsonError);
    g.transport->reply(200, "not json");
    EXPECT_THROW(runTask(g.client.assistant<Ack>("x", "t", "GET")), JsonError);
    g.transport->reply(200, R"([{"id":"a","error_code":"e","other":1}])");
    const auto list = runTask(g.client.assistant<std::vector<Template>>("action-templates", "t", "GET"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].errorCode, "e");
}

TEST(ServiceGenericCall, BuildsTheRequest) {
    Generic g;
    // Answers the calls below with {}, so none of them needs a reply of its own.
    g.transport->setFallback([](const HTTPRequest&) {
        HTTPResponse response;
        response.status = 200;
        return std::make_pair(toBytes("{}"), response);
    });
    const UUID after = *UUID::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    // The empty token still yields an Authorization header, "Bearer " with nothing behind it.
    // Extra query pairs come before after, and "a b&c" is escaped to a%20b%26c.
    runTask(g.client.assistant<Ack>("usage/report", "", "GET", std::nullopt, after, {{"from", "a b&c"}}));
    HTTPRequest sent = g.transport->lastRequest();
    EXPECT_EQ(sent.url,
              "https://h.example/svc/api/v1/usage/report?from=a%20b%26c&after=0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.timeoutSeconds, 15);
    EXPECT_EQ(
        sent.headers,
        (HTTPHeaders{{"X-Parvels-Library-Scope", "own"}, {"Authorization", "Bearer "}, {"X-Orvan-Device", "dev-1"}}));

    runTask(g.client.assistant<Ack>("credit", "t", "GET", std::nullopt, after));
    EXPECT_EQ(g.transport->lastRequest().url,
              "https://h.example/svc/api/v1/credit?after=0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    // Without a body there is no Content-Type; the PUT below passes one, gets application/json and
    // sends its bytes unchanged.
    runTask(g.client.assistant<Ack>("credit", "t", "DELETE"));
    sent = g.transport->lastRequest();
    EXPECT_EQ(sent.url, "https://h.example/svc/api/v1/credit");
    EXPECT_EQ(sent.method, "DELETE");
    EXPECT_FALSE(sent.headers.contains("Content-Type"));

    runTask(g.client.assistant<Ack>("guidance", "t", "PUT", toBytes(R"({"x":1})")));
    sent = g.transport->lastRequest();
    EXPECT_EQ(sent.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(sent.body, toBytes(R"({"x":1})"));
}

}  // namespace
}  // namespace orvan
