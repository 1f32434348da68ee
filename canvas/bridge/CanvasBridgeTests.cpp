/*
 * Drives CanvasBridge through its message entry points with a fake transport, a manual clock and a
 * recording owner, then checks both the reply and what reached the host. The fixture's services
 * read and write its own fields, so a test can change an input such as the token after the bridge
 * is built. A test sends a JSON body, the run loop is drained, and the one answer is compared with
 * an expected value or code; side effects are read from the owner, the transport or the fixture
 * afterwards. The path table and the reply-text round trip call static functions and need no
 * fixture.
 */
#include "canvas/bridge/CanvasBridge.h"

#include <gtest/gtest.h>

#include "base/Encoding.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "folders/native/NativeClient.h"
#include "folders/work/RunPrimitives.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using nlohmann::json;
using testing::FakeHTTPTransport;

// An owner that records what reaches it and answers as told.
class RecordingOwner final : public CanvasHostDelegate {
public:
    // Records the call before it can fail, so refused calls show up in `attached` too. The scope
    // check comes before `attachFailure`, so a test that wants the stored failure must pass at
    // least one id.
    Task<std::optional<json>> attachFolder(std::optional<std::string> nodeID,
                                           std::optional<std::string> canvasID) override {
        attached.emplace_back(nodeID, canvasID);
        if (!nodeID && !canvasID) throw CanvasHostError("INVALID_SOURCE_SCOPE");
        if (attachFailure) std::rethrow_exception(attachFailure);
        co_return json{{"source_id", "s1"}};
    }
    Task<std::optional<json>> relinkFolder(std::string sourceID) override {
        relinked.push_back(sourceID);
        throw CanvasHostError("SOURCE_RELINK_REQUIRED");
        // Never reached, but its presence makes this function a coroutine, so the throw above goes
        // to the task's promise instead of straight out of the call.
        co_return std::nullopt;
    }
    Task<void> download(std::string path, std::optional<std::string>) override {
        downloads.push_back(path);
        // A plain exception that carries no code; the page is expected to see the general
        // "REQUEST_FAILED" for it.
        if (failDownload) throw std::runtime_error("disk full");
        co_return;
    }
    Task<json> toolPrices() override { co_return json{{"currency", "EUR"}}; }
    void signIn() override { ++signIns; }
    void openTarget(const json& target) override { targets.push_back(target); }
    void handleEvent(const std::string& name, const json&) override { events.push_back(name); }

    // Node id first, canvas id second, in call order.
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> attached;
    std::vector<std::string> relinked, downloads, events;
    std::vector<json> targets;
    int signIns = 0;
    bool failDownload = false;
    // An exception_ptr lets one field hold failures of unrelated types and rethrow each with its
    // own type intact.
    std::exception_ptr attachFailure;  // what attaching fails with, as folder work throws it
};

// What the reply callback delivered. A missing code means success; `count` shows whether the
// bridge replied exactly once.
struct Answer {
    std::optional<json> value;
    std::optional<std::string> code;
    int count = 0;
};

// Member order matters here: the loop is built on the clock, and the bridge holds a pointer to the
// loop, so both are declared before the bridge and destroyed after it. The constructor body runs
// once all members exist, which is why its lambdas may capture `this`.
class CanvasBridgeTest : public ::testing::Test {
protected:
    CanvasBridgeTest() {
        CanvasBridge::Services services;
        services.main = &loop;
        // The trailing slash must not double up: the proxy test expects a single slash between the
        // port and the path.
        services.backend = "http://127.0.0.1:8090/";
        services.transport = transport;
        // Reads the field when the bridge asks, not when the fixture is built, so resetting
        // `token` inside a test takes effect on the next request.
        services.token = [this]() -> Task<std::optional<std::string>> { co_return token; };
        services.deviceID = [] { return std::optional<std::string>("device-1"); };
        services.requestClaim = [this] { ++claims; };
        services.reindex = [this](std::string id) { reindexed.push_back(id); };
        services.openURL = [this](const std::string& url) { opened.push_back(url); };
        services.readContext = [](std::string id) -> Task<json> {
            // One known context id; every other id fails with a code that the bridge should hand
            // on unchanged.
            if (id != "selection") throw CanvasHostError("CONTEXT_UNAVAILABLE");
            co_return json{{"text", "hi"}};
        };
        bridge = std::make_shared<CanvasBridge>(previews, std::move(services));
        bridge->setDelegate(owner);
    }

