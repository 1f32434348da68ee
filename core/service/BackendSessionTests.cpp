/*
 * Drives OrvanBackend over a fake transport and checks both directions: the method, URL, headers
 * and body that go out, and the records or errors made from what comes back. A fixture test queues
 * a reply first, runs the call to its end with runTask, then reads the recorded request. The order
 * matters, as the call takes its answer from what was queued before it. Refusals are compared as
 * values through errorOf. The hint rules are also checked directly on normalizedLoginHint, with no
 * transport.
 */
#include "core/service/BackendSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
using testing::runTask;

// Written in upper case, while the first test expects the id in lower case in the body, so that
// test also covers the change of case on the way out. The dereference relies on this literal being
// a valid UUID.
const UUID kDeviceID = *UUID::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");

// Runs f and hands its exception back as a value, so a test can compare it with EXPECT_EQ. Only E
// has to be named at the call, F is deduced. No exception, or another std::exception, records a
// test failure and gives nullopt. An exception outside std::exception is not caught here.
template <class E, class F>
std::optional<E> errorOf(F&& f) {
    try {
        f();
    } catch (const E& error) {
        // Copied into the optional, so the result outlives the handler. This handler has to stand
        // before the std::exception one, which would otherwise take an E derived from it.
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "other error: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "nothing thrown";
    return std::nullopt;
}

// googletest builds a new fixture for each test, so replies and requests do not carry over between
// tests. The members are initialised in the order of their declaration: backend takes transport,
// so transport has to come first. Both hold the same object, which is how a test sees what the
// backend sent.
struct BackendSessionTest : ::testing::Test {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    OrvanBackend backend{"https://api.example.com", transport};
    // Fixed values instead of a fresh proof, so that whole bodies can be compared as literals. The
    // challenge expected by the first test belongs to this verifier: change one and the other has
    // to follow.
    HandoffProof proof{"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "state-1"};

    // The page is passed apart from the id, so a test can pair an id with a page that does not
    // belong to it.
    void replyStart(std::string handoffID, std::string page) {
        transport->reply(200, writeJson(nlohmann::json{{"handoff_id", handoffID}, {"authorization_url", page}}));
    }

    // Needs a queued reply, normally from replyStart. Errors of the call come out of runTask as
    // exceptions, which the errorOf tests depend on.
    OrvanBackend::Handoff start(DeviceIdentity device, bool reauthenticate = false,
                                std::optional<std::string> hint = std::nullopt) {
        return runTask(backend.startDeviceSignIn(proof, device, reauthenticate, hint));
    }

    // Returned by value and not const, so operator[] may be used on the result: a missing key then
    // reads as null, and an EXPECT_EQ on it fails without undefined behaviour.
    nlohmann::json lastBody() const { return parseJson(transport->lastRequest().body); }
};

TEST_F(BackendSessionTest, StartSendsBodyAndAcceptsOwnPage) {
    replyStart("HoF-1", "https://api.example.com/auth/device/hof-1");
    // The id comes back as the reply spelled it, "HoF-1", although the page carries it in lower
    // case.
    const auto handoff = start(DeviceIdentity{kDeviceID, DeviceIdentity::Platform::macos, std::nullopt});
    EXPECT_EQ(handoff.handoffID, "HoF-1");
    EXPECT_EQ(handoff.authorizationURL.str(), "https://api.example.com/auth/device/hof-1");

    const auto request = transport->lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://api.example.com/api/v1/auth/device/start");
    // Starting a sign-in carries no bearer token, as the device token is what the hand-off yields
    // in the end.
    EXPECT_FALSE(request.headers.contains("Authorization"));
    // Comparing the whole text also pins what is absent: no "reauthenticate" and no "login_hint"
    // when they were not asked for. A device without a name sends an empty one. The keys stand in
    // alphabetical order, as nlohmann::json sorts them by default.
    EXPECT_EQ(
        toString(request.body),
        R"({"challenge":"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM","device":{"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","name":"","platform":"macos"},"redirect":"orvan://auth/callback","state":"state-1"})");

    replyStart("h", "https://api.example.com/auth/device/h");
    // For the extension platform neither the id nor the name is sent, even though both are given
    // here. The hint loses its outer white space.
    start(DeviceIdentity{kDeviceID, DeviceIdentity::Platform::extension, "ignored"}, true, "  me@example.com\n");
    EXPECT_EQ(lastBody()["device"], (nlohmann::json{{"platform", "extension"}}));
    EXPECT_EQ(lastBody()["reauthenticate"], true);
    EXPECT_EQ(lastBody()["login_hint"], "me@example.com");

    replyStart("h", "https://api.example.com/auth/device/h");
    start(DeviceIdentity{kDeviceID, DeviceIdentity::Platform::ios, "Phone"}, false, "not an email");
    // A false reauthenticate is left out, not sent as false, and a hint that does not look like an
    // address is dropped without failing the call.
    EXPECT_FALSE(lastBody().contains("reauthenticate"));
    EXPECT_FALSE(lastBody().contains("login_hint"));
    EXPECT_EQ(lastBody()["device"]["name"], "Phone");
}

// White space is trimmed first, then the rest needs exactly one "@" with text on both sides and no
// white space within, the no-break space included. So " a@ " becomes "a@", has nothing after the
// "@" and gives nullopt. The longest accepted hint has 254 characters.
TEST(LoginHintTest, Normalisation) {
    struct Case {
        const char* given;
        std::optional<std::string> sent;
    };
    const Case cases[] = {
        {" me@example.com ", "me@example.com"},
        {"\tme@x\n", "me@x"},
        {"a@b", "a@b"},
        {"@b", std::nullopt},
        {"me@", std::nullopt},
        {"a@b@c", std::nullopt},
        {"me @x.com", std::nullopt},
        {"me@x\u00A0y", std::nullopt},
        {"noatsign", std::nullopt},
        {" a@ ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizedLoginHint(c.given), c.sent) << c.given;
    EXPECT_EQ(normalizedLoginHint(std::string(251, 'a') + "@b.c"), std::nullopt);  // 255 characters
    EXPECT_TRUE(normalizedLoginHint(std::string(250, 'a') + "@b.c"));              // 254 characters
}

// The page has to match the backend's origin as written, then "/auth/device/" and the hand-off id
// in lower case: for "ABC-1" the path ends in "abc-1", and "ABC-1" itself is refused. A query
// passes only when the flag is set, and then only as one non-empty "sign_in" item. Escapes in the
// path are decoded before the comparison, so "%61bc-1" reads "abc-1" and is accepted.
TEST_F(BackendSessionTest, AuthorizationPageCheck) {
    struct Case {
        const char* page;
        bool hintOrReauth;
        bool trusted;
    };
    const Case cases[] = {
        {"https://api.example.com/auth/device/abc-1", false, true},
        {"https://api.example.com/auth/device/abc-1?sign_in=x", true, true},
        {"https://api.example.com/auth/device/abc-1?sign_in=x", false, false},
        {"https://api.example.com/auth/device/abc-1?sign_in=", true, false},
        {"https://api.example.com/auth/device/abc-1?sign_in=x&other=y", true, false},
        {"https://api.example.com/auth/device/abc-1?sign_in=x&", true, false},
        {"https://api.example.com/auth/device/abc-1?other=x", true, false},
        {"https://api.example.com/auth/device/abc-1?", true, false},
        {"https://api.example.com/auth/device/abc-1?", false, false},
        {"https://evil.example.com/auth/device/abc-1", false, false},
        {"https://API.example.com/auth/device/abc-1", false, false},
        {"HTTPS://api.example.com/auth/device/abc-1", false, false},
        {"http://api.example.com/auth/device/abc-1", false, false},
        {"https://api.example.com:443/auth/device/abc-1", false, false},
        {"https://api.example.com/auth/device/ABC-1", false, false},
        {"https://api.example.com/auth/device/abc-1/", false, false},
        {"https://api.example.com/x/auth/device/abc-1", false, false},
        {"https://user@api.example.com/auth/device/abc-1", false, false},
        {"https://api.example.com/auth/device/abc-1#top", false, false},
        {"https://api.example.com/auth/device/%61bc-1", false, true},
    };
    for (const auto& c : cases) {
        replyStart("ABC-1", c.page);
        auto call = [&] {
            // The flag goes in as reauthenticate; no hint is given in this test.
            return start(DeviceIdentity{kDeviceID, DeviceIdentity::Platform::macos, "M"}, c.hintOrReauth);
        };
        if (c.trusted) {
            EXPECT_EQ(call().handoffID, "ABC-1") << c.page;
        } else {
            // A page that parses but does not belong to the hand-off gives a SignInError, unlike a
            // reply that cannot be decoded, which gives an OrvanAPIError.
            EXPECT_EQ(errorOf<SignInError>(call), SignInError::untrustedAuthorizationPage()) << c.page;
        }
    }
}

TEST_F(BackendSessionTest, StartReplyThatDoesNotDecodeIsInvalidResponse) {
    // In turn: no page, no hand-off id, and a page that is not a URL.
    for (const char* body :
         {R"({"handoff_id":"h"})", R"({"authorization_url":"https://api.example.com/auth/device/h"})",
          R"({"handoff_id":"h","authorization_url":"not a url"})"}) {
        transport->reply(201, body);
        const auto error = errorOf<OrvanAPIError>([&] {
            start(DeviceIdentity{kDeviceID, DeviceIdentity::Platform::macos, std::nullopt});
        });
        // The error keeps the HTTP status of the reply, here 201, although that status means
        // success. If nothing was thrown, the optional is empty and compares unequal, so this line
        // fails as well.
        EXPECT_EQ(error, OrvanAPIError(201, "invalid_response", false)) << body;
    }
}

// The verifier goes out here, at the end of the hand-off; the start body carries only its
// challenge.
TEST_F(BackendSessionTest, RedeemSendsFourKeys) {
    transport->reply(200, R"({"device_token":"dt"})");
    const auto signIn = runTask(backend.redeemDeviceSignIn("H1", "code-9", proof));
    EXPECT_EQ(signIn.deviceToken, "dt");
    const auto request = transport->lastRequest();
    EXPECT_EQ(request.url, "https://api.example.com/api/v1/auth/device/redeem");
    EXPECT_EQ(
        toString(request.body),
        R"({"code":"code-9","handoff_id":"H1","state":"state-1","verifier":"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"})");
    EXPECT_FALSE(request.headers.contains("Authorization"));

    // The error code is taken from "error.code" in the body. DeviceSignInFlow::run chooses its
    // sign-in errors by this code.
    transport->reply(410, R"({"error":{"code":"handoff_expired"}})");
    EXPECT_EQ(errorOf<OrvanAPIError>([&] { runTask(backend.redeemDeviceSignIn("H1", "c", proof)); })->code(),
              "handoff_expired");
}

// The wish is sent only above 60 seconds, rounded up to whole seconds and held to 240 at most:
// 60.2 becomes 61, 300 and infinity become 240. For 60 and below, negative numbers and NaN the
// body stays empty.
TEST_F(BackendSessionTest, PlatformTokenBodyByMinimumValidity) {
    const std::string token =
        R"({"access_token":"at","token_type":"Bearer","expires_at":"2024-05-01T12:00:00Z","client_id":"c","issuer":"i","subject":"s"})";
    struct Case {
        double minValidity;
        std::optional<int> sent;
    };
    const Case cases[] = {{0, std::nullopt},  {30, std::nullopt},
                          {60, std::nullopt}, {std::nan(""), std::nullopt},
                          {-5, std::nullopt}, {60.2, 61},
                          {120, 120},         {240, 240},
                          {300, 240},         {std::numeric_limits<double>::infinity(), 240}};
    for (const auto& c : cases) {
        // One reply for each case, as each call uses one up.
        transport->reply(200, token);
        EXPECT_EQ(runTask(backend.platformToken("device-tok", c.minValidity)).accessToken, "at");
        const auto request = transport->lastRequest();
        EXPECT_EQ(request.url, "https://api.example.com/api/v1/session/platform-token");
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.headers.value("Authorization"), "Bearer device-tok");
        if (c.sent) {
            EXPECT_EQ(toString(request.body), "{\"min_validity_s\":" + std::to_string(*c.sent) + "}") << c.minValidity;
            EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
        } else {
            // Without a wish there is no JSON at all, not an empty object, and so no Content-Type
            // either.
            EXPECT_TRUE(request.body.empty()) << c.minValidity;
            EXPECT_FALSE(request.headers.contains("Content-Type")) << c.minValidity;
        }
    }
    // The same token without "client_id": a missing field makes the reply undecodable, even with
    // status 200.
    transport->reply(
        200,
        R"({"access_token":"at","token_type":"Bearer","expires_at":"2024-05-01T12:00:00Z","issuer":"i","subject":"s"})");
    EXPECT_EQ(errorOf<OrvanAPIError>([&] { runTask(backend.platformToken("d", 60)); }),
              OrvanAPIError(200, "invalid_response", false));
}

// Covers a full reply, a reply with only the required fields, and replies that have to be refused.
TEST_F(BackendSessionTest, SessionRead) {
    transport->reply(200, R"({"user":{"id":"u1","email":"a@b.c","display_name":"Ann"},
        "identity":{"issuer":"iss","subject":"sub"},"credential":{"kind":"device","expires_at":"2025-01-01T00:00:00Z"},
        "device":{"id":"d1","platform":"macos"},
        "platform":{"api":"https://platform.example.com/base","token_expires_at":"2025-01-01T00:00:00.500+02:00"}})");
    const auto session = runTask(backend.session("dt"));
    EXPECT_EQ(transport->lastRequest().method, "GET");
    EXPECT_EQ(transport->lastRequest().url, "https://api.example.com/api/v1/session");
    EXPECT_EQ(transport->lastRequest().headers.value("Authorization"), "Bearer dt");
    EXPECT_EQ(session.user.displayName, "Ann");
    EXPECT_EQ(session.identity.subject, "sub");
    EXPECT_EQ(session.credential.kind, "device");
    ASSERT_TRUE(session.device);
    EXPECT_EQ(session.device->platform, "macos");
    EXPECT_EQ(session.platform.api.str(), "https://platform.example.com/base");
    // The offset is applied and the fraction kept: half a second past midnight at +02:00 is
    // 22:00:00.500 UTC on the day before.
    EXPECT_EQ(session.platform.tokenExpiresAt, parseRFC3339("2024-12-31T22:00:00.500Z"));

    // Email, display name, device and both expiry times may be missing. A missing device reads as
    // nullopt, not as an empty record.
    transport->reply(200, R"({"user":{"id":"u1"},"identity":{"issuer":"i","subject":"s"},"credential":{"kind":"k"},
        "platform":{"api":"https://p.example.com"}})");
    EXPECT_EQ(runTask(backend.session("dt")).device, std::nullopt);
    // The platform may be plain http on this machine only (the local backend), as the backend may.
    for (const char* local : {"http://127.0.0.1:8090", "http://localhost:9000/p"}) {
        transport->reply(200, R"({"user":{"id":"u1"},"identity":{"issuer":"i","subject":"s"},"credential":{"kind":"k"},
            "platform":{"api":")" +
                                  std::string(local) + R"("}})");
        // Compared with the text that was sent, so port and path have to survive as written.
        EXPECT_EQ(runTask(backend.session("dt")).platform.api.str(), local);
    }

    for (
        const char* body : {
            R"({"user":{"id":"u1"},"identity":{"issuer":"i","subject":"s"},"credential":{"kind":"k"}})",
            R"({"user":{"id":"u1"},"identity":{"issuer":"i","subject":"s"},"credential":{"kind":"k"},"platform":{"api":"no url"}})",
            R"({"user":{},"identity":{"issuer":"i","subject":"s"},"credential":{"kind":"k"},"platform":{"api":"https://p"}})",
            // The platform token would travel in clear text.
            R"({"user":{"id":"u1"},"identity":{"issuer":"i","subject":"s"},"credential":{"kind":"k"},"platform":{"api":"http://p.example.com"}})",
            R"({"user":{"id":"u1"},"identity":{"issuer":"i","subject":"s"},"credential":{"kind":"k"},"platform":{"api":"http://127.0.0.2"}})",
            R"({"user":{"id":"u1"},"identity":{"issuer":"i","subject":"s"},"credential":{"kind":"k"},"platform":{"api":"ftp://p.example.com"}})",
        }) {
        transport->reply(200, body);
        EXPECT_EQ(errorOf<OrvanAPIError>([&] { runTask(backend.session("dt")); }),
                  OrvanAPIError(200, "invalid_response", false))
            << body;
    }
}

// Signing out returns nothing, so the successful calls have no value to check: an exception out of
// runTask would fail the test.
TEST_F(BackendSessionTest, SignOut) {
    transport->reply(204, "");
    runTask(backend.signOut("dt"));
    EXPECT_EQ(transport->lastRequest().url, "https://api.example.com/api/v1/session/sign-out");
    EXPECT_EQ(transport->lastRequest().method, "POST");
    EXPECT_EQ(transport->lastRequest().headers.value("Authorization"), "Bearer dt");
    EXPECT_TRUE(transport->lastRequest().body.empty());

    // A success may come with no body or with JSON null. Text that is not JSON is an error even
    // here, where no value is read from the reply.
    transport->reply(200, "null");
    runTask(backend.signOut("dt"));
    transport->reply(200, "<html>");
    EXPECT_EQ(errorOf<OrvanAPIError>([&] { runTask(backend.signOut("dt")); }),
              OrvanAPIError(200, "invalid_response", false));
}

}  // namespace
}  // namespace orvan
