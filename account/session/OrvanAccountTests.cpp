/*
 * Drives an account through restore, sign-in, session end, requests and device identity, with a
 * run loop and fake backend, keychain, event streams and browser standing in for the real ones. A
 * test first puts the stores and the backend's replies in place, then runs a command to its end
 * with run() or lets background work finish with settleAccount(), and finally reads phase,
 * failure, held token, stored session and the event list. The account, the vault and the backend
 * belong to the fixture and are shared by its helpers, so order matters: collaborators are swapped
 * before makeAccount(), and replies are set before the command that asks for them.
 */
#include "account/session/OrvanAccount.h"

#include <gtest/gtest.h>

#include "base/async/Attempt.h"
#include "core/jobs/JobManager.h"
#include "launcher/foundation/KeychainStore.h"
#include "os/webauth/SimulatedWebAuthSession.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/account/AccountTestSupport.h"

namespace orvan {
namespace {

using testing::AccountFixture;
using testing::sessionReply;
using EndReason = PlatformTokenBroker::EndReason;

struct OrvanAccountTest : AccountFixture {
    // A saved session of acme's u1 on this device, as a sign-in before left it.
    void storeSavedSession(const std::string& email = "ada@example.com") {
        // Only the session record is written, not the device token. Tests that want a restore to
        // use it also call saveToken(). The key must be the one the account reads.
        CachedSession::store(*defaults, "orvan.session.v1",
                             CachedSession{.issuer = "acme",
                                           .subject = "u1",
                                           .email = email,
                                           .platformAPI = *URL::parse("https://platform.example/u1"),
                                           .deviceID = "dev-1"});
    }
};

// ---- restore ----

TEST_F(OrvanAccountTest, RestoreWithoutAUsableTokenSendsNothing) {
    run(account->restore());
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
    EXPECT_EQ(account->failure(), std::nullopt);

    // The second account restores with an item in the keychain that holds no usable token. Both
    // accounts send through the fixture's transport, so the request count of zero below covers
    // both restores.
    saveToken("");
    auto second = makeAccount();
    run(second->restore());
    EXPECT_EQ(second->phase(), AccountPhase::signedOut);
    EXPECT_EQ(backend.transport->requestCount(), 0u);
}

// A keychain that cannot be read.
class UnreadableStore : public KeychainStore {
public:
    // The answer is a failure, not a missing item. That difference decides the outcome of a
    // restore: a missing token gives signedOut with no failure, an unreadable one gives signedOut
    // with a storage failure.
    KeychainAnswer read(const std::string&, const std::string&) override {
        return KeychainAnswer::failed(keychain_status::kNotAvailable);
    }
    std::int32_t add(const Bytes&, const std::string&, const std::string&) override { return -1; }
    std::int32_t update(const Bytes&, const std::string&, const std::string&) override { return -1; }
    std::int32_t remove(const std::string&, const std::string&) override { return -1; }
};

TEST_F(OrvanAccountTest, RestoreWithAnUnreadableKeychainIsAStorageFailure) {
    auto store = std::make_shared<UnreadableStore>();
    // The account keeps its vault as a member set at construction, so the keychain is replaced
    // first and a new account is made from it. One store object serves as both of the keychain's
    // stores.
    vault.keychain = std::make_shared<OrvanKeychain>(store, store, nullptr);
    account = makeAccount();
    run(account->restore());
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
    EXPECT_EQ(account->failure(), SignInFailure::storage());
}

TEST_F(OrvanAccountTest, RestoreFromTheSavedSessionDoesNotWaitForTheNetwork) {
    saveToken("token-a");
    const CachedSession saved{.issuer = "acme",
                              .subject = "u1",
                              .email = "ada@example.com",
                              .platformAPI = *URL::parse("https://platform.example/u1"),
                              .deviceID = "dev-1"};
    CachedSession::store(*defaults, "orvan.session.v1", saved);
    // The network is cut before the restore, so reaching signedIn with the right session can only
    // come from the saved copy.
    backend.unreachable = true;

    run(account->restore());
    EXPECT_EQ(account->phase(), AccountPhase::signedIn);
    EXPECT_EQ(account->session(), saved);
    EXPECT_EQ(heldToken(), "token-a");
    // The saved session is adopted in full before restore() returns: the attach carries issuer,
    // subject and platform address, then the event stream connects, then the person stream starts.
    EXPECT_EQ(events->list, (std::vector<std::string>{"attach acme|u1 https://platform.example/u1", "events.connect",
                                                      "person.start"}));
    EXPECT_EQ(run(account->jobs()->account()), (AccountKey{"acme", "u1"}));

    // A refresh that finds no network must not sign anybody out. It sets offline and leaves
    // failure empty, unlike a restore without a saved session, which ends signedOut with
    // notConnected.
    settleAccount();  // the background refresh finds no network
    EXPECT_EQ(account->phase(), AccountPhase::signedIn);
    EXPECT_TRUE(account->offline());
    EXPECT_EQ(account->failure(), std::nullopt);
}

// The token read ahead at the launch is the one the restore takes up: the keychain is not read again (a token
// saved after that read is not the one restored), and a later restore reads it anew. An unreadable keychain
// read ahead is the same storage failure.
TEST_F(OrvanAccountTest, ATokenReadAheadIsTheOneTheRestoreTakesUp) {
    // Blocking work runs on the test's loop here, which lets the test decide when the keychain
    // read happens relative to the next saveToken().
    testing::BlockingWorkOnLoop onLoop(loop);
    blocking = &onLoop;
    saveToken("token-a");
    storeSavedSession();
    backend.unreachable = true;
    account = makeAccount();
    account->readDeviceTokenAhead();
    // The read has to finish while the keychain still holds token-a. If it ran only after the next
    // save, both tokens would be the same and the test could not tell a read ahead from a fresh
    // one.
    loop.runUntilIdle();
    saveToken("token-b");
    run(account->restore());
    EXPECT_EQ(account->phase(), AccountPhase::signedIn);
    EXPECT_EQ(heldToken(), "token-a");
    // The read ahead was used up by the first restore, so this one goes to the keychain and finds
    // token-b.
    run(account->restore());
    EXPECT_EQ(heldToken(), "token-b");

    auto store = std::make_shared<UnreadableStore>();
    vault.keychain = std::make_shared<OrvanKeychain>(store, store, nullptr);
    auto unreadable = makeAccount();
    unreadable->readDeviceTokenAhead();
    run(unreadable->restore());
    EXPECT_EQ(unreadable->phase(), AccountPhase::signedOut);
    EXPECT_EQ(unreadable->failure(), SignInFailure::storage());
    settleAccount();
    // The fixture's own account again, off the executor that goes with this test.
    unreadable.reset();
    // Accounts hold their executors as raw pointers and onLoop is a local. The accounts that use
    // it are therefore dropped before the test returns, and the loop is run once more while onLoop
    // still exists.
    blocking = nullptr;
    account = makeAccount();
    loop.runUntilIdle();
}

TEST_F(OrvanAccountTest, RestoreWithoutASavedSessionAsksTheBackend) {
    saveToken("token-a");
    // Bytes that do not parse count as no saved session, so the restore has to ask the backend.
    // With the backend unreachable there is nothing to adopt, and the account ends signedOut
    // although its token is still in the keychain.
    defaults->set("orvan.session.v1", toBytes("{damaged"));
    backend.unreachable = true;
    run(account->restore());
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
    EXPECT_TRUE(account->offline());
    EXPECT_EQ(account->failure(), SignInFailure::notConnected());
    EXPECT_EQ(toString(*defaults->data("orvan.session.v1")), "{damaged");  // left as it was

    backend.unreachable = false;
    backend.sessions["token-a"] = {200, sessionReply("acme", "u1")};
    // The token outlived the failed restore, so a new account, like a next launch, gets in with
    // it. This time the backend's session is stored over the damaged record.
    auto second = makeAccount();
    run(second->restore());
    EXPECT_EQ(second->phase(), AccountPhase::signedIn);
    EXPECT_FALSE(second->offline());
    EXPECT_EQ(storedSession(), second->session());
}

TEST_F(OrvanAccountTest, ARevokedTokenAtRestoreEndsTheSession) {
    saveToken("token-a");
    // Without a saved session the restore itself hears the refusal. The reason "idle" gives
    // AccountEnd::ended, and the token item is removed so that the next launch does not try it
    // again.
    backend.sessions["token-a"] = {401, R"({"error":{"code":"session_revoked","detail":{"reason":"idle"}}})"};
    run(account->restore());
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
    EXPECT_EQ(account->ended(), AccountEnd::ended);
    EXPECT_EQ(savedToken(), std::nullopt);
}

// The refresh that follows a restore from the saved session may be the one to hear of the revocation: it
// ends the session for good (token item, saved session, holder), not just its own task.
TEST_F(OrvanAccountTest, ARevokedSessionFoundByTheRefreshAtRestoreEndsIt) {
    saveToken("token-a");
    storeSavedSession();
    // This reply names no reason, so the end is signedOutEverywhere, where "idle" in the test
    // before gives ended.
    backend.sessions["token-a"] = {401, R"({"error":{"code":"session_revoked"}})"};
    run(account->restore());  // signed in from the saved session; the refresh runs in the background and may
    settleAccount();          // already have heard of the revocation by now
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
    EXPECT_EQ(account->ended(), AccountEnd::signedOutEverywhere);
    EXPECT_EQ(savedToken(), std::nullopt);
    // The refresh task is the one ending the session here. Were it cancelled by its own ending, it
    // could stop halfway, so each place that keeps part of the session is checked: token item,
    // holder, stored record, member and streams.
    EXPECT_EQ(heldToken(), std::nullopt);
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_EQ(account->session(), std::nullopt);
    EXPECT_TRUE(events->contains("detach"));
}

// Session replies worked out when the request goes out but handed back only at release(), even to a
// refresh cancelled meanwhile: its reply was on its way already.
class LateSessionReplies final : public HTTPTransport {
public:
    explicit LateSessionReplies(std::shared_ptr<HTTPTransport> backend) : backend_(std::move(backend)) {}