    // Sends one message and returns its answer. The default source is one the bridge accepts, so
    // tests about origin pass their own. The answer is held by a shared pointer that the callback
    // copies, so a reply arriving after this function has returned would still write to live
    // memory.
    Answer send(json body, CanvasMessageSource source = {true, "orvan-canvas"}) {
        auto answer = std::make_shared<Answer>();
        bridge->receive(source, body, [answer](std::optional<json> value, std::optional<std::string> code) {
            answer->value = std::move(value);
            answer->code = std::move(code);
            ++answer->count;
        });
        // Operations may finish in later loop turns, so the loop is drained before the answer is
        // read.
        loop.runUntilIdle();
        // Exactly one reply per message: zero would leave the caller waiting, two would answer it
        // twice.
        EXPECT_EQ(answer->count, 1) << body.dump();
        return *answer;
    }
    // Empty when the operation succeeded, so a success is expected as nullopt.
    std::optional<std::string> codeOf(json body) { return send(std::move(body)).code; }

    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<CanvasPreviews> previews = std::make_shared<CanvasPreviews>();
    std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
    std::shared_ptr<CanvasBridge> bridge;
    std::optional<std::string> token = "tok";
    int claims = 0;
    std::vector<std::string> reindexed, opened;
};

// Checks the refusals that come before any operation runs: a wrong frame flag, a wrong scheme, a
// body that is not an object, and an "op" that is not a string.
TEST_F(CanvasBridgeTest, RefusesMessagesFromOtherFramesOriginsAndShapes) {
    EXPECT_EQ(send({{"op", "signIn"}}, {false, "orvan-canvas"}).code, "REQUEST_SCOPE_DENIED");
    EXPECT_EQ(send({{"op", "signIn"}}, {true, "https"}).code, "REQUEST_SCOPE_DENIED");
    EXPECT_EQ(send(json::array({"signIn"})).code, "REQUEST_SCOPE_DENIED");
    EXPECT_EQ(codeOf({{"op", 3}}), "REQUEST_SCOPE_DENIED");
    // Operation names are case-sensitive. A string that matches none is reported as unknown,
    // whereas a value of the wrong type above counts as a scope refusal.
    EXPECT_EQ(codeOf({{"op", "SIGNIN"}}), "UNKNOWN_OPERATION");
    EXPECT_EQ(owner->signIns, 0);

    // Events take no reply callback, so a refusal can only be seen by nothing reaching the owner.
    bridge->receiveEvent({false, "orvan-canvas"}, {{"event", "ready"}});
    bridge->receiveEvent({true, "file"}, {{"event", "ready"}});
    bridge->receiveEvent({true, "orvan-canvas"}, {{"event", 1}});
    EXPECT_TRUE(owner->events.empty());
}

TEST_F(CanvasBridgeTest, EventsGoToTheOwner) {
    bridge->receiveEvent({true, "orvan-canvas"}, {{"event", "navigate"}, {"target", {{"kind", "chat"}}}});
    // This target is a string instead of an object. Together the two navigations must yield one
    // target and one "navigate" entry, not two of each.
    bridge->receiveEvent({true, "orvan-canvas"}, {{"event", "navigate"}, {"target", "chat"}});
    bridge->receiveEvent({true, "orvan-canvas"}, {{"event", "ready"}});
    ASSERT_EQ(owner->targets.size(), 1u);
    EXPECT_EQ(owner->events, (std::vector<std::string>{"navigate", "ready"}));
}

