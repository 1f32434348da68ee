#pragma once

// Test fixtures of the account object: a scripted backend over a fake transport, a browser provider that
// answers the authorization page at once, recording gateway and streams, and in-memory stores.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/keychain/KeychainVault.h"
#include "account/session/AccountGateway.h"
#include "account/session/AccountStreams.h"
#include "account/session/DeviceTokenHolder.h"
#include "account/session/OrvanAccount.h"
#include "base/Json.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "os/keychain/InMemoryKeychainBackend.h"
#include "os/webauth/WebAuthSession.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan::testing {

// Records what the account did to the gateway and the streams, in one list, in order.
struct AccountEvents {
    std::vector<std::string> list;
    void add(std::string event) { list.push_back(std::move(event)); }
    bool contains(const std::string& event) const { return std::find(list.begin(), list.end(), event) != list.end(); }
};

class RecordingGateway : public AccountGateway {
public:
    explicit RecordingGateway(std::shared_ptr<AccountEvents> events) : events_(std::move(events)) {}
    void attach(std::string issuer, std::string subject, URL api, std::shared_ptr<PlatformTokenProvider>) override {
        events_->add("attach " + issuer + "|" + subject + " " + api.str());
    }
    void detach() override { events_->add("detach"); }

private:
    std::shared_ptr<AccountEvents> events_;
};

class RecordingStreams : public AccountStreams {
public:
    explicit RecordingStreams(std::shared_ptr<AccountEvents> events) : events_(std::move(events)) {}
    void connect() override { events_->add("events.connect"); }
    void disconnect() override { events_->add("events.disconnect"); }
    void startPerson() override { events_->add("person.start"); }
    void stopPerson() override { events_->add("person.stop"); }

private:
    std::shared_ptr<AccountEvents> events_;
};

// A browser session that the page answers as soon as it starts: with the URL `answer` gives for the
// request, or as closed by the user when it gives none.
class AnsweringWebAuth : public WebAuthSessionProvider {
public:
    std::function<std::optional<std::string>(const WebAuthRequest&)> answer;
    std::vector<WebAuthRequest> requests;

    std::shared_ptr<WebAuthSession> makeSession(WebAuthRequest request, WebAuthSession::Completion done) override {
        requests.push_back(request);
        struct Session : WebAuthSession {
            Session(AnsweringWebAuth* owner, WebAuthRequest request, WebAuthSession::Completion done)
                : owner(owner), request(std::move(request)), done(std::move(done)) {}
            AnsweringWebAuth* owner;
            WebAuthRequest request;
            WebAuthSession::Completion done;
            bool start() override {
                auto url = owner->answer ? owner->answer(request) : std::nullopt;
                if (url) {
                    done(*url, std::nullopt);
                } else {
                    done(std::nullopt, WebAuthError(WebAuthError::Code::canceledLogin));
                }
                return true;
            }
            void cancel() override {}
        };
        return std::make_shared<Session>(this, std::move(request), std::move(done));
    }
};

// The session reply of the backend for one account.
// The backend's session reply, as the local backend fixture writes it.
inline std::string sessionReply(const std::string& issuer, const std::string& subject,
                                const std::optional<std::string>& deviceID = "dev-1",
                                const std::string& email = "ada@example.com") {
    return LocalBackend::sessionReply({issuer, subject, deviceID, email, "https://platform.example/" + subject});
}

inline const std::string kCode = "C0de_0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZa";  // 43 characters

// A backend scripted by test: session replies per device token, the hand-off, the redeem and sign-out.
struct ScriptedBackend {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    // Device token -> {status, body} of GET api/v1/session; a token without an entry gets 401.
    std::map<std::string, std::pair<int, std::string>> sessions;
    bool unreachable = false;  // every session read fails in transport
    bool startTimesOut = false;
    std::string nextToken = "token-new";
    std::optional<std::pair<int, std::string>> redeemRefusal;
    // {status, body} of POST api/v1/session/platform-token.
    std::pair<int, std::string> platformToken{503, R"({"error":{"code":"unavailable"}})"};
    std::string lastState;

    ScriptedBackend() {
        transport->setFallback([this](const HTTPRequest& request) { return answer(request); });
    }

    std::pair<Bytes, HTTPResponse> reply(int status, std::string body) {
        HTTPResponse response;
        response.status = status;
        return {toBytes(body), response};
    }