    bool holding = false;
    void release() { gate_->fire(); }

    // Whether to hold is decided when the request leaves, so clearing `holding` later does not let
    // a held reply go. The backend is asked at once and a failure is caught as a value, which lets
    // a network error wait at the gate just as a reply does and be thrown only afterwards. The
    // gate is kept by a local shared pointer because the coroutine may outlast a use of this
    // object.
    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        const bool held = holding && request.url.ends_with("/api/v1/session");
        std::shared_ptr<OnceSignal> gate = gate_;
        Attempt<std::pair<Bytes, HTTPResponse>> sent = co_await attempt(backend_->send(std::move(request)));
        if (held) co_await waitIgnoringCancellation(*gate);
        if (sent.failure) std::rethrow_exception(sent.failure);
        co_return std::move(*sent.value);
    }

private:
    std::shared_ptr<HTTPTransport> backend_;
    std::shared_ptr<OnceSignal> gate_ = std::make_shared<OnceSignal>();
};

struct SupersededRefreshTest : OrvanAccountTest {
    std::shared_ptr<LateSessionReplies> late = std::make_shared<LateSessionReplies>(backend.transport);

    void SetUp() override {
        // The transport is set before the base SetUp(), so that the account made there sends
        // through `late`.
        transport = late;
        OrvanAccountTest::SetUp();
        saveToken("token-a");
        storeSavedSession("saved@example.com");
        backend.sessions["token-a"] = {200, sessionReply("acme", "u1", "dev-1", "late@example.com")};
        late->holding = true;
        run(account->restore());  // signed in from the saved session; the refresh's reply is on its way
        ASSERT_EQ(account->phase(), AccountPhase::signedIn);
        // Only the refresh already sent stays held. Requests made later by the tests, such as a
        // newer refresh, pass straight through.
        late->holding = false;
    }
    void TearDown() override {
        // Tests that release the gate themselves reach this call a second time, so release() has
        // to bear being called twice.
        late->release();  // a reply still held goes, so that nothing is left waiting
        OrvanAccountTest::TearDown();
    }
};

TEST_F(SupersededRefreshTest, AReplyArrivingAfterSignOutIsDropped) {
    // This takes a copy of the handle. refreshTask() returns a reference to the member, and the
    // test needs this very task to wait for after the sign-out.
    const auto refresh = account->refreshTask();
    run(account->signOut());
    ASSERT_EQ(account->phase(), AccountPhase::signedOut);
    // The sign-out's own events are cleared, so an empty list at the end proves that the late
    // reply attached nothing.
    events->list.clear();

    late->release();
    settle(refresh);
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
    EXPECT_EQ(account->session(), std::nullopt);
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_FALSE(account->offline());
    EXPECT_TRUE(events->list.empty());
}

// The refresh finds no network, but only after the sign-out: the signed-out account is not offline.
struct SupersededOfflineRefreshTest : SupersededRefreshTest {
    // The constructor runs before SetUp(), so the refresh sent there already fails. That failure
    // is then held at the gate like a reply.
    SupersededOfflineRefreshTest() { backend.unreachable = true; }
};

TEST_F(SupersededOfflineRefreshTest, AFailureArrivingAfterSignOutIsDropped) {
    const auto refresh = account->refreshTask();
    run(account->signOut());
    late->release();
    settle(refresh);
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
    EXPECT_FALSE(account->offline());
}

TEST_F(SupersededRefreshTest, AReplyArrivingAfterANewerRefreshIsDropped) {
    const auto first = account->refreshTask();
    backend.sessions["token-a"] = {200, sessionReply("acme", "u1", "dev-1", "newer@example.com")};
    run(account->restore());  // starts a newer refresh, which lands at once
    settleAccount();
    ASSERT_EQ(account->session()->email, "newer@example.com");

    late->release();
    // The order of starting decides, not the order of arrival: the first refresh finishes last and
    // must change neither the member nor the stored record. The account stays signed in, because
    // being superseded is not a failure.
    settle(first);
    EXPECT_EQ(account->phase(), AccountPhase::signedIn);
    EXPECT_EQ(account->session()->email, "newer@example.com");
    EXPECT_EQ(storedSession()->email, "newer@example.com");
}

// ---- ending a session ----

TEST_F(OrvanAccountTest, EndReasonsGiveTheirEnds) {
    // Reasons are matched exactly. "Idle" with a capital is not "idle", so the fallback passed
    // below, revoked, applies and gives signedOutEverywhere rather than ended. A known reason
    // counts under the code not_authenticated too, as "replaced" shows.
    const struct {
        const char* reply;
        std::optional<AccountEnd> ended;
    } cases[] = {
        {R"({"error":{"code":"session_revoked","detail":{"reason":"ended_at_tallwick"}}})",
         AccountEnd::signedOutEverywhere},
        {R"({"error":{"code":"not_authenticated","detail":{"reason":"replaced"}}})", AccountEnd::ended},
        {R"({"error":{"code":"session_revoked","detail":{"reason":"Idle"}}})", AccountEnd::signedOutEverywhere},
        {R"({"error":{"code":"session_revoked"}})", AccountEnd::signedOutEverywhere},
        {R"({"error":{"code":"rate_limited"}})", AccountEnd::signedOutEverywhere},  // any other failure: fallback
    };
    for (const auto& c : cases) {
        // The pass before ended the session, so each one signs in again. Otherwise
        // confirmSessionEnd() would do nothing and `ended` would still show the value of the last
        // pass.
        signedInAs("acme", "u1", "token-a");
        backend.sessions["token-a"] = {401, c.reply};
        run(account->confirmSessionEnd(EndReason::revoked));
        EXPECT_EQ(account->phase(), AccountPhase::signedOut) << c.reply;
        EXPECT_EQ(account->ended(), c.ended) << c.reply;
    }
}

TEST_F(OrvanAccountTest, ARevocationNoticeTheBackendDeniesChangesNothing) {
    signedInAs("acme", "u1", "token-a");
    // The backend still accepts token-a, so the notice is taken as mistaken and the session stays.
    run(account->confirmSessionEnd(EndReason::revoked));
    EXPECT_EQ(account->phase(), AccountPhase::signedIn);

    backend.unreachable = true;
    // When the backend cannot be asked, the notice stands and the fallback reason gives the end. A
    // background refresh without network is treated the other way: it keeps the session and only
    // marks it offline.
    run(account->confirmSessionEnd(EndReason::revoked));
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
    EXPECT_EQ(account->ended(), AccountEnd::signedOutEverywhere);
}

TEST_F(OrvanAccountTest, ForgettingTheSessionClearsEverythingInOrder) {
    signedInAs("acme", "u1", "token-a");
    // Items are planted under the legacy services as well. If only the current ones were removed,
    // an older copy could bring the token or the identity back.
    putSecret(vault.deviceToken.legacyService, "token", toBytes("old"));
    const DeviceIdentity identity = deviceIdentity();
    putSecret(vault.deviceIdentity.legacyService, "id", toBytes(identity.id.lowercase()));
    run(account->handleDeviceRemoved("other"));
    EXPECT_EQ(account->phase(), AccountPhase::signedIn);

    // The session holds "dev-1". The notice spells it "DEV-1" and still matches, while "other"
    // above changed nothing.
    run(account->handleDeviceRemoved("DEV-1"));
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
    EXPECT_EQ(account->ended(), AccountEnd::thisMacRemoved);
    // The account detaches first, then the event stream disconnects, then the person stream stops.
    // The exact list also shows that nothing was announced twice.
    EXPECT_EQ(events->list, (std::vector<std::string>{"detach", "events.disconnect", "person.stop"}));
    EXPECT_EQ(savedToken(), std::nullopt);
    EXPECT_EQ(secret(vault.deviceToken.legacyService, "token"), std::nullopt);
    EXPECT_EQ(heldToken(), std::nullopt);
    EXPECT_EQ(account->session(), std::nullopt);
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_EQ(run(account->jobs()->account()), std::nullopt);
    // The stores are looked at before deviceIdentity() is called again, since that call makes and
    // saves a new id when it finds none.
    EXPECT_EQ(secret(vault.deviceIdentity.service, "id"), std::nullopt);
    EXPECT_EQ(secret(vault.deviceIdentity.legacyService, "id"), std::nullopt);
    EXPECT_NE(deviceIdentity().id, identity.id);  // the next sign-in makes a new identity

    // Nothing more happens while signed out.
    run(account->confirmSessionEnd(EndReason::idle));
    EXPECT_EQ(account->ended(), AccountEnd::thisMacRemoved);
}

// Only a removed device forgets its identity; every other end keeps it for the next sign-in.
TEST_F(OrvanAccountTest, OnlyARemovedDeviceForgetsTheDeviceIdentity) {
    const struct {
        const char* reason;
        bool identityKept;
    } cases[] = {{"device_removed", false}, {"signed_out", true}, {"ended_at_tallwick", true}, {"idle", true},
                 {"replaced", true},        {"revoked", true}};
    for (const auto& c : cases) {
        signedInAs("acme", "u1", "token-a");
        const DeviceIdentity identity = deviceIdentity();
        backend.sessions["token-a"] = {
            401, std::string(R"({"error":{"code":"session_revoked","detail":{"reason":")") + c.reason + "\"}}}"};
        run(account->confirmSessionEnd(EndReason::revoked));
        ASSERT_EQ(account->phase(), AccountPhase::signedOut) << c.reason;
        // For device_removed the item must be gone at this point. The next line calls
        // deviceIdentity(), which would fill it again, so the two checks cannot change places.
        EXPECT_EQ(secret(vault.deviceIdentity.service, "id").has_value(), c.identityKept) << c.reason;
        EXPECT_EQ(deviceIdentity().id == identity.id, c.identityKept) << c.reason;
    }
}

TEST_F(OrvanAccountTest, ThePlatformSessionsEndReachesTheAccount) {
    signedInAs("acme", "u1", "token-a");
    backend.platformToken = {401, R"({"error":{"code":"session_revoked","detail":{"reason":"signed_out"}}})"};
    // The refusal goes two ways: the caller asking for a platform token gets the exception, and
    // the account hears of the end through the handler it registered with the broker. The second
    // arrives later, hence the wait below.
    EXPECT_THROW(run(account->broker()->token(60)), PlatformTokenBroker::Failure);
    settleWhile([&] { return account->phase() != AccountPhase::signedOut; });  // the end is handed to the main loop
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
    EXPECT_EQ(account->ended(), AccountEnd::ended);

    // While signed out, a further report changes nothing.
    backend.platformToken.second = R"({"error":{"code":"session_revoked","detail":{"reason":"device_removed"}}})";
    // Ending the session emptied the holder. A token is put back directly so that the broker can
    // be refused again, this time with device_removed. Had the account taken up that report,
    // `ended` would have become thisMacRemoved.
    run(account->holder()->setToken("stray"));
    EXPECT_THROW(run(account->broker()->token(60)), PlatformTokenBroker::Failure);
    loop.runUntilIdle();
    EXPECT_EQ(account->ended(), AccountEnd::ended);
}

// What the account starts for itself runs on its actors: once they are idle, dropping the account frees
// what it owns even when the main loop is not driven again.
TEST_F(OrvanAccountTest, DroppingTheAccountFreesItsBrokerWithoutTheMainLoop) {
    // The actors get a loop of their own, apart from the main one, so the test can run one and
    // leave the other standing.
    RunLoop actors{clock};
    account = makeAccount(nullptr, &actors);
    loop.runUntilIdle();
    actors.runUntilIdle();
    // Only a weak pointer is kept, so that the test does not hold the broker alive itself. After
    // the reset just the actors' loop is driven: a task waiting on the main loop with a strong
    // pointer would keep the broker from expiring.
    std::weak_ptr<PlatformTokenBroker> broker = account->broker();
    account.reset();
    actors.runUntilIdle();
    EXPECT_TRUE(broker.expired());
}

TEST_F(OrvanAccountTest, ARemovedDeviceNeedsAHeldDeviceID) {
    // The session is held without a device id. A removal notice then has nothing to match and must
    // not end it.
    signedInAs("acme", "u1", "token-a", std::nullopt);
    run(account->handleDeviceRemoved(""));
    EXPECT_EQ(account->phase(), AccountPhase::signedIn);
}

TEST_F(OrvanAccountTest, SignOutTellsTheBackendWhenATokenIsHeld) {
    signedInAs("acme", "u1", "token-a");
    const auto identity = deviceIdentity();
    // The backend still accepts the token, so the session stays and the sign-out below has a token
    // to send.
    run(account->confirmSessionEnd(EndReason::idle));  // accepted: stays
    run(account->signOut());
    // The request carries token-a, so it is made while the token is still held. Only afterwards is
    // the session forgotten on this machine, and a sign-out chosen by the user leaves no `ended`.
    EXPECT_EQ(backend.tokensSentTo("/api/v1/session/sign-out"), std::vector<std::string>{"Bearer token-a"});
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
    EXPECT_EQ(account->ended(), std::nullopt);
    EXPECT_EQ(deviceIdentity(), identity);  // kept
    // Without a token nothing is sent, and the account still ends signed out.
    run(account->signOut());
    EXPECT_EQ(backend.tokensSentTo("/api/v1/session/sign-out").size(), 1u);
}

TEST_F(OrvanAccountTest, ChangesAreReportedOnlyWhenAValueDiffers) {
    int changes = 0;
    auto subscription = account->observe([&] { ++changes; });
    signedInAs("acme", "u1", "token-a");  // phase, session
    const int afterSignIn = changes;
    // The count is a lower bound because other fields may change on the way. What matters is that
    // it does not move during the confirmation below, which leaves all values as they were.
    EXPECT_GE(afterSignIn, 2);
    run(account->confirmSessionEnd(EndReason::idle));
    EXPECT_EQ(changes, afterSignIn);
}

TEST_F(OrvanAccountTest, WakeReachesTheBrokerFiveSecondsLater) {
    run(account->setSleeping(true));
    auto wake = spawn(loop, account->setSleeping(false));
    // The wait is 5000 ms by the fixture's clock: after 4900 the task is still waiting, and the
    // remaining 100 complete it.
    loop.advance(std::chrono::milliseconds(4900));
    EXPECT_FALSE(wake.isDone());
    loop.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(wake.isDone());
}

// ---- requests under the account ----

TEST_F(OrvanAccountTest, AuthorizedRequestsCarryTheAccountsCredentials) {
    // Returns the error code of a refused request, or an empty string when the request went
    // through.
    const auto refused = [&] {
        try {
            run(account->authorizedBackend().request({.path = "api/v1/library"}));
        } catch (const OrvanAPIError& error) {
            return error.code();
        }
        return std::string();
    };
    EXPECT_EQ(refused(), "not_authenticated");
    signedInAs("acme", "u1", "token-a");
    backend.transport->push([](const HTTPRequest&) {
        HTTPResponse response;
        response.status = 200;
        return std::make_pair(toBytes("[]"), response);
    });
    EXPECT_EQ(toString(run(account->authorizedBackend().request({.path = "api/v1/library"}))), "[]");
    const auto sent = backend.transport->lastRequest();
    EXPECT_EQ(sent.headers.value("Authorization"), "Bearer token-a");
    EXPECT_EQ(sent.headers.value("X-Orvan-Device"), "dev-1");
    // The key is a fixed prefix followed by issuer and subject, here "acme" and "u1", so two
    // accounts on one machine do not share a resume position.
    EXPECT_EQ(account->eventCursorKey(), "orvan.events.cursor.v1.acme|u1");
}

// ---- device identity ----

TEST_F(OrvanAccountTest, DeviceIdentityIsMadeOnceAndKept) {
    const auto made = deviceIdentity();
    // A new id is written in lower case, the same form the sign-in request sends.
    EXPECT_EQ(toString(*secret(vault.deviceIdentity.service, "id")), made.id.lowercase());
    EXPECT_EQ(deviceIdentity(), made);
    EXPECT_EQ(made.name, "studio");
    EXPECT_EQ(made.platform, DeviceIdentity::Platform::macos);

    const std::string upper = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    putSecret(vault.deviceIdentity.service, "id", toBytes(upper));
    // An id stored in upper case is accepted as it is. Reading must not write it back in another
    // form.
    EXPECT_EQ(deviceIdentity().id.uppercase(), upper);
    EXPECT_EQ(toString(*secret(vault.deviceIdentity.service, "id")), upper);  // not rewritten

    // A stored value that is not a UUID cannot serve as an identity. A new one is made and saved
    // in its place, so the next call finds a usable one.
    for (const char* stored : {"not a uuid", ""}) {
        putSecret(vault.deviceIdentity.service, "id", toBytes(stored));
        const auto replaced = deviceIdentity();
        EXPECT_EQ(toString(*secret(vault.deviceIdentity.service, "id")), replaced.id.lowercase());
    }
}

// ---- sign-in ----

TEST_F(OrvanAccountTest, FirstSignInAdoptsTheNewSession) {
    int replaced = 0;
    account->onDeviceTokenReplaced = [&] { ++replaced; };
    run(account->restore());
    backend.sessions["token-new"] = {200, sessionReply("acme", "u1")};
    account->beginSignIn(false);
    // The phase changes inside beginSignIn(), before the loop has run any of the sign-in, so views
    // and a second call see it at once.
    EXPECT_EQ(account->phase(), AccountPhase::signingIn);
    settleAccount();
    EXPECT_EQ(account->phase(), AccountPhase::signedIn);
    EXPECT_EQ(account->failure(), std::nullopt);
    EXPECT_EQ(savedToken(), "token-new");
    EXPECT_EQ(heldToken(), "token-new");
    EXPECT_EQ(storedSession(), account->session());
    // No account was held before, so no token was replaced and the callback stays silent.
    // Reauthentication below is the case that calls it.
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(activations, 1);
    // The restore found no token and sent nothing, which makes the first request the start of the
    // sign-in.
    const auto start = backend.transport->requests().front();
    EXPECT_FALSE(parseJson(start.body).contains("login_hint"));
    EXPECT_EQ(parseJson(start.body).at("device").at("id"), deviceIdentity().id.lowercase());
}

TEST_F(OrvanAccountTest, ReauthenticationReplacesTheTokenOfTheSameAccount) {
    signedInAs("acme", "u1", "token-a");
    int replaced = 0;
    account->onDeviceTokenReplaced = [&] { ++replaced; };
    backend.sessions["token-new"] = {200, sessionReply("acme", "u1")};
    account->beginSignIn(true);
    settleAccount();
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(heldToken(), "token-new");
    EXPECT_EQ(savedToken(), "token-new");
    EXPECT_EQ(account->phase(), AccountPhase::signedIn);
    // Issuer and subject are the same as before, so this is the same account with a new token: no
    // sign-out is sent and the streams stay attached.
    EXPECT_TRUE(backend.tokensSentTo("/api/v1/session/sign-out").empty());
    EXPECT_FALSE(events->contains("detach"));
    // The held email is the login hint.
    std::string hint;
    for (const auto& request : backend.transport->requests()) {
        if (request.url.ends_with("/auth/device/start")) hint = parseJson(request.body).value("login_hint", "");
    }
    EXPECT_EQ(hint, "ada@example.com");
}

// Signing in as another person signs the held account out completely before the new one is adopted.
TEST_F(OrvanAccountTest, SigningInAsAnotherPersonSignsTheFirstOneOut) {
    signedInAs("acme", "alice", "token-a");
    backend.sessions["token-new"] = {200, sessionReply("acme", "bob", "dev-2")};
    account->beginSignIn(true);
    settleAccount();
    EXPECT_EQ(account->phase(), AccountPhase::signedIn);
    EXPECT_EQ(account->session()->subject, "bob");
    // The sign-out goes out under the old token, so it has to come before the holder receives
    // token-new.
    EXPECT_EQ(backend.tokensSentTo("/api/v1/session/sign-out"), std::vector<std::string>{"Bearer token-a"});
    EXPECT_EQ(events->list, (std::vector<std::string>{"detach", "events.disconnect", "person.stop",
                                                      "attach acme|bob https://platform.example/bob", "events.connect",
                                                      "person.start"}));
    EXPECT_EQ(run(account->jobs()->account()), (AccountKey{"acme", "bob"}));
    EXPECT_EQ(heldToken(), "token-new");
}

// The new token is kept only once its session is confirmed.
TEST_F(OrvanAccountTest, AFailedSessionFetchKeepsTheHeldToken) {
    signedInAs("acme", "alice", "token-a");
    // With a session held, the new token is first used only to fetch its session. The 503 stops
    // the sign-in there, before keychain, holder or session have been touched.
    backend.sessions["token-new"] = {503, R"({"error":{"code":"unavailable","retryable":true}})"};
    account->beginSignIn(true);
    settleAccount();
    EXPECT_EQ(account->phase(), AccountPhase::signedIn);
    EXPECT_EQ(account->failure(), SignInFailure::failed("unavailable"));
    EXPECT_EQ(heldToken(), "token-a");
    EXPECT_EQ(savedToken(), "token-a");
    EXPECT_EQ(account->session()->subject, "alice");
}

// Without a held session the new token is kept before its session is fetched: a reply that cannot be used
// fails the sign-in, and the next start restores from the kept token.
TEST_F(OrvanAccountTest, AFirstSignInKeepsItsTokenWhenTheSessionReplyIsUnusable) {
    run(account->restore());
    // The reply has status 200 but an empty identity, so no session can be built from it.
    backend.sessions["token-new"] = {200, R"({"user":{"id":"u-1","email":"ada@example.com"},"identity":{}})"};
    account->beginSignIn(false);
    settleAccount();
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
    ASSERT_TRUE(account->failure().has_value());
    EXPECT_EQ(savedToken(), "token-new");
    EXPECT_EQ(heldToken(), "token-new");
    EXPECT_EQ(storedSession(), std::nullopt);

    backend.sessions["token-new"] = {200, sessionReply("acme", "u1")};
    // A new account stands for the next launch. It has the kept token but no saved session, so it
    // asks the backend, which now gives a usable reply.
    account = makeAccount();
    run(account->restore());
    settleAccount();
    EXPECT_EQ(account->phase(), AccountPhase::signedIn);
    EXPECT_EQ(account->session()->subject, "u1");
}

TEST_F(OrvanAccountTest, SignInFailuresBecomeTheAccountsFailure) {
    run(account->restore());
    webAuth->answer = [](const WebAuthRequest&) { return std::optional<std::string>(); };  // closed
    account->beginSignIn(false);
    settleAccount();
    EXPECT_EQ(account->failure(), SignInFailure::cancelled());
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);

