/*
 * Drives PlatformChat against a fake transport and a fake token provider, and once against a
 * loopback HTTP server, checking the URLs, bodies and headers it sends and the values or errors it
 * gives back. Replies are queued before a call and used up in order, so the queue has to match the
 * requests that the call makes, including a session read that a turn with tools may add. The tool
 * table is shared between tests, so the fixture clears it around each one. Tests look at it
 * through known() to see which replies changed it.
 */
#include "core/platform/PlatformChat.h"

#include <gtest/gtest.h>

#include "base/Json.h"
#include "core/platform/PlatformToolsSupport.h"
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

// The presence of file_count, not its value, carries the platform's tool answer: with the 0
// written here a session read makes known() true, and without the member it makes known() false.
std::string sessionJSON(bool withFileCount, const std::string& id = "s1") {
    nlohmann::json j{{"id", id},          {"revision", 3},      {"search", false},
                     {"archived", false}, {"message_count", 2}, {"updated_at", "2024-05-01T12:00:00Z"}};
    if (withFileCount) j["file_count"] = 0;
    return j.dump();
}

// A turn's reply carries a whole session, so withFileCount decides here too what the tool table
// holds after the turn.
std::string answerJSON(bool withFileCount) {
    return R"({"session":)" + sessionJSON(withFileCount) +
           R"(,"operation":{"id":"op-1","execution":"queued"},"message_id":"m9","search":false,"compacting":false})";
}

// Without a cursor the next_cursor member is left out altogether, which is how a page says that it
// is the last one.
std::string messagesJSON(std::vector<std::string> ids, std::optional<std::string> cursor, int revision) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& id : ids) items.push_back({{"id", id}, {"role", "user"}});
    nlohmann::json j{{"items", items}, {"revision", revision}};
    if (cursor) j["next_cursor"] = *cursor;
    return j.dump();
}

nlohmann::json bodyOf(const HTTPRequest& request) { return parseJson(request.body); }

// Has a path of its own, so the URL checks also prove that the client keeps the base path in front
// of "/v1/...".
const std::string kBase = "https://platform.example.com/base";

// The member order matters: chat is built from tokens and transport, and members are initialised
// in the order they are declared. The tests keep their own shared pointers to both fakes, so they
// can queue replies and read requests while chat uses the same objects.
struct PlatformChatTest : ::testing::Test {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<FakeTokenProvider> tokens = std::make_shared<FakeTokenProvider>();
    PlatformChat chat{PlatformClient(*URL::parse(kBase), tokens, transport)};
    PlatformToolsSupport& table = PlatformToolsSupport::shared();

    // An answer left over from another test would let a turn with tools skip its session read, and
    // the queued replies would then go to the wrong requests.
    void SetUp() override { table.forget(); }
    void TearDown() override { table.forget(); }
    // Three states: no value while the platform has not been heard from, then false or true as its
    // latest remembered session said.
    std::optional<bool> known() const { return table.answersTools(*URL::parse(kBase)); }

    // Builds a turn with fixed values, so the exact body texts below can be written out. Only the
    // tools differ between tests: no value means that the caller did not ask for tools, which is
    // not the same as an empty list.
    ChatTurnRequest request(std::optional<std::vector<std::string>> tools) {
        ChatTurnRequest r;
        r.expectedRevision = 3;
        r.text = "Hi";
        r.deviceID = "dev";
        r.tools = std::move(tools);
        return r;
    }
};

// --- sessions, session, create ---

TEST_F(PlatformChatTest, SessionListQueries) {
    struct Case {
        std::optional<TimePoint> since;
        std::optional<bool> archived;
        bool deleted;
        std::optional<std::string> cursor;
        const char* query;
    };
    // The first row shows that archived is sent even when false, because it was given, while a
    // false deleted is left out. In the last row 12:00 at +02:00 becomes 10:00:00.000Z, and the
    // "&" inside the cursor becomes %26 so that it cannot start another parameter.
    const Case cases[] = {
        {std::nullopt, false, false, std::nullopt, "limit=50&archived=false"},
        {std::nullopt, std::nullopt, true, std::nullopt, "limit=50&deleted=true"},
        {std::nullopt, true, false, std::nullopt, "limit=50&archived=true"},
        {parseRFC3339("2024-05-01T12:00:00+02:00"), std::nullopt, false, "c&1",
         "limit=50&updated_since=2024-05-01T10:00:00.000Z&cursor=c%261"},
    };
    for (const auto& c : cases) {
        transport->reply(200, R"({"items":[)" + sessionJSON(true) + "]}");
        const auto page = runTask(chat.sessions(c.since, c.archived, c.deleted, c.cursor, 50));
        EXPECT_EQ(page.items.size(), 1u);
        EXPECT_EQ(transport->lastRequest().url, kBase + "/v1/chat/sessions?" + c.query);
        EXPECT_EQ(transport->lastRequest().method, "GET");
    }
    // Lists leave the tool table alone; single session reads fill it.
    EXPECT_EQ(known(), std::nullopt);
}

