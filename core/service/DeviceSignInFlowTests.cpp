/*
 * Checks the callback reader with hand-made links, then the whole sign-in with a fake transport
 * and a fake browser. In a successful run the transport answers twice, first the start call and
 * then the redeem call, so replies are queued in that order: SetUp queues the first, the test the
 * second. The fake browser builds its link from the state in the recorded start request, because
 * the proof is made inside run() and no test can know it beforehand. Request counts show whether a
 * run got as far as redeeming.
 */
#include "core/service/DeviceSignInFlow.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/Encoding.h"
#include "base/Json.h"
#include "core/service/BackendSession.h"
#include "os/crypto/Crypto.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
using testing::runTask;

// The first five characters, "sTaTe", are what the tests respell before adding substr(5).
const std::string kState = "sTaTe_0123456789-abcdefghijklmnopqrstuvwxyz";  // 43 characters
// Holds both "-" and "_", the two characters of the alphabet that are neither letters nor digits.
const std::string kCode = "C0de_0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZa";   // 43 characters
// readHandoffCallback looks at the state alone, so the verifier can be filler.
const HandoffProof kProof("verifier-not-used-by-the-reader-aaaaaaaaaaa", kState);

// The default id mixes letter cases; links that carry "hoff-1a" thus also cover the comparison
// without regard to case.
HandoffCallback handoffFrom(const std::string& url, const std::string& handoffID = "HOFF-1a") {
    return readHandoffCallback(kProof, url, handoffID);
}