    // A refusal on the sign-in page counts as cancelled too, just like closing the browser. The
    // callback carries the state of the running attempt, so it is taken as that attempt's answer.
    webAuth->answer = [this](const WebAuthRequest&) {
        return std::optional<std::string>("orvan://auth/callback?error=access_denied&state=" + backend.lastState +
                                          "&handoff_id=h1");
    };
    account->beginSignIn(false);
    settleAccount();
    EXPECT_EQ(account->failure(), SignInFailure::cancelled());

    // This callback carries neither a state nor a result, so it fails as invalid_callback rather
    // than as a cancellation.
    webAuth->answer = [](const WebAuthRequest&) { return std::optional<std::string>("orvan://auth/callback?x=1"); };
    account->beginSignIn(false);
    settleAccount();
    EXPECT_EQ(account->failure(), SignInFailure::failed("invalid_callback"));

    webAuth->answer = [this](const WebAuthRequest&) { return std::optional<std::string>(backend.callback()); };
    backend.sessions["token-new"] = {200, "{\"not\":\"a session\"}"};
    account->beginSignIn(false);
    settleAccount();
    EXPECT_EQ(account->failure()->kind(), SignInFailure::Case::failed);
    EXPECT_EQ(savedToken(), "token-new");  // kept for the next start

    backend.startTimesOut = true;
    account->beginSignIn(false);
    settleAccount();
    EXPECT_EQ(account->failure(), SignInFailure::notConnected());
    backend.startTimesOut = false;

