/*
 * Tests the library client at three levels: fetch() over a fake transport with prepared replies,
 * the static helpers on hand-made actions, and fetch() over the real transport against a server on
 * the loopback address. The fake records what was sent, so the tests can check the request as well
 * as the result. Failures are collected through fetchError() and compared as LLMError values.
 */
#include "launcher/foundation/ActionLibraryClient.h"

#include <gtest/gtest.h>

#include "core/service/HTTPTransport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::runTask;

// Runs the fetch to its end and hands back the LLMError it threw. The second argument is an error
// that none of these tests expects from fetch(), so it cannot be mistaken for a right answer.
LLMError fetchError(const ActionLibraryClient& client, std::string endpoint) {
    return testing::errorOf<LLMError>([&] { runTask(client.fetch(std::move(endpoint))); }, LLMError::signInRequired());
}

TEST(ActionLibraryClientTest, FetchSendsAPlainGetAndDecodes) {
    auto transport = std::make_shared<testing::FakeHTTPTransport>();
    transport->reply(200, R"({"version":1,"actions":[{"id":"a","title":"A","platforms":["macos"]}]})");
    const ActionLibraryClient client(transport);
    const auto payload = runTask(client.fetch("https://h.example.com/api/v1/action-library?platform=macos&_ts=5"));
    EXPECT_EQ(payload.version, 1);
    ASSERT_EQ(payload.actions.size(), 1u);
    const HTTPRequest request = transport->lastRequest();
    EXPECT_EQ(request.method, "GET");
    // The query is already part of the address, and fetch() must neither encode it again nor add
    // to it.
    EXPECT_EQ(request.url, "https://h.example.com/api/v1/action-library?platform=macos&_ts=5");
    EXPECT_TRUE(request.headers.empty());
    EXPECT_TRUE(request.body.empty());
    EXPECT_EQ(request.timeoutSeconds, 60);

    // The same client is used a second time: it has to send a new request and return the new
    // reply, not the earlier document.
    transport->reply(200, R"({"actions":[]})");
    EXPECT_TRUE(runTask(client.fetch("https://h.example.com/x")).actions.empty());
}

TEST(ActionLibraryClientTest, FailuresBecomeLLMErrors) {
    auto transport = std::make_shared<testing::FakeHTTPTransport>();
    const ActionLibraryClient client(transport);
    // Neither text is an absolute address. The request count of 0 below shows that the check comes
    // before any sending.
    EXPECT_EQ(fetchError(client, ""), LLMError::network("Bad endpoint URL"));
    EXPECT_EQ(fetchError(client, "not a url"), LLMError::network("Bad endpoint URL"));
    EXPECT_EQ(transport->requestCount(), 0u);

    // The body is a valid library document on purpose: the status alone has to decide, and the
    // body must not reach the error.
    transport->reply(404, R"({"actions":[]})");
    EXPECT_EQ(fetchError(client, "https://h.example.com"), LLMError::http(404, ""));
    transport->reply(500, "oops");
    EXPECT_EQ(fetchError(client, "https://h.example.com"), LLMError::http(500, ""));
    EXPECT_EQ(LLMError::http(500, "").userMessage(), "Request failed (HTTP 500).");

    // Each status is in the success range, so the failure can only come from the body: empty, cut
    // off, an action without id and title, and a version of the wrong type.
    const std::pair<int, std::string> undecodable[] = {
        {204, ""}, {200, "{"}, {200, R"({"actions":[{"title":"no id"}]})"}, {200, R"({"version":"x","actions":[]})"}};
    for (const auto& [status, body] : undecodable) {
        transport->reply(status, body);
        const LLMError error = fetchError(client, "https://h.example.com");
        // Only the kind of error is checked, because its text contains the JSON reader's own
        // message, which may change.
        EXPECT_TRUE(std::holds_alternative<LLMError::Decoding>(error.value())) << body;
        EXPECT_FALSE(error.userMessage().empty());
    }

    transport->fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
    EXPECT_EQ(fetchError(client, "https://h.example.com"), LLMError::network("The request timed out."));
    // Cancellation does not leave fetch() as CancellationError; callers see it as a network
    // failure.
    transport->fail(CancellationError());
    EXPECT_TRUE(std::holds_alternative<LLMError::Network>(fetchError(client, "https://h.example.com").value()));
}

