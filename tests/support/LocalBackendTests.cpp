// The local backend fixture as a client sees it over real HTTP: the proof-key hand-off, tokens, idempotent
// replays, operation streams with resume and polling, the script's faults and session revisions.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "base/Encoding.h"
#include "base/Text.h"
#include "base/UUID.h"
#include "os/crypto/Crypto.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/LocalBackendLibrary.h"
#include "tests/support/LocalBackendRecordings.h"

namespace orvan::testing {
namespace {

using json = nlohmann::json;

// Declared ahead because the fixture's signIn uses it; the definition stands after the tests of
// this first block.
std::string sha256URL(const std::string& text);

// What send returns for one request. Status 0 means that no HTTP reply arrived at all, for
// instance on a refused connection or a read timeout, so a test that compares the status fails
// with a plain number.
struct Reply {
    int status = 0;
    httplib::Headers headers;
    std::string body;
    // Parses with exceptions off: a body that is not JSON gives a discarded value, and indexing
    // that by a key throws, which fails the test. In a JSON object, a key that is missing reads as
    // null, so comparing an absent error code with a string fails as a mismatch.
    json doc() const { return json::parse(body, nullptr, false); }
    // An absent header reads as the empty string, the same as a header sent without a value; the
    // tests of refused sign-in pages compare Location with "" for that reason. The name is matched
    // without regard to letter case, as httplib's header map does.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// googletest builds a new fixture object for each test, so a test has its own backend, port and
// tokens and sees nothing that another test left behind. The two tokens stay empty until signIn
// fills them: deviceToken goes to the routes under "/api/v1", platformToken to those under "/v1".
struct LocalBackendTest : ::testing::Test {
    LocalBackend backend;
    std::string deviceToken;
    std::string platformToken;
    // How many violations the backend should have noted by the end of the test. It stays 0 unless
    // the test sends a wrong request on purpose; TearDown compares it for equality, so an
    // unplanned violation fails a test whose own checks all passed.
    std::size_t expectedViolations = 0;

    // The backend has to run before the first send, which asks it for its port.
    void SetUp() override { backend.start(); }

    // Sends one request over a new connection, so calls share no connection state and may run on
    // two threads at once, as the cancelling thread in ScriptedFaults does. A method other than
    // GET, PUT, PATCH or DELETE is sent as POST. GET and DELETE drop the body even if one is
    // given.
    Reply send(const std::string& method, const std::string& path, const std::optional<json>& body = std::nullopt,
               httplib::Headers headers = {}) {
        httplib::Client client("127.0.0.1", backend.port());
        // Bounds the wait for data: an event stream that falls silent without ending makes the
        // call fail after ten seconds, instead of hanging the whole test run.
        client.set_read_timeout(10, 0);
        httplib::Result result = [&] {
            const std::string text = body ? body->dump() : std::string();
            if (method == "GET") return client.Get(path, headers);
            if (method == "PUT") return client.Put(path, headers, text, "application/json");
            if (method == "PATCH") return client.Patch(path, headers, text, "application/json");
            if (method == "DELETE") return client.Delete(path, headers);
            // A POST with a body declares JSON; without one it goes out with no content type,
            // which is how the tests reach routes that take no input, such as sign-out.
            if (body) return client.Post(path, headers, text, "application/json");
            return client.Post(path, headers);
        }();
        // An empty result must not be dereferenced, so a transport failure is turned into status 0
        // here.
        if (!result) return Reply{0, {}, {}};
        return Reply{result->status, result->headers, result->body};
    }

    // The path with the run's key, as the routes for runs by hand take it.
    std::string keyed(const std::string& path) const {
        // Joins with "&" when the path has a query already: "/local/devices?id=dev-9" becomes
        // "/local/devices?id=dev-9&key=...", while "/local/sessions/end" gets "?key=...". The key
        // comes last, and the test of the log expects it in that place.
        return path + (path.find('?') == std::string::npos ? "?key=" : "&key=") + backend.key();
    }
    // The path of an authorization page with its hand-off's key, as the app opens it.
    std::string opened(const std::string& page) const {
        // Cuts the origin off by its length, so the page must begin with it; signIn checks that
        // first. What follows "/auth/device/" is the hand-off's id as the address spells it, in
        // lower case, and the page's key is asked for under that spelling.
        const std::string path = page.substr(backend.origin().size());
        return path + "?key=" + backend.pageKey(path.substr(std::string("/auth/device/").size()));
    }

    // Takes the extra headers by value, so a caller's set is not changed. The header map can hold
    // a name twice: an Authorization already in the extra headers would stay beside the new one,
    // so callers pass none.
    static httplib::Headers bearer(const std::string& token, httplib::Headers more = {}) {
        more.emplace("Authorization", "Bearer " + token);
        return more;
    }

    // The whole hand-off, as the app and its browser make it.
    void signIn() {
        // The verifier stays with the client and only its SHA-256 goes out in the start request;
        // redeeming shows the verifier itself, which proves that the same client asks. 43
        // characters is the shortest verifier that the PKCE standard (RFC 7636) allows.
        const std::string verifier = std::string(43, 'v');
        const std::string state = std::string(43, 's');
        auto start = send(
            "POST", "/api/v1/auth/device/start",
            json{{"challenge", sha256URL(verifier)},
                 {"state", state},
                 {"redirect", "orvan://auth/callback"},
                 {"device", {{"platform", "macos"}, {"id", "5e0c8a4e-0000-4000-8000-00000000abcd"}, {"name", "box"}}}});
        // An ASSERT that fails here leaves signIn but not the test that called it: the test goes
        // on with empty tokens, and its later 401 replies are only a consequence. Look at the
        // first failure reported.
        ASSERT_EQ(start.status, 200) << start.body;
        const std::string page = start.doc()["authorization_url"];
        // The next step removes the origin by length alone, so a page on another origin has to
        // stop the hand-off here.
        ASSERT_TRUE(page.starts_with(backend.origin() + "/auth/device/"));
        // Plays the browser's part. The client does not follow redirects unless told to, so the
        // 302 and its Location, which leads to the app's own scheme, can be read here.
        auto redirect = send("GET", opened(page));
        ASSERT_EQ(redirect.status, 302);
        const std::string location = redirect.header("Location");
        ASSERT_TRUE(location.starts_with("orvan://auth/callback?code=")) << location;
        // The code runs from behind "code=" to the next "&": "callback?code=abc&state=..." gives
        // "abc". Were it the last parameter, the length would be larger than what is left, and
        // substr would stop at the end of the text.
        const auto codeAt = location.find("code=") + 5;
        const std::string code = location.substr(codeAt, location.find('&', codeAt) - codeAt);
        // Compares the rest of the address as one text, so it fixes the order too: state directly
        // after the code, then handoff_id. The state must come back as it was sent, since the app
        // uses it to tell its own hand-off from another.
        EXPECT_NE(location.find("&state=" + state + "&handoff_id=" + std::string(start.doc()["handoff_id"])),
                  std::string::npos);
        // Kept in a variable because it is posted twice; the second post must be the same in every
        // field, so that its refusal can come only from the code having been used.
        const json redeem = {
            {"handoff_id", start.doc()["handoff_id"]}, {"code", code}, {"verifier", verifier}, {"state", state}};
        auto redeemed = send("POST", "/api/v1/auth/device/redeem", redeem);
        ASSERT_EQ(redeemed.status, 200) << redeemed.body;
        deviceToken = redeemed.doc()["device_token"];
        // A code redeems once.
        EXPECT_EQ(send("POST", "/api/v1/auth/device/redeem", redeem).doc()["error"]["code"], "handoff_expired");
        // The device token buys the short-lived platform token. The body with the wanted validity
        // is optional: the sign-in test asks for a token without it.
        auto token = send("POST", "/api/v1/session/platform-token", json{{"min_validity_s", 120}}, bearer(deviceToken));
        ASSERT_EQ(token.status, 200) << token.body;
        platformToken = token.doc()["access_token"];
    }

    // Starts an operation with one user message and returns the operation's record. A replay under
    // the same key passes the check as well, since the backend answers it with 201 again. It uses
    // EXPECT because googletest's ASSERT macros need a function that returns void.
    json createOperation(const std::string& question, const std::string& key) {
        auto reply = send("POST", "/v1/ai/operations",
                          json{{"model", "local-swift"},
                               {"messages", {{{"role", "user"}, {"content", question}}}},
                               {"max_output_tokens", 100}},
                          bearer(platformToken, {{"Idempotency-Key", key}}));
        EXPECT_EQ(reply.status, 201) << reply.body;
        return reply.doc();
    }

    // The violations are read after the server was stopped, so that the list is compared once the
    // test's traffic is over. On a mismatch the whole list is printed, as the count alone would
    // not say which request was wrong.
    void TearDown() override {
        backend.stop();
        EXPECT_EQ(backend.violations().size(), expectedViolations) << ::testing::PrintToString(backend.violations());
    }
};

// Events of a server-sent event body: kind, id (-1 when none), data.
struct Frame {
    std::string kind;
    // Stays -1 for an event sent without an id; tests use the sign to leave such events out when
    // they check the order of ids.
    long long id = -1;
    std::string data;
};

// Splits a finished stream into events. An event is taken when its blank line arrives, so one that
// was cut off in the middle is left out rather than returned half read. Lines are expected to end
// in a bare newline and an event to have one data line, since a later data line replaces the
// earlier one.
std::vector<Frame> frames(const std::string& body) {
    std::vector<Frame> out;
    Frame current;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('\n', start);
        // Text after the last newline is an unfinished line and belongs to no complete event.
        if (end == std::string::npos) break;
        const std::string line = body.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            // A blank line with no event name before it adds nothing, so lines with other
            // prefixes, such as the comments a server may send to keep a stream open, do not
            // become frames.
            if (!current.kind.empty()) out.push_back(current);
            // Everything is cleared, the id included: an event without an id does not take over
            // the id of the one before it.
            current = {};
        } else if (line.starts_with("id: ")) {
            // Throws if the text after "id: " does not start with a number, which fails the test.
            current.id = std::stoll(line.substr(4));
        } else if (line.starts_with("event: ")) {
            current.kind = line.substr(7);
        } else if (line.starts_with("data: ")) {
            current.data = line.substr(6);
        }
    }
    return out;
}

TEST_F(LocalBackendTest, SignInHandsOutTokensThatTheBackendAndPlatformCheck) {
    signIn();
    auto session = send("GET", "/api/v1/session", std::nullopt, bearer(deviceToken));
    ASSERT_EQ(session.status, 200);
    EXPECT_EQ(session.doc()["platform"]["api"], backend.origin());
    // The id is the one that signIn gave for its device, so the session belongs to the device that
    // started the hand-off.
    EXPECT_EQ(session.doc()["device"]["id"], "5e0c8a4e-0000-4000-8000-00000000abcd");
    EXPECT_EQ(send("GET", "/api/v1/session").status, 401);

    // Shows that the token works before it is expired; without this, the 401 below could have
    // another cause.
    EXPECT_EQ(send("GET", "/v1/me/access", std::nullopt, bearer(platformToken)).status, 200);
    // An expired platform token is refused; a fresh one is served again.
    backend.expirePlatformTokens();
    auto refused = send("GET", "/v1/me/access", std::nullopt, bearer(platformToken));
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.doc()["error"]["code"], "auth_required");
    // Expiring the platform tokens leaves the device token alive, and it can get a new one without
    // a second sign-in.
    auto fresh = send("POST", "/api/v1/session/platform-token", std::nullopt, bearer(deviceToken));
    EXPECT_EQ(send("GET", "/v1/me/access", std::nullopt, bearer(fresh.doc()["access_token"])).status, 200);