TEST_F(PlatformChatTest, SessionReadRemembersToolAnswer) {
    transport->reply(200, sessionJSON(false));
    EXPECT_EQ(runTask(chat.session("s1")).id, "s1");
    EXPECT_EQ(transport->lastRequest().url, kBase + "/v1/chat/sessions/s1");
    // The reply had no file_count, so the platform is now known not to answer tools, which differs
    // from not being known.
    EXPECT_EQ(known(), false);

    transport->reply(200, sessionJSON(true));
    runTask(chat.session("s1"));
    EXPECT_EQ(known(), true);
    // Same platform written another way.
    EXPECT_EQ(table.answersTools(*URL::parse("HTTPS://Platform.Example.com/BASE/")), true);
    // The base path is part of the table's key, so another path on the same host is another
    // platform and stays unknown.
    EXPECT_EQ(table.answersTools(*URL::parse("https://platform.example.com/other")), std::nullopt);

    // A reply that does not decode is "invalid_response" with status 200 and leaves the table alone.
    table.forget();
    // The reply's own status is 201, yet the expected error says 200: a body that does not decode
    // is reported with that fixed status.
    transport->reply(201, R"({"id":"s1"})");
    EXPECT_EQ(apiErrorOf([&] { runTask(chat.session("s1")); }), OrvanAPIError::invalidResponse(200));
    EXPECT_EQ(known(), std::nullopt);
}

TEST_F(PlatformChatTest, CreateBody) {
    transport->reply(200, sessionJSON(true));
    transport->reply(200, sessionJSON(true));
    runTask(chat.create("m", "dev", std::nullopt, std::nullopt, true, std::nullopt, "orvan:chat:session:k1"));
    auto first = transport->lastRequest();
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.url, kBase + "/v1/chat/sessions");
    // Compares the whole text, so it also proves that the absent system, title and context are
    // left out rather than sent as null. The members come in alphabetical order because
    // nlohmann::json keeps object keys sorted.
    EXPECT_EQ(toString(first.body), R"({"device_id":"dev","feature":"chat","model":"m","search":true})");
    EXPECT_EQ(first.headers.value("Idempotency-Key"), "orvan:chat:session:k1");
    EXPECT_EQ(first.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(known(), true);

    // 200 characters of "a" then a thumbs-up with a skin-tone modifier (one character), then one more.
    const std::string emoji = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    // 199 letters and the emoji make exactly 200 characters, so only the "z" may go. The emoji is
    // two code points in eight bytes: a cut after 200 code points would lose the skin tone, and
    // one after 200 bytes would split the thumb itself.
    const std::string longTitle = std::string(199, 'a') + emoji + "z";
    runTask(chat.create("m", "dev", "sys", longTitle, false, PlatformChat::NewContext{"", "body"},
                        "orvan:chat:session:k1"));
    const auto body = bodyOf(transport->lastRequest());
    EXPECT_EQ(body["title"], std::string(199, 'a') + emoji);
    EXPECT_EQ(body["system"], "sys");
    EXPECT_EQ(body["context"], (nlohmann::json{{"title", ""}, {"text", "body"}}));
    // The key arrives just as the caller gave it, the same for both calls although their bodies
    // differ.
    EXPECT_EQ(transport->lastRequest().headers.value("Idempotency-Key"), "orvan:chat:session:k1");
}

// --- messages ---