    std::pair<Bytes, HTTPResponse> answer(const HTTPRequest& request) {
        const std::string& url = request.url;
        if (url.ends_with("/api/v1/auth/device/start")) {
            if (startTimesOut) throw HTTPError(HTTPError::Kind::timedOut, "slow");
            lastState = parseJson(request.body).at("state");
            return reply(200, R"({"handoff_id":"h1","authorization_url":"https://api.example.com/auth/device/h1"})");
        }
        if (url.ends_with("/api/v1/auth/device/redeem")) {
            if (redeemRefusal) return reply(redeemRefusal->first, redeemRefusal->second);
            return reply(200, nlohmann::json{{"device_token", nextToken}}.dump());
        }
        if (url.ends_with("/api/v1/session/sign-out")) return reply(204, "");
        if (url.ends_with("/api/v1/session/platform-token")) return reply(platformToken.first, platformToken.second);
        if (url.ends_with("/api/v1/session")) {
            if (unreachable) throw HTTPError(HTTPError::Kind::network, "offline");
            const auto bearer = request.headers.value("Authorization").value_or("");
            auto found = sessions.find(bearer.substr(std::string("Bearer ").size()));
            if (found == sessions.end()) return reply(401, R"({"error":{"code":"not_authenticated"}})");
            return reply(found->second.first, found->second.second);
        }
        return reply(404, R"({"error":{"code":"route_not_found"}})");
    }

    // The callback the authorization page sends for the latest hand-off.
    std::string callback() const {
        return "orvan://auth/callback?code=" + kCode + "&state=" + lastState + "&handoff_id=h1";
    }

    // The device tokens of the requests sent to `suffix`, in order.
    std::vector<std::string> tokensSentTo(const std::string& suffix) const {
        std::vector<std::string> out;
        for (const auto& request : transport->requests()) {
            if (request.url.ends_with(suffix)) out.push_back(request.headers.value("Authorization").value_or(""));
        }
        return out;
    }
};

// The account on a RunLoop with a ManualClock, in-memory keychain and defaults.
struct AccountFixture : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    ScriptedBackend backend;
    std::shared_ptr<AccountEvents> events = std::make_shared<AccountEvents>();
    std::shared_ptr<InMemoryKeychainBackend> secrets = std::make_shared<InMemoryKeychainBackend>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<AnsweringWebAuth> webAuth = std::make_shared<AnsweringWebAuth>();
    AccountVault vault{std::make_shared<OrvanKeychain>(
                           std::make_shared<FileKeychain>(FileKeychain::Access::team, secrets),
                           std::make_shared<FileKeychain>(FileKeychain::Access::creatorOnly, secrets), nullptr),
                       KeychainVault::itemName(KeychainVault::kDeviceBase, "id", OrvanEnvironment::staging),
                       KeychainVault::itemName(KeychainVault::kDeviceBase, "token", OrvanEnvironment::staging)};
    int activations = 0;
    // What the account sends through (default: the scripted backend's transport) and where it does its
    // keychain work (default: the blocking executor's threads).
    std::shared_ptr<HTTPTransport> transport;
    Executor* blocking = nullptr;
    std::shared_ptr<OrvanAccount> account;

    void SetUp() override {
        webAuth->answer = [this](const WebAuthRequest&) { return std::optional<std::string>(backend.callback()); };
        account = makeAccount();
    }

    void TearDown() override {
        loop.runUntilIdle();
        account.reset();
        loop.runUntilIdle();
    }

    // The holder, broker and jobs run on `actors` when given, else on the loop.
    std::shared_ptr<OrvanAccount> makeAccount(std::shared_ptr<WebAuthSessionProvider> browser = nullptr,
                                              Executor* actors = nullptr) {
        OrvanAccount::Collaborators c;
        c.environment = OrvanEnvironment::staging;
        c.backendURL = "https://api.example.com/";
        c.transport = transport ? transport : backend.transport;
        c.gateway = std::make_shared<RecordingGateway>(events);
        c.vault = vault;
        c.defaults = defaults;
        c.webAuth = browser ? browser : webAuth;
        c.streams = std::make_shared<RecordingStreams>(events);
        c.clock = &clock;
        c.main = &loop;
        c.actors = actors ? actors : &loop;
        c.blocking = blocking;
        c.activateApp = [this] { ++activations; };
        c.hostName = [] { return std::optional<std::string>("studio"); };
        c.cores = 4;
        return OrvanAccount::create(std::move(c));
    }

    // Runs `task` and everything it started until the loop has nothing left (work done off the loop is
    // waited for).
    template <class T>
    T run(Task<T> task) {
        auto handle = spawn(loop, std::move(task));
        settle(handle);
        return handle.wait();
    }
    template <class T>
    void settle(const TaskHandle<T>& handle) {
        loop.driveWhile([&] { return !handle.isDone(); });
        loop.runUntilIdle();
    }
    // Runs the loop (waiting for work done off it) while `keepGoing` holds.
    void settleWhile(const std::function<bool()>& keepGoing) {
        loop.driveWhile(keepGoing);
        loop.runUntilIdle();
    }
    // Waits for the running sign-in and the background refresh, if any.
    void settleAccount() {
        if (account->signInTask().valid()) settle(account->signInTask());
        if (account->refreshTask().valid()) settle(account->refreshTask());
        loop.runUntilIdle();
    }

    // The test's own look into the keychain, on the loop's thread (the account itself reads it off the loop).
    void putSecret(const std::string& service, const std::string& name, const Bytes& secret) {
        AllowBlocking preparing;
        secrets->write(service, name, secret);
    }
    std::optional<Bytes> secret(const std::string& service, const std::string& name) const {
        AllowBlocking checking;
        return secrets->read(service, name);
    }
    DeviceIdentity deviceIdentity() {
        AllowBlocking checking;
        return account->deviceIdentity();
    }
    void saveToken(const std::string& token) { putSecret(vault.deviceToken.service, "token", toBytes(token)); }
    std::optional<std::string> savedToken() const {
        auto data = secret(vault.deviceToken.service, "token");
        return data ? std::optional<std::string>(toString(*data)) : std::nullopt;
    }
    std::optional<std::string> heldToken() { return run(account->holder()->token()); }
    std::optional<CachedSession> storedSession() const { return CachedSession::load(*defaults, "orvan.session.v1"); }

    // Signed in as (issuer, subject) with `token`, restored from the keychain and the backend.
    void signedInAs(const std::string& issuer, const std::string& subject, const std::string& token,
                    const std::optional<std::string>& deviceID = "dev-1") {
        saveToken(token);
        backend.sessions[token] = {200, sessionReply(issuer, subject, deviceID)};
        run(account->restore());
        settleAccount();
        ASSERT_EQ(account->phase(), AccountPhase::signedIn);
        events->list.clear();
    }
};

}  // namespace orvan::testing
