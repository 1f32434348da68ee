/*
 * Drives NativeClient against a fake transport and a fake session, so each test decides what the
 * service answers and who is signed in. Replies are queued on the transport first, then a call is
 * run to its end and its result, its failure or the recorded requests are compared. Queued replies
 * are used up in order, so a test that makes several calls has to queue them in the order of those
 * calls. The last test checks safeCode by itself.
 */
#include "folders/native/NativeClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/folders/FakeNativeSession.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
using testing::runTask;

struct ClientFixture : ::testing::Test {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<testing::FakeNativeSession> session = std::make_shared<testing::FakeNativeSession>();
    // The base address ends in a slash on purpose: the expected URLs show that it is not doubled
    // when the path is joined.
    NativeClient client{"https://backend.example/", transport, session};

    // Runs a call that is expected to fail and returns its failure for comparison. Other exception
    // types are not caught, so they fail the test by themselves.
    NativeFailure failureOf(Task<JSON> task) {
        try {
            runTask(std::move(task));
        } catch (const NativeFailure& failure) {
            return failure;
        }
        // ADD_FAILURE marks the test as failed but lets the function go on, which it must, since
        // it has to return a value; "none" matches no code expected in these tests.
        ADD_FAILURE() << "no NativeFailure";
        return NativeFailure(std::nullopt, "none");
    }
};

TEST_F(ClientFixture, BuildsAuthenticatedRequests) {
    transport->reply(200, R"({"data":{"ok":true}})");
    transport->reply(200, R"({"ok":1})");
    EXPECT_EQ(runTask(client.call("/api/v1/capabilities")), JSON::object({{"ok", true}}));
    session->setDevice(std::nullopt);
    // This reply has no "data" member, so the whole object comes back, unlike the first one.
    EXPECT_EQ(runTask(client.call("/api/v1/native/work/j/heartbeat", JSON::object({{"b", 1}, {"a", "/x"}}))),
              JSON::object({{"ok", 1}}));

    auto requests = transport->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].url, "https://backend.example/api/v1/capabilities");
    // The name is in lower case here to show that header look-up ignores case.
    EXPECT_EQ(requests[0].headers.value("authorization"), "Bearer device-token");
    EXPECT_EQ(requests[0].headers.value("X-Orvan-Device"), "device-1");
    EXPECT_EQ(requests[0].headers.value("Accept"), "application/json");
    EXPECT_FALSE(requests[0].headers.contains("Content-Type"));
    EXPECT_EQ(requests[0].timeoutSeconds, 90);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].headers.value("Content-Type"), "application/json");
    EXPECT_FALSE(requests[1].headers.contains("X-Orvan-Device"));
    // The keys stay in insertion order, b before a, because the body is written unsorted.
    EXPECT_EQ(toString(requests[1].body), R"({"b":1,"a":"/x"})");
}

TEST_F(ClientFixture, SignedOutAndBadAddressesSendNothing) {
    session->setToken(std::nullopt);
    EXPECT_EQ(failureOf(client.call("/api/v1/me")), NativeFailure(401, "not_authenticated"));
    session->setToken("t");
    NativeClient bad("https://backend.example", transport, session);
    // The space in the path makes the address unparsable, so the call ends before the transport is
    // used.
    EXPECT_EQ(failureOf(bad.call("/api/v1/ x")).code, "INVALID_REQUEST");
    EXPECT_EQ(transport->requestCount(), 0u);
}

TEST_F(ClientFixture, UnwrapsReplies) {
    transport->reply(200, R"({"data":null})");
    EXPECT_TRUE(runTask(client.call("/p")).isNull());
    // The first three are valid JSON but not objects; the last two do not parse. Both groups end
    // in the same code.
    for (const char* body : {"[1]", "\"s\"", "3", "", "not json"}) {
        SCOPED_TRACE(body);
        transport->reply(200, body);
        EXPECT_EQ(failureOf(client.call("/p")), NativeFailure(std::nullopt, "INVALID_RESPONSE"));
    }
    // A 204 is within the success range, but its empty body holds no object, so it is refused too.
    transport->reply(204, "");
    EXPECT_EQ(failureOf(client.call("/p")).code, "INVALID_RESPONSE");
}

TEST_F(ClientFixture, ErrorRepliesCarryTheServiceCodeOnlyWhenSafe) {
    struct Case {
        int status;
        std::string body;
        std::string code;
    };
    // A code is taken from error.code only, so TOP_LEVEL is ignored. One with a space, an empty
    // one or one of 81 bytes gives way to HTTP_ and the status. The 302 shows that anything
    // outside 200 to 299 is a failure, even with no body.
    const Case cases[] = {
        {409, R"({"error":{"code":"lease_lost_2"}})", "lease_lost_2"},
        {409, R"({"error":{"code":"has space"}})", "HTTP_409"},
        {409, R"({"error":{"code":""}})", "HTTP_409"},
        {409, R"({"error":{"code":")" + std::string(81, 'A') + "\"}}", "HTTP_409"},
        {409, R"({"code":"TOP_LEVEL"})", "HTTP_409"},
        {503, "<html>", "HTTP_503"},
        {302, "", "HTTP_302"},
        {401, R"({"error":{"code":"expired"}})", "expired"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        transport->reply(c.status, c.body);
        NativeFailure failure = failureOf(client.call("/p"));
        EXPECT_EQ(failure.status, c.status);
        EXPECT_EQ(failure.code, c.code);
    }
    EXPECT_TRUE(NativeFailure(503, "HTTP_503").transient());
    EXPECT_TRUE(NativeFailure(429, "x").transient());
    EXPECT_FALSE(NativeFailure(404, "HTTP_404").transient());
    EXPECT_TRUE(NativeFailure(std::nullopt, "CONNECTION_FAILED").transient());
    EXPECT_FALSE(NativeFailure(std::nullopt, "SESSION_CHANGED").transient());
}