// All rows run against the same bridge and owner, so their records add up and the checks after the
// loop cover the whole table.
TEST_F(CanvasBridgeTest, OperationsAnswerWithTheirCodes) {
    struct Case {
        json body;
        std::optional<std::string> code;
    };
    // No code means success, even where there was nothing to do: releasing without an address, or
    // with one that is not a preview's, succeeds, and so does reindexing without a source id.
    const Case cases[] = {
        {{{"op", "previews.create"}, {"html", 5}}, "INVALID_REQUEST"},
        {{{"op", "previews.release"}}, std::nullopt},
        {{{"op", "previews.release"}, {"url", "https://x/"}}, std::nullopt},
        {{{"op", "localSources.attach"}}, "INVALID_SOURCE_SCOPE"},
        {{{"op", "localSources.attach"}, {"nodeId", "n1"}}, std::nullopt},
        {{{"op", "localSources.choose"}}, "INVALID_REQUEST"},
        {{{"op", "localSources.choose"}, {"sourceId", "s9"}}, "SOURCE_RELINK_REQUIRED"},
        {{{"op", "localSources.reindex"}}, std::nullopt},
        {{{"op", "localSources.openSettings"}}, std::nullopt},
        {{{"op", "context.read"}}, "INVALID_REQUEST"},
        {{{"op", "context.read"}, {"id", "page"}}, "CONTEXT_UNAVAILABLE"},
        {{{"op", "download"}}, "REQUEST_SCOPE_DENIED"},
        {{{"op", "download"}, {"path", "/api/v2/x"}}, "REQUEST_SCOPE_DENIED"},
        {{{"op", "openExternal"}}, "URL_SCOPE_DENIED"},
        {{{"op", "openExternal"}, {"url", "http://example.com/"}}, "URL_SCOPE_DENIED"},
        {{{"op", "openExternal"}, {"url", "mailto:a@b.c"}}, "URL_SCOPE_DENIED"},
        {{{"op", "openExternal"}, {"url", "https://me:pw@example.com/"}}, "URL_SCOPE_DENIED"},
        {{{"op", "openExternal"}, {"url", "HTTPS://example.com/"}}, "URL_SCOPE_DENIED"},
        {{{"op", "nope"}}, "UNKNOWN_OPERATION"},
    };
    for (const auto& c : cases) EXPECT_EQ(codeOf(c.body), c.code) << c.body.dump();
    // The reindex row succeeded, yet without a source id the service must not have been called.
    EXPECT_TRUE(reindexed.empty());
    EXPECT_TRUE(owner->downloads.empty());  // refused before the owner
    // All five "openExternal" rows were refused before the service: no address, two other schemes,
    // an address with a user and password, and an upper-case scheme.
    EXPECT_TRUE(opened.empty());
    // The walkthrough passes the canvas id alone; attach the node id alone.
    EXPECT_EQ(owner->attached.back(), std::make_pair(std::optional<std::string>("n1"), std::optional<std::string>()));
}

// Covers the replies that carry values, and the side effects of operations that succeed.
TEST_F(CanvasBridgeTest, SuccessfulOperationsAnswerWithValues) {
    auto created = send({{"op", "previews.create"}, {"html", "<p>hi</p>"}});
    // Asserted, not just expected, because the next statement reads the value as a string.
    ASSERT_TRUE(created.value && created.value->is_string());
    const std::string address = created.value->get<std::string>();
    EXPECT_TRUE(address.starts_with("orvan-preview://localhost/"));
    EXPECT_EQ(previews->pages().size(), 1u);
    // Release takes the same address that create returned, and the store must be empty afterwards.
    send({{"op", "previews.release"}, {"url", address}});
    EXPECT_TRUE(previews->pages().empty());

    EXPECT_EQ(send({{"op", "context.read"}, {"id", "selection"}}).value, (json{{"text", "hi"}}));
    EXPECT_EQ(send({{"op", "toolPrices"}}).value, (json{{"currency", "EUR"}}));
    EXPECT_FALSE(send({{"op", "openExternal"}, {"url", "https://example.com/a"}}).code);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a"}));
    send({{"op", "localSources.reindex"}, {"sourceId", "s1"}});
    EXPECT_EQ(reindexed, (std::vector<std::string>{"s1"}));
    // The path is in scope this time, so the request gets as far as the owner and the failure
    // comes from there. Its message is not passed on; the page gets only the general code.
    owner->failDownload = true;
    EXPECT_EQ(codeOf({{"op", "download"}, {"path", "/api/v1/artifacts/a/download"}}), "REQUEST_FAILED");
}