    // After sign-out the device token is dead.
    EXPECT_EQ(send("POST", "/api/v1/session/sign-out", std::nullopt, bearer(deviceToken)).status, 204);
    EXPECT_EQ(send("GET", "/api/v1/session", std::nullopt, bearer(deviceToken)).status, 401);
    // A signed-out device must not get platform tokens either, or it would keep its access by
    // renewing them.
    EXPECT_EQ(send("POST", "/api/v1/session/platform-token", std::nullopt, bearer(deviceToken)).status, 401);
}

// Here the challenge is made from 43 times "a" and the verifier sent is 43 times "z". The code,
// state and hand-off id are all right, so the refusal comes from the proof alone.
TEST_F(LocalBackendTest, ARedeemWithTheWrongVerifierIsRefusedAndReported) {
    auto start = send("POST", "/api/v1/auth/device/start",
                      json{{"challenge", sha256URL(std::string(43, 'a'))},
                           {"state", std::string(43, 'b')},
                           {"redirect", "orvan://auth/callback"},
                           {"device", {{"platform", "extension"}}}});
    const std::string page = start.doc()["authorization_url"];
    const std::string location = send("GET", opened(page)).header("Location");
    const auto codeAt = location.find("code=") + 5;
    auto redeemed = send("POST", "/api/v1/auth/device/redeem",
                         json{{"handoff_id", start.doc()["handoff_id"]},
                              {"code", location.substr(codeAt, location.find('&', codeAt) - codeAt)},
                              {"verifier", std::string(43, 'z')},
                              {"state", std::string(43, 'b')}});
    EXPECT_EQ(redeemed.status, 400);
    // The backend also notes the bad redeem as a violation, and TearDown expects exactly that one.
    expectedViolations = 1;
}

// Any program on this computer reaches the port. Without the run's key, the sign-in page signs nobody in, and the
// routes for runs by hand neither read, seed nor end anything.
TEST_F(LocalBackendTest, WithoutTheRunsKeyThePageSignsNobodyInAndTheRoutesForRunsByHandDoNothing) {
    // Gives the test a live session. One of the routes tried below ends sessions, and the check
    // after the loops needs something that could have been ended.
    signIn();
    auto start = send("POST", "/api/v1/auth/device/start",
                      json{{"challenge", sha256URL(std::string(43, 'a'))},
                           {"state", std::string(43, 'b')},
                           {"redirect", "orvan://auth/callback"},
                           {"device", {{"platform", "macos"}}}});
    ASSERT_EQ(start.status, 200);
    const std::string page = std::string(start.doc()["authorization_url"]).substr(backend.origin().size());
    // The id as the address spells it, which is the form that pageKey is asked with throughout
    // this test.
    const std::string id = page.substr(std::string("/auth/device/").size());
    // The page: only its own hand-off's key opens it; not the run's key itself, nor another hand-off's (the
    // address the person's browser was started with).
    for (const std::string& given : {std::string(), std::string("?key="), "?key=" + backend.key(),
                                     "?key=" + backend.pageKey("handoff-other"), "?KEY=" + backend.pageKey(id),
                                     "?key=" + backend.pageKey(id).substr(1), "?key=" + backend.pageKey(id) + "A"}) {
        // The near misses matter most: a key without its first character and one with a character
        // too many must fail, so the comparison covers the whole key. "KEY" shows that the
        // parameter's name is matched by letter case.
        auto refused = send("GET", page + given);
        EXPECT_EQ(refused.status, 403) << given;
        // The redirect's address carries the sign-in code, so a refusal must not name it.
        EXPECT_EQ(refused.header("Location"), "") << given;
    }
    // The routes for runs by hand: only the run's key.
    std::string other = backend.key();
    // Makes a key of the right length that differs in its last character: one ending in "7" ends
    // in "0" instead, and one ending in "0" ends in "1", so the result can never equal the real
    // key.
    other.back() = other.back() == '0' ? '1' : '0';
    for (const std::string& given :
         {std::string(), std::string("?key="), "?key=" + other, "?key=" + backend.key() + "0", "?KEY=" + backend.key(),
          "?key=" + backend.key().substr(1), "?key=" + backend.pageKey(id)}) {
        // Tries seven forms of the key on six routes. Unlike an unproven redeem, these refusals
        // are not violations: expectedViolations stays 0.
        for (const char* route : {"/local/sessions/end", "/local/chat?title=Salary", "/local/library/deleted",
                                  "/local/settings/change", "/local/activity/job", "/local/devices"}) {
            // The chat route has a query already, so the leading "?" of the given text becomes
            // "&": "?key=x" gives "/local/chat?title=Salary&key=x". Left as "?", the key would
            // become part of the title, and the test would no longer try that form.
            const std::string path =
                std::string(route) +
                (given.empty() ? ""
                               : (std::string(route).find('?') == std::string::npos ? given : "&" + given.substr(1)));
            EXPECT_EQ(send("POST", path).status, 403) << path;
        }
    }
    // A 403 alone does not prove that nothing happened, so the effects are checked as well: the
    // session lives on and no chat has the title that was asked for.
    EXPECT_EQ(send("GET", "/api/v1/session", std::nullopt, bearer(deviceToken)).status, 200) << "not ended";
    EXPECT_EQ(backend.libraryRecord().dump().find("Salary"), std::string::npos) << "no chat made";
    // With its own key the page still opens, so the refused tries did not use up the hand-off.
    EXPECT_EQ(send("GET", page + "?key=" + backend.pageKey(id)).status, 302);
}

