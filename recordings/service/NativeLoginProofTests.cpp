/*
 * Checks the browser sign-in from both ends. The first group takes the proof by itself: fresh
 * random values, the derived challenge, and the strict reading of the callback address that yields
 * the code. The second group drives a ServiceClient over a fake transport: a canned reply is set,
 * the client's task is run to its end, and then the request that went out or the error that came
 * back is compared. No network or browser is involved, and the sign-in steps are tested apart,
 * with short stand-alone values such as "chal" and "st".
 */
#include "recordings/service/NativeLoginProof.h"

#include <gtest/gtest.h>

#include "base/Encoding.h"
#include "base/Json.h"
#include "base/Text.h"
#include "os/crypto/Crypto.h"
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

// The id contains letters, so its upper-case and lower-case texts differ; the tests on letter case
// below would prove nothing with a digits-only id.
const UUID kHandoff = *UUID::parse("6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b");
const std::string kCode = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdE";  // 43 characters

using testing::serviceErrorOf;

// 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters once the "=" padding
// is left off. Both the length and the alphabet are checked, so a padded or standard base64 text
// ("+", "/") fails.
bool isBase64URL43(const std::string& text) {
    return text.size() == 43 && text.find_first_not_of(
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                    "0123456789-_") == std::string::npos;
}

