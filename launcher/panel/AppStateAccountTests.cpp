/*
 * Drives an AppState over the fixture's account and a fake HTTP transport, and checks how sign-in,
 * sign-out, restored sessions and refused access change the launcher's mode, its contents and the
 * calls its services receive. Tests that begin signed in save a token and give the backend a reply
 * for it before makeState, because the start-up restore already runs in there. After an action
 * they pump the loop until the account settles, then compare the state with the recorded calls.
 * The last test needs no fixture and checks failure texts alone.
 */
#include <gtest/gtest.h>

#include "account/session/OrvanAccount.h"
#include "base/async/Sleep.h"
#include "launcher/gateway/PlatformError.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/testdata/AppStateStage.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/account/AccountTestSupport.h"
#include "tests/support/core/FakeTokenProvider.h"

namespace orvan {
namespace {

using Mode = AppState::Mode;

// Keeps the calls in the order they arrive, so comparing the whole vector catches a missing,
// repeated or misplaced call.
struct RecordingServices final : AccountBoundServices {
    std::vector<std::string> calls;
    void accountSignedIn() override { calls.push_back("in"); }
    void accountSignedOut() override { calls.push_back("out"); }
    void deviceTokenReplaced() override { calls.push_back("token"); }
};

class LauncherAccountTest : public testing::AccountFixture {
protected:
    void TearDown() override {
        // The state was given raw pointers to the loop, the clock and the services, so it goes
        // before the fixture tears down what it owns.
        state.reset();
        testing::AccountFixture::TearDown();
    }

    // The launcher state over the fixture's account; its start-up restore runs to its end.
    void makeState() {
        PlatformProvider::Options providerOptions;
        providerOptions.executor = &loop;
        providerOptions.clock = clock;
        providerOptions.transport = transport;
        providerOptions.fileExecutor = &files;
        providerOptions.environment = OrvanEnvironment::staging;
        AppState::Options options;
        options.loop = &loop;
        options.clock = &clock;
        platform = PlatformProvider::create(std::move(providerOptions));
        options.platform = platform;
        options.defaults = defaults;
        options.services = &services;
        // The lambda reads the member when it is called, so a test can put a new account in place
        // and the next makeState picks it up.
        options.makeAccount = [this] { return account; };
        AppState::RunGateway gateway;
        // With no pending runs to report, start-up has no earlier run to pick up and the tests see
        // account work alone.
        gateway.pendingRuns = []() -> Task<std::vector<PlatformRun>> { co_return std::vector<PlatformRun>{}; };
        options.gateway = std::move(gateway);
        state = AppState::create(std::move(options));
        // The wait ends only when both flags are down at once, so a test starts with neither the
        // restore nor account work under way.
        settleWhile([this] { return state->sessionRestorePending() || state->accountBusy(); });
        settleAccount();
    }