    const auto identity = deviceIdentity();
    // The backend refuses this machine's id when the sign-in is redeemed. The failure says so, and
    // the id is dropped, so the next attempt presents a new one.
    backend.redeemRefusal = {403, R"({"error":{"code":"device_removed"}})"};
    account->beginSignIn(false);
    settleAccount();
    EXPECT_EQ(account->failure(), SignInFailure::thisMacRemoved());
    EXPECT_NE(deviceIdentity().id, identity.id);
}

TEST_F(OrvanAccountTest, ASecondBeginWhileSigningInChangesNothing) {
    auto manual = std::make_shared<SimulatedWebAuthSessionProvider>();
    account = makeAccount(manual);
    run(account->restore());
    account->beginSignIn(false);
    // The browser session has to be open before the rest means anything: the second begin is
    // checked against it, and the cancellation needs it to close.
    loop.driveWhile([&] { return manual->sessions().empty(); });
    const auto task = account->signInTask();
    account->beginSignIn(false);
    EXPECT_EQ(account->phase(), AccountPhase::signingIn);
    EXPECT_EQ(manual->sessions().size(), 1u);
    // A session end from the broker is ignored while signing in.
    account->cancelSignIn();
    // Cancelling only closes the browser step. The sign-in task then runs to its own end and sets
    // failure and phase, so the test waits for it first.
    settle(task);
    EXPECT_EQ(account->failure(), SignInFailure::cancelled());
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
}

}  // namespace
}  // namespace orvan