// Folder work's own failures reach the page with their codes, so that the page can say what went wrong.
TEST_F(CanvasBridgeTest, FolderWorkCodesReachThePageUnchanged) {
    // The first four failures carry a code, which must arrive as it is, lower case included. The
    // last has none and falls back to "REQUEST_FAILED".
    const std::pair<std::exception_ptr, std::string> cases[] = {
        {std::make_exception_ptr(WorkError("INVALID_SOURCE_SCOPE")), "INVALID_SOURCE_SCOPE"},
        {std::make_exception_ptr(WorkError("LOCAL_SOURCE_LIMIT")), "LOCAL_SOURCE_LIMIT"},
        {std::make_exception_ptr(NativeFailure(std::nullopt, "SESSION_CHANGED")), "SESSION_CHANGED"},
        {std::make_exception_ptr(NativeFailure(404, "not_found")), "not_found"},
        {std::make_exception_ptr(std::runtime_error("disk full")), "REQUEST_FAILED"},
    };
    for (const auto& [failure, code] : cases) {
        owner->attachFailure = failure;
        // The canvas id is needed for the owner to get past its own scope check and throw the
        // stored failure.
        EXPECT_EQ(codeOf({{"op", "localSources.attachWalkthrough"}, {"canvasId", "c1"}}), code);
    }
}

TEST_F(CanvasBridgeTest, EveryOperationFailsOnceTheOwnerIsGone) {
    // Dropping the fixture's pointer must be enough to end the owner, so this test fails if the
    // bridge starts keeping its delegate alive.
    owner.reset();
    // The unknown operation is listed on purpose: it must answer "HOST_UNAVAILABLE" too, so the
    // owner is checked before the name is looked up.
    for (const char* op : {"fetch", "signIn", "previews.release", "nope"})
        EXPECT_EQ(codeOf({{"op", op}}), "HOST_UNAVAILABLE") << op;
}

// The proxy's path rule, row by row, as a pure function of path and method.
TEST(CanvasBridgePaths, ScopeTable) {
    struct Case {
        const char* path;
        const char* method;
        bool allowed;
    };
    // Some rules apply only before the question mark: an encoded slash or ".." is refused in the
    // path but accepted in the query. A "#" or a backslash is refused in both. The session path is
    // matched whole and for GET only, with or without a query, so "session/x" and "sessions" fail.
    const Case cases[] = {
        {"/api/v1/me", "GET", true},
        {"/api/v1/canvases/c1/nodes?x=1", "POST", true},
        {"/api/v1//canvases", "GET", true},
        {"/api/v1/session", "GET", true},
        {"/api/v1/session?fresh=1", "GET", true},
        {"/api/v1/session", "POST", false},
        {"/api/v1/session/x", "GET", false},
        {"/api/v1/sessions", "GET", false},
        {"/api/v1/", "GET", false},
        {"/api/v1/secrets", "GET", false},
        {"/API/v1/me", "GET", false},
        {"/api/v2/me", "GET", false},
        {"/api/v1/canvases/a%2Fb", "GET", false},
        {"/api/v1/canvases/../me", "GET", false},
        {"/api/v1/canvases?q=%2F..", "GET", true},
        {"/api/v1/canvases#x", "GET", false},
        {"/api/v1/canvases?q=#", "GET", false},
        {"/api/v1/canvases?q=a\\b", "GET", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CanvasBridge::isAllowedPath(c.path, c.method), c.allowed) << c.path;
}

// Follows one write from end to end. The method is upper-cased, the body travels as base64 between
// page and bridge but as raw bytes to the service, and the reply comes back in the same encoding.
TEST_F(CanvasBridgeTest, ProxySendsUnderTheTokenWithOnlyAllowedHeaders) {
    transport->reply(201, "made", {{"Content-Type", "application/json"}, {"X-Request-ID", "r1"}});
    auto answer = send({{"op", "fetch"},
                        {"method", "post"},
                        {"path", "/api/v1/canvases"},
                        {"body", base64Encode(std::string("{}"))},
                        {"headers",
                         {{"authorization", "Bearer evil"},
                          {"X-Orvan-Device", "other"},
                          {"IF-MATCH", "v2"},
                          {"idempotency-key", "k1"},
                          {"Cookie", "a=b"},
                          {"accept", 5}}}});
    // Prints the refusal code when there is no value, and stops before the value is dereferenced.
    ASSERT_TRUE(answer.value) << answer.code.value_or("");
    EXPECT_EQ(*answer.value, (json{{"status", 201},
                                   {"contentType", "application/json"},
                                   {"body", base64Encode(std::string("made"))},
                                   {"requestId", "r1"}}));
    const HTTPRequest sent = transport->lastRequest();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url, "http://127.0.0.1:8090/api/v1/canvases");
    EXPECT_EQ(sent.body, toBytes("{}"));
    // Compares the full set, so an extra header fails the test as surely as a missing one.
    EXPECT_EQ(sent.headers, (HTTPHeaders{{"Authorization", "Bearer tok"},
                                         {"X-Orvan-Device", "device-1"},
                                         {"If-Match", "v2"},
                                         {"Idempotency-Key", "k1"}}));
    EXPECT_EQ(claims, 1);  // a write has folder work look for claimable work
}

