// The account against the local backend fixture: sign-in through the browser hand-off, the session fetched and
// saved, the streams asked to connect, a request under the account, a restart that restores without the
// browser, and sign-out that clears the keychain, the saved session and the streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "account/session/OrvanAccount.h"
#include "base/async/ThreadPool.h"
#include "core/service/HTTPTransport.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/account/AccountTestSupport.h"

namespace orvan {
namespace {

using testing::LocalBackend;
using testing::LoopbackRequest;
using testing::LoopbackResponse;

// A browser that opens the authorization page for real, with its key as the app adds it, and follows it back to
// the app's link.
class FollowingWebAuth : public WebAuthSessionProvider {
public:
    int opened = 0;
    std::function<std::string(const std::string& handoff)> pageKey;

    std::shared_ptr<WebAuthSession> makeSession(WebAuthRequest request, WebAuthSession::Completion done) override {
        ++opened;
        std::vector<QueryItem> query = request.page.queryItems();
        query.push_back({"key", pageKey(request.page.path().substr(std::string("/auth/device/").size()))});
        request.page = request.page.withQueryItems(query);
        struct Session : WebAuthSession {
            Session(WebAuthRequest request, WebAuthSession::Completion done)
                : request(std::move(request)), done(std::move(done)) {}
            WebAuthRequest request;
            WebAuthSession::Completion done;
            bool start() override {
                spawn(threadPool(), follow(request.page.str(), done));
                return true;
            }
            void cancel() override {}
        };
        return std::make_shared<Session>(std::move(request), std::move(done));
    }

private:
    static Task<void> follow(std::string page, WebAuthSession::Completion done) {
        HTTPRequest request;
        request.url = std::move(page);
        std::optional<std::string> location;
        try {
            auto [body, response] = co_await sharedTransport()->send(std::move(request));
            location = response.headers.value("Location");
        } catch (const std::exception&) {}
        if (location) {
            done(*location, std::nullopt);
        } else {
            done(std::nullopt, WebAuthError(WebAuthError::Code::failed));
        }
    }
};

struct AccountEndToEndTest : testing::AccountFixture {
    LocalBackend backend;
    std::shared_ptr<FollowingWebAuth> browser = std::make_shared<FollowingWebAuth>();

    void SetUp() override {
        backend.start();
        browser->pageKey = [this](const std::string& handoff) { return backend.pageKey(handoff); };
        // A request of the account's own, answered with the device header it carried.
        backend.server().route(
            "GET", "/api/v1/library", [](const LoopbackRequest& request, LoopbackResponse& response) {
                response.body = R"({"device":")" + request.header("X-Orvan-Device").value_or("") + R"("})";
            });
    }
    void TearDown() override { EXPECT_EQ(backend.violations(), std::vector<std::string>{}); }

    std::size_t requestsTo(const std::string& method, const std::string& path) const {
        return backend.requestsTo(method, path);
    }

    std::shared_ptr<OrvanAccount> startAccount() {
        OrvanAccount::Collaborators c;
        c.environment = OrvanEnvironment::staging;
        c.backendURL = backend.origin() + "/";
        c.transport = sharedTransport();
        c.gateway = std::make_shared<testing::RecordingGateway>(events);
        c.vault = vault;
        c.defaults = defaults;
        c.webAuth = browser;
        c.streams = std::make_shared<testing::RecordingStreams>(events);
        c.clock = &clock;
        c.main = &loop;
        c.actors = &threadPool();  // as in the app: holder, broker and jobs off the main loop
        c.hostName = [] { return std::optional<std::string>("studio"); };
        c.cores = 4;
        return OrvanAccount::create(std::move(c));
    }
};

TEST_F(AccountEndToEndTest, SignInRestartAndSignOut) {
    account = startAccount();
    run(account->restore());
    ASSERT_EQ(account->phase(), AccountPhase::signedOut);

    account->beginSignIn(false);
    settleAccount();
    ASSERT_EQ(account->phase(), AccountPhase::signedIn) << (account->failure() ? account->failure()->text() : "");
    EXPECT_EQ(browser->opened, 1);
    const auto requests = backend.requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const LoopbackRequest& r) {
                                return r.method == "GET" && r.path.starts_with("/auth/device/handoff-");
                            }),
              1);  // the hand-off's page, at its random id
    ASSERT_EQ(backend.deviceTokens().size(), 1u);
    EXPECT_EQ(savedToken(), backend.deviceTokens().front());
    const auto stored = storedSession();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->issuer, backend.origin());
    EXPECT_EQ(stored->subject, "person-local");
    ASSERT_TRUE(stored->deviceID.has_value());
    // The device that the start call named is the one the session reports.
    const auto start = parseJson(backend.requests().front().body);
    EXPECT_EQ(*stored->deviceID, start.at("device").at("id").get<std::string>());
    EXPECT_TRUE(events->contains("events.connect"));
    EXPECT_TRUE(events->contains("person.start"));
    EXPECT_EQ(account->eventCursorKey(), "orvan.events.cursor.v1." + backend.origin() + "|person-local");

    const auto reply = run(account->authorizedBackend().request({.path = "api/v1/library"}));
    EXPECT_EQ(toString(reply), R"({"device":")" + *stored->deviceID + R"("})");

    // A restart on the same stores is signed in again without the browser.
    account = startAccount();
    events->list.clear();
    run(account->restore());
    settleAccount();
    EXPECT_EQ(account->phase(), AccountPhase::signedIn);
    EXPECT_EQ(account->session(), stored);
    EXPECT_FALSE(account->offline());
    EXPECT_EQ(browser->opened, 1);
    EXPECT_EQ(requestsTo("GET", "/api/v1/session"), 2u);  // the sign-in, and the restart's background refresh

    run(account->signOut());
    EXPECT_EQ(requestsTo("POST", "/api/v1/session/sign-out"), 1u);
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
    EXPECT_EQ(savedToken(), std::nullopt);
    EXPECT_EQ(storedSession(), std::nullopt);
    EXPECT_TRUE(events->contains("events.disconnect"));
    EXPECT_TRUE(events->contains("person.stop"));

    account = startAccount();
    run(account->restore());
    EXPECT_EQ(account->phase(), AccountPhase::signedOut);
    EXPECT_EQ(browser->opened, 1);
}

}  // namespace
}  // namespace orvan