// The items come in different orders, and the error of 64 characters is the longest allowed. In
// the last case "%73" is "s" and "%2D" is "-", so the decoded values equal kState and "HOFF-1a".
TEST(HandoffCallbackTest, AcceptsWellFormedCallbacks) {
    const struct {
        std::string url;
        HandoffCallback expected;
    } cases[] = {
        {"orvan://auth/callback?code=" + kCode + "&state=" + kState + "&handoff_id=HOFF-1a",
         HandoffCallback::code(kCode)},
        {"orvan://auth/callback?handoff_id=hoff-1A&state=" + kState + "&code=" + kCode, HandoffCallback::code(kCode)},
        {"orvan://auth/callback?state=" + kState + "&error=access_denied&handoff_id=hoff-1a",
         HandoffCallback::refused("access_denied")},
        {"orvan://auth/callback?state=" + kState + "&error=" + std::string(64, 'x') + "&handoff_id=hoff-1a",
         HandoffCallback::refused(std::string(64, 'x'))},
        // Values are read percent-decoded.
        {"orvan://auth/callback?code=" + kCode + "&state=%73TaTe" + kState.substr(5) + "&handoff_id=HOFF%2D1a",
         HandoffCallback::code(kCode)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(handoffFrom(c.url), c.expected) << c.url;
    }
}

TEST(HandoffCallbackTest, RefusesEverythingElse) {
    const std::string good = "?code=" + kCode + "&state=" + kState + "&handoff_id=hoff-1a";
    // The same letters as kState with one in the other case, which is enough to be refused.
    const std::string upperState = "sTATe" + kState.substr(5);
    // Where a code is bad for its characters, its length is kept at 43: substr(1) leaves 42, and
    // "+", "/" or "%3D", which decodes to "=", fills the place. Such a case would slip through if
    // only the length were checked. The codes of 42 and 44 characters and the error of 65 test the
    // lengths themselves.
    const std::string cases[] = {
        "ORVAN://auth/callback" + good,
        "Orvan://auth/callback" + good,
        "orvan://AUTH/callback" + good,
        "orvan://auth/callback/" + good,
        "orvan://auth/Callback" + good,
        "orvan://auth:8080/callback" + good,
        "orvan://user@auth/callback" + good,
        "orvan://user:pw@auth/callback" + good,
        "orvan://auth/callback" + good + "#frag",
        "orvan://auth/callback" + good + "#",
        "orvan://other/callback" + good,
        "https://auth/callback" + good,
        "orvan:/auth/callback" + good,
        "orvan://auth/callback",
        "orvan://auth/callback?",
        "orvan://auth/callback" + good + "&extra=1",
        "orvan://auth/callback" + good + "&",
        "orvan://auth/callback?state=" + kState + "&state=" + kState + "&handoff_id=hoff-1a",
        "orvan://auth/callback?code=" + kCode + "&state=" + upperState + "&handoff_id=hoff-1a",
        "orvan://auth/callback?code=" + kCode + "&state=" + kState + "&handoff_id=hoff-1b",
        "orvan://auth/callback?code=" + kCode + "&state=" + kState + "&handoff=hoff-1a",
        "orvan://auth/callback?code=" + kCode + "&state&handoff_id=hoff-1a",
        "orvan://auth/callback?code&state=" + kState + "&handoff_id=hoff-1a",
        "orvan://auth/callback?code=" + kCode.substr(1) + "&state=" + kState + "&handoff_id=hoff-1a",
        "orvan://auth/callback?code=" + kCode + "x&state=" + kState + "&handoff_id=hoff-1a",
        "orvan://auth/callback?code=" + kCode.substr(1) + "+&state=" + kState + "&handoff_id=hoff-1a",
        "orvan://auth/callback?code=" + kCode.substr(1) + "/&state=" + kState + "&handoff_id=hoff-1a",
        "orvan://auth/callback?code=" + kCode.substr(1) + "%3D&state=" + kState + "&handoff_id=hoff-1a",
        "orvan://auth/callback?error=Access_denied&state=" + kState + "&handoff_id=hoff-1a",
        "orvan://auth/callback?error=" + std::string(65, 'x') + "&state=" + kState + "&handoff_id=hoff-1a",
        "orvan://auth/callback?error=&state=" + kState + "&handoff_id=hoff-1a",
        "orvan://auth/callback?code=" + kCode + "&error=access_denied&state=" + kState + "&handoff_id=hoff-1a",
        "orvan://auth/callback?code=" + kCode + "&error=access_denied&state=" + kState,
        "orvan://auth/callback?code=" + kCode + "&state=" + kState + "&handoff_id=hoff-1a%",
        "orvan://auth/callback?code=" + kCode + "&state=" + kState + "&handoff_id=hoff 1a",
        "",
        "not a url",
    };
    for (const auto& url : cases) {
        // An exception of another type is not caught here and fails the test through googletest,
        // so the reader has to report bad input as a SignInError.
        try {
            handoffFrom(url);
            ADD_FAILURE() << "accepted " << url;
        } catch (const SignInError& error) {
            EXPECT_EQ(error, SignInError::invalidCallback()) << url;
        }
    }
}

// A browser that answers with whatever the test's handler makes of the page.
class FakeSignInBrowser : public SignInBrowser {
public:
    // Has to be set before a run reaches the browser: calling an empty std::function throws
    // std::bad_function_call. A handler may also throw, to play a browser that fails.
    std::function<std::string(const URL&)> handler;
    std::vector<std::pair<std::string, std::string>> calls;  // page, scheme
    std::string state;                                       // of the last call

    Task<std::string> authorize(URL page, std::string callbackScheme, std::string expectedState) override {
        // Recorded before the handler runs, so a call shows up here even when the handler throws.
        calls.emplace_back(page.str(), callbackScheme);
        state = expectedState;
        co_return handler(page);
    }
};

// backend is built from transport and has to be declared after it. The backend has its own
// pointer, so a test that puts in another transport has to build the backend again too.
struct DeviceSignInFlowTest : ::testing::Test {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<FakeSignInBrowser> browser = std::make_shared<FakeSignInBrowser>();
    OrvanBackend backend{"https://api.example.com", transport};
    DeviceIdentity device{*UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"), DeviceIdentity::Platform::macos,
                          "Studio"};

    // googletest calls this before each test. Tests also call it by hand before a further run, as
    // the start reply it queues serves one start only.
    void SetUp() override {
        transport->reply(
            200, R"({"handoff_id":"HOFF-1a","authorization_url":"https://api.example.com/auth/device/hoff-1a"})");
    }

    // The state that the latest start call sent.
    std::string sentState() const {
        const auto requests = transport->requests();
        // Searched from the end, since a test with several runs leaves older start requests in the
        // list.
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->url.ends_with("/auth/device/start")) return parseJson(it->body).at("state");
        }
        throw std::logic_error("no start request");
    }

    // The browser calls back with these items, the state taken from the start request.
    void callBackWith(std::string items) {
        // The items are copied into the handler, which lives on after this function returns.
        // sentState() is called when the browser is asked, not here, as the start request does not
        // exist yet at this point. One handler therefore fits several runs, each with its own
        // state.
        browser->handler = [this, items](const URL&) {
            return "orvan://auth/callback?" + items + "&state=" + sentState();
        };
    }

    // backend, browser and device go in as copies, so the same fixture can run again.
    DeviceSignIn run() { return runTask(DeviceSignInFlow::run(backend, browser, device, false, std::nullopt)); }

    // Errors of other types, such as OrvanAPIError, pass through and fail the calling test.
    SignInError signInErrorOfRun() {
        try {
            run();
        } catch (const SignInError& error) {
            return error;
        }
        ADD_FAILURE() << "no SignInError";
        // Returned only after the failure has been recorded; no test expects the code "none".
        return SignInError::failed("none");
    }
};

