/*
 * Drives PlatformAccountAPI through a scripted transport and token source, plus one read over a
 * loopback HTTP server. Tests queue replies in the order the calls will use them, run the returned
 * task to its end with runTask, then check the decoded value or error together with the requests
 * that went out. GoogleTest builds a new fixture for each test, so request counts and token
 * records start afresh there but add up over the calls inside one test. A paged read uses up one
 * queued reply per page, and one more when a 401 makes the client send again.
 */
#include "core/platform/PlatformAccountAPI.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/FakeTokenProvider.h"

namespace orvan {
namespace {

using testing::apiErrorOf;
using testing::FakeHTTPTransport;
using testing::FakeTokenProvider;
using testing::runTask;

// The id is pasted in without escaping, so it must not hold a quote or a backslash. The other
// values are fixed because the paging tests tell models apart by id alone.
std::string modelJSON(const std::string& id) {
    return R"({"id":")" + id +
           R"(","display_name":"N","kind":"chat","callable":true,"hidden":false,"capabilities":[]})";
}

// A page body with models named by `ids`, and a cursor when one is given.
std::string modelsPage(const std::vector<std::string>& ids, std::optional<std::string> cursor) {
    // The comma is written only once there is an item before it: {"a","b"} gives two objects with
    // one comma between them, and an empty list gives "items":[].
    std::string items;
    for (const auto& id : ids) items += (items.empty() ? "" : ",") + modelJSON(id);
    std::string body = R"({"items":[)" + items + "]";
    // Without a cursor the key is left out altogether, which is how a last page looks to the paged
    // read.
    if (cursor) body += R"(,"next_cursor":")" + *cursor + "\"";
    return body + "}";
}

// Keeps the order of the models, so comparing the ids also checks that pages were joined in the
// order they were read.
std::vector<std::string> idsOf(const std::vector<PlatformAccount::Model>& models) {
    std::vector<std::string> ids;
    for (const auto& model : models) ids.push_back(model.id);
    return ids;
}

// The fakes are shared with the client inside api, so a test can queue replies and inspect
// requests after the client has been built.
struct PlatformAccountAPITest : ::testing::Test {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<FakeTokenProvider> tokens = std::make_shared<FakeTokenProvider>();
    // Declared after transport and tokens because members are initialised in declaration order and
    // this initialiser reads both. The base URL has a path of its own, so the expected paths start
    // with "/api".
    PlatformAccountAPI api{PlatformClient(*URL::parse("https://platform.example.com/api"), tokens, transport)};

    // Drops scheme and host so that paging checks compare only what varies. The parsed query comes
    // without its question mark, which is added back only when there is a query.
    static std::string pathAndQuery(const HTTPRequest& request) {
        const auto url = *URL::parse(request.url);
        return url.path() + (url.query() ? "?" + *url.query() : "");
    }
};

TEST_F(PlatformAccountAPITest, ReadsAccessAndWallet) {
    transport->reply(200, R"({"plan":"pro","account_id":"a","accounts":[]})");
    const auto access = runTask(api.access());
    EXPECT_EQ(access, (PlatformAccount::Access{"pro", "a", {}}));
    const auto request = transport->lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "https://platform.example.com/api/v1/me/access");
    EXPECT_EQ(request.headers.value("Accept"), "application/json");
    EXPECT_EQ(request.headers.value("Authorization"), "Bearer tok-1");
    // The fake records the minimum validity of each token request; one call leaves exactly one
    // entry of 60.
    EXPECT_EQ(tokens->asked, std::vector<double>{60});

    transport->reply(200, R"({"available_units":"1234","scale":"100","currency":"EUR"})");
    const auto wallet = runTask(api.wallet("9F1C7A52-0C1E-4D5E-9A0B-3F2D1C4B5A69"));
    // 1234 units at a scale of 100 are 12.34.
    EXPECT_EQ(wallet.available()->toString(), "12.34");
    // The id was passed in upper case and must appear in lower case in the path.
    EXPECT_EQ(transport->lastRequest().url,
              "https://platform.example.com/api/v1/accounts/9f1c7a52-0c1e-4d5e-9a0b-3f2d1c4b5a69/wallet");

    // An id that is not a UUID never reaches a path.
    const auto sent = transport->requestCount();
    // The cases include a path that would climb to another route and two other spellings of a real
    // UUID, without hyphens and in braces. Only the hyphenated form is accepted.
    for (const char* bad :
         {"", "acc-1", "../me/access", "9f1c7a520c1e4d5e9a0b3f2d1c4b5a69", "{9f1c7a52-0c1e-4d5e-9a0b-3f2d1c4b5a69}"}) {
        EXPECT_EQ(apiErrorOf([&] { runTask(api.wallet(bad)); }), OrvanAPIError(0, "invalid_request", false)) << bad;
    }
    // An unchanged count shows that the refusal happens before the transport is used, not after a
    // failed request.
    EXPECT_EQ(transport->requestCount(), sent);
}