TEST_F(PlatformChatTest, MessagesFollowCursors) {
    transport->reply(200, messagesJSON({"a", "b"}, "c1", 1));
    // A page without items does not end the read; only a page without next_cursor does.
    transport->reply(200, messagesJSON({}, "", 2));
    transport->reply(200, messagesJSON({"c"}, std::nullopt, 3));
    // The slash in the id has to stay inside one path segment, as s%2F1 on every page, or the
    // request would address another path.
    const auto all = runTask(chat.messages("s/1"));
    ASSERT_EQ(all.messages.size(), 3u);
    EXPECT_EQ(all.messages[2].id, "c");
    // The pages carry revisions 1, 2 and 3, and the last one wins.
    EXPECT_EQ(all.revision, 3);
    const auto requests = transport->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].url, kBase + "/v1/chat/sessions/s%2F1/messages?limit=100");
    EXPECT_EQ(requests[1].url, kBase + "/v1/chat/sessions/s%2F1/messages?limit=100&cursor=c1");
    EXPECT_EQ(requests[2].url, kBase + "/v1/chat/sessions/s%2F1/messages?limit=100&cursor=");
    // Message pages hold no session, so they teach the tool table nothing.
    EXPECT_EQ(known(), std::nullopt);

    // A single page without a cursor ends the read after one request, taking the count from 3 to
    // 4.
    transport->reply(200, messagesJSON({"x"}, std::nullopt, 9));
    EXPECT_EQ(runTask(chat.messages("s1")).revision, 9);
    EXPECT_EQ(transport->requestCount(), 4u);
}

TEST_F(PlatformChatTest, MessagesFailAsAWhole) {
    // A failing page.
    transport->reply(200, messagesJSON({"a"}, "c1", 1));
    // The message "a" of the first page is not handed back; the caller sees only the error decoded
    // from this reply.
    transport->reply(503, R"({"error":{"code":"busy","retryable":true}})");
    EXPECT_EQ(apiErrorOf([&] { runTask(chat.messages("s1")); }).code(), "busy");

    // A cursor that repeats one already sent.
    transport->reply(200, messagesJSON({"a"}, "c1", 1));
    transport->reply(200, messagesJSON({"b"}, "c2", 1));
    transport->reply(200, messagesJSON({"c"}, "c1", 1));
    // The failing page above has already added requests, so only the difference from here counts.
    const std::size_t before = transport->requestCount();
    EXPECT_EQ(apiErrorOf([&] { runTask(chat.messages("s1")); }), OrvanAPIError::invalidResponse(200));
    EXPECT_EQ(transport->requestCount() - before, 3u);

    // A server that never stops paging.
    int n = 0;
    // Answers once the queued replies are used up. The cursors n0, n1, n2 and so on never repeat,
    // so the check for repeated cursors cannot end this read and only the page limit can.
    transport->setFallback([&n](const HTTPRequest& request) {
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        return std::make_pair(toBytes(messagesJSON({"m"}, "n" + std::to_string(n++), 1)), response);
    });
    EXPECT_EQ(apiErrorOf([&] { runTask(chat.messages("s1")); }), OrvanAPIError::invalidResponse(200));
    // n counts the pages served: the read takes exactly 100 and fails without asking for another.
    EXPECT_EQ(n, PlatformChat::kMaxMessagePages);
}

// --- turns and the tools decision ---

TEST_F(PlatformChatTest, TurnWithoutToolsSkipsTheTable) {
    // One reply is enough: with no tools asked for there is nothing to decide, so the session is
    // not read first even though the platform is unknown.
    transport->reply(200, answerJSON(false));
    const auto answer = runTask(chat.turn("s1", request(std::nullopt), "orvan:chat:turn:1"));
    EXPECT_EQ(answer.messageID, "m9");
    ASSERT_EQ(transport->requestCount(), 1u);
    const auto sent = transport->lastRequest();
    EXPECT_EQ(sent.url, kBase + "/v1/chat/sessions/s1/turns");
    EXPECT_EQ(toString(sent.body), R"({"device_id":"dev","expected_revision":3,"text":"Hi"})");
    EXPECT_EQ(sent.headers.value("Idempotency-Key"), "orvan:chat:turn:1");
    EXPECT_EQ(known(), false);  // remembered from the answer's session
}

