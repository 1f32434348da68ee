/*
 * Checks how PlatformProvider builds, sends and resends requests, how it follows a change of
 * session, and how it maps failures to errors. The fixture's fake transport records what is sent
 * and plays back queued replies in order, while the fake token source counts what it is asked for
 * and how often a token is invalidated. Calls are run to their end with runTask, or begun with
 * start where a test must look at or disturb a call through its handle. The last test swaps the
 * fake transport for a real one against a loopback server, so the same rules are seen on the wire.
 */
#include "launcher/gateway/PlatformProvider.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/service/HTTPTransport.h"
#include "core/service/PlatformTokenBroker.h"
#include "os/http/HTTP.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/launcher/GatewayTestSupport.h"

namespace orvan {
namespace {

using ::testing::ElementsAre;
using testing::GatewayTest;
using testing::runTask;

class PlatformProviderTest : public GatewayTest {};

// The size check pins the hyphenated form (32 digits and 4 hyphens make 36), and the loop then
// refuses any lower-case letter. A UUID without letters passes as well.
bool isUpperCaseUUID(const std::string& text) {
    if (text.size() != 36 || !UUID::parse(text)) return false;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') return false;
    }
    return true;
}

TEST_F(PlatformProviderTest, RequestCarriesAuthorizationJSONAndIdempotencyKeysByMethod) {
    // The base ends in two slashes and the path starts with one. The join must still give
    // "/base/v1/models", which the url check below relies on.
    provider->attach(session("subject-1", "https://platform.test/base//"));
    transport->fake.setFallback([](const HTTPRequest&) {
        HTTPResponse response;
        response.status = 200;
        return std::make_pair(toBytes(R"({"ok":true})"), response);
    });

    nlohmann::json body = {{"a", 1}};
    EXPECT_EQ(runTask(loop, provider->api("/v1/models", "POST", body, std::nullopt)), (nlohmann::json{{"ok", true}}));
    // Repeats the call above exactly, without a key of its own, to show that a key is generated
    // per call and does not depend on path or body.
    runTask(loop, provider->api("/v1/models", "POST", body, std::nullopt));
    runTask(loop, provider->api("/v1/models", "GET", std::nullopt, std::nullopt));
    runTask(loop, provider->api("/v1/models", "GET", std::nullopt, std::string("my-key")));
    runTask(loop, provider->api("/v1/models", "PUT", body, std::nullopt));

    const auto requests = transport->fake.requests();
    // ASSERT rather than EXPECT, because the checks below index into the list up to requests[4].
    ASSERT_EQ(requests.size(), 5u);
    for (const HTTPRequest& request : requests) {
        EXPECT_EQ(request.url, "https://platform.test/base/v1/models");
        EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
        EXPECT_EQ(request.headers.value("Authorization"), "Bearer tok-1");
        EXPECT_EQ(request.timeoutSeconds, 60);
    }
    const auto firstKey = requests[0].headers.value("Idempotency-Key");
    const auto secondKey = requests[1].headers.value("Idempotency-Key");
    ASSERT_TRUE(firstKey && secondKey);
    EXPECT_TRUE(isUpperCaseUUID(*firstKey)) << *firstKey;
    EXPECT_NE(*firstKey, *secondKey);
    EXPECT_EQ(toString(requests[0].body), R"({"a":1})");
    // A GET without a key gets none and sends no body, though it carries the JSON Content-Type
    // like the others.
    EXPECT_FALSE(requests[2].headers.contains("Idempotency-Key"));
    EXPECT_TRUE(requests[2].body.empty());
    // A key given by the caller is sent as it stands, even on a GET, where none would be
    // generated.
    EXPECT_EQ(requests[3].headers.value("Idempotency-Key"), "my-key");
    EXPECT_EQ(requests[4].method, "PUT");
    // A PUT has a body but gets no generated key: of the methods tried here only POST does.
    EXPECT_FALSE(requests[4].headers.contains("Idempotency-Key"));
    // One entry per call: the token source is asked again for each request, with 60 each time, and
    // nothing reuses an earlier answer.
    EXPECT_EQ(tokens->asked, std::vector<double>(5, 60.0));
}

TEST_F(PlatformProviderTest, SuccessfulBodiesThatAreNoObjectOrArrayReadAsEmptyObject) {
    attach();
    struct Case {
        std::string body;
        nlohmann::json expected;
    };
    // Text that does not parse and a bare JSON string both count as success with an empty object,
    // so callers can look up keys without a parse error. Arrays and objects come through
    // unchanged.
    const std::vector<Case> cases = {
        {"", nlohmann::json::object()},
        {"not json", nlohmann::json::object()},
        {"\"text\"", nlohmann::json::object()},
        {"[1,2]", nlohmann::json::array({1, 2})},
        {R"({"k":"v"})", nlohmann::json{{"k", "v"}}},
    };
    for (const Case& c : cases) {
        // 204 is a success status, and its body is still read when there is one: "[1,2]" arrives
        // as an array.
        transport->fake.reply(204, c.body);
        EXPECT_EQ(runTask(loop, provider->api("/v1/x", "GET", std::nullopt, std::nullopt)), c.expected) << c.body;
    }
}

TEST_F(PlatformProviderTest, RefusedTokenIsResentOnceWithAFreshTokenAndTheSameKeyAndBody) {
    attach();
    // The replies are used up in order: the 401 answers the first send and the 200 the resend.
    transport->fake.reply(401, R"({"error":{"code":"auth_required"}})");
    transport->fake.reply(200, R"({"id":"op-1"})");
    nlohmann::json body = {{"feature", "launcher"}};
    EXPECT_EQ(runTask(loop, provider->api("/v1/ai/operations", "POST", body, std::nullopt)),
              (nlohmann::json{{"id", "op-1"}}));

    const auto requests = transport->fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.value("Authorization"), "Bearer tok-1");
    EXPECT_EQ(requests[1].headers.value("Authorization"), "Bearer tok-2");
    // The key was generated, not passed in, so it has to be made once per call and not once per
    // send. With a new key the platform could not tell the resend from a second operation.
    EXPECT_EQ(requests[0].headers.value("Idempotency-Key"), requests[1].headers.value("Idempotency-Key"));
    EXPECT_EQ(requests[0].body, requests[1].body);
    EXPECT_EQ(tokens->invalidated, 1);
}

