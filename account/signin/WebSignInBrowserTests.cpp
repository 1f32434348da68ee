/*
 * Checks the browser's authorization task with a simulated session provider, so that a test
 * decides when and how each session ends. The usual path is to start an authorization, end the
 * provider's last session, run the loop until idle and read the task's handle. The last test runs
 * the complete device sign-in over the same browser with a fake transport.
 */
#include "account/signin/WebSignInBrowser.h"

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "base/Json.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "core/service/BackendSession.h"
#include "core/service/DeviceSignInFlow.h"
#include "core/service/SignInRecords.h"
#include "os/webauth/SimulatedWebAuthSession.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

const URL kPage = *URL::parse("https://api.example.com/auth/device/h1");

struct WebSignInBrowserTest : ::testing::Test {
    RunLoop loop;
    std::shared_ptr<SimulatedWebAuthSessionProvider> provider = std::make_shared<SimulatedWebAuthSessionProvider>();
    std::shared_ptr<WebSignInBrowser> browser = std::make_shared<WebSignInBrowser>(provider);

    // Runs the loop until the authorization either waits for its session or has already failed, so
    // callers can check at once which of the two happened.
    TaskHandle<std::string> startAuthorize() {
        auto handle = spawn(loop, browser->authorize(kPage, "orvan", "s1"));
        loop.runUntilIdle();
        return handle;
    }

    // The SignInError the finished authorization threw.
    static SignInError errorOf(const TaskHandle<std::string>& handle) {
        try {
            // Waiting on a finished handle rethrows what the task threw, so the handle must be
            // done before this is called.
            handle.wait();
        } catch (const SignInError& error) {
            return error;
        }
        ADD_FAILURE() << "no SignInError";
        // Reached only when the task returned normally; the stand-alone "none" code matches no
        // expected error, so the caller's comparison fails too.
        return SignInError::failed("none");
    }
};

TEST_F(WebSignInBrowserTest, ReturnsTheCallbackOfAnEphemeralSession) {
    auto handle = startAuthorize();
    auto session = provider->lastSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->request(), (WebAuthRequest{kPage, "orvan", true, "s1"}));
    EXPECT_TRUE(session->isRunning());
    EXPECT_TRUE(browser->isAuthorizing());
    EXPECT_FALSE(handle.isDone());

    // The system calls the completion on a thread of its own; the wait ends back on the loop.
    std::thread system([&] { session->callBack("orvan://auth/callback?code=c&state=s&handoff_id=h"); });
    // The join makes sure that the completion has run before the loop is driven; otherwise the
    // loop could go idle first and leave the handle unfinished.
    system.join();
    loop.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.wait(), "orvan://auth/callback?code=c&state=s&handoff_id=h");
    EXPECT_FALSE(browser->isAuthorizing());
}

TEST_F(WebSignInBrowserTest, SessionEndingsBecomeSignInErrors) {
    // An ending without link or error counts as a cancel, while both session failures here become
    // the same browser_failed.
    const struct {
        const char* name;
        std::function<void(SimulatedWebAuthSession&)> end;
        SignInError expected;
    } cases[] = {
        {"user cancels", [](SimulatedWebAuthSession& s) { s.cancelByUser(); }, SignInError::cancelled()},
        {"no url, no error", [](SimulatedWebAuthSession& s) { s.endWithNothing(); }, SignInError::cancelled()},
        {"presentation context",
         [](SimulatedWebAuthSession& s) { s.fail(WebAuthError(WebAuthError::Code::presentationContextInvalid)); },
         SignInError::failed("browser_failed")},
        {"other failure", [](SimulatedWebAuthSession& s) { s.fail(WebAuthError(WebAuthError::Code::failed)); },
         SignInError::failed("browser_failed")},
    };
    // All cases use one browser, so each also proves that the ending before it released the
    // session; a session still held would give sign_in_running instead of the expected error.
    for (const auto& c : cases) {
        auto handle = startAuthorize();
        c.end(*provider->lastSession());
        loop.runUntilIdle();
        ASSERT_TRUE(handle.isDone()) << c.name;
        EXPECT_EQ(errorOf(handle), c.expected) << c.name;
        EXPECT_FALSE(browser->isAuthorizing()) << c.name;  // and the next authorization may start
    }
    // One session per case, four in all: none was reused and none was made in addition.
    EXPECT_EQ(provider->sessions().size(), std::size(cases));
}