// The order of steps matters: the request and claim counts accumulate over the whole test, so a
// request added in the middle changes the checks that follow.
TEST_F(CanvasBridgeTest, ProxyEdges) {
    // Refused before anything is sent.
    EXPECT_EQ(codeOf({{"op", "fetch"}}), "REQUEST_SCOPE_DENIED");
    EXPECT_EQ(codeOf({{"op", "fetch"}, {"method", "HEAD"}, {"path", "/api/v1/me"}}), "REQUEST_SCOPE_DENIED");
    // Valid base64 followed by a line break is refused, so decoding does not skip white space.
    EXPECT_EQ(codeOf({{"op", "fetch"}, {"path", "/api/v1/me"}, {"body", "aGk=\n"}}), "REQUEST_SCOPE_DENIED");
    EXPECT_EQ(codeOf({{"op", "fetch"}, {"path", "/api/v1/me"}, {"body", "!!"}}), "REQUEST_SCOPE_DENIED");
    EXPECT_EQ(codeOf({{"op", "fetch"}, {"path", "/api/v1/me@evil.example/x"}}), "REQUEST_SCOPE_DENIED");
    // The limit counts decoded bytes, not base64 text, which is a third longer. One byte over is
    // refused here; exactly the limit is sent further down.
    const std::string over(CanvasBridge::bodyLimit + 1, 'a');
    EXPECT_EQ(codeOf({{"op", "fetch"}, {"method", "PUT"}, {"path", "/api/v1/uploads"}, {"body", base64Encode(over)}}),
              "REQUEST_SCOPE_DENIED");
    EXPECT_EQ(transport->requestCount(), 0u);

    // Whatever the service answers is a normal answer; no type means octet-stream, no id no "requestId".
    transport->reply(404, "");
    // The method may be left out. A 404 from the service arrives as a value with a status, not as
    // a code.
    auto missing = send({{"op", "fetch"}, {"path", "/api/v1/me"}});
    ASSERT_TRUE(missing.value);
    EXPECT_EQ(*missing.value, (json{{"status", 404}, {"contentType", "application/octet-stream"}, {"body", ""}}));

    const std::string exact(CanvasBridge::bodyLimit, 'a');
    transport->reply(200, "");
    EXPECT_FALSE(
        codeOf({{"op", "fetch"}, {"method", "PUT"}, {"path", "/api/v1/uploads"}, {"body", base64Encode(exact)}}));
    EXPECT_EQ(transport->lastRequest().body.size(), CanvasBridge::bodyLimit);
    // The one claim comes from the successful PUT; the read before it added none.
    EXPECT_EQ(claims, 1);

    // A transport failure becomes one general code, without the transport's message.
    transport->fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
    EXPECT_EQ(codeOf({{"op", "fetch"}, {"method", "DELETE"}, {"path", "/api/v1/canvases/c1"}}), "CONNECTION_FAILED");
    // Here the transport delivers a body one byte over the limit and the bridge must refuse it; in
    // the next case the transport itself gives up with an exception. The page sees the same code
    // for both.
    transport->reply(200, std::string(CanvasBridge::bodyLimit + 1, 'x'));
    EXPECT_EQ(codeOf({{"op", "fetch"}, {"method", "DELETE"}, {"path", "/api/v1/canvases/c1"}}), "RESPONSE_LIMIT");
    transport->fail(ResponseTooLargeError(CanvasBridge::bodyLimit));
    EXPECT_EQ(codeOf({{"op", "fetch"}, {"path", "/api/v1/me"}}), "RESPONSE_LIMIT");
    EXPECT_EQ(claims, 1);  // failures and reads claim nothing
}