TEST_F(PlatformAccountAPITest, UndecodableRepliesAreInvalidResponse) {
    // The body is valid JSON but lacks the required "accounts" list, so a 200 alone does not make
    // the call succeed.
    transport->reply(200, R"({"plan":"pro","account_id":"a"})");
    EXPECT_EQ(apiErrorOf([&] { runTask(api.access()); }), OrvanAPIError(200, "invalid_response", false));
    // The reply has status 201, yet the expected error carries 200: the status of a decoding
    // failure is fixed, not copied from the reply.
    transport->reply(201, "not json");
    EXPECT_EQ(apiErrorOf([&] { runTask(api.wallet("9f1c7a52-0c1e-4d5e-9a0b-3f2d1c4b5a69")); }),
              OrvanAPIError(200, "invalid_response", false));
    // A device may lack this date, but a date that is present and unreadable fails the item and
    // with it the whole page.
    transport->reply(200, R"({"items":[{"id":"d","platform":"macos","name":"n","last_seen_at":"yesterday"}]})");
    EXPECT_EQ(apiErrorOf([&] { runTask(api.devices()); }), OrvanAPIError(200, "invalid_response", false));
    // The device record lacks its name. The id "d" is no UUID, yet the call gets as far as the
    // reply, so rename does not apply the check that wallet does.
    transport->reply(200, R"({"id":"d","platform":"macos"})");
    EXPECT_EQ(apiErrorOf([&] { runTask(api.rename("d", "macos", "n", "k")); }),
              OrvanAPIError(200, "invalid_response", false));
    // Other statuses keep the error read from the reply.
    transport->reply(403, R"({"error":{"code":"forbidden","request_id":"r1"}})");
    EXPECT_EQ(apiErrorOf([&] { runTask(api.access()); }), OrvanAPIError(403, "forbidden", false, "r1"));
}

TEST_F(PlatformAccountAPITest, ModelsQueryCarriesFilterAndCursorInOrder) {
    // Only a missing cursor ends the read, so the three replies cover a normal page, an empty page
    // in the middle and a last page.
    transport->reply(200, modelsPage({"a", "b"}, "c1"));
    transport->reply(200, modelsPage({}, "c2"));  // an empty page with a cursor does not end the read
    transport->reply(200, modelsPage({"c"}, std::nullopt));
    const auto models = runTask(api.models({"chat", "image"}, {"vision"}));
    EXPECT_EQ(idsOf(models), (std::vector<std::string>{"a", "b", "c"}));
    const auto requests = transport->requests();
    ASSERT_EQ(requests.size(), 3u);
    // The filter must be repeated on every page, with the cursor as the last pair; the limit comes
    // first.
    EXPECT_EQ(pathAndQuery(requests[0]), "/api/v1/models?limit=100&kind=chat&kind=image&capability=vision");
    EXPECT_EQ(pathAndQuery(requests[1]), "/api/v1/models?limit=100&kind=chat&kind=image&capability=vision&cursor=c1");
    EXPECT_EQ(pathAndQuery(requests[2]), "/api/v1/models?limit=100&kind=chat&kind=image&capability=vision&cursor=c2");
    // Each page is a separate send and asks for a token again, so a long read does not depend on
    // the token of its first page.
    EXPECT_EQ(tokens->asked, (std::vector<double>{60, 60, 60}));

    transport->reply(200, modelsPage({"x"}, std::nullopt));
    EXPECT_EQ(idsOf(runTask(api.models({"chat"}, {}))), std::vector<std::string>{"x"});
    EXPECT_EQ(pathAndQuery(transport->lastRequest()), "/api/v1/models?limit=100&kind=chat");
}