// Starts from an action with many fields set, so that a field lost or reset by the merge becomes
// visible.
TEST(ActionLibraryClientTest, MergeAppliesOnlySetFields) {
    Action base;
    base.id = "a";
    base.title = "A";
    base.alias = "aa";
    base.temperature = 0.5;
    base.requiresVision = true;
    base.modelOverride = "own";
    base.platforms = {"macos"};
    Action other = base;
    other.id = "b";
    // "a" stands at both ends of the list, which shows that every action with a matching id is
    // changed and that duplicates and order are kept.
    const std::vector<Action> actions{base, other, base};

    // An override for an action the server does not list must not create one.
    EXPECT_TRUE(ActionLibraryClient::merge({}, {{"a", {.isEnabled = false}}}).empty());
    EXPECT_EQ(ActionLibraryClient::merge(actions, {}), actions);

    // Only the output mode is set, so both "a" entries must equal the base in every other field,
    // and "b" must be untouched.
    const auto copyOnly = ActionLibraryClient::merge(actions, {{"a", {.outputModeOverride = ActionOutputMode::copy}}});
    Action expected = base;
    expected.outputMode = ActionOutputMode::copy;
    EXPECT_EQ(copyOnly, (std::vector<Action>{expected, other, expected}));

    // "A" differs from "a" only in case and "zzz" matches nothing, so both must be without effect.
    // The hotkey is set as well, but merge() does not read it.
    const auto all = ActionLibraryClient::merge(actions, {{"b",
                                                           {.isEnabled = false,
                                                            .assignedTabID = "code",
                                                            .modelOverride = "m",
                                                            .providerOverride = "p",
                                                            .hotkey = AppConfig::ActionHotkey{"k", {"command"}}}},
                                                          {"A", {.isEnabled = false}},
                                                          {"zzz", {.isEnabled = false}}});
    ASSERT_EQ(all.size(), 3u);
    // Still enabled and unchanged, which proves that the "A" override was not applied to "a".
    EXPECT_EQ(all[0], base);
    EXPECT_FALSE(all[1].isEnabled);
    EXPECT_EQ(all[1].assignedTabID, "code");
    EXPECT_EQ(all[1].modelOverride, "m");
    EXPECT_EQ(all[1].providerOverride, "p");
    EXPECT_EQ(all[1].alias, "aa");
    EXPECT_EQ(all[1].temperature, 0.5);
    EXPECT_TRUE(all[1].requiresVision);
    EXPECT_EQ(all[1].platforms, (std::vector<std::string>{"macos"}));
    // An absent field never clears a value.
    EXPECT_EQ(ActionLibraryClient::merge(actions, {{"a", {.assignedTabID = "x"}}})[0].modelOverride, "own");
}

TEST(ActionLibraryClientTest, EndpointAndMacOSActions) {
    const OrvanEnvironment local = OrvanEnvironment::local;
    // The fraction .9 is cut off, not rounded up, so the stamp ends in 1700000000 and not in
    // 1700000001.
    EXPECT_EQ(ActionLibraryClient::endpoint(local, fromUnixSeconds(1700000000.9)),
              "http://127.0.0.1:8090/api/v1/action-library?platform=macos&_ts=1700000000");
    ActionLibraryPayload payload;
    // The first action keeps its default platforms, which therefore have to include "macos". The
    // second names another system and the third has an empty list, which means offered nowhere,
    // not everywhere.
    payload.actions.resize(3);
    payload.actions[0].id = "both";
    payload.actions[1].id = "ios";
    payload.actions[1].platforms = {"ios"};
    payload.actions[2].id = "none";
    payload.actions[2].platforms = {};
    const auto offered = ActionLibraryClient::macOSActions(payload);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].id, "both");
}

// Goes through the shared session and real sockets, to catch what the fake cannot show, such as a
// query changed on its way or a header added by the transport.
TEST(ActionLibraryClientTest, RealTransportAgainstLoopback) {
    testing::LoopbackServer server;
    server.route("GET", "/api/v1/action-library", 200, R"({"actions":[{"id":"a","title":"A"}]})",
                 {{"Content-Type", "application/json"}});
    // A JSON body with an error status: the reply arrives in full, yet it must be reported by its
    // status.
    server.route("GET", "/missing", 404, "{}");
    server.start();
    const ActionLibraryClient client(sharedTransport());
    const auto payload = runTask(client.fetch(server.url("/api/v1/action-library") + "?platform=macos&_ts=1"));
    ASSERT_EQ(payload.actions.size(), 1u);
    EXPECT_EQ(payload.actions[0].id, "a");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The server sees the query apart from the path, exactly as it was appended to the address.
    EXPECT_EQ(requests[0].query, "platform=macos&_ts=1");
    EXPECT_FALSE(requests[0].header("Authorization").has_value());

    EXPECT_EQ(fetchError(client, server.url("/missing")), LLMError::http(404, ""));
    // Counts on nothing listening on port 1 of the loopback address, so the connection fails and
    // has to arrive as a network error.
    EXPECT_TRUE(std::holds_alternative<LLMError::Network>(fetchError(client, "http://127.0.0.1:1/x").value()));
}

}  // namespace
}  // namespace orvan