    std::shared_ptr<testing::FakeHTTPTransport> transport = std::make_shared<testing::FakeHTTPTransport>();
    std::shared_ptr<PlatformProvider> platform;
    testing::BlockingWorkOnLoop files{loop};
    RecordingServices services;
    std::shared_ptr<AppState> state;
};

TEST_F(LauncherAccountTest, ALaunchWithoutASavedSessionStaysSignedOutAndStartsNothing) {
    makeState();
    EXPECT_FALSE(state->signedIn());
    EXPECT_FALSE(state->accountBusy());
    EXPECT_FALSE(state->sessionRestorePending());
    // Starting signed out is not reported as a sign-out: the record stays empty instead of holding
    // "out".
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(LauncherAccountTest, ALaunchWithASavedSessionSignsInEvenWhenTheFirstCheckFails) {
    saveToken("token-a");
    backend.sessions["token-a"] = {200, testing::sessionReply("acme", "u1")};
    makeState();
    EXPECT_TRUE(state->signedIn());
    // The failed check adds no "out": the saved session alone keeps the person signed in, and the
    // error is shown beside it.
    EXPECT_EQ(services.calls, std::vector<std::string>{"in"});
    EXPECT_FALSE(state->accountBusy());
    EXPECT_TRUE(state->accountError());  // the check failed: no platform session here
}

TEST_F(LauncherAccountTest, ACancelledSignInShowsItsTextAndStaysSignedOut) {
    makeState();
    // An empty optional is the web page's answer when the person closes it without signing in.
    webAuth->answer = [](const WebAuthRequest&) { return std::optional<std::string>(); };
    state->signIn(false);
    settleAccount();
    EXPECT_FALSE(state->signedIn());
    EXPECT_EQ(state->accountError(),
              "Sign-in cancelled. Nothing changed. Sign in when you are ready; the launcher keeps working without an "
              "account, and recordings waiting to upload stay on this computer.");
}

TEST_F(LauncherAccountTest, SigningInFromTheSignInScreenReturnsToTheActionList) {
    makeState();
    state->setMode(Mode::nokey);
    saveToken("");
    // The key has to equal nextToken below, so that the token handed out by the sign-in finds its
    // session reply.
    backend.sessions["token-new"] = {200, testing::sessionReply("acme", "u1")};
    backend.nextToken = "token-new";
    state->signIn(false);
    settleAccount();
    // Waits on the mode itself, as settling the account does not by itself promise that the
    // launcher has left the sign-in screen.
    settleWhile([this] { return state->mode() == Mode::nokey; });
    EXPECT_TRUE(state->signedIn());
    EXPECT_EQ(state->mode(), Mode::actions);
    EXPECT_EQ(services.calls, std::vector<std::string>{"in"});
}

TEST_F(LauncherAccountTest, SigningOutClearsTheLauncherAndStopsTheServices) {
    saveToken("token-a");
    backend.sessions["token-a"] = {200, testing::sessionReply("acme", "u1")};
    makeState();
    // Fills the fields first, so the checks after signing out show that they were cleared and not
    // just never set.
    testing::AppStateStage(*state).result("answer").activeAction(Action{.id = "a", .title = "A"}).creditBalance("12 €");
    state->signOut();
    settleWhile([this] { return state->accountBusy(); });
    settleAccount();
    EXPECT_FALSE(state->signedIn());
    EXPECT_EQ(state->mode(), Mode::nokey);
    EXPECT_EQ(state->result(), "");
    EXPECT_FALSE(state->activeAction());
    EXPECT_EQ(state->creditBalance(), "—");
    EXPECT_EQ(services.calls, (std::vector<std::string>{"in", "out"}));
}

TEST_F(LauncherAccountTest, APlatformRefusalShowsTheSignInScreenButLeavesTheAccountsServicesAlone) {
    saveToken("token-a");
    backend.sessions["token-a"] = {200, testing::sessionReply("acme", "u1")};
    makeState();
    // Hands the refusal straight to the handler, with no request involved. The launcher counts as
    // signed out afterwards, yet the services get no "out", unlike after signOut.
    state->handleAccountCheckFailure(std::make_exception_ptr(PlatformError("entitlement_required")));
    EXPECT_FALSE(state->signedIn());
    EXPECT_EQ(state->mode(), Mode::nokey);
    EXPECT_EQ(services.calls, std::vector<std::string>{"in"});
}

TEST_F(LauncherAccountTest, SigningInAgainAsAnotherPersonRestartsTheAccountsServices) {
    struct Case {
        const char* subject;
        std::vector<std::string> calls;
    };
    // The same subject gets a new token and just "token" after "in"; a different subject ends the
    // first person's services and starts them again.
    for (const Case& c : std::vector<Case>{{"u1", {"in", "token"}}, {"u2", {"in", "out", "in"}}}) {
        SCOPED_TRACE(c.subject);
        // The previous round's state goes before the record is cleared and the account replaced,
        // so it cannot add calls to the new round.
        state.reset();
        services.calls.clear();
        account = makeAccount();
        saveToken("token-a");
        backend.sessions["token-a"] = {200, testing::sessionReply("acme", "u1")};
        makeState();
        testing::AppStateStage(*state).result("the first person's answer");
        backend.nextToken = std::string("token-") + c.subject;
        backend.sessions[backend.nextToken] = {200, testing::sessionReply("acme", c.subject)};
        state->signIn(true);
        settleAccount();
        loop.runUntilIdle();
        EXPECT_TRUE(state->signedIn());
        EXPECT_EQ(services.calls, c.calls);
        // Compares two truths: for u1 the old answer must still be there, for u2 it must be gone.
        EXPECT_EQ(state->result() == "the first person's answer", std::string(c.subject) == "u1");
    }
}

TEST_F(LauncherAccountTest, AnAccessCheckStillWaitingForItsReplyEndsWithTheState) {
    saveToken("token-a");
    backend.sessions["token-a"] = {200, testing::sessionReply("acme", "u1")};
    makeState();
    ASSERT_TRUE(state->signedIn());
    // Attached after start-up, so the refresh below has a platform session to send its request
    // with.
    platform->attach(PlatformSession("https://issuer.test", "u1", *URL::parse("https://platform.test/base"),
                                     std::make_shared<testing::FakeTokenProvider>()));
    const std::size_t before = transport->requestCount();
    // Holds the reply for an hour of the test clock, which moves only when advanced, so the
    // request is counted while its answer stays out.
    transport->setBeforeAnswer(
        [this](const HTTPRequest&) -> Task<void> { co_await sleepFor(clock, std::chrono::hours(1)); });
    state->refreshAccess(true);
    settleWhile([&] { return transport->requestCount() == before; });
    ASSERT_TRUE(state->accountBusy());
    // The app quits while the reply is out: the check must not resume against the state once it is gone.
    state.reset();
    // Two hours pass the one-hour sleep, so the held reply comes due with the state already gone.
    // There is no expectation after it; the test is that nothing touches the destroyed state.
    clock.advance(std::chrono::hours(2));
    loop.runUntilIdle();
}

TEST_F(LauncherAccountTest, TheAccessCheckEveryThirtySecondsSharesTheWakeUpOfAStepDueWithinTwoSeconds) {
    saveToken("token-a");
    backend.sessions["token-a"] = {200, testing::sessionReply("acme", "u1")};
    // Taken before makeState, so the times below count from launch even if start-up moves the
    // clock.
    const ContinuousTime start = clock.continuousNow();
    makeState();
    ASSERT_TRUE(state->signedIn());
    platform->attach(PlatformSession("https://issuer.test", "u1", *URL::parse("https://platform.test/base"),
                                     std::make_shared<testing::FakeTokenProvider>()));
    loop.runUntilIdle();
    // Another of the app's steps falls due 1.5 s after the check (folder work's idle round, say): the check waits
    // for its wake-up instead of waking the app on its own.
    auto since = [&] { return clock.continuousNow() - start; };
    std::optional<Duration> stepAt;
    clock.schedule(
        seconds(31.5) - since(), [&] { stepAt = since(); }, ClockKind::continuous);
    const std::size_t before = transport->requestCount();
    // At 31.4 s the thirty-second check is overdue by 1.4 s, and the unchanged request count shows
    // that it is holding back for the step.
    clock.advance(seconds(31.4) - since());
    loop.runUntilIdle();
    EXPECT_EQ(transport->requestCount(), before);
    clock.advance(seconds(0.1));
    loop.runUntilIdle();
    EXPECT_EQ(stepAt, seconds(31.5));
    EXPECT_GT(transport->requestCount(), before) << "the check asks for the access at the shared wake-up";
}

TEST(LauncherFailureTexts, EverySignInFailureHasItsTitleAndDetail) {
    // The server's own words are left out of the text the person sees.
    EXPECT_EQ(AppState::failureText(SignInFailure::failed("server said no")), "Sign-in didn’t finish. Try again.");
    EXPECT_EQ(AppState::failureText(SignInFailure::storage()),
              "Orvan couldn’t read its sign-in on this computer. Unlock your keyring, then sign in again.");
    EXPECT_EQ(AppState::failureText(SignInFailure::notConnected()),
              "Not connected. Orvan couldn’t reach your account. Check the connection and sign in again.");
    // No failure gives no text, not an empty one.
    EXPECT_FALSE(AppState::failureText(std::nullopt));
    EXPECT_EQ(AppState::message(std::make_exception_ptr(SignInError::deviceRemoved())),
              "This computer was removed from your Orvan Account. Signing in gives this computer a new identity.");
}

}  // namespace
}  // namespace orvan