TEST(NativeLoginProof, MakesFreshProofsAndTheirChallenge) {
    const NativeLoginProof a = NativeLoginProof::make(), b = NativeLoginProof::make();
    EXPECT_NE(a.verifier, b.verifier);
    EXPECT_NE(a.state, b.state);
    // The verifier and the state must differ within one proof too: the state travels through the
    // browser, whereas the verifier is kept back until redeeming.
    EXPECT_NE(a.verifier, a.state);
    for (const auto& text : {a.verifier, a.state, a.challenge()}) EXPECT_TRUE(isBase64URL43(text)) << text;
    // RFC 7636's own example.
    const NativeLoginProof known{"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "s"};
    // A fixed pair pins the hash and its encoding. The challenge is computed over the 43 text
    // characters of the verifier, not over the 32 bytes they encode.
    EXPECT_EQ(known.challenge(), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(NativeLoginProof, ReadsOnlyTheExactCallback) {
    // The state needs its capital "S": one refused address below carries the state in lower case,
    // and with an all-lower-case state that address would be a good one. "State_" and 37 letters
    // make the usual 43 characters.
    const NativeLoginProof proof{std::string(43, 'v'), "State_" + std::string(37, 's')};
    const std::string state = proof.state, id = kHandoff.lowercase();
    const auto callback = [&](const std::string& query) { return "parvels-auth://callback?" + query; };
    const std::string good = "state=" + state + "&handoff_id=" + id + "&code=" + kCode;
    EXPECT_EQ(proof.code(callback(good), kHandoff), kCode);
    // The order of the items is free, and the hand-off id matches in upper case as well.
    EXPECT_EQ(
        proof.code(callback("code=" + kCode + "&handoff_id=" + kHandoff.uppercase() + "&state=" + state), kHandoff),
        kCode);
    // Each address departs from the good one in a single respect where possible. The doubled state
    // still makes three items, so counting them is not enough; the hand-off id is what is absent.
    // The codes ending in "+" and "=" drop one character first and so stay at 43, which leaves the
    // alphabet as the only ground for refusal. "%2F" fails either way: 45 characters as written,
    // or 43 with a "/" when decoded.
    const std::vector<std::string> refused = {
        "parvels-auth://callback/?" + good,
        "parvels-auth://callback:80?" + good,
        "parvels-auth://me@callback?" + good,
        "parvels-auth://callback?" + good + "#f",
        "Parvels-Auth://callback?" + good,
        "parvels-auth://Callback?" + good,
        "orvan://callback?" + good,
        "parvels-auth://callback",
        callback(good + "&extra=1"),
        callback("state=" + state + "&state=" + state + "&code=" + kCode),
        callback("state&handoff_id=" + id + "&code=" + kCode),
        callback("state=" + state + "&handoff_id=" + id + "&code"),
        callback("state=" + text::asciiLowercased(state) + "&handoff_id=" + id + "&code=" + kCode),
        callback("state=" + state + "&handoff_id=" + UUID::random().lowercase() + "&code=" + kCode),
        callback("state=" + state + "&handoff_id=" + id + "&code=" + kCode.substr(1)),
        callback("state=" + state + "&handoff_id=" + id + "&code=" + kCode + "x"),
        callback("state=" + state + "&handoff_id=" + id + "&code=" + kCode.substr(1) + "+"),
        callback("state=" + state + "&handoff_id=" + id + "&code=" + kCode.substr(1) + "%2F"),
        callback("state=" + state + "&handoff_id=" + id + "&code=" + kCode.substr(1) + "="),
    };
    for (const auto& url : refused)
        EXPECT_EQ(serviceErrorOf([&] { proof.code(url, kHandoff); }), ServiceError::unauthorized()) << url;
}

// The transport is declared before the client because members are initialised in that order and
// the client takes a share of it. The base address has a path, "/base", so that the tests can tell
// addresses built on the base path from those built on the host alone.
struct SignIn {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    ServiceClient client{"http://127.0.0.1:8090/base", transport, "dev-2"};

    void handoff(const std::string& url, const std::string& id = kHandoff.uppercase()) {
        transport->reply(200, nlohmann::json{{"handoff_id", id}, {"authorization_url", url}}.dump());
    }
};

TEST(ServiceSignIn, StartsAHandoffOnTheServicesOwnPage) {
    SignIn s;
    // The page lies directly under the host, without "/base", while the start request below does
    // go to "/base/api/…".
    const std::string page = "http://127.0.0.1:8090/auth/device/" + kHandoff.lowercase();
    s.handoff(page);
    const auto handoff = runTask(s.client.beginBrowserSignIn("chal", "st"));
    EXPECT_EQ(handoff.handoffID, kHandoff);
    const HTTPRequest sent = s.transport->lastRequest();
    EXPECT_EQ(sent.url, "http://127.0.0.1:8090/base/api/auth/device/start");
    EXPECT_EQ(sent.method, "POST");
    // The whole header set is compared, so a stray Authorization header would fail here too.
    EXPECT_EQ(sent.headers, (HTTPHeaders{{"X-Parvels-Library-Scope", "own"},
                                         {"X-Orvan-Device", "dev-2"},
                                         {"Content-Type", "application/json"}}));
    EXPECT_EQ(parseJson(sent.body),
              (nlohmann::json{{"challenge", "chal"}, {"state", "st"}, {"redirect", "parvels-auth://callback"}}));

    // Every address here differs from the expected page in one part: scheme, host, port, letter
    // case of the id, path, query, fragment or user. "localhost" is refused although it would be
    // accepted as a base address, because the page must be on the very host the client was given.
    for (const std::string& other :
         {"https://127.0.0.1:8090/auth/device/" + kHandoff.lowercase(),
          "http://localhost:8090/auth/device/" + kHandoff.lowercase(),
          "http://127.0.0.1:8091/auth/device/" + kHandoff.lowercase(),
          "http://127.0.0.1/auth/device/" + kHandoff.lowercase(),
          "http://127.0.0.1:8090/auth/device/" + kHandoff.uppercase(),
          "http://127.0.0.1:8090/base/auth/device/" + kHandoff.lowercase(), page + "?sign_in=again", page + "#x",
          page + "/", "http://me@127.0.0.1:8090/auth/device/" + kHandoff.lowercase()}) {
        s.handoff(other);
        EXPECT_EQ(serviceErrorOf([&] { runTask(s.client.beginBrowserSignIn("c", "s")); }),
                  ServiceError::insecureEndpoint())
            << other;
    }
    // A malformed id or address already fails while the reply is decoded, hence JsonError and not
    // the insecureEndpoint of a well-formed but foreign page.
    s.handoff(page, "not-a-uuid");
    EXPECT_THROW(runTask(s.client.beginBrowserSignIn("c", "s")), JsonError);
    s.handoff("not a url");
    EXPECT_THROW(runTask(s.client.beginBrowserSignIn("c", "s")), JsonError);
}

TEST(ServiceSignIn, RedeemsTheCodeAndLogsOut) {
    SignIn s;
    s.transport->reply(200, R"({"device_token":"dt","expires_at":"2030-01-01T00:00:00Z"})");
    const DeviceLogin login = runTask(s.client.redeemBrowserSignIn(kHandoff, "code", "ver", "st"));
    EXPECT_EQ(login, (DeviceLogin{"dt", parseRFC3339("2030-01-01T00:00:00Z"), std::nullopt}));
    HTTPRequest sent = s.transport->lastRequest();
    EXPECT_EQ(sent.url, "http://127.0.0.1:8090/base/api/auth/device/redeem");
    EXPECT_FALSE(sent.headers.contains("Authorization"));
    EXPECT_EQ(
        parseJson(sent.body),
        (nlohmann::json{{"handoff_id", kHandoff.uppercase()}, {"code", "code"}, {"verifier", "ver"}, {"state", "st"}}));
    // A 200 without "device_token" is no login, even when the optional email is there.
    s.transport->reply(200, R"({"email":"a@b"})");
    EXPECT_THROW(runTask(s.client.redeemBrowserSignIn(kHandoff, "c", "v", "s")), JsonError);
    // Status 400 has no rule of its own in the checked send, so the service's code is dropped and
    // only the number remains in the error.
    s.transport->reply(400, R"({"detail":{"code":"handoff_expired"}})");
    EXPECT_EQ(serviceErrorOf([&] { runTask(s.client.redeemBrowserSignIn(kHandoff, "c", "v", "s")); }),
              ServiceError::rejected(400));

    // Logout asks only for a JSON object in the reply; what the object says, even "ok": false,
    // does not matter. The array further down is the counter-example.
    for (const char* body : {"{}", R"({"ok":false})"}) {
        s.transport->reply(200, body);
        EXPECT_NO_THROW(runTask(s.client.logout("dt")));
    }
    sent = s.transport->lastRequest();
    EXPECT_EQ(sent.url, "http://127.0.0.1:8090/base/api/auth/logout");
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.headers.value("Authorization"), "Bearer dt");
    EXPECT_FALSE(sent.headers.contains("Content-Type"));
    EXPECT_TRUE(sent.body.empty());
    s.transport->reply(200, "[]");
    EXPECT_THROW(runTask(s.client.logout("dt")), JsonError);
}

}  // namespace
}  // namespace orvan