TEST_F(PlatformProviderTest, SecondRefusalEndsTheCallAndOtherErrorsAreNotResent) {
    attach();
    // Both bodies are empty, so the "auth_required" expected below has to come from the 401 status
    // and not from an error document.
    transport->fake.reply(401, "");
    transport->fake.reply(401, "");
    EXPECT_EQ(platformErrorOf(provider->api("/v1/x", "GET", std::nullopt, std::nullopt)).code(), "auth_required");
    EXPECT_EQ(transport->fake.requestCount(), 2u);

    transport->fake.reply(402, R"({"error":{"code":"insufficient_credit"}})");
    EXPECT_EQ(platformErrorOf(provider->api("/v1/x", "GET", std::nullopt, std::nullopt)).code(), "insufficient_credit");
    // Two sends for the refused call plus one for the 402 make 3: an error other than a refused
    // token is not sent again.
    EXPECT_EQ(transport->fake.requestCount(), 3u);
    // Still 1 after two 401 replies: the first refusal invalidates the token, while the second
    // just ends the call.
    EXPECT_EQ(tokens->invalidated, 1);
}

TEST_F(PlatformProviderTest, TransportFailurePassesUnchanged) {
    attach();
    transport->fake.fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
    // Uses start and not platformErrorOf, since the error expected here is the transport's own
    // HTTPError and not a PlatformError.
    auto handle = start(provider->api("/v1/x", "GET", std::nullopt, std::nullopt));
    ASSERT_TRUE(handle.isDone());
    // The second argument has a different kind from the one queued, so it cannot satisfy the
    // timedOut check by itself.
    const HTTPError error =
        testing::errorOf<HTTPError>([&] { handle.wait(); }, HTTPError(HTTPError::Kind::network, ""));
    EXPECT_EQ(error.kind, HTTPError::Kind::timedOut);
}

TEST_F(PlatformProviderTest, DetachedRequestsAndTokensFailWithAuthRequired) {
    // No attach() comes first: the fixture hands over a provider without a session.
    EXPECT_EQ(platformErrorOf(provider->api("/v1/x", "GET", std::nullopt, std::nullopt)).code(), "auth_required");
    EXPECT_EQ(platformErrorOf(provider->token(false, 60)).code(), "auth_required");
    // The failure comes before the network: a call without a session never reaches the transport.
    EXPECT_EQ(transport->fake.requestCount(), 0u);
}