// The steps build on one another: each starts with the table as the answer before it left it, and
// the request counts run on from step to step.
TEST_F(PlatformChatTest, ToolsDecision) {
    // Unknown platform whose session read fails: the turn still goes out, without tools.
    transport->reply(404, "");
    // The session read uses up the 404 above, and this reply goes to the turn itself.
    transport->reply(200, answerJSON(true));
    auto withTools = request(std::vector<std::string>{"files"});
    runTask(chat.turn("s1", withTools, "k"));
    auto requests = transport->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].url, kBase + "/v1/chat/sessions/s1");
    // Whether the platform answers tools is still unknown after the failed read, so the names are
    // held back and the turn is posted without them.
    EXPECT_FALSE(bodyOf(requests[1]).contains("tools"));
    // Dropping the tools must happen on the task's own copy; the caller's request still has them.
    EXPECT_EQ(withTools.tools, std::vector<std::string>{"files"});

    // The answer said yes: the next turn sends its tools (an empty list as []) without a session read.
    transport->reply(200, answerJSON(false));
    // Its reply has no file_count, which turns the remembered yes into the no that the next step
    // relies on.
    runTask(chat.turn("s1", request(std::vector<std::string>{}), "k"));
    EXPECT_EQ(transport->requestCount(), 3u);
    EXPECT_EQ(bodyOf(transport->lastRequest())["tools"], nlohmann::json::array());

    // That answer said no: tools are dropped without asking.
    transport->reply(200, answerJSON(false));
    runTask(chat.turn("s1", request(std::vector<std::string>{"files"}), "k"));
    EXPECT_EQ(transport->requestCount(), 4u);
    EXPECT_FALSE(bodyOf(transport->lastRequest()).contains("tools"));

    // forget(): the session is read again, and its yes keeps the tools.
    table.forget();
    transport->reply(200, sessionJSON(true));
    transport->reply(200, answerJSON(true));
    runTask(chat.turn("s1", request(std::vector<std::string>{"files", "web"}), "k"));
    // Two more requests than the 4 before: the session read and the turn.
    EXPECT_EQ(transport->requestCount(), 6u);
    EXPECT_EQ(bodyOf(transport->lastRequest())["tools"], (nlohmann::json{"files", "web"}));
}

TEST_F(PlatformChatTest, RegenerateBody) {
    // Fills the table beforehand, so regenerate() needs no session read and the one queued reply
    // is its own. The trailing slash shows that the base is recognised with or without it.
    table.remember(jsonDecode<ChatSessionInfo>(parseJson(sessionJSON(true))), *URL::parse(kBase + "/"));
    transport->reply(200, answerJSON(true));
    // effort is not set and so must be missing from the body below. The space in the message id
    // becomes %20 in the path.
    runTask(chat.regenerate("s1", "m 2", 5, "dev",
                            {.model = "model", .search = false, .tools = std::vector<std::string>{"files"}}, "k"));
    const auto sent = transport->lastRequest();
    EXPECT_EQ(sent.url, kBase + "/v1/chat/sessions/s1/turns/m%202/regenerate");
    EXPECT_EQ(toString(sent.body),
              R"({"device_id":"dev","expected_revision":5,"model":"model","search":false,"tools":["files"]})");
}

// --- other writes ---

TEST_F(PlatformChatTest, UpdateDeleteRestoreCancel) {
    transport->reply(200, sessionJSON(true));
    runTask(chat.update("s1", 3, std::string(250, 'x'), std::nullopt, std::nullopt, "orvan:chat:rename:1"));
    auto sent = transport->lastRequest();
    EXPECT_EQ(sent.method, "PATCH");
    // The title of 250 letters is cut to 200, and archived and search are absent because they were
    // not given.
    EXPECT_EQ(bodyOf(sent), (nlohmann::json{{"expected_revision", 3}, {"title", std::string(200, 'x')}}));
    EXPECT_EQ(known(), true);

    transport->reply(200, sessionJSON(false));
    runTask(chat.update("s1", 4, std::nullopt, std::nullopt, true, "k"));
    EXPECT_EQ(toString(transport->lastRequest().body), R"({"expected_revision":4,"search":true})");
    // An update's session also replaces what was remembered: the reply before it said yes, this
    // one says no.
    EXPECT_EQ(known(), false);

    // Either way the delete completes on a 204 without a body. The parameter appears only when
    // true, and neither a body nor a Content-Type goes out.
    for (bool permanently : {true, false}) {
        transport->reply(204, "");
        runTask(chat.deleteSession("s1", permanently, "k"));
        sent = transport->lastRequest();
        EXPECT_EQ(sent.method, "DELETE");
        EXPECT_EQ(sent.url, kBase + "/v1/chat/sessions/s1" + (permanently ? "?permanently=true" : ""));
        EXPECT_TRUE(sent.body.empty());
        EXPECT_FALSE(sent.headers.contains("Content-Type"));
    }

    transport->reply(200, sessionJSON(true));
    runTask(chat.restore("s1", "k"));
    EXPECT_EQ(transport->lastRequest().url, kBase + "/v1/chat/sessions/s1/restore");
    EXPECT_EQ(toString(transport->lastRequest().body), "{}");

    // cancel() does not read the reply body, so there is nothing here that could fail to decode.
    transport->reply(200, "");
    runTask(chat.cancel("op-1", "orvan:chat:cancel:1"));
    sent = transport->lastRequest();
    EXPECT_EQ(sent.url, kBase + "/v1/ai/operations/op-1/cancel");
    EXPECT_EQ(toString(sent.body), "{}");
    EXPECT_EQ(sent.headers.value("Content-Type"), "application/json");

    // An empty 2xx body completes a delete but fails an update.
    transport->reply(200, "");
    EXPECT_EQ(apiErrorOf([&] { runTask(chat.update("s1", 1, std::nullopt, true, std::nullopt, "k")); }),
              OrvanAPIError::invalidResponse(200));
}