TEST_F(PlatformAccountAPITest, PagedReadStopsAfterTwentyPagesWithoutError) {
    // The counter is captured by reference and numbers the pages: the first reply holds model "m1"
    // and cursor "next-1". Every page offers a further cursor, so only the page cap can end this
    // read.
    int served = 0;
    transport->setFallback([&](const HTTPRequest&) {
        ++served;
        HTTPResponse response;
        response.status = 200;
        return std::make_pair(toBytes(modelsPage({"m" + std::to_string(served)}, "next-" + std::to_string(served))),
                              response);
    });
    const auto models = runTask(api.models({}, {}));
    EXPECT_EQ(transport->requestCount(), 20u);
    ASSERT_EQ(models.size(), 20u);
    EXPECT_EQ(models.back().id, "m20");
    // The twentieth request carries the cursor of page 19. The cursor "next-20" of the last page
    // is dropped without a further request.
    EXPECT_EQ(pathAndQuery(transport->lastRequest()), "/api/v1/models?limit=100&cursor=next-19");
}

TEST_F(PlatformAccountAPITest, PagedReadFailsWholeOnAnyPageAndResendsAfter401) {
    // Two good pages are followed by a failure. The caller gets only the error, not the two
    // devices already read.
    transport->reply(200, R"({"items":[{"id":"d1","platform":"macos","name":"Mac"}],"next_cursor":"c1"})");
    transport->reply(200, R"({"items":[{"id":"d2","platform":"ios","name":"Phone"}],"next_cursor":"c2"})");
    transport->reply(503, R"({"error":{"code":"unavailable","retryable":true}})");
    EXPECT_EQ(apiErrorOf([&] { runTask(api.devices()); }), OrvanAPIError(503, "unavailable", true));

    transport->reply(200, R"({"items":[{"id":"d1","platform":"macos","name":"Mac"}],"next_cursor":"c1"})");
    // The 401 hits the second page, so only that page is sent again; the first is not read twice.
    transport->reply(401, R"({"error":{"code":"token_expired"}})");
    transport->reply(200, R"({"items":[{"id":"d2","platform":"ios","name":"Phone"}]})");
    const auto devices = runTask(api.devices());
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].id, "d2");
    const auto requests = transport->requests();
    // Three requests belong to the failed read and three to the second one: its first page, the
    // refused page and the resend. The count also shows that the 503 was not sent again, although
    // it is marked retryable.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(pathAndQuery(requests[3]), "/api/v1/devices?limit=100");
    EXPECT_EQ(pathAndQuery(requests[4]), "/api/v1/devices?limit=100&cursor=c1");
    EXPECT_EQ(pathAndQuery(requests[5]), "/api/v1/devices?limit=100&cursor=c1");
    EXPECT_EQ(requests[4].headers.value("Authorization"), "Bearer tok-1");
    // The resend must use a new token, obtained after the refused one was invalidated once.
    EXPECT_EQ(requests[5].headers.value("Authorization"), "Bearer tok-2");
    EXPECT_EQ(tokens->invalidated, 1);
}