// The fixture's log of requests is this user's only and holds no token or key: bearer tokens, the run's key in a
// query, a verifier in a body are written redacted, the rest as it came.
TEST_F(LocalBackendTest, TheLogOfRequestsIsPrivateAndHoldsNoTokenOrKey) {
    signIn();
    // Needed because a failed signIn does not stop the test. The empty text is found in any
    // string, so an empty token would make the search below report a leak that is none.
    ASSERT_FALSE(deviceToken.empty());
    send("POST", "/api/v1/session/platform-token", json{{"min_validity_s", 120}}, bearer(deviceToken));
    send("POST", keyed("/local/chat?title=Plans&messages=1"));
    // Puts secrets into a JSON body at two depths, at the top and inside an object, so redaction
    // has to walk the whole document.
    send("POST", "/api/v1/auth/device/redeem",
         json{{"handoff_id", "h"}, {"verifier", "verifier-secret"}, {"nested", {{"refresh_token", "rt-secret"}}}});
    // The made-up hand-off cannot be redeemed. What the backend notes about it is not this test's
    // subject, so the count is taken as it stands.
    expectedViolations = backend.violations().size();
    // The process id keeps test programs that run side by side apart; the folder is removed first
    // in case an earlier process with the same id left one.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvan-backend-log-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "requests.log").string();
    // Puts an older file in the way, created with the default permissions. The log must replace
    // its text and still end up private. The unnamed stream closes at the end of the statement, so
    // the text is on disk before writeLog runs.
    std::ofstream(path) << "an earlier run's log\n";
    backend.writeLog(path);

    struct stat written {};
    ASSERT_EQ(::stat(path.c_str(), &written), 0);
    // Masked to the permission bits: read and write for the owner, nothing for the group or
    // others.
    EXPECT_EQ(written.st_mode & 0777, 0600u);
    std::ifstream in(path);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The log is in memory by now, so the folder can go before the checks, and a failed check
    // leaves nothing behind.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(log.find("earlier run"), std::string::npos);
    // The text of 43 times "v" is the verifier that signIn redeemed with; the other secrets are
    // the device token, the run's key and the two values from the body above.
    for (const std::string& secret :
         {deviceToken, backend.key(), std::string(43, 'v'), std::string("verifier-secret"), std::string("rt-secret")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    // The word "Bearer" stays, so the log still shows which kind of authorization a request had.
    EXPECT_NE(log.find(R"(["Authorization","Bearer <redacted>"])"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("query":"title=Plans&messages=1&key=<redacted>")"), std::string::npos) << log;
    // The request's body is kept as a text inside a JSON line, which is why its quotes appear with
    // a backslash before them.
    EXPECT_NE(log.find(R"(\"verifier\":\"<redacted>\")"), std::string::npos) << log;
    // A hand-off's id is no secret and must remain readable; redacting whole bodies would make the
    // log useless.
    EXPECT_NE(log.find(R"(\"handoff_id\":\"h\")"), std::string::npos) << log;
}

TEST_F(LocalBackendTest, HandOffIdsAreRandomNotCounted) {
    // Another program on the machine may reach the fixture's port: a hand-off's id must not be guessed from
    // the one before.
    std::vector<std::string> ids;
    // Two hand-offs in a row from the same backend: ids that were counted up would show here.
    for (int i = 0; i < 2; ++i) {
        auto start = send("POST", "/api/v1/auth/device/start",
                          json{{"challenge", sha256URL(std::string(43, 'a'))},
                               {"state", std::string(43, 'b')},
                               {"redirect", "orvan://auth/callback"},
                               {"device", {{"platform", "macos"}}}});
        ASSERT_EQ(start.status, 200) << start.body;
        const std::string id = start.doc()["handoff_id"];
        // 32 hexadecimal digits are 128 bits. The whole id must match, so a shorter or longer one
        // fails.
        EXPECT_TRUE(std::regex_match(id, std::regex("Handoff-[0-9a-f]{32}"))) << id;
        // The id in the reply begins with a capital letter while the address holds it in lower
        // case; code that takes the id from the address must not expect the reply's spelling.
        EXPECT_EQ(start.doc()["authorization_url"], backend.origin() + "/auth/device/" + text::asciiLowercased(id));
        ids.push_back(id);
    }
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(LocalBackendTest, RepeatedIdempotencyKeysReplayTheFirstReply) {
    signIn();
    const json first = createOperation("one", "key-1");
    const json again = createOperation("one", "key-1");
    EXPECT_EQ(first["id"], again["id"]);
    // Checked before the third operation is made: two posts with one key have started a single
    // operation.
    EXPECT_EQ(backend.operationCount(), 1u);
    EXPECT_NE(createOperation("two", "key-2")["id"], first["id"]);
}

TEST_F(LocalBackendTest, AnOperationStreamsResumesAndPolls) {
    signIn();
    json deltas = json::array();
    // 150 pieces, more than the 100 events that one polling page holds, so the polling below has
    // to fetch a second page. The number in each piece lets the joined text show a wrong order.
    for (int i = 0; i < 150; ++i) deltas.push_back({{"text", "d" + std::to_string(i) + " "}});
    // The script names the answer by "count" and the question asked is "please count", so the two
    // need not be equal.
    backend.useScript({{"answers", {{{"question", "count"}, {"deltas", deltas}}}}});
    const std::string id = createOperation("please count", "k")["id"];

    // A Last-Event-ID of 0 asks for the stream from its beginning.
    auto whole = send("GET", "/v1/ai/operations/" + id + "/events", std::nullopt,
                      bearer(platformToken, {{"Last-Event-ID", "0"}}));
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("Content-Type"), "text/event-stream");
    auto all = frames(whole.body);
    // The 150 pieces come with at least five more frames, among them the snapshots at both ends
    // and the closing mark.
    ASSERT_GE(all.size(), 155u);
    EXPECT_EQ(all.front().kind, "snapshot");
    EXPECT_EQ(all.back().kind, "caught_up");
    // The stream ends with a snapshot of the final state and then the mark, so a client knows the
    // outcome before it is told that it has caught up.
    EXPECT_EQ(all[all.size() - 2].kind, "snapshot");
    EXPECT_EQ(json::parse(all[all.size() - 2].data)["operation"]["execution"], "succeeded");
    std::string text;
    long long last = 0;
    for (const auto& f : all) {
        // Frames without an id are no part of the numbered log that a client resumes from, so the
        // order check leaves them out.
        if (f.id < 0) continue;
        // Ids must rise strictly: a repeated or swapped event fails here, even if the joined text
        // happens to look right.
        EXPECT_GT(f.id, last);
        last = f.id;
        if (f.kind == "delta") text += json::parse(f.data)["data"]["text"].get<std::string>();
    }
    EXPECT_TRUE(text.starts_with("d0 d1 ") && text.ends_with("d149 "));

    // Resuming sends only what came after the cursor.
    auto resumed = frames(send("GET", "/v1/ai/operations/" + id + "/events", std::nullopt,
                               bearer(platformToken, {{"Last-Event-ID", std::to_string(last - 2)}}))
                              .body);
    std::vector<long long> ids;
    for (const auto& f : resumed)
        if (f.id >= 0) ids.push_back(f.id);
    // The cursor itself is not sent again. With a last id of 154, say, the cursor is 152 and the
    // events 153 and 154 follow.
    EXPECT_EQ(ids, (std::vector<long long>{last - 1, last}));

    // Polling pages by "after" and "next_cursor".
    auto page = send("GET", "/v1/ai/operations/" + id + "?after=0", std::nullopt, bearer(platformToken)).doc();
    ASSERT_EQ(page["events"].size(), 100u);
    ASSERT_TRUE(page.contains("next_cursor"));
    // The cursor is a JSON number, so dump gives its bare digits for the query; a JSON string
    // would bring its quotes along.
    auto rest = send("GET", "/v1/ai/operations/" + id + "?after=" + page["next_cursor"].dump(), std::nullopt,
                     bearer(platformToken))
                    .doc();
    // The missing next_cursor is how a client learns that this page is the last.
    EXPECT_FALSE(rest.contains("next_cursor"));
    // Polling ends at the same event as the stream did, so a client can change from one to the
    // other with the same cursor.
    EXPECT_EQ(rest["events"].back()["id"], last);
    EXPECT_EQ(rest["execution"], "succeeded");
    EXPECT_EQ(rest["funding"], "settled");
}

TEST_F(LocalBackendTest, ScriptedFaults) {
    signIn();
    // The faults are lists under "METHOD path" and are used up in order: with one entry, the first
    // post gets the 429 and the later ones are served. The faults of an answer act on that
    // answer's event stream instead.
    backend.useScript(
        {{"faults", {{"POST /v1/ai/operations", {{{"status", 429}, {"retry_after", 2}}}}}},
         {"answers",
          {{{"question", "drop"},
            {"deltas", {{{"text", "a"}}, {{"text", "b"}}, {{"text", "c"}}}},
            {"fault", {{"drop_after", 2}}}},
           {{"question", "poll"}, {"deltas", {{{"text", "a"}}}}, {"fault", {{"not_event_stream", true}}}},
           {{"question", "utf"}, {"deltas", {{{"text", "a"}}}}, {"fault", {{"invalid_utf8", true}}}},
           {{"question", "forever"}, {"deltas", {{{"text", "a"}}}}, {"fault", {{"never_ends", true}}}}}}});
    auto limited = send("POST", "/v1/ai/operations",
                        json{{"model", "local-swift"},
                             {"messages", {{{"role", "user"}, {"content", "drop"}}}},
                             {"max_output_tokens", 10}},
                        bearer(platformToken, {{"Idempotency-Key", "k0"}}));
    EXPECT_EQ(limited.status, 429);
    // The script's retry_after of 2 becomes the Retry-After header, and the backend adds the error
    // code that goes with the status.
    EXPECT_EQ(limited.header("Retry-After"), "2");
    EXPECT_EQ(limited.doc()["error"]["code"], "rate_limited");

    // The stream drops after two events, without an end; the next connection resumes and ends.
    const std::string dropID = createOperation("drop", "k1")["id"];
    // Uses the client directly, because the raw result tells a broken connection from a reply with
    // a body.
    httplib::Client client("127.0.0.1", backend.port());
    auto dropped =
        client.Get("/v1/ai/operations/" + dropID + "/events", bearer(platformToken, {{"Last-Event-ID", "0"}}));
    // Accepts both ways in which a cut stream can show: no result at all, or a body that lacks the
    // closing mark.
    EXPECT_FALSE(dropped && dropped->body.find("caught_up") != std::string::npos);
    auto resumed = send("GET", "/v1/ai/operations/" + dropID + "/events", std::nullopt,
                        bearer(platformToken, {{"Last-Event-ID", "2"}}));
    // The drop happens once, so the connection that resumes after event 2 runs through to the end.
    EXPECT_EQ(frames(resumed.body).back().kind, "caught_up");

    auto notStream = send("GET", "/v1/ai/operations/" + std::string(createOperation("poll", "k2")["id"]) + "/events",
                          std::nullopt, bearer(platformToken));
    // The same address answers with the operation as plain JSON, events included, as a client
    // would see it that asked for a stream and has to fall back to reading the document.
    EXPECT_EQ(notStream.header("Content-Type"), "application/json");
    EXPECT_TRUE(notStream.doc().contains("events"));

    auto bad = send("GET", "/v1/ai/operations/" + std::string(createOperation("utf", "k3")["id"]) + "/events",
                    std::nullopt, bearer(platformToken));
    // The byte C3 opens a two-byte UTF-8 character and 28 cannot continue one, so the text is
    // invalid. It is searched for in the raw body, as a JSON parser would reject it.
    EXPECT_NE(bad.body.find("bad \xC3\x28"), std::string::npos);

    // An operation that never ends keeps its stream open until it is cancelled; then the stream ends with the
    // final state.
    const std::string forever = createOperation("forever", "k4")["id"];
    // The main thread is blocked reading the stream, so the cancel has to come from another one.
    // It waits until the backend has counted the stream's request; a cancel sent before that would
    // not test an open stream.
    std::thread canceller([&] {
        while (backend.requestsTo("GET", "/v1/ai/operations/" + forever + "/events") == 0) std::this_thread::yield();
        send("POST", "/v1/ai/operations/" + forever + "/cancel", json::object(),
             bearer(platformToken, {{"Idempotency-Key", "c1"}}));
    });
    auto cancelled =
        frames(send("GET", "/v1/ai/operations/" + forever + "/events", std::nullopt, bearer(platformToken)).body);
    // Joined before the first ASSERT, which may leave the test: destroying a thread that was not
    // joined ends the whole program.
    canceller.join();
    ASSERT_GE(cancelled.size(), 2u);
    EXPECT_EQ(cancelled.back().kind, "caught_up");
    // An operation spells this state "canceled", with one l, while the activity jobs further down
    // use "cancelled".
    EXPECT_EQ(json::parse(cancelled[cancelled.size() - 2].data)["operation"]["execution"], "canceled");
}

TEST_F(LocalBackendTest, TheLibraryKeepsRevisionsRecentlyDeletedAndItsThirtyDays) {
    signIn();
    const auto device = bearer(deviceToken);
    auto page = send("GET", "/api/v1/library?kinds=canvas,recording&deleted=false&limit=2", std::nullopt, device);
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(page.doc()["items"].size(), 2u);
    // The cursor is the position of the next item, sent as text: after a page of two it is "2",
    // and the page from there holds the one item left of the three.
    EXPECT_EQ(page.doc()["next_cursor"], "2");
    EXPECT_EQ(send("GET", "/api/v1/library?deleted=false&limit=2&cursor=2", std::nullopt, device).doc()["items"].size(),
              1u);
    EXPECT_EQ(send("GET", "/api/v1/library?deleted=false", std::nullopt, {}).status, 401);

    // Edits check the revision; a rename checks the entity tag.
    EXPECT_EQ(send("PATCH", std::string("/api/v1/library/canvas/") + LocalBackendLibrary::kLaunchPlanID,
                   json{{"pinned", true}, {"expected_revision", 1}}, device)
                  .status,
              409);
    // The seeded canvas stands at revision 3, which is why the edit that expected 1 was refused.
    // The right revision is accepted and moves it on to 4.
    auto pinned = send("PATCH", std::string("/api/v1/library/canvas/") + LocalBackendLibrary::kLaunchPlanID,
                       json{{"pinned", true}, {"expected_revision", 3}}, device);
    EXPECT_EQ(pinned.doc()["revision"], 4);
    // On this route the entity tag is the revision in double quotes, and the quotes belong to the
    // value.
    auto renamedHeaders = bearer(deviceToken, {{"If-Match", "\"4\""}});
    EXPECT_EQ(send("PATCH", std::string("/api/v1/canvases/") + LocalBackendLibrary::kLaunchPlanID,
                   json{{"title", "Launch"}}, renamedHeaders)
                  .status,
              200);
    // The same headers again: the first rename moved the revision on, so the tag is stale. A stale
    // tag gives 412, while a stale expected_revision in a body gives 409, and clients have to
    // handle both.
    EXPECT_EQ(send("PATCH", std::string("/api/v1/canvases/") + LocalBackendLibrary::kLaunchPlanID,
                   json{{"title", "Again"}}, renamedHeaders)
                  .status,
              412);
    auto fork =
        send("POST", std::string("/api/v1/canvases/") + LocalBackendLibrary::kLaunchPlanID + "/forks", std::nullopt,
             bearer(deviceToken, {{"Idempotency-Key", std::string("orvan:canvas:duplicate:") +
                                                          LocalBackendLibrary::kLaunchPlanID + ":A"}}));
    ASSERT_EQ(fork.status, 201) << fork.body;
    // The deletion steps below use this copy and leave the seeded canvas alone.
    const std::string copy = fork.doc()["data"]["canvas"]["id"];

    // Deleted, it waits in Recently deleted; past its 30 days it can't come back.
    EXPECT_EQ(send("GET", "/api/v1/canvases/" + copy + "/deletion-impact", std::nullopt, device)
                  .doc()["data"]
                  .contains("restorable_until"),
              true);
    EXPECT_EQ(send("DELETE", "/api/v1/canvases/" + copy, std::nullopt, device).status, 200);
    auto deleted = send("GET", "/api/v1/library?deleted=true", std::nullopt, device).doc()["items"];
    // Just the copy: nothing else is in Recently deleted at the start, so the empty list at the
    // end really comes from the purge.
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_TRUE(deleted[0].contains("purge_at"));
    // Moves the library's clock instead of waiting. Exactly 30 days are enough, so the last moment
    // of the period no longer allows a restore.
    backend.advanceLibraryClock(std::chrono::hours(24 * 30));
    auto expired = send("POST", "/api/v1/library/canvas/" + copy + "/restore", json{{"expected_revision", 1}},
                        bearer(deviceToken, {{"Idempotency-Key", "r1"}}));
    EXPECT_EQ(expired.status, 410);
    EXPECT_EQ(expired.doc()["error"]["code"], "restore_expired");
    // An expired item stays listed until it is purged, and this call empties the list at once.
    EXPECT_EQ(send("DELETE", "/api/v1/library?deleted=true&now=true", std::nullopt,
                   bearer(deviceToken, {{"Idempotency-Key", "e1"}}))
                  .status,
              200);
    EXPECT_TRUE(send("GET", "/api/v1/library?deleted=true", std::nullopt, device).doc()["items"].empty());

    // A chat: its overlay, its delete on the backend, restore and purge on the platform.
    auto created = send("POST", "/v1/chat/sessions",
                        json{{"model", "local-swift"}, {"device_id", "d"}, {"feature", "chat"}, {"search", false}},
                        bearer(platformToken, {{"Idempotency-Key", "s1"}}));
    const std::string chat = created.doc()["id"];
    // A chat without an overlay counts as revision 0, so the first write expects 0 and creates
    // revision 1.
    auto overlay =
        send("PUT", "/api/v1/chats/" + chat + "/overlay", json{{"pinned", true}, {"expected_revision", 0}}, device);
    EXPECT_EQ(overlay.doc()["revision"], 1);
    EXPECT_EQ(send("GET", "/api/v1/chats/overlays?limit=100", std::nullopt, device).doc()["items"].size(), 1u);
    EXPECT_EQ(send("DELETE", "/api/v1/chats/" + chat, std::nullopt, device).status, 200);
    // The delete went to the account's route with the device token, and this list comes from the
    // platform with the other token: both show one and the same chat.
    auto listed = send("GET", "/v1/chat/sessions?limit=50&deleted=true", std::nullopt, bearer(platformToken));
    ASSERT_EQ(listed.doc()["items"].size(), 1u);
    EXPECT_TRUE(listed.doc()["items"][0].contains("deleted_at"));
    EXPECT_EQ(send("POST", "/v1/chat/sessions/" + chat + "/restore", std::nullopt,
                   bearer(platformToken, {{"Idempotency-Key", "orvan:chat:restore:x:0"}}))
                  .status,
              200);
    // The chat was restored just before, so a purge does not need the chat to be in Recently
    // deleted. Afterwards it is gone for good, as the 404 shows.
    EXPECT_EQ(send("DELETE", "/v1/chat/sessions/" + chat + "?permanently=true", std::nullopt,
                   bearer(platformToken, {{"Idempotency-Key", "orvan:chat:purge:x"}}))
                  .status,
              204);
    EXPECT_EQ(send("GET", "/v1/chat/sessions/" + chat, std::nullopt, bearer(platformToken)).status, 404);
}

// The library's recording is one the recordings service keeps too: listed there, its transcript complete.
TEST_F(LocalBackendTest, TheLibrarysRecordingIsOnTheRecordingsService) {
    signIn();
    const auto device = bearer(deviceToken);
    const std::string id = LocalBackendRecordings::kWeeklySyncID;
    const auto list = send("GET", "/api/v1/recordings?limit=50", std::nullopt, device);
    ASSERT_EQ(list.status, 200) << list.body;
    // This route answers with a bare array, unlike the library, whose pages wrap their rows in
    // "items".
    ASSERT_EQ(list.doc().size(), 1u);
    EXPECT_EQ(list.doc()[0]["id"], id);
    EXPECT_EQ(list.doc()[0]["title"], "Weekly product sync");
    EXPECT_EQ(list.doc()[0]["phase"], "complete");
    const auto page = send("GET", "/api/v1/recordings/" + id, std::nullopt, device);
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(page.doc()["phase"], "complete");
    EXPECT_EQ(page.doc()["can_assistant_read"], true);
    // The seeded recording has four passages, and they fit on one page.
    ASSERT_EQ(page.doc()["segments"].size(), 4u);
    EXPECT_EQ(page.doc()["segments"][0]["text"], "Welcome everyone to the weekly product sync.");
}

// A recording the recordings service holds is one recording with the library's row of it: renamed or deleted
// through the service, by its id in either letter case, the library lists its new title, then lists it in
// Recently deleted for its 30 days.
TEST_F(LocalBackendTest, TheServicesRecordingsAreRenamedAndDeletedInTheLibraryToo) {
    signIn();
    const auto device = bearer(deviceToken);
    const auto libraryTitles = [&](bool deleted) {
        std::vector<std::string> titles;
        const auto page =
            send("GET", std::string("/api/v1/library?kinds=recording&deleted=") + (deleted ? "true" : "false"),
                 std::nullopt, device);
        // The document is kept in a variable because the loop runs over a part of it; a loop
        // directly over the temporary would read it after its destruction.
        const json doc = page.doc();
        for (const auto& item : doc["items"]) titles.push_back(item["title"]);
        return titles;
    };
    // The id is stored in lower case, so sending it in capitals checks that the service and the
    // library both find the same row.
    const std::string weekly = text::asciiUppercased(LocalBackendRecordings::kWeeklySyncID);
    EXPECT_EQ(send("PUT", "/api/v1/recordings/" + weekly + "/title",
                   json{{"title", "Planning"}, {"expected_title", "Weekly product sync"}}, device)
                  .status,
              200);
    // The rename went to the recordings service alone, and the library must show it without a call
    // of its own.
    EXPECT_EQ(libraryTitles(false), std::vector<std::string>{"Planning"});
    // A stale expected title changes nothing, here or there.
    EXPECT_EQ(send("PUT", "/api/v1/recordings/" + weekly + "/title",
                   json{{"title", "Again"}, {"expected_title", "Weekly product sync"}}, device)
                  .status,
              409);
    EXPECT_EQ(libraryTitles(false), std::vector<std::string>{"Planning"});

    // One made on the service, which the library did not list, and the seeded one.
    const auto made = send("POST", "/api/v1/recordings",
                           json{{"idempotency_key", UUID::random().uppercase()},
                                {"title", "Standup"},
                                {"recorded_at", "2026-12-01T09:00:00Z"}},
                           device);
    ASSERT_EQ(made.status, 201) << made.body;
    // The service hands out the id in lower case; in capitals it goes through the same check as
    // the seeded one.
    const std::string standup = text::asciiUppercased(made.doc()["recording_id"].get<std::string>());
    EXPECT_EQ(send("DELETE", "/api/v1/recordings/" + standup, std::nullopt, device).status, 200);
    EXPECT_EQ(send("DELETE", "/api/v1/recordings/" + weekly, std::nullopt, device).status, 200);
    std::vector<std::string> deleted = libraryTitles(true);
    // Sorted because the order of the deleted rows is not what this test is about.
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<std::string>{"Planning", "Standup"}));
    EXPECT_TRUE(libraryTitles(false).empty());
    // The service forgets a deleted recording at once, even while the library still lists its row
    // as deleted.
    EXPECT_EQ(send("GET", "/api/v1/recordings/" + standup, std::nullopt, device).status, 404);
}

TEST_F(LocalBackendTest, TurnsCheckTheSessionRevision) {
    signIn();
    // The answer names no question, so it serves the "Hello" below. The file declares 10 bytes but
    // gives a text of 3, which the download check at the end relies on.
    backend.useScript(
        {{"answers",
          {{{"deltas", {{{"text", "Hi"}}}},
            {"files", {{{"name", "n.md"}, {"mime", "text/markdown"}, {"size", 10}, {"text", "abc"}}}}}}}});
    auto created = send("POST", "/v1/chat/sessions",
                        json{{"model", "local-swift"}, {"device_id", "d"}, {"feature", "chat"}, {"search", false}},
                        bearer(platformToken, {{"Idempotency-Key", "s1"}}));
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string session = created.doc()["id"];
    // Read from the reply rather than assumed, and used as the base for the later checks.
    const std::int64_t revision = created.doc()["revision"];
    const json turn = {{"expected_revision", revision}, {"text", "Hello"}, {"device_id", "d"}};
    auto posted = send("POST", "/v1/chat/sessions/" + session + "/turns", turn,
                       bearer(platformToken, {{"Idempotency-Key", "t1"}}));
    ASSERT_EQ(posted.status, 201) << posted.body;
    EXPECT_EQ(posted.doc()["session"]["revision"], revision + 1);
    // The same post again is the same turn; a new post on the old revision conflicts.
    EXPECT_EQ(send("POST", "/v1/chat/sessions/" + session + "/turns", turn,
                   bearer(platformToken, {{"Idempotency-Key", "t1"}}))
                  .body,
              posted.body);
    // Body and revision are the same as before and only the key is new. So the key is looked at
    // first: a known one replays its reply even though its revision is old by now, and a new one
    // has to pass the revision check.
    auto conflict = send("POST", "/v1/chat/sessions/" + session + "/turns", turn,
                         bearer(platformToken, {{"Idempotency-Key", "t2"}}));
    EXPECT_EQ(conflict.status, 409);
    EXPECT_EQ(conflict.doc()["error"]["code"], "session_revision_conflict");
    // The conflict names the current revision, so a client can catch up without asking again.
    EXPECT_EQ(conflict.doc()["error"]["detail"]["revision"], revision + 1);

    // Once the answer is in, the messages hold it.
    const std::string op = posted.doc()["operation"]["id"];
    // Reading the stream to its end is the wait for the answer; messages fetched earlier might not
    // hold it yet.
    send("GET", "/v1/ai/operations/" + op + "/events", std::nullopt, bearer(platformToken));
    auto page =
        send("GET", "/v1/chat/sessions/" + session + "/messages?limit=100", std::nullopt, bearer(platformToken)).doc();
    ASSERT_EQ(page["items"].size(), 2u);
    EXPECT_EQ(page["items"][1]["content"][0]["text"], "Hi");
    // The question moved the revision by one and the finished answer did not move it again.
    EXPECT_EQ(page["revision"], revision + 1);

    // The file it made downloads at the size it was declared with; another id is not found.
    const json& file = page["items"][1]["content"][1];
    ASSERT_EQ(file["type"], "file");
    const std::string files = "/v1/chat/sessions/" + session + "/files/";
    auto download = send("GET", files + file["file_id"].get<std::string>(), std::nullopt, bearer(platformToken));
    EXPECT_EQ(download.status, 200);
    // The script's "abc" is repeated and cut to the declared size: three times three bytes and one
    // more make 10.
    EXPECT_EQ(download.body, "abcabcabca");
    EXPECT_EQ(send("GET", files + "file-none", std::nullopt, bearer(platformToken)).status, 404);
}

TEST_F(LocalBackendTest, RegenerateRemakesTheAnswerToTheNamedQuestionInPlace) {
    signIn();
    backend.useScript({{"answers",
                        {{{"question", "first"}, {"deltas", {{{"text", "One"}}}}},
                         {{"question", "second"}, {"deltas", {{{"text", "Two"}}}}}}}});
    auto created = send("POST", "/v1/chat/sessions",
                        json{{"model", "local-swift"}, {"device_id", "d"}, {"feature", "chat"}, {"search", false}},
                        bearer(platformToken, {{"Idempotency-Key", "s1"}}));
    ASSERT_EQ(created.status, 201) << created.body;
    // Unlike in the test above, this is the whole path of the session, not its id.
    const std::string session = "/v1/chat/sessions/" + created.doc()["id"].get<std::string>();
    // Shared by reference with the post helper below, which keeps it current from one reply to the
    // next.
    std::int64_t revision = created.doc()["revision"];
    // Posts a turn or a regeneration on the current revision and waits for its answer.
    auto post = [&](const std::string& path, json body, const std::string& key) {
        body["expected_revision"] = revision;
        body["device_id"] = "d";
        auto reply = send("POST", session + path, body, bearer(platformToken, {{"Idempotency-Key", key}}));
        // A refused post leaves the revision as it was, so the next one still goes out with the
        // right number.
        if (reply.status == 201) {
            revision = reply.doc()["session"]["revision"];
            // Waits for the answer to finish, so that the next post and the next look at the
            // messages find it complete.
            send("GET", "/v1/ai/operations/" + reply.doc()["operation"]["id"].get<std::string>() + "/events",
                 std::nullopt, bearer(platformToken));
        }
        return reply;
    };
    auto items = [&] {
        return send("GET", session + "/messages?limit=100", std::nullopt, bearer(platformToken)).doc()["items"];
    };
    ASSERT_EQ(post("/turns", {{"text", "the first question"}}, "t1").status, 201);
    ASSERT_EQ(post("/turns", {{"text", "the second question"}}, "t2").status, 201);
    const json before = items();
    // The order is question, answer, question, answer, so the answers are at places 1 and 3, the
    // numbers that the cases below use.
    ASSERT_EQ(before.size(), 4u);

    // Named by its question (the earlier one here) or by the answer itself: that answer is made again, in place.
    struct Case {
        // The id put into the path, which may belong to a question or to an answer, then the place
        // of the answer that must be made again and the text expected there.
        std::string named;
        std::size_t answer;
        std::string text;
    };
    const std::string firstQuestion = before[0]["id"], secondAnswer = before[3]["id"];
    for (const Case& c : {Case{firstQuestion, 1, "One"}, Case{secondAnswer, 3, "Two"}}) {
        SCOPED_TRACE(c.named);
        const std::size_t operations = backend.operationCount();
        // The key holds the named id, so the two cases have different keys and the second is not
        // taken for a replay of the first.
        auto regenerated = post("/turns/" + c.named + "/regenerate", json::object(), "r-" + c.named);
        ASSERT_EQ(regenerated.status, 201) << regenerated.body;
        EXPECT_EQ(regenerated.doc()["message_id"], before[c.answer]["id"]);
        EXPECT_EQ(backend.operationCount(), operations + 1);
        const json after = items();
        ASSERT_EQ(after.size(), 4u) << "no message is added";
        EXPECT_EQ(after[c.answer]["id"], before[c.answer]["id"]);
        // The message keeps its id but points to a new operation. The comparison with the state
        // before both cases still holds for the second, because the first case remakes a different
        // answer.
        EXPECT_NE(after[c.answer]["operation_id"], before[c.answer]["operation_id"]);
        EXPECT_EQ(after[c.answer]["content"][0]["text"], c.text);
    }

    // An id the session does not hold is not found, and starts no operation.
    const std::size_t operations = backend.operationCount();
    EXPECT_EQ(post("/turns/msg-none/regenerate", json::object(), "r-none").status, 404);
    EXPECT_EQ(backend.operationCount(), operations);
}

TEST_F(LocalBackendTest, AnActionChangedElsewhereRefusesAnEditOnItsOldRevision) {
    // Signs a device in without the hand-off, since this test needs nothing but a device token.
    const std::string device = backend.signInDevice("5e0c8a4e-0000-4000-8000-00000000abcd");
    auto created = send("POST", "/api/v2/actions",
                        json{{"place", "mac"}, {"name", "Shout"}, {"instructions", "Shout {{input}}"}, {"code", "sh"}},
                        bearer(device, {{"Idempotency-Key", "a1"}}));
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string id = created.doc()["id"];
    // Another device's change, by the fixture's route; an edit on the revision read before it conflicts.
    auto changed = send("POST", keyed("/local/actions/" + id + "/change"));
    ASSERT_EQ(changed.status, 200) << changed.body;
    // Creating the action gave revision 1, and the change from elsewhere makes it 2. The edit
    // below still expects 1, as a device would that has not seen the change.
    EXPECT_EQ(changed.doc()["revision"], 2);
    auto conflict = send("PATCH", "/api/v2/actions/" + id, json{{"expected_revision", 1}, {"name", "Yell"}},
                         bearer(device, {{"Idempotency-Key", "e1"}}));
    EXPECT_EQ(conflict.status, 409);
    EXPECT_EQ(conflict.doc()["error"]["code"], "action_revision_conflict");
    EXPECT_EQ(conflict.doc()["error"]["detail"]["revision"], 2);
    EXPECT_EQ(send("POST", keyed("/local/actions/p-404/change")).status, 404);
    EXPECT_TRUE(backend.changeActionElsewhere(id));
    // The change through the method counts like the one through the route, and the refused edit
    // did not count: 1, 2, then 3.
    EXPECT_EQ(send("GET", "/api/v2/actions/" + id, std::nullopt, bearer(device)).doc()["revision"], 3);
}

TEST_F(LocalBackendTest, AnOldCursorOnTheAccountStreamIsToldToResync) {
    signIn();
    // Event 1 is published and then compacted away and event 2 comes after that, so a cursor of 0
    // has missed something that can no longer be sent, while a cursor of 1 has not.
    backend.publishAccountEvent("settings.changed", json::object());
    backend.compactAccountEvents();
    backend.publishAccountEvent("actions.changed", {{"places", {"mac"}}});
    // The stream stays open: read it until the caught-up mark.
    auto read = [&](const std::string& cursor) {
        httplib::Client client("127.0.0.1", backend.port());
        std::string body;
        client.Get("/api/v1/events", bearer(deviceToken, {{"Last-Event-ID", cursor}}),
                   [&](const char* data, std::size_t size) {
                       body.append(data, size);
                       // Returning false ends the request, which is the only way out of a stream
                       // that stays open. The search covers all the text so far, because the mark
                       // may arrive split over two pieces.
                       return body.find("caught_up") == std::string::npos;
                   });
        return frames(body);
    };
    auto stale = read("0");
    // Just the opening frame and the mark: a client told to resync gets no events, since it has to
    // read everything anew anyway.
    ASSERT_EQ(stale.size(), 2u);
    EXPECT_EQ(json::parse(stale[0].data), (json{{"head", 2}, {"resync", true}}));
    EXPECT_EQ(stale[1].kind, "caught_up");

    auto current = read("1");
    // The opening frame, event 2 and the mark. The cursor names the last event that was seen, so
    // only what follows it is sent.
    ASSERT_EQ(current.size(), 3u);
    EXPECT_EQ(json::parse(current[0].data), (json{{"head", 2}, {"resync", false}}));
    EXPECT_EQ(current[1].id, 2);
    EXPECT_EQ(json::parse(current[1].data),
              (json{{"kind", "actions.changed"}, {"cursor", 2}, {"data", {{"places", {"mac"}}}}}));
}

TEST_F(LocalBackendTest, TheCanvasPageMakesReadsAndExportsCanvasesThatFolderWorkTakes) {
    signIn();
    const auto device = bearer(deviceToken);
    EXPECT_EQ(send("POST", "/api/v1/canvases", json{{"title", "Trip"}}, {}).status, 401);
    auto made = send("POST", "/api/v1/canvases", json{{"title", "Trip"}}, device);
    ASSERT_EQ(made.status, 201) << made.body;
    // The canvas routes wrap their replies in "data", unlike the library routes.
    const std::string id = made.doc()["data"]["canvas"]["id"];
    ASSERT_TRUE(UUID::parse(id));
    // Listed first, readable with its node, exported as markdown, its chat a real one.
    EXPECT_EQ(send("GET", "/api/v1/library?kinds=canvas", std::nullopt, device).doc()["items"][0]["id"], id);
    auto record = send("GET", "/api/v1/canvases/" + id, std::nullopt, device).doc()["data"]["canvas"];
    EXPECT_EQ(record["title"], "Trip");
    EXPECT_EQ(
        send("GET", "/v1/chat/sessions/" + record["chat_id"].get<std::string>(), std::nullopt, bearer(platformToken))
            .status,
        200);
    const std::string node = made.doc()["data"]["node"]["id"];
    ASSERT_TRUE(UUID::parse(node));
    EXPECT_EQ(
        send("GET", "/api/v1/canvases/" + id + "/nodes/" + node, std::nullopt, device).doc()["data"]["node"]["id"],
        node);
    EXPECT_EQ(send("GET", "/api/v1/canvases/" + id + "/nodes/nope", std::nullopt, device).status, 404);
    auto exported = send("GET", "/api/v1/canvases/" + id + "/export", std::nullopt, device);
    EXPECT_EQ(exported.header("Content-Type"), "text/markdown; charset=utf-8");
    // A search from the back that is limited to position 0 asks whether the text starts with the
    // heading.
    EXPECT_EQ(exported.body.rfind("# Trip\n", 0), 0u);
    // A rename is told to the account's devices as a change of a canvas.
    EXPECT_EQ(send("PATCH", "/api/v1/canvases/" + id, json{{"title", "Trip to Lyon"}},
                   bearer(deviceToken, {{"If-Match", "\"1\""}}))
                  .status,
              200);
    // Folder work's routes take the canvas; a deleted one is no longer read.
    const std::string source = UUID::random().lowercase();
    // The client chooses the id of a folder, and the backend takes it as given.
    EXPECT_EQ(
        send("POST", "/api/v1/canvases/" + id + "/sources", json{{"id", source}, {"label", "Docs"}}, device).status,
        201);
    EXPECT_EQ(send("DELETE", "/api/v1/canvases/" + id, std::nullopt, device).status, 200);
    EXPECT_EQ(send("GET", "/api/v1/canvases/" + id + "/export", std::nullopt, device).status, 404);
    // The platform's tool prices.
    auto prices = send("GET", "/v1/ai/tool-prices", std::nullopt, bearer(platformToken));
    // Prices are decimal texts, not numbers, so they pass through JSON without rounding.
    EXPECT_EQ(prices.doc()["research_eur_per_thousand"]["pro"], "100");

    // The account stream told of the new canvas.
    httplib::Client client("127.0.0.1", backend.port());
    std::string body;
    client.Get("/api/v1/events", bearer(deviceToken, {{"Last-Event-ID", "0"}}),
               [&](const char* data, std::size_t size) {
                   body.append(data, size);
                   // The stream would stay open, so reading stops at the mark; everything
                   // published before the connection has arrived by then.
                   return body.find("caught_up") == std::string::npos;
               });
    bool told = false;
    std::vector<std::string> changedKinds;
    for (const auto& frame : frames(body)) {
        // Leaves out the frames that carry no event, so that the parser is not run on them.
        if (frame.data.empty() || frame.kind == "caught_up") continue;
        const json event = json::parse(frame.data);
        // The opening frame has no "kind", and value gives an empty text for it instead of
        // failing.
        told = told || (event.value("kind", "") == "canvas.created" && event["data"]["canvas_id"] == id);
        if (event.value("kind", "") == "lifecycle.updated") changedKinds.push_back(event["data"].value("kind", ""));
    }
    EXPECT_TRUE(told) << body;
    // Made, renamed, deleted.
    EXPECT_EQ(changedKinds, (std::vector<std::string>{"canvas", "canvas", "canvas"})) << body;
}

TEST_F(LocalBackendTest, AnUploadedDocumentGoesOnACanvasNodeOnlyWhenItsBytesMatchAndItIsComplete) {
    signIn();
    const auto device = bearer(deviceToken);
    auto made = send("POST", "/api/v1/canvases", json{{"title", "Plan"}}, device);
    const std::string canvas = made.doc()["data"]["canvas"]["id"];
    const std::string node = made.doc()["data"]["node"]["id"];
    const std::string text = "# Plan\nFirst the budget.";
    // Declares size and digest before a byte is sent; the upload is held to both later. The digest
    // is written as hexadecimal digits, not in the base64 form of the sign-in challenge.
    const json intent = {{"filename", "plan.md"},
                         {"size_bytes", text.size()},
                         {"mime_type", "text/markdown"},
                         {"checksum_sha256", hexEncode(crypto::sha256(std::string_view(text)))}};
    for (const char* key : {"filename", "size_bytes", "checksum_sha256"}) {
        // Starts from the good intent each time, so a try has one wrong field and the 400 can be
        // put down to it. "ABC" is no SHA-256 digest, which has 64 digits.
        json bad = intent;
        bad[key] = key == std::string("checksum_sha256") ? json("ABC") : json(nullptr);
        EXPECT_EQ(send("POST", "/api/v1/uploads", bad, device).status, 400) << key;
    }
    EXPECT_EQ(send("POST", "/api/v1/uploads", intent, {}).status, 401);
    auto started = send("POST", "/api/v1/uploads", intent, device);
    ASSERT_EQ(started.status, 201) << started.body;
    const std::string upload = started.doc()["data"]["upload_id"];
    const std::string document = started.doc()["data"]["document_id"];
    // The address is a path without the origin, so a client has to add the origin itself.
    EXPECT_EQ(started.doc()["data"]["upload_url"], "/api/v1/uploads/" + upload + "/content");

    // The helper send would write the text as JSON, with quotes and escapes, and the digest would
    // not match. This client sends the bytes as they are.
    httplib::Client client("127.0.0.1", backend.port());
    const auto put = [&](const std::string& bytes) {
        auto result = client.Put("/api/v1/uploads/" + upload + "/content", device, bytes, "text/markdown");
        return result ? result->status : 0;
    };
    const auto attach = [&](const std::string& to) {
        return send("POST", "/api/v1/nodes/" + to + "/attachments", json{{"document_id", document}}, device).status;
    };
    // Completing comes after the bytes: with none stored, it conflicts.
    EXPECT_EQ(send("POST", "/api/v1/uploads/" + upload + "/complete", std::nullopt, device).status, 409);
    // One byte more than declared, 25 instead of 24.
    EXPECT_EQ(put(text + "!"), 422);
    EXPECT_EQ(put("# Plan\nFirst the budgeT"), 422);  // the size is right, the digest is not
    EXPECT_EQ(put(text), 200);
    EXPECT_EQ(attach(node), 409);  // not complete yet
    EXPECT_EQ(send("POST", "/api/v1/uploads/" + upload + "/complete", std::nullopt, device).status, 200);
    // A completed upload is closed: even the same bytes are refused, so a document cannot change
    // under the canvases that use it.
    EXPECT_EQ(put(text), 409);
    EXPECT_EQ(attach(UUID::random().lowercase()), 404);
    EXPECT_EQ(attach(node), 201);
    // Attaching again gives 200 instead of 201 and adds nothing; the canvas read below lists one
    // attachment.
    EXPECT_EQ(attach(node), 200);  // once

    const json record = send("GET", "/api/v1/canvases/" + canvas, std::nullopt, device).doc()["data"]["canvas"];
    const json attachments = record["nodes"][0]["attachments"];
    ASSERT_EQ(attachments.size(), 1u) << record.dump();
    EXPECT_EQ(attachments[0]["filename"], "plan.md");
    // The export carries the text of the attached document too, not just the canvas's own words.
    EXPECT_NE(send("GET", "/api/v1/canvases/" + canvas + "/export", std::nullopt, device).body.find(text),
              std::string::npos);
}

// Folder work's investigation asks for structured replies and runs the folder's tools between them.
TEST_F(LocalBackendTest, AnInvestigationListsTheFilesReadsTheFirstThenAnswers) {
    signIn();
    const json deltas = json::array({{{"text", "A budget, "}}, {{"text", "then ideas."}}});
    backend.useScript({{"answers", json::array({{{"question", "planned"}, {"deltas", deltas}}})}});
    // Sends the whole conversation so far and returns the structured reply as JSON. The random key
    // makes each step a new operation; a fixed one would replay the first step's reply.
    const auto step = [&](json messages) {
        auto made =
            send("POST", "/v1/ai/operations",
                 json{{"model", "local-swift"},
                      {"messages", messages},
                      {"max_output_tokens", 100},
                      {"output_schema", {{"type", "object"}, {"properties", {{"action", {{"type", "string"}}}}}}}},
                 bearer(platformToken, {{"Idempotency-Key", UUID::random().lowercase()}}));
        EXPECT_EQ(made.status, 201) << made.body;
        const std::string id = made.doc()["id"];
        std::string reply;
        for (const auto& frame : frames(send("GET", "/v1/ai/operations/" + id + "/events", std::nullopt,
                                             bearer(platformToken, {{"Last-Event-ID", "0"}}))
                                            .body)) {
            if (frame.kind != "delta") continue;
            const json event = json::parse(frame.data);
            // Takes the text from inside "data" or from the top level of the event, whichever
            // shape it has.
            reply += event.contains("data") ? event["data"].value("text", "") : event.value("text", "");
        }
        return json::parse(reply, nullptr, false);
    };
    // The system message names the snapshot's digest "d1", and the tool call must give it back as
    // snapshot_id.
    const json scope = {{"source_id", "src-1"}, {"snapshot_id", "d1"}};
    json messages =
        json::array({{{"role", "system"},
                      {"content", R"(Tools... Snapshots: [{"source_id":"src-1","digest":"d1","file_count":2}])"}},
                     {{"role", "user"}, {"content", "What is planned?"}}});
    const json first = step(messages);
    // The arguments are JSON written as a text. Comparing with the dumped scope works because this
    // library's objects keep their keys sorted, so equal objects give equal texts.
    EXPECT_EQ(first, (json{{"action", "tool"}, {"name", "list_files"}, {"arguments", scope.dump()}, {"text", ""}}));
    // The caller plays the app's part: it records the reply as the assistant's message and answers
    // with the tool's result, because the next step depends on the conversation it is sent.
    messages.push_back({{"role", "assistant"}, {"content", first.dump()}});
    messages.push_back({{"role", "user"},
                        {"content", "Read-only tool result: " +
                                        json{{"items", {{{"path", "plan.md"}}, {{"path", "z.txt"}}}}}.dump()}});
    const json second = step(messages);
    // Two files were listed, and the first of them, "plan.md", is the one that gets read.
    EXPECT_EQ(second["name"], "read_file");
    EXPECT_EQ(json::parse(second["arguments"].get<std::string>()),
              (json{{"source_id", "src-1"}, {"snapshot_id", "d1"}, {"path", "plan.md"}}));
    messages.push_back({{"role", "assistant"}, {"content", second.dump()}});
    messages.push_back({{"role", "user"},
                        {"content", "Read-only tool result: " + json{{"path", "plan.md"}, {"text", "# Plan"}}.dump()}});
    // With a file's text in the conversation there is no further tool call: the scripted pieces
    // are joined and come back as the text of an answer.
    EXPECT_EQ(step(messages),
              (json{{"action", "answer"}, {"name", ""}, {"arguments", ""}, {"text", "A budget, then ideas."}}));
}

TEST_F(LocalBackendTest, APagesFolderQuestionIsClaimedOverItsCanvasFoldersAndItsAnswerReadBack) {
    signIn();
    const auto device = bearer(deviceToken);
    const std::string canvas =
        send("POST", "/api/v1/canvases", json{{"title", "Docs"}}, device).doc()["data"]["canvas"]["id"];
    const std::string questions = "/api/v1/canvases/" + canvas + "/questions";
    const json asked = {{"question", "What is planned?"}};
    // A question needs at least one folder on its canvas, so this one is refused and leaves no
    // question behind; the list at the end holds just the two later ones.
    EXPECT_EQ(send("POST", questions, asked, device).doc()["error"]["code"], "no_local_sources");
    const std::string source = UUID::random().lowercase();
    const std::string sources = "/api/v1/canvases/" + canvas + "/sources";
    EXPECT_EQ(send("GET", sources, std::nullopt, device).doc()["data"]["sources"], json::array());
    ASSERT_EQ(send("POST", sources, json{{"id", source}, {"label", "Notes"}}, device).status, 201);
    // The canvas lists its own folders only, as its page shows them.
    const std::string other = UUID::random().lowercase();
    // This canvas id is random and no canvas was made under it, yet the folder is taken. It is
    // there to show that the first canvas does not list it.
    ASSERT_EQ(send("POST", "/api/v1/canvases/" + other + "/sources",
                   json{{"id", UUID::random().lowercase()}, {"label", "Elsewhere"}}, device)
                  .status,
              201);
    EXPECT_EQ(send("GET", sources, std::nullopt, device).doc()["data"]["sources"],
              (json::array({{{"id", source}, {"label", "Notes"}, {"canvas_id", canvas}}})));
    EXPECT_EQ(send("POST", questions, json{{"question", ""}}, device).status, 400);
    auto made = send("POST", questions, asked, device);
    ASSERT_EQ(made.status, 201) << made.body;
    // The question's id is also the id of its job: the work route below completes it under the
    // same id.
    const std::string job = made.doc()["data"]["question"]["id"];
    const auto state = [&] {
        return send("GET", questions + "/" + job, std::nullopt, device).doc()["data"]["question"];
    };
    EXPECT_EQ(state()["state"], "queued");
    // The right question under another canvas is not found, so an id alone does not open it.
    EXPECT_EQ(send("GET", "/api/v1/canvases/" + UUID::random().lowercase() + "/questions/" + job, std::nullopt, device)
                  .status,
              404);

    // Claiming hands the queued question to this device and turns it to "running". The plan that
    // comes along lists the folders of its canvas by id, without their labels.
    const json work = send("POST", "/api/v1/native/work/claim", json::object(), device).doc()["data"];
    EXPECT_EQ(work["plan"]["canvas_id"], canvas);
    EXPECT_EQ(work["plan"]["sources"], (json::array({{{"id", source}}})));
    EXPECT_EQ(work["plan"]["request"]["messages"][0]["content"], "What is planned?");
    EXPECT_EQ(state()["state"], "running");
    // The token and the attempt come from the claim and go back with the result, which ties the
    // result to that claim.
    const json lease = {{"token", work["token"]}, {"attempt", work["attempt"]}};
    json complete = lease;
    complete.update({{"text", "A budget."}, {"citations", json::array()}});
    ASSERT_EQ(send("POST", "/api/v1/native/work/" + job + "/complete", complete, device).status, 200);
    const json answered = {
        {"id", job}, {"question", "What is planned?"}, {"state", "completed"}, {"text", "A budget."}};
    EXPECT_EQ(state(), answered);
    // The canvas keeps its questions, as they stand, in the order they were asked, for every later opening of it;
    // another canvas has none of them.
    auto again = send("POST", questions, json{{"question", "And then?"}}, device);
    ASSERT_EQ(again.status, 201) << again.body;
    // A question that still waits already has its text field, which is empty until the answer is
    // there.
    const json later = {
        {"id", again.doc()["data"]["question"]["id"]}, {"question", "And then?"}, {"state", "queued"}, {"text", ""}};
    EXPECT_EQ(send("GET", questions, std::nullopt, device).doc()["data"]["questions"],
              (json::array({answered, later})));
    EXPECT_EQ(send("GET", "/api/v1/canvases/" + other + "/questions", std::nullopt, device).doc()["data"]["questions"],
              json::array());
}

TEST(LocalBackendScripts, EveryScriptOfTheFixtureIsWellFormed) {
    // Never started: a script is checked when it is given, which needs no server.
    LocalBackend backend;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LocalBackend::scriptsFolder())) {
        // Adds the file's path to a failure, as the loop would otherwise not say which script is
        // broken.
        SCOPED_TRACE(entry.path().string());
        EXPECT_NO_THROW(backend.useScript(LocalBackend::readScript(entry.path().string())));
        ++count;
    }
    // With an empty folder the loop checks nothing, and without this line the test would pass.
    EXPECT_GT(count, 0u);
    // A number where a piece's text belongs is refused.
    EXPECT_THROW(backend.useScript({{"answers", {{{"deltas", {{{"text", 3}}}}}}}}), std::invalid_argument);
    // The fault stands directly under its route as an object, where a list of faults is needed.
    EXPECT_THROW(backend.useScript({{"faults", {{"GET /x", {{"status", 500}}}}}}), std::invalid_argument);
}