TEST_F(PlatformChatTest, FailuresOfTheSender) {
    // The first 401 makes the sender drop its token and try once more with the next one. The
    // repeat keeps the idempotency key, so the platform can tell that it is the same write.
    transport->reply(401, "");
    transport->reply(200, sessionJSON(true));
    runTask(chat.restore("s1", "k"));
    EXPECT_EQ(tokens->invalidated, 1);
    EXPECT_EQ(transport->lastRequest().headers.value("Authorization"), "Bearer tok-2");
    EXPECT_EQ(transport->lastRequest().headers.value("Idempotency-Key"), "k");

    // A second 401 in a row ends the call, and the error comes from the second reply.
    transport->reply(401, "");
    transport->reply(401, R"({"error":{"code":"token_revoked"}})");
    EXPECT_EQ(apiErrorOf([&] { runTask(chat.cancel("op", "k")); }).code(), "token_revoked");

    // A failure below HTTP has no reply to decode, so it is turned into a transport error named
    // for its kind.
    transport->fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
    EXPECT_EQ(apiErrorOf([&] { runTask(chat.turn("s1", request(std::nullopt), "k")); }),
              OrvanAPIError::transport("timeout"));

    transport->reply(409, R"({"error":{"code":"session_revision_conflict","retryable":false}})");
    EXPECT_EQ(apiErrorOf([&] { runTask(chat.update("s1", 1, "t", std::nullopt, std::nullopt, "k")); }).code(),
              "session_revision_conflict");
}

TEST_F(PlatformChatTest, UnusableIdsSendNothing) {
    // Status 0 stands for a request that got no reply because none was sent.
    const OrvanAPIError refused(0, "invalid_request", false);
    for (const std::string id : {"", ".", ".."}) {
        EXPECT_EQ(apiErrorOf([&] { runTask(chat.session(id)); }), refused);
        EXPECT_EQ(apiErrorOf([&] { runTask(chat.messages(id)); }), refused);
        EXPECT_EQ(apiErrorOf([&] { runTask(chat.turn(id, request(std::nullopt), "k")); }), refused);
        EXPECT_EQ(apiErrorOf([&] { runTask(chat.deleteSession(id, true, "k")); }), refused);
        EXPECT_EQ(apiErrorOf([&] { runTask(chat.update(id, 1, "t", std::nullopt, std::nullopt, "k")); }), refused);
        EXPECT_EQ(apiErrorOf([&] { runTask(chat.restore(id, "k")); }), refused);
        EXPECT_EQ(apiErrorOf([&] { runTask(chat.regenerate("s1", id, 1, "d", {}, "k")); }), refused);
        EXPECT_EQ(apiErrorOf([&] { runTask(chat.cancel(id, "k")); }), refused);
        EXPECT_EQ(apiErrorOf([&] { runTask(chat.operation(id)); }), refused);
    }
    // Checked once after every id and call, with no reply queued: not one of them may reach the
    // transport.
    EXPECT_EQ(transport->requestCount(), 0u);

    transport->reply(204, "");
    // An id that merely contains dots is allowed, but its "/", "?" and "#" are encoded. It
    // therefore cannot climb to another path or add a query, and permanently=true remains the only
    // parameter.
    runTask(chat.deleteSession("../v1/devices?x#y", true, "k"));
    EXPECT_EQ(transport->lastRequest().url, kBase + "/v1/chat/sessions/..%2Fv1%2Fdevices%3Fx%23y?permanently=true");
}

// --- operation reads ---