TEST_F(PlatformProviderTest, TokenBrokerFailuresBecomePlatformErrors) {
    attach();
    const std::vector<std::pair<PlatformTokenBroker::Failure, std::string>> cases = {
        {PlatformTokenBroker::Failure::sessionEnded(PlatformTokenBroker::EndReason::revoked), "session_revoked"},
        {PlatformTokenBroker::Failure::unavailable("timeout"), "platform_unavailable"},
        {PlatformTokenBroker::Failure::signedOut(), "auth_required"},
    };
    for (const auto& [failure, code] : cases) {
        tokens->failWith(failure);
        const PlatformError error = platformErrorOf(provider->api("/v1/x", "GET", std::nullopt, std::nullopt));
        // Compares the whole error with one built from the code alone, not just its code().
        EXPECT_EQ(error, PlatformError(code));
    }
    EXPECT_EQ(transport->fake.requestCount(), 0u);
}

TEST_F(PlatformProviderTest, DetachWhileWaitingTurnsASuccessIntoCancellation) {
    attach();
    // Holds the reply back so that the call is still waiting when detach runs. Without this it
    // could finish first and the test would see a plain success.
    transport->hold();
    transport->fake.reply(200, R"({"ok":true})");
    auto handle = start(provider->api("/v1/x", "GET", std::nullopt, std::nullopt));
    EXPECT_FALSE(handle.isDone());
    provider->detach();
    transport->release();
    // Releasing the transport only lets the reply through; the waiting call resumes on the loop,
    // so the loop has to run before the handle is checked.
    loop.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.wait(), CancellationError);
}

TEST_F(PlatformProviderTest, AttachOfTheSameIdentityKeepsStateAndAnotherIdentityClearsIt) {
    attach();
    const UUID first = provider->generation();
    // Fills accounts and the model cache first, so that the checks below can tell kept state from
    // cleared state.
    transport->fake.reply(200, testing::accessJSON(validFor(3600)));
    runTask(loop, provider->refreshAccess(false));
    transport->fake.reply(200, R"([{"id":"m","display_name":"M","kind":"chat","callable":true,"hidden":false,)"
                               R"("capabilities":[],"max_input_bytes":10,"max_output_tokens":10}])");
    runTask(loop, provider->listModels(false));
    ASSERT_EQ(provider->accounts().size(), 1u);

    // Same subject but another address: the address is not part of the identity, so the generation
    // and the cached state stay while the new URL is taken over.
    provider->attach(session("subject-1", "https://other.test"));
    EXPECT_EQ(provider->generation(), first);
    EXPECT_EQ(provider->platform()->api.str(), "https://other.test");
    EXPECT_EQ(provider->accounts().size(), 1u);
    EXPECT_EQ(provider->cached().size(), 1u);

    std::vector<std::optional<std::string>> subjectsSeen;
    // Notes which subject the provider reports at the moment of the callback, which shows where in
    // the switch it is made.
    provider->onAccountsChanged = [&] {
        subjectsSeen.push_back(provider->platform() ? std::optional(provider->platform()->subject) : std::nullopt);
    };
    bool invalidated = false;
    provider->onSessionInvalidated = [&] { invalidated = true; };
    attach("subject-2");
    EXPECT_NE(provider->generation(), first);
    // Exactly one call, made while the old session is still in place: a listener that reads
    // platform() here sees the identity being left, not the new one.
    EXPECT_THAT(subjectsSeen, ElementsAre(std::optional<std::string>("subject-1")));
    // Moving to another identity is not an invalidation; that callback is expected from detach, as
    // the next test shows.
    EXPECT_FALSE(invalidated);
    EXPECT_TRUE(provider->accounts().empty());
    EXPECT_FALSE(provider->account());
    EXPECT_TRUE(provider->cached().empty());
    EXPECT_EQ(provider->accessExpiry(), kDistantPast);
    EXPECT_EQ(provider->localChatIdentity(), "https://issuer.test|subject-2");
}