TEST(LocalBackendPort, AFixedPortThatIsTakenIsRefused) {
    LocalBackend first;
    first.start();
    // Asks for the very port that the first backend holds. It must throw and not move to a free
    // port, because whoever names a port expects the backend there.
    LocalBackend second(LocalBackend::Options{.port = first.port()});
    EXPECT_THROW(second.start(), PortTaken);
}

// Encodes the digest's raw bytes, not their hexadecimal text, as the challenge of the proof-key
// hand-off requires.
std::string sha256URL(const std::string& text) { return base64URLEncode(crypto::sha256(std::string_view(text))); }

}  // namespace
}  // namespace orvan::testing

namespace orvan::testing {
namespace {

TEST_F(LocalBackendTest, SettingsSaveAgainstTheirRevisionAndRefuseAStaleOne) {
    signIn();
    EXPECT_EQ(send("GET", "/api/v1/settings").status, 401);
    const json first = send("GET", "/api/v1/settings", std::nullopt, bearer(deviceToken)).doc();
    // The saves below count on this number, so the test stops here if new settings do not start at
    // 1.
    ASSERT_EQ(first["revision"], 1);
    // Sends just the one estimate to change, not the whole settings document.
    const auto saved =
        send("PATCH", "/api/v1/settings",
             json{{"expected_revision", 1}, {"time_saved", {{"estimates", {{"summarize", 90}}}}}}, bearer(deviceToken));
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(saved.doc()["revision"], 2);
    EXPECT_EQ(saved.doc()["time_saved"]["estimates"]["summarize"], 90);
    const auto chosen = send("PATCH", "/api/v1/settings", json{{"expected_revision", 2}, {"models", {{"chat", "m1"}}}},
                             bearer(deviceToken));
    // The choice is sent as a plain text but read back as an object with a "choice" key, so what a
    // client saves and what it reads have different shapes.
    EXPECT_EQ(chosen.doc()["models"]["chat"]["choice"], "m1");

    // Tries to clear the model on revision 1 while the settings stand at 2. The next read shows
    // that the refused save left the choice alone.
    const auto stale = send("PATCH", "/api/v1/settings",
                            json{{"expected_revision", 1}, {"models", {{"chat", nullptr}}}}, bearer(deviceToken));
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.doc()["error"]["code"], "settings_revision_conflict");
    EXPECT_EQ(send("GET", "/api/v1/settings", std::nullopt, bearer(deviceToken)).doc()["models"]["chat"]["choice"],
              "m1");  // nothing changed
    // A revision given as text is a malformed request and gets 400, not the 409 of a stale number.
    EXPECT_EQ(send("PATCH", "/api/v1/settings", json{{"expected_revision", "3"}}, bearer(deviceToken)).status, 400);
}

TEST_F(LocalBackendTest, TheActivityListPagesCancelsAndTellsTheAccountStream) {
    signIn();
    const auto device = bearer(deviceToken);
    // 105 jobs, the one named "late" and the queued question make 107, so a page of 100 leaves 7
    // for the second.
    for (int i = 0; i < 105; ++i) backend.putActivityJob({{"id", "j" + std::to_string(i)}, {"kind", "transcription"}});
    backend.putActivityJob({{"id", "late"}, {"state", "running"}, {"can_cancel", false}});
    const std::string question =
        backend.queueFolderQuestion({{"protocol", 1},
                                     {"kind", "turn"},
                                     {"request", {{"messages", json::array({{{"content", "What is planned?"}}})}}}});

    auto first = send("GET", "/api/v1/activity/jobs?limit=100", std::nullopt, device);
    ASSERT_EQ(first.status, 200) << first.body;
    ASSERT_EQ(first.doc()["items"].size(), 100u);
    EXPECT_EQ(first.doc()["items"][0]["id"], question);  // newest first; the queued question is listed too
    EXPECT_EQ(first.doc()["items"][0]["kind"], "local_run");
    EXPECT_EQ(first.doc()["items"][0]["subject"]["title"], "What is planned?");
    // The cursor goes into the query just as it was received.
    auto rest = send("GET", "/api/v1/activity/jobs?limit=100&cursor=" + first.doc()["next_cursor"].get<std::string>(),
                     std::nullopt, device);
    EXPECT_EQ(rest.doc()["items"].size(), 7u);
    EXPECT_FALSE(rest.doc().contains("next_cursor"));
    EXPECT_EQ(send("GET", "/api/v1/activity/jobs", std::nullopt, {}).status, 401);

    // A cancel changes the job and the account stream says so.
    EXPECT_EQ(send("POST", "/api/v1/activity/jobs/j3/cancel", json::object(), device).status, 200);
    // The job itself must have changed, not just the reply; the state is spelled with two l's
    // here.
    EXPECT_EQ(backend.activityJob("j3")->at("state"), "cancelled");
    // The job is running but was stored with can_cancel false, so cancelling it is a conflict,
    // while an unknown id is not found.
    EXPECT_EQ(send("POST", "/api/v1/activity/jobs/late/cancel", json::object(), device).status, 409);
    EXPECT_EQ(send("POST", "/api/v1/activity/jobs/nope/cancel", json::object(), device).status, 404);
    httplib::Client client("127.0.0.1", backend.port());
    client.set_read_timeout(10, 0);
    std::string stream;
    // Starting at 0 replays the events from before the connection, so the cancel above is still
    // delivered.
    httplib::Headers from = bearer(deviceToken, {{"Last-Event-ID", "0"}});
    client.Get("/api/v1/events", from, [&](const char* data, std::size_t length) {
        stream.append(data, length);
        // Reads on until the cancelled state shows up. If it never came, the read timeout would
        // end the request and the checks below would fail.
        return stream.find("\"cancelled\"") == std::string::npos;
    });
    EXPECT_NE(stream.find("job.changed"), std::string::npos);
    EXPECT_NE(stream.find("\"j3\""), std::string::npos);
}

// What the on-screen benchmarks seed by hand: a long chat, many deleted items and a long transcript, read back
// as the app reads them.
TEST_F(LocalBackendTest, ItsSeedingRoutesGiveALongChatDeletedCanvasesAndALongTranscript) {
    signIn();
    const auto device = bearer(deviceToken);
    auto chat = send("POST", keyed("/local/chat?title=Figures&messages=6&answer_bytes=5000"));
    ASSERT_EQ(chat.status, 201) << chat.body;
    EXPECT_EQ(chat.doc()["message_count"], 6);
    auto messages = send("GET", "/v1/chat/sessions/" + chat.doc()["id"].get<std::string>() + "/messages?limit=4",
                         std::nullopt, bearer(platformToken));
    ASSERT_EQ(messages.status, 200) << messages.body;
    const json items = messages.doc()["items"];
    ASSERT_EQ(items.size(), 4u);
    // Four of the six messages were asked for, and the cursor names the place of the fifth.
    EXPECT_EQ(messages.doc()["next_cursor"], "4");
    EXPECT_EQ(items[0]["role"], "user");
    EXPECT_EQ(items[1]["role"], "assistant");
    // The requested 5000 bytes are a lower limit: the answer may run a little over, but stays
    // under 6000.
    EXPECT_GE(items[1]["content"][0]["text"].get<std::string>().size(), 5000u);
    EXPECT_LT(items[1]["content"][0]["text"].get<std::string>().size(), 6000u);
    EXPECT_EQ(items[1]["sources"].size(), 20u);
    // A negative number of messages is refused and not taken as zero.
    EXPECT_EQ(send("POST", keyed("/local/chat?messages=-1")).status, 400);

    ASSERT_EQ(send("POST", keyed("/local/library/deleted?count=150")).status, 200);
    auto deleted = send("GET", "/api/v1/library?deleted=true", std::nullopt, device);
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    // No limit was given, so the page has its default size of 100, and the other 50 come with the
    // cursor.
    EXPECT_EQ(deleted.doc()["items"].size(), 100u);
    EXPECT_EQ(deleted.doc()["next_cursor"], "100");
    EXPECT_TRUE(deleted.doc()["items"][0].contains("purge_at"));
    EXPECT_EQ(send("GET", "/api/v1/library?deleted=true&cursor=100", std::nullopt, device).doc()["items"].size(), 50u);

    auto made = send("POST", keyed("/local/recordings?title=Long%20meeting&passages=250"));
    ASSERT_EQ(made.status, 201) << made.body;
    const std::string id = made.doc()["id"];
    // The same title gives the recording that is already there, so a benchmark can be run again
    // without filling the library.
    EXPECT_EQ(send("POST", keyed("/local/recordings?title=Long%20meeting&passages=250")).doc()["id"], id)
        << "made once";
    const json listed = send("GET", "/api/v1/recordings?limit=50", std::nullopt, device).doc();
    // The seeded recording and the new one, with the new one first.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["id"], id);
    EXPECT_EQ(listed[0]["phase"], "complete");
    const json library = send("GET", "/api/v1/library?deleted=false", std::nullopt, device).doc()["items"];
    EXPECT_TRUE(std::any_of(library.begin(), library.end(), [&](const json& e) { return e["id"] == id; }));
    auto first = send("GET", "/api/v1/recordings/" + id, std::nullopt, device);
    ASSERT_EQ(first.status, 200) << first.body;
    // The watermark counts the passages of the whole transcript, while a page holds at most 100 of
    // them.
    EXPECT_EQ(first.doc()["watermark"], 250);
    EXPECT_EQ(first.doc()["segments"].size(), 100u);
    const json last = send("GET", "/api/v1/recordings/" + id + "?offset=200", std::nullopt, device).doc()["segments"];
    // From offset 200 on, the 50 passages 200 to 249 are left.
    ASSERT_EQ(last.size(), 50u);
    EXPECT_EQ(last[49]["text"].get<std::string>().rfind("Passage 249:", 0), 0u);
    // Passages start every 2.88 s from zero, so the one numbered 249 starts at 717.12 s.
    EXPECT_DOUBLE_EQ(last[49]["start_seconds"].get<double>(), 249 * 2.88);
}

// Another device of the person signs in by hand: its token reaches the account as that device, and ends with the
// sessions.
TEST_F(LocalBackendTest, AnotherDeviceSignedInByHandUsesTheAccountUntilTheSessionsEnd) {
    // There is no hand-off in this test: the run's key is all that the route asks for to sign a
    // device in.
    const auto made = send("POST", keyed("/local/devices?id=dev-9"), nlohmann::json::object());
    ASSERT_EQ(made.status, 201);
    const std::string token = nlohmann::json::parse(made.body)["device_token"];
    EXPECT_EQ(send("GET", "/api/v1/session", std::nullopt, bearer(token)).status, 200);
    EXPECT_EQ(send("POST", keyed("/local/sessions/end"), nlohmann::json::object()).status, 200);
    EXPECT_EQ(send("GET", "/api/v1/session", std::nullopt, bearer(token)).status, 401);
}

// Ending the sessions by hand ("curl -X POST .../local/sessions/end", no data, so no Content-Length) got no answer:
// the server waited for a body until the client gave up, and the sessions went on. A POST without a body is
// answered, and the sessions end.
TEST_F(LocalBackendTest, APostWithoutABodyIsAnsweredAndEndsTheSessions) {
    signIn();
    ASSERT_EQ(send("GET", "/api/v1/session", std::nullopt, bearer(deviceToken)).status, 200);
    // A plain socket, because an HTTP client may add a Content-Length of its own, and the test
    // needs a request without one.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address have to be in network byte order.
    address.sin_port = htons(static_cast<std::uint16_t>(backend.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request =
        "POST " + keyed("/local/sessions/end") + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
    // The request is short enough to be written in one call; anything less than all of it fails
    // the test at once.
    ASSERT_EQ(::write(socket, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The blank line that ends the headers is enough to see that an answer came. The deadline
    // turns a server that keeps silent into a failure instead of an endless wait.
    while (answer.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd readable{socket, POLLIN, 0};
        // Waits at most 100 ms at a time, so the deadline is looked at regularly even when nothing
        // arrives.
        if (::poll(&readable, 1, 100) != 1) continue;
        char buffer[1024];
        const ssize_t got = ::read(socket, buffer, sizeof buffer);
        // The server closed the connection or the read failed; either way nothing more will come.
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(socket);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << (answer.empty() ? "no answer in 5 s" : answer);
    EXPECT_EQ(send("GET", "/api/v1/session", std::nullopt, bearer(deviceToken)).status, 401);
}

// What the bench's stored recordings tell the service: a recording delivered from a computer is known sealed, with
// its ranges durable and committed, its transcript complete and its row in the library at its own date.
TEST_F(LocalBackendTest, ADeliveredRecordingIsKnownWithItsRangesTranscriptAndDate) {
    signIn();
    const auto device = bearer(deviceToken);
    const std::string id = UUID::random().lowercase();
    json body = {{"id", id},
                 {"idempotency_key", UUID::random().uppercase()},
                 {"title", "Board review"},
                 {"recorded_at", "2026-12-20T10:00:00.000Z"},
                 {"live", true},
                 {"total_samples", 6 * 16000},
                 {"ranges", json::array()}};
    // Each range starts on a full second and is 1,600 samples long, so the ranges leave gaps: the
    // first covers 0 to 1600 and the second starts at 16000.
    for (int i = 0; i < 6; ++i)
        body["ranges"].push_back({{"id", UUID::random().uppercase()},
                                  {"start", i * 16000},
                                  {"end", i * 16000 + 1600},
                                  {"sha256", std::string(64, 'a')}});
    auto made = send("POST", keyed("/local/recordings/delivered"), body);
    ASSERT_EQ(made.status, 201) << made.body;
    EXPECT_EQ(made.doc()["id"], id);
    // 96,000 samples give 6 seconds, so the timeline runs at 16,000 samples a second, whatever
    // part of it the ranges cover.
    EXPECT_EQ(made.doc()["duration_seconds"], 6);
    EXPECT_EQ(send("POST", keyed("/local/recordings/delivered"), body).status, 400) << "made once";
    // A new id and a new key, so the refusal cannot come from the recording that exists already,
    // only from the range without its id.
    json unnamed = body;
    unnamed["id"] = UUID::random().lowercase();
    unnamed["idempotency_key"] = UUID::random().uppercase();
    unnamed["ranges"][0].erase("id");
    EXPECT_EQ(send("POST", keyed("/local/recordings/delivered"), unnamed).status, 400) << "a range without its id";

    const json coverage = send("GET", "/api/v1/recordings/" + id + "/coverage", std::nullopt, device).doc();
    ASSERT_EQ(coverage["ranges"].size(), 6u) << coverage.dump();
    for (const json& range : coverage["ranges"]) {
        EXPECT_TRUE(range["durable"].get<bool>());
        EXPECT_TRUE(range["committed"].get<bool>());
    }
    const json page = send("GET", "/api/v1/recordings/" + id, std::nullopt, device).doc();
    EXPECT_EQ(page["phase"], "complete");
    // The body names no number of passages, so it follows from the length: 6 s divided by 2.88 s
    // is a little over 2, which makes 2.
    EXPECT_EQ(page["watermark"], 2) << "a passage every 2.88 s";
    const json library = send("GET", "/api/v1/library?deleted=false", std::nullopt, device).doc()["items"];
    const auto row = std::find_if(library.begin(), library.end(), [&](const json& e) { return e["id"] == id; });
    // Has to stop the test when the row is missing, as the next line reads through the iterator.
    ASSERT_NE(row, library.end());
    // The first 19 characters are the date and time to the second, so the check does not depend on
    // how fractions of a second are written.
    EXPECT_EQ((*row)["created_at"].get<std::string>().substr(0, 19), "2026-12-20T10:00:00");
}

}  // namespace
}  // namespace orvan::testing