TEST_F(CanvasBridgeTest, ARequestNamingAnotherHostIsNeverSent) {
    // Joined to the account's address, the first would go to evil.example with the person's token.
    for (const char* path : {"@evil.example/api/v1/me", "//evil.example/api/v1/me", "https://evil.example/api/v1/me"})
        EXPECT_EQ(codeOf({{"op", "fetch"}, {"path", path}}), "REQUEST_SCOPE_DENIED") << path;
    // The refusal code alone would not prove this: the request must not have left at all.
    EXPECT_EQ(transport->requestCount(), 0u);
}

TEST_F(CanvasBridgeTest, WithoutATokenOnlyPublicPathsAreSent) {
    token.reset();
    // Answers any request with an empty 200, so the loop below need not queue a reply for each
    // path.
    transport->setFallback([](const HTTPRequest&) {
        HTTPResponse response;
        response.status = 200;
        return std::make_pair(Bytes{}, response);
    });
    for (const char* path : {"/api/v1/public/x", "/api/v1/explore", "/api/v1/capabilities"}) {
        ASSERT_EQ(send({{"op", "fetch"}, {"path", path}}).value->at("status"), 200) << path;
        EXPECT_FALSE(transport->lastRequest().headers.contains("Authorization"));
    }
    const auto sentBefore = transport->requestCount();
    // The capabilities path is public only when matched whole, so adding a query is enough to
    // require a token.
    for (const char* path : {"/api/v1/capabilities?x=1", "/api/v1/me"}) {
        auto answer = send({{"op", "fetch"}, {"path", path}});
        ASSERT_TRUE(answer.value);
        // Being signed out is answered with a ready-made reply, not a code, so the page receives
        // it in the same form as an answer from the service.
        EXPECT_EQ(*answer.value, CanvasBridge::signedOutReply());
    }
    EXPECT_EQ(transport->requestCount(), sentBefore);
    const auto body = base64Decode(CanvasBridge::signedOutReply()["body"].get<std::string>());
    ASSERT_TRUE(body);
    // Pins the exact length of the decoded text, so any rewording of the reply that changes its
    // size shows up here.
    EXPECT_EQ(body->size(), 89u);
    EXPECT_EQ(json::parse(*body)["error"]["code"], "not_authenticated");
}

// A proxy reply's base64 body is written without the escaping writer; the text reads back as the same value,
// and a body that is not plain base64 (or no body) goes through the writer.
TEST(CanvasBridgeReplyText, ReadsBackAsTheSameValue) {
    // The first two have plain base64 bodies, the second with no other member around it. The third
    // needs a quote and a line break escaped, the fourth has no body, and the last two are not
    // objects.
    const json cases[] = {
        {{"status", 200}, {"contentType", "text/plain"}, {"body", "aGVsbG8="}},
        {{"body", "aGk="}},
        {{"status", 200}, {"body", "not \"base64\"\n"}},
        {{"status", 204}},
        json("text"),
        json(nullptr),
    };
    // Compares parsed values, not text, so the order in which members are written is free.
    for (const json& value : cases) EXPECT_EQ(json::parse(CanvasBridge::replyText(value)), value) << value.dump();
}

}  // namespace
}  // namespace orvan