TEST_F(WebSignInBrowserTest, OneAuthorizationAtATime) {
    auto first = startAuthorize();
    auto second = startAuthorize();
    // The second attempt finishes without any session ending, because it is refused before the
    // provider is asked for one.
    ASSERT_TRUE(second.isDone());
    EXPECT_EQ(errorOf(second), SignInError::failed("sign_in_running"));
    EXPECT_EQ(provider->sessions().size(), 1u);  // the running one is not touched
    EXPECT_TRUE(provider->lastSession()->isRunning());

    provider->lastSession()->callBack("orvan://auth/callback?a=1");
    loop.runUntilIdle();
    EXPECT_EQ(first.wait(), "orvan://auth/callback?a=1");
}

TEST_F(WebSignInBrowserTest, SessionThatCannotStart) {
    provider->setStartSucceeds(false);
    auto handle = startAuthorize();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(errorOf(handle), SignInError::failed("browser_unavailable"));
    EXPECT_FALSE(browser->isAuthorizing());

    // The same browser must work again after a failed start, which requires that the failed
    // session was let go.
    provider->setStartSucceeds(true);
    auto next = startAuthorize();
    EXPECT_FALSE(next.isDone());
    EXPECT_TRUE(browser->isAuthorizing());
    // Ends the second authorization, so that its task is not left waiting when the test finishes.
    provider->lastSession()->cancelByUser();
    loop.runUntilIdle();

    // With no provider there is no session to start, and callers see the same error as for a
    // failed start.
    auto without = std::make_shared<WebSignInBrowser>(nullptr);
    auto refused = spawn(loop, without->authorize(kPage, "orvan", "s1"));
    loop.runUntilIdle();
    EXPECT_EQ(errorOf(refused), SignInError::failed("browser_unavailable"));
}

TEST_F(WebSignInBrowserTest, WaitsForTheSessionEvenWhenTheCallerIsCancelled) {
    auto handle = startAuthorize();
    handle.cancel();
    loop.runUntilIdle();
    // Cancelling the handle does not end the wait. The browser stays occupied until the session
    // itself ends, and the late link is still returned as a normal result.
    EXPECT_FALSE(handle.isDone());
    EXPECT_TRUE(browser->isAuthorizing());

    provider->lastSession()->callBack("orvan://auth/callback?late=1");
    loop.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.wait(), "orvan://auth/callback?late=1");
    EXPECT_FALSE(browser->isAuthorizing());
}

// The whole sign-in over this browser: the page calls back with the state that the start call sent.
TEST_F(WebSignInBrowserTest, DrivesTheDeviceSignInFlow) {
    auto transport = std::make_shared<testing::FakeHTTPTransport>();
    // The first reply answers the start call with the handoff and the page to open; the second
    // answers the exchange of the code for a device token.
    transport->reply(200, R"({"handoff_id":"h1","authorization_url":"https://api.example.com/auth/device/h1"})");
    transport->reply(200, R"({"device_token":"dev-token"})");
    OrvanBackend backend("https://api.example.com", transport);
    DeviceIdentity device{UUID::random(), DeviceIdentity::Platform::macos, std::nullopt};

    auto run = spawn(loop, DeviceSignInFlow::run(backend, browser, device, false, std::nullopt));
    loop.runUntilIdle();
    auto session = provider->lastSession();
    ASSERT_TRUE(session);
    // The flow makes the state itself, so the test reads it from the first request's body and uses
    // it both for the expected session request and for the callback.
    const std::string state = parseJson(transport->requests().at(0).body).at("state");
    EXPECT_EQ(session->request(), (WebAuthRequest{kPage, "orvan", true, state}));
    // The handoff comes back as H1 although the reply said h1, and the flow must still complete.
    // The code is 43 letters long and is expected unchanged in the last request.
    session->callBack("orvan://auth/callback?state=" + state + "&code=" + std::string(43, 'c') + "&handoff_id=H1");
    loop.runUntilIdle();
    ASSERT_TRUE(run.isDone());
    EXPECT_EQ(run.wait().deviceToken, "dev-token");
    EXPECT_EQ(parseJson(transport->lastRequest().body).at("code"), std::string(43, 'c'));
}

}  // namespace
}  // namespace orvan