TEST_F(DeviceSignInFlowTest, SignsInWithTheProof) {
    // The id differs from the start reply's "HOFF-1a" in letter case, so the redeem body below can
    // show which of the two spellings is sent.
    callBackWith("code=" + kCode + "&handoff_id=hoff-1A");
    transport->reply(200, R"({"device_token":"dev-token","email":"a@b.c"})");

    const DeviceSignIn result = runTask(DeviceSignInFlow::run(backend, browser, device, true, " a@b.c "));
    EXPECT_EQ(result.deviceToken, "dev-token");
    EXPECT_EQ(result.email, "a@b.c");

    ASSERT_EQ(browser->calls.size(), 1u);
    EXPECT_EQ(browser->calls[0].first, "https://api.example.com/auth/device/hoff-1a");
    EXPECT_EQ(browser->calls[0].second, "orvan");
    EXPECT_EQ(browser->state, sentState()) << "the browser waits only for the callback of this sign-in";

    const auto requests = transport->requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto start = parseJson(requests[0].body);
    EXPECT_EQ(start.at("redirect"), "orvan://auth/callback");
    EXPECT_EQ(start.at("reauthenticate"), true);
    EXPECT_EQ(start.at("login_hint"), "a@b.c");

    const auto& redeem = requests[1];
    EXPECT_EQ(redeem.url, "https://api.example.com/api/v1/auth/device/redeem");
    EXPECT_EQ(redeem.method, "POST");
    EXPECT_FALSE(redeem.headers.contains("Authorization"));
    const auto body = parseJson(redeem.body);
    EXPECT_EQ(body.size(), 4u);
    EXPECT_EQ(body.at("handoff_id"), "HOFF-1a");  // as the start call returned it, not the callback's copy
    EXPECT_EQ(body.at("code"), kCode);
    EXPECT_EQ(body.at("state"), start.at("state"));
    // The challenge sent at the start is S256 of the verifier redeemed at the end.
    const std::string verifier = body.at("verifier");
    EXPECT_EQ(verifier.size(), 43u);
    // The hash is taken over the verifier's text as sent, not over bytes decoded from it.
    EXPECT_EQ(start.at("challenge"), base64URLEncode(crypto::sha256(verifier)));
    // The state already goes out with the start call and returns in the link, so a verifier equal
    // to it would be known before the redeem call.
    EXPECT_NE(verifier, start.at("state").get<std::string>());
}

TEST_F(DeviceSignInFlowTest, FreshProofForEveryRun) {
    for (int i = 0; i < 2; ++i) {
        // The first run uses the start reply that googletest's own SetUp call queued; only the
        // second needs another.
        if (i == 1) SetUp();
        callBackWith("code=" + kCode + "&handoff_id=hoff-1a");
        transport->reply(200, R"({"device_token":"t"})");
        run();
    }
    const auto requests = transport->requests();
    ASSERT_EQ(requests.size(), 4u);
    // Each run leaves a start and then a redeem request, so 0 and 2 are the starts, 1 and 3 the
    // redeems.
    EXPECT_NE(parseJson(requests[0].body).at("state"), parseJson(requests[2].body).at("state"));
    EXPECT_NE(parseJson(requests[1].body).at("verifier"), parseJson(requests[3].body).at("verifier"));
}