TEST_F(PlatformChatTest, OperationReads) {
    EXPECT_EQ(chat.eventsURL("op-1").str(), kBase + "/v1/ai/operations/op-1/events");
    EXPECT_EQ(chat.eventsURL("op-1"), chat.eventsURL("op-1"));
    // eventsURL() has no way to fail, so an id that the sending calls refuse gets its dots
    // percent-encoded and stays an ordinary segment.
    EXPECT_EQ(chat.eventsURL("..").str(), kBase + "/v1/ai/operations/%2E%2E/events");
    EXPECT_EQ(transport->requestCount(), 0u);

    transport->reply(200, R"({"id":"op-1","execution":"succeeded","funding":"settled"})");
    EXPECT_TRUE(runTask(chat.operation("op-1")).isFinal());
    EXPECT_EQ(transport->lastRequest().url, kBase + "/v1/ai/operations/op-1");
    EXPECT_FALSE(transport->lastRequest().headers.contains("Idempotency-Key"));

    // A reply without execution does not decode as an operation, and the error again carries 200
    // rather than the 202 received.
    transport->reply(202, R"({"id":"op-1"})");
    EXPECT_EQ(apiErrorOf([&] { runTask(chat.operation("op-1")); }), OrvanAPIError::invalidResponse(200));

    transport->reply(404, "");
    EXPECT_EQ(apiErrorOf([&] { runTask(chat.toolPrices()); }), OrvanAPIError(404, "not_found", false));
    EXPECT_EQ(transport->lastRequest().url, kBase + "/v1/ai/tool-prices");

    transport->reply(200, R"({"research_eur_per_thousand":{"deep":"2.50"},"research_input_chars":10})");
    // The reply quotes the price per thousand and the result is per single unit: 2.50 / 1000 =
    // 0.0025.
    EXPECT_EQ(runTask(chat.toolPrices()).researchPrice("deep")->toString(), "0.0025");
    EXPECT_EQ(known(), std::nullopt);
}

TEST(PlatformToolsSupport, Key) {
    // Host and path are lower-cased and the trailing slash is dropped, so different spellings of
    // one base share an entry.
    EXPECT_EQ(PlatformToolsSupport::key(*URL::parse("https://P.example/Base/")), "https://p.example/base");
    EXPECT_EQ(PlatformToolsSupport::key(*URL::parse("https://p.example")), "https://p.example");
}

// --- one paged read against a real server ---

TEST(PlatformChatLoopback, ReadsAllMessagePages) {
    testing::LoopbackServer server;
    std::vector<std::string> authorizations;
    // Guards authorizations while the handler appends to it. The test reads the list without the
    // lock only after the whole read has finished.
    std::mutex mutex;
    server.route("GET", "/platform/v1/chat/sessions/s1/messages",
                 [&](const testing::LoopbackRequest& request, testing::LoopbackResponse& response) {
                     {
                         std::lock_guard lock(mutex);
                         authorizations.push_back(request.header("Authorization").value_or(""));
                     }
                     // Serves the first page when there is no cursor and the last one for "page
                     // 2". Any other cursor gets a 400, which fails the read, so a badly encoded
                     // cursor cannot go unnoticed.
                     const auto cursor = request.params.find("cursor");
                     if (cursor == request.params.end()) {
                         response.body = messagesJSON({"a", "b"}, "page 2", 1);
                     } else if (cursor->second == "page 2") {
                         response.body = messagesJSON({"c"}, std::nullopt, 2);
                     } else {
                         response.status = 400;
                     }
                     response.setHeader("Content-Type", "application/json");
                 });
    server.start();
    PlatformChat chat(
        PlatformClient(*URL::parse(server.url("platform")), std::make_shared<FakeTokenProvider>(), sharedTransport()));
    const auto all = runTask(chat.messages("s1"));
    ASSERT_EQ(all.messages.size(), 3u);
    EXPECT_EQ(all.messages[0].id, "a");
    EXPECT_EQ(all.messages[2].id, "c");
    EXPECT_EQ(all.revision, 2);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, "limit=100");
    // The space travels as %20, yet the handler compared the cursor with a plain space, so the
    // value survives the round trip.
    EXPECT_EQ(requests[1].query, "limit=100&cursor=page%202");
    EXPECT_EQ(authorizations, (std::vector<std::string>{"Bearer tok-1", "Bearer tok-1"}));
}

}  // namespace
}  // namespace orvan