TEST_F(PlatformAccountAPITest, SetVisibilityKeepsTheModelIdOneSegment) {
    transport->reply(204, "");
    // The id holds a slash, a space and a percent sign, which must become %2F, %20 and %25 for the
    // id to stay one segment.
    runTask(api.setVisibility("orvan/fast 1%", true));
    const auto request = transport->lastRequest();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.url, "https://platform.example.com/api/v1/models/orvan%2Ffast%201%25/visibility");
    EXPECT_EQ(toString(request.body), R"({"hidden":true})");
    EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
    EXPECT_FALSE(request.headers.contains("Idempotency-Key"));

    // This body is not JSON; the call still succeeds because only the status counts.
    transport->reply(200, "whatever");
    runTask(api.setVisibility("plain", false));
    EXPECT_EQ(toString(transport->lastRequest().body), R"({"hidden":false})");

    // A dot segment would send the request to another route: it is refused before anything is sent.
    for (const std::string bad : {"", ".", ".."}) {
        EXPECT_EQ(apiErrorOf([&] { runTask(api.setVisibility(bad, true)); }),
                  OrvanAPIError(0, "invalid_request", false))
            << bad;
    }
    // Only the two accepted calls were sent; the refused ids added none.
    EXPECT_EQ(transport->requestCount(), 2u);
}

TEST_F(PlatformAccountAPITest, RenameSendsLowerCaseIdAndTheKeyOnResend) {
    transport->reply(401, "");
    transport->reply(200, R"({"id":"9f1c7a52-0c1e-4d5e-9a0b-3f2d1c4b5a69","platform":"macos","name":"Büro Mac"})");
    // The device id is lowered, but the platform "MacOS" must reach the body as it was given.
    const auto device =
        runTask(api.rename("9F1C7A52-0C1E-4D5E-9A0B-3F2D1C4B5A69", "MacOS", "Büro Mac", "3b2e-KEY-unchanged"));
    EXPECT_EQ(device.name, "Büro Mac");
    const auto requests = transport->requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both attempts must be identical. With the same key the platform can recognise the resend as
    // the same write.
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.url, "https://platform.example.com/api/v1/devices");
        // Compared as text, which works because nlohmann::json writes the keys of an object in
        // sorted order.
        EXPECT_EQ(toString(request.body),
                  R"({"id":"9f1c7a52-0c1e-4d5e-9a0b-3f2d1c4b5a69","name":"Büro Mac","platform":"MacOS"})");
        EXPECT_EQ(request.headers.value("Idempotency-Key"), "3b2e-KEY-unchanged");
    }
}

// Runs without the fixture because it needs the real shared transport; only the tokens are faked.
TEST(PlatformAccountAPILoopbackTest, ReadsDevicesPageByPageOverRealHTTP) {
    testing::LoopbackServer server;
    server.route("GET", "/platform/v1/devices",
                 [](const testing::LoopbackRequest& request, testing::LoopbackResponse& response) {
                     response.setHeader("Content-Type", "application/json");
                     const auto cursor = request.params.find("cursor");
                     // The cursor of the first page holds a space, so the second page is found
                     // only if the client encodes the value and the server decodes it back.
                     if (cursor == request.params.end()) {
                         response.body =
                             R"({"items":[{"id":"d1","platform":"macos","name":"Mac"}],"next_cursor":"p 2"})";
                     } else if (cursor->second == "p 2") {
                         response.body = R"({"items":[{"id":"d2","platform":"ios","name":"Phone",)"
                                         R"("created_at":"2024-01-02T03:04:05.678Z"}]})";
                     } else {
                         // Any other cursor is answered with an error, so a wrongly encoded one
                         // fails the read at once.
                         response.status = 400;
                         response.body = R"({"error":{"code":"bad_cursor"}})";
                     }
                 });
    server.start();
    auto tokens = std::make_shared<FakeTokenProvider>();
    PlatformAccountAPI api(PlatformClient(*URL::parse(server.url("platform")), tokens, sharedTransport()));
    const auto devices = runTask(api.devices());
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "Mac");
    EXPECT_EQ(devices[1].createdAt, parseRFC3339("2024-01-02T03:04:05.678Z"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, "limit=100");
    // The space must travel as %20 in the raw query, not as a plus sign.
    EXPECT_EQ(requests[1].query, "limit=100&cursor=p%202");
    for (const auto& request : requests) EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
    server.stop();
}

}  // namespace
}  // namespace orvan