TEST_F(DeviceSignInFlowTest, DeclinedPageNeverRedeems) {
    const struct {
        const char* code;
        SignInError expected;
    } cases[] = {
        {"access_denied", SignInError::accessDenied()},        {"entitlement_required", SignInError::notConnected()},
        {"email_unverified", SignInError::emailUnverified()},  {"handoff_expired", SignInError::expired()},
        {"server_error", SignInError::failed("server_error")},
    };
    for (const auto& c : cases) {
        // A new transport sets the request count back to zero for each case. The backend is
        // rebuilt to use it, and SetUp follows so that the start reply lands in the new one. The
        // handler reads the fixture's current transport and so finds the right state.
        transport = std::make_shared<FakeHTTPTransport>();
        backend = OrvanBackend("https://api.example.com", transport);
        SetUp();
        callBackWith(std::string("error=") + c.code + "&handoff_id=hoff-1a");
        EXPECT_EQ(signInErrorOfRun(), c.expected) << c.code;
        // One request is the start call alone: the refusal ended the run before redeeming.
        EXPECT_EQ(transport->requestCount(), 1u) << c.code;
    }
}

TEST_F(DeviceSignInFlowTest, BadCallbackNeverRedeems) {
    // Everything but the state fits, so the error can only come from the state check.
    browser->handler = [](const URL&) {
        return "orvan://auth/callback?code=" + kCode + "&handoff_id=hoff-1a&state=" + kState;  // not the sent state
    };
    EXPECT_EQ(signInErrorOfRun(), SignInError::invalidCallback());
    EXPECT_EQ(transport->requestCount(), 1u);
}

TEST_F(DeviceSignInFlowTest, RedeemFailures) {
    // Stays in place for all four runs, as the handler looks up the latest state on each call.
    callBackWith("code=" + kCode + "&handoff_id=hoff-1a");
    transport->reply(410, R"({"error":{"code":"handoff_expired"}})");
    EXPECT_EQ(signInErrorOfRun(), SignInError::expired());

    SetUp();
    transport->reply(403, R"({"error":{"code":"device_removed"}})");
    EXPECT_EQ(signInErrorOfRun(), SignInError::deviceRemoved());

    SetUp();
    transport->reply(400, R"({"error":{"code":"invalid_request","request_id":"r1"}})");
    try {
        run();
        ADD_FAILURE() << "no error";
    } catch (const OrvanAPIError& error) {
        // A code without a sign-in error of its own arrives as the backend gave it, with status
        // and request id.
        EXPECT_EQ(error, OrvanAPIError(400, "invalid_request", false, "r1"));
    }

    SetUp();
    // Queued behind the start reply, so the start succeeds and the redeem call is what gets
    // cancelled. run() catches only OrvanAPIError there and lets this one pass.
    transport->fail(CancellationError());
    EXPECT_THROW(run(), CancellationError);
}

TEST_F(DeviceSignInFlowTest, StartAndBrowserFailuresPassThrough) {
    // A page of another host: refused before the browser is asked.
    transport = std::make_shared<FakeHTTPTransport>();
    // The fixture's SetUp has already queued a good start reply in the old transport. Without a
    // new one, that reply would be used first and the page of the other host would not be the one
    // tested.
    backend = OrvanBackend("https://api.example.com", transport);
    transport->reply(200, R"({"handoff_id":"h","authorization_url":"https://evil.example.com/auth/device/h"})");
    EXPECT_EQ(signInErrorOfRun(), SignInError::untrustedAuthorizationPage());
    EXPECT_TRUE(browser->calls.empty());

    transport->reply(503, "");
    try {
        run();
        ADD_FAILURE() << "no error";
    } catch (const OrvanAPIError& error) {
        // The reply has no body, so this code cannot have come from the backend's JSON.
        EXPECT_EQ(error.code(), "unavailable");
    }

    SetUp();
    // What the browser throws reaches the caller unchanged, be it a cancelled sign-in or, below,
    // one that failed with a code.
    browser->handler = [](const URL&) -> std::string { throw SignInError::cancelled(); };
    EXPECT_EQ(signInErrorOfRun(), SignInError::cancelled());
    SetUp();
    browser->handler = [](const URL&) -> std::string { throw SignInError::failed("sign_in_running"); };
    EXPECT_EQ(signInErrorOfRun(), SignInError::failed("sign_in_running"));
    EXPECT_EQ(transport->requestCount(), 4u);  // two failed starts, two starts whose browser failed
}

}  // namespace
}  // namespace orvan