TEST_F(PlatformProviderTest, DetachDeletesOnlyTheDetachedIdentitysRunsAndCallsBackInOrder) {
    attach();
    PlatformRun mine;
    mine.key = UUID::random().uppercase();
    mine.subject = "subject-1";
    mine.issuer = "https://issuer.test";
    mine.model = "m";
    // Shares issuer and model with the first run and differs in key and subject, so a clean-up
    // that matched on issuer alone would delete it too.
    PlatformRun other = mine;
    other.key = UUID::random().uppercase();
    other.subject = "subject-2";
    // Both files are written directly before detach, so a file missing at the end was deleted and
    // not simply never there.
    diskRuns()->save(mine);
    diskRuns()->save(other);

    std::vector<std::string> calls;
    provider->onAccountsChanged = [&] { calls.push_back("accounts"); };
    provider->onSessionInvalidated = [&] { calls.push_back("invalidated"); };
    const UUID before = provider->generation();
    provider->detach();

    // Listeners hear of the emptied accounts before they hear that the session is gone.
    EXPECT_THAT(calls, ElementsAre("accounts", "invalidated"));
    EXPECT_NE(provider->generation(), before);
    EXPECT_FALSE(provider->signedIn());
    EXPECT_FALSE(provider->localChatIdentity());
    loop.runUntilIdle();  // the file work
    // The state checks above hold as soon as detach returns, but the deletion is queued work, so
    // the disk is looked at only after the loop has drained.
    const auto dir = provider->runs().directory();
    EXPECT_FALSE(std::filesystem::exists(dir / (mine.key + ".json")));
    EXPECT_TRUE(std::filesystem::exists(dir / (other.key + ".json")));
}

TEST_F(PlatformProviderTest, EndpointStripsEveryTrailingSlashAndRefusesAnInvalidJoin) {
    EXPECT_EQ(PlatformProvider::endpoint(*URL::parse("https://h.test/a//"), "/v1/models").str(),
              "https://h.test/a/v1/models");
    EXPECT_EQ(PlatformProvider::endpoint(*URL::parse("https://h.test"), "/v1/me/access").str(),
              "https://h.test/v1/me/access");
    // The space makes the joined text no valid URL. endpoint throws instead of escaping it.
    EXPECT_THROW(PlatformProvider::endpoint(*URL::parse("https://h.test"), "/v1/models/a b"), PlatformError);
}

TEST_F(PlatformProviderTest, SleepAndQuitAreRecorded) {
    EXPECT_FALSE(provider->shuttingDown());
    provider->setSleeping(true);
    EXPECT_TRUE(provider->sleeping());
    provider->setSleeping(false);
    EXPECT_FALSE(provider->sleeping());
    // Quitting is a separate flag from sleeping, which was set and cleared again just before.
    provider->prepareForQuit();
    EXPECT_TRUE(provider->shuttingDown());
}

// The real transport against a server on 127.0.0.1: headers, body and the error reply, end to end.
TEST(PlatformProviderLoopbackTest, AuthenticatedRequestReachesARealServer) {
    testing::LoopbackServer server;
    // The routes carry "/base" because the session's address is server.url("base/"): its trailing
    // slash is dropped and the path "/v1/ai/operations" added.
    server.route("POST", "/base/v1/ai/operations", [](const testing::LoopbackRequest&, testing::LoopbackResponse& r) {
        r.status = 200;
        r.body = R"({"id":"op-7"})";
        r.setHeader("Content-Type", "application/json");
    });
    // The wait time travels in the Retry-After header and the code in the body; the error at the
    // end must combine both.
    server.route("GET", "/base/v1/me/access", 429, R"({"error":{"code":"rate_limited"}})", {{"Retry-After", "7"}});
    server.start();

    RunLoop loop;
    auto tokens = std::make_shared<testing::FakeTokenProvider>();
    HTTPSession session;
    PlatformProvider::Options options;
    // The options keep a bare pointer to the loop. It is declared before the provider, so it is
    // destroyed after it.
    options.executor = &loop;
    options.transport = std::make_shared<URLSessionTransport>(session);
    TemporaryDirectory folder;
    options.runsDirectory = folder.path();
    options.environment = OrvanEnvironment::staging;
    auto provider = PlatformProvider::create(std::move(options));
    provider->attach(PlatformSession("iss", "sub", *URL::parse(server.url("base/")), tokens));

    nlohmann::json body = {{"feature", "launcher"}};
    nlohmann::json reply = runTask(loop, provider->api("/v1/ai/operations", "POST", body, std::string("k-1")));
    EXPECT_EQ(reply, (nlohmann::json{{"id", "op-7"}}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(requests[0].header("Idempotency-Key"), "k-1");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // Compares parsed JSON, so the check does not depend on how the body is spaced.
    EXPECT_EQ(nlohmann::json::parse(requests[0].body), body);

    try {
        runTask(loop, provider->api("/v1/me/access", "GET", std::nullopt, std::nullopt));
        // Without this line a call that wrongly succeeded would skip the catch block and the test
        // would pass.
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error, PlatformError("rate_limited", {}, 7.0));
    }
}

}  // namespace
}  // namespace orvan
