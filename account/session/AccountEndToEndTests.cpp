// The account against a real HTTP server playing the backend: sign-in through the browser hand-off, the
// session fetched and saved, the streams asked to connect, a request under the account, a restart that
// restores without the browser, and sign-out that clears the keychain, the saved session and the streams.

#include <gtest/gtest.h>

#include <mutex>

#include "account/session/OrvanAccount.h"
#include "base/async/ThreadPool.h"
#include "core/service/HTTPTransport.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/account/AccountTestSupport.h"

namespace orvan {
namespace {

using testing::LoopbackRequest;
using testing::LoopbackResponse;
using testing::LoopbackServer;

// The backend: one hand-off, one device token, one session.
struct FakeService {
    LoopbackServer server;
    std::mutex mutex;
    std::string state;
    bool signedOut = false;
    const std::string token = "tok-e2e";

    void start() {
        server.start();
        server.route("POST", "/api/v1/auth/device/start", [this](const LoopbackRequest& request, LoopbackResponse& response) {
            std::lock_guard lock(mutex);
            state = parseJson(request.body).at("state");
            response.body = nlohmann::json{{"handoff_id", "h1"}, {"authorization_url", server.url("auth/device/h1")}}.dump();
        });
        // The authorization page sends the browser back to the app.
        server.route("GET", "/auth/device/h1", [this](const LoopbackRequest&, LoopbackResponse& response) {
            std::lock_guard lock(mutex);
            response.status = 302;
            response.setHeader("Location", "orvan://auth/callback?code=" + testing::kCode + "&state=" + state +
                                               "&handoff_id=h1");
        });
        server.route("POST", "/api/v1/auth/device/redeem", [this](const LoopbackRequest& request, LoopbackResponse& response) {
            const auto body = parseJson(request.body);
            if (body.at("code") != testing::kCode || body.at("handoff_id") != "h1") {
                response.status = 400;
                response.body = R"({"error":{"code":"invalid_request"}})";
                return;
            }
            response.body = nlohmann::json{{"device_token", token}}.dump();
        });
        server.route("GET", "/api/v1/session", [this](const LoopbackRequest& request, LoopbackResponse& response) {
            std::lock_guard lock(mutex);
            if (signedOut || request.header("Authorization") != "Bearer " + token) {
                response.status = 401;
                response.body = R"({"error":{"code":"not_authenticated"}})";
                return;
            }
            response.body = testing::sessionReply("https://id.example", "person-7", "dev-7");
        });
        server.route("POST", "/api/v1/session/sign-out", [this](const LoopbackRequest&, LoopbackResponse& response) {
            std::lock_guard lock(mutex);
            signedOut = true;
            response.status = 204;
        });
        server.route("GET", "/api/v1/library", [](const LoopbackRequest& request, LoopbackResponse& response) {
            response.body = R"({"device":")" + request.header("X-Orvan-Device").value_or("") + R"("})";
        });
    }

    std::size_t requestsTo(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& request : server.requests()) n += request.path == path;
        return n;
    }
};

// A browser that opens the authorization page for real and follows it back to the app's link.
class FollowingWebAuth : public WebAuthSessionProvider {
public:
    int opened = 0;

    std::shared_ptr<WebAuthSession> makeSession(WebAuthRequest request, WebAuthSession::Completion done) override {
        ++opened;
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
        } catch (const std::exception&) {
        }
        if (location) {
            done(*location, std::nullopt);
        } else {
            done(std::nullopt, WebAuthError(WebAuthError::Code::failed));
        }
    }
};

struct AccountEndToEndTest : testing::AccountFixture {
    FakeService service;
    std::shared_ptr<FollowingWebAuth> browser = std::make_shared<FollowingWebAuth>();

    void SetUp() override { service.start(); }

    std::shared_ptr<OrvanAccount> startAccount() {
        OrvanAccount::Collaborators c;
        c.environment = OrvanEnvironment::staging;
        c.backendURL = service.server.baseURL();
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
    EXPECT_EQ(service.requestsTo("/auth/device/h1"), 1u);
    EXPECT_EQ(savedToken(), "tok-e2e");
    const auto stored = storedSession();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->subject, "person-7");
    EXPECT_EQ(stored->deviceID, "dev-7");
    EXPECT_TRUE(events->contains("events.connect"));
    EXPECT_TRUE(events->contains("person.start"));
    EXPECT_EQ(account->eventCursorKey(), "orvan.events.cursor.v1.https://id.example|person-7");

    const auto reply = run(account->authorizedBackend().request({.path = "api/v1/library"}));
    EXPECT_EQ(toString(reply), R"({"device":"dev-7"})");

    // A restart on the same stores is signed in again without the browser.
    account = startAccount();
    events->list.clear();
    run(account->restore());
    settleAccount();
    EXPECT_EQ(account->phase(), AccountPhase::signedIn);
    EXPECT_EQ(account->session(), stored);
    EXPECT_FALSE(account->offline());
    EXPECT_EQ(browser->opened, 1);
    EXPECT_EQ(service.requestsTo("/api/v1/session"), 2u);  // the sign-in, and the restart's background refresh

    run(account->signOut());
    EXPECT_EQ(service.requestsTo("/api/v1/session/sign-out"), 1u);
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