TEST_F(ClientFixture, RetryAfterIsClampedOrIgnored) {
    struct Case {
        const char* value;
        std::optional<std::int64_t> delay;
    };
    // 1000000000 fits in 64 bits and is clamped to 300, while 99999999999999999999 does not fit
    // and counts as no number, so the delay is absent rather than 300.
    const Case cases[] = {{"0", 1},
                          {"900", 300},
                          {"-5", 1},
                          {"12", 12},
                          {"+7", 7},
                          {"1000000000", 300},
                          {" 12", std::nullopt},
                          {"1.5", std::nullopt},
                          {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
                          {"99999999999999999999", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        transport->reply(429, "", {{"retry-after", c.value}});
        EXPECT_EQ(failureOf(client.call("/p")).retryAfter, c.delay);
    }
}

TEST_F(ClientFixture, RepliesAreCappedByPath) {
    // The body is 3,000,011 bytes long: above the general cap of 2,097,152 and below the claim's
    // 16,777,216. The same text is therefore accepted on one path and refused on the other.
    const std::string big = R"({"data":")" + std::string(3'000'000, 'x') + "\"}";
    transport->reply(200, big);
    EXPECT_EQ(runTask(client.call(std::string(NativeClient::kClaimPath), JSON::object())).string()->size(), 3'000'000u);
    // Sent with status 500 to show that the cap is applied first: the failure carries neither the
    // status nor HTTP_500.
    transport->reply(500, big);
    EXPECT_EQ(failureOf(client.call("/api/v1/native/work/j/complete")),
              NativeFailure(std::nullopt, "RESPONSE_TOO_LARGE"));

    // Exactly the cap is read; one byte more is refused.
    std::string exact = R"({"data":")";
    // The opening text takes 9 bytes and the closing quote and brace take 2, which leaves
    // 2,097,141 for the filler.
    exact += std::string(NativeClient::kReplyCap - exact.size() - 2, 'y') + "\"}";
    ASSERT_EQ(exact.size(), NativeClient::kReplyCap);
    transport->reply(200, exact);
    EXPECT_NO_THROW(runTask(client.call("/p")));
    // A trailing space keeps the JSON valid, so size is the only reason left to refuse it.
    transport->reply(200, exact + " ");
    EXPECT_EQ(failureOf(client.call("/p")).code, "RESPONSE_TOO_LARGE");
    // Here the transport itself gives up on the reply; the client has to report the same code as
    // for its own cap.
    transport->fail(ResponseTooLargeError(16 * 1024 * 1024));
    EXPECT_EQ(failureOf(client.call(std::string(NativeClient::kClaimPath), JSON::object())).code, "RESPONSE_TOO_LARGE");
}

TEST_F(ClientFixture, TransportFailuresAreConnectionFailures) {
    transport->fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
    EXPECT_EQ(failureOf(client.call("/p")), NativeFailure(std::nullopt, "CONNECTION_FAILED"));
    // An exception type the client does not name ends in the same code, so callers need not know
    // the transport's errors.
    transport->fail(OrvanAPIError(0, "no_http_response", true));
    EXPECT_EQ(failureOf(client.call("/p")).code, "CONNECTION_FAILED");
}

TEST_F(ClientFixture, ScopedDropsWorkOfAnotherSession) {
    EXPECT_EQ(failureOf(client.scoped(0, "/p")), NativeFailure(std::nullopt, "SESSION_CHANGED"));
    EXPECT_EQ(transport->requestCount(), 0u);

    transport->push([this](const HTTPRequest& request) {
        // Changing the generation inside the handler places the change between the client's two
        // checks: the request has already gone out, and its reply is dropped.
        session->setGeneration(2);  // the user signed out and in while the request was out
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        return std::make_pair(toBytes(R"({"ok":true})"), response);
    });
    EXPECT_EQ(failureOf(client.scoped(1, "/p")).code, "SESSION_CHANGED");

    transport->reply(200, R"({"ok":true})");
    EXPECT_EQ(runTask(client.scoped(2, "/p")), JSON::object({{"ok", true}}));
}

TEST(SafeCode, AcceptsOnlyShortPlainCodes) {
    EXPECT_EQ(safeCode("LEASE_EXPIRED"), "LEASE_EXPIRED");
    EXPECT_EQ(safeCode(std::string(80, 'a')), std::string(80, 'a'));
    EXPECT_EQ(safeCode(std::string(81, 'a')), std::nullopt);
    EXPECT_EQ(safeCode(""), std::nullopt);
    EXPECT_EQ(safeCode("A-B"), std::nullopt);
    // The first letter is two bytes in UTF-8, both outside ASCII, so letters with accents are
    // refused.
    EXPECT_EQ(safeCode("ÉCHEC"), std::nullopt);
}

}  // namespace
}  // namespace orvan
