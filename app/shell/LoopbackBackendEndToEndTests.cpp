// A backend on this computer's loopback is asked nothing unless its listener is this user's program.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/recordings/RecordingsModule.h"
#include "base/Text.h"
#include "os/log/LogCapture.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/library/ServerLibrary.h"
#include "tests/support/OtherUsersListener.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "tests/support/app/MicrophoneTone.h"

namespace orvan {
namespace {

using nlohmann::json;

struct LoopbackBackendTest : testing::LocalBackendAppFixture {
    LoopbackBackendTest() : LocalBackendAppFixture(json{{"name", "loopback backend"}}) {}

    // The app over the fixture's backend, with the port's listener said to be `holder`'s.
    void launchWithHolder() {
        OrvanApp::Options o = options();
        o.desktop.showAlert = [this](std::string_view title, std::string_view text) {
            alerts.emplace_back(std::string(title), std::string(text));
        };
        o.loopbackListeners = [this](int port, LoopbackListeners::Addresses) {
            return port == local.port() ? std::optional(std::vector<uid_t>{holder.load()}) : std::nullopt;
        };
        app = std::make_unique<OrvanApp>(std::move(o));
        app->launch();
        loop.runUntilIdle();
    }

    // The app with its recordings, signed in at the fixture, recording from the microphone, and following the
    // recording's live feed from the service: true once the feed's request reached the backend.
    bool recordWithTheLiveFeed() {
        OrvanApp::Options o = options();
        o.desktop.showAlert = [this](std::string_view title, std::string_view text) {
            alerts.emplace_back(std::string(title), std::string(text));
        };
        o.recordingsKeychain = [secrets = std::make_shared<InMemoryKeychainBackend>(true)] {
            return std::make_shared<OrvanKeychain>(
                std::make_shared<FileKeychain>(FileKeychain::Access::team, secrets),
                std::make_shared<FileKeychain>(FileKeychain::Access::creatorOnly, secrets), nullptr);
        };
        app = std::make_unique<OrvanApp>(std::move(o));
        app->launch();
        settle();
        networkPath.report(true, false);
        if (!signInThroughBrowser()) return false;
        RecordingsModel& controller = app->recordings().controller();
        if (!driveFor([&] { return !controller.hasValidGrant() || !controller.liveAvailable().get(); })) return false;
        tone.emplace(*audio);
        auto started = spawn(loop, controller.startRecording("Standup", {SourceKind::microphone}, false, false,
                                                             std::nullopt, std::nullopt));
        if (!driveFor([&] { return !started.isDone(); }) || !controller.activeID().get()) return false;
        const UUID id = *controller.activeID().get();
        const auto server = [&]() -> std::optional<UUID> {
            for (const RecordingManifest& m : controller.recordings().get())
                if (m.id == id && m.ranges.size() >= 2) return m.serverRecordingID;
            return std::nullopt;
        };
        if (!driveFor([&] { return !server(); })) return false;
        const std::string events = "/api/v1/recordings/" + server()->lowercase() + "/events";
        const std::shared_ptr<ServerLibrary> library = controller.library().get();
        if (!library) return false;
        following = spawn(loop, library->follow(*server()));
        return driveFor([&] {
            for (const auto& request : local.requests())
                if (request.method == "GET" && text::asciiLowercased(request.path) == events) return false;
            return true;
        });
    }
    // Transfers of the app's HTTP clients still running (streams included).
    static std::size_t transfers() {
        return HTTPSession::shared().activeTransfers() + URLSessionStreamTransport::session().activeTransfers();
    }

    void TearDown() override {
        if (following.valid()) following.cancel();
        tone.reset();
        LocalBackendAppFixture::TearDown();
    }

    std::atomic<uid_t> holder = 65534;
    std::vector<std::pair<std::string, std::string>> alerts;
    std::optional<testing::MicrophoneTone> tone;
    TaskHandle<void> following;
};

TEST_F(LoopbackBackendTest, AnotherUsersListenerIsSentNothingAndALaterStartLaunchesOnceTheBackendIsThisUsers) {
    // A saved session, which a launch restores at the backend at once.
    secrets->write(vault.deviceToken.service, "token", toBytes(local.signInDevice("dev-1")));
    const std::size_t before = local.requests().size();
    launchWithHolder();
    const std::string port = std::to_string(local.port());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Orvan sent nothing");
    EXPECT_EQ(alerts[0].second,
              "127.0.0.1:" + port +
                  ", where this build signs in, is held by another user's program (user id 65534), which would read "
                  "your sign-in and questions. Have it stopped, then start your local backend (scripts/run) and "
                  "Orvan again.");

    // A later start with a link that would sign in: checked again, still refused, nothing sent or opened.
    app->receive(ui::Handover{.links = {"orvan://settings"}, .activation = {}});
    EXPECT_TRUE(driveFor([this] { return alerts.size() < 2; }));
    EXPECT_EQ(alerts.back(), alerts.front());
    ASSERT_TRUE(app->backendRefusal());
    QApplication::processEvents();
    loop.runUntilIdle();
    EXPECT_EQ(local.requests().size(), before) << [this] {
        std::string paths;
        for (const auto& request : local.requests()) paths += request.method + " " + request.path + "\n";
        return paths;
    }();
    EXPECT_TRUE(opened.empty());

    // The port's listener is this user's backend now: the next start launches, and the app signs in there.
    holder = ::getuid();
    app->receive(ui::Handover{.links = {}, .activation = {}});
    EXPECT_TRUE(driveFor([this] { return app->backendRefusal().has_value(); }));
    EXPECT_TRUE(driveFor([this] { return app->account().account()->phase() != AccountPhase::signedIn; }));
    EXPECT_GT(local.requests().size(), before);
    EXPECT_EQ(alerts.size(), 2u);
}

// The port was free as the app started (the check let it go on), and another user's program listens there by the
// time the person signs in: the connection is dropped before the sign-in's request, the app says why, and
// nothing more goes out until a later start finds the port this user's again.
TEST_F(LoopbackBackendTest, AListenerOfAnotherUserThatCameAfterTheStartIsSentNothing) {
    const int port = testing::OtherUsersListener::freePort();
    network.backendURL = "http://127.0.0.1:" + std::to_string(port) + "/";
    OrvanApp::Options o = options();
    o.desktop.showAlert = [this](std::string_view title, std::string_view text) {
        alerts.emplace_back(std::string(title), std::string(text));
    };
    app = std::make_unique<OrvanApp>(std::move(o));
    app->launch();
    settle();
    ASSERT_FALSE(app->backendRefusal()) << "nothing listened as the app started";

    testing::OtherUsersListener other(port);
    if (!other.started()) GTEST_SKIP() << "this process may not take another user's id";
    app->account().views().beginSignIn(false);
    EXPECT_TRUE(driveFor([this] { return alerts.empty(); }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Orvan sent nothing");
    EXPECT_EQ(alerts[0].second, "127.0.0.1:" + std::to_string(port) +
                                    ", where this build signs in, is held by another user's program (user id 65534), "
                                    "which would read your sign-in and questions. Have it stopped, then start your "
                                    "local backend (scripts/run) and Orvan again.");
    EXPECT_TRUE(app->backendRefusal());
    EXPECT_TRUE(opened.empty()) << "no sign-in page";

    // Signing in again, or a later start while it still listens there: refused again, and nothing is sent.
    app->account().views().beginSignIn(false);
    app->receive(ui::Handover{.links = {"orvan://settings"}, .activation = {}});
    EXPECT_TRUE(driveFor([this] { return alerts.size() < 2; }));
    EXPECT_EQ(alerts.back(), alerts.front());
    EXPECT_EQ(other.accepted(), 0) << "only another user's program listens there: no connection is made";
    EXPECT_EQ(other.received(), "");
}

// A proxy variable names another user's program on this computer, and the backend is elsewhere: what the app sends
// through that proxy is refused before it reaches it, and the app says why, once.
TEST_F(LoopbackBackendTest, AProxyOfAnotherUserIsSentNothingAndTheAppSaysSoOnce) {
    const int port = testing::OtherUsersListener::freePort();
    testing::OtherUsersListener other(port);
    if (!other.started()) GTEST_SKIP() << "this process may not take another user's id";
    static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "HTTPS_PROXY"};
    struct Restored {
        std::vector<std::pair<std::string, std::string>> saved;
        ~Restored() {
            for (const char* name : kNames) ::unsetenv(name);
            for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
        }
    } restored;
    for (const char* name : kNames) {
        if (const char* value = std::getenv(name)) restored.saved.emplace_back(name, value);
        ::setenv(name, ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    }
    network.backendURL = "https://orvan.example/";
    OrvanApp::Options o = options();
    o.desktop.showAlert = [this](std::string_view title, std::string_view text) {
        alerts.emplace_back(std::string(title), std::string(text));
    };
    app = std::make_unique<OrvanApp>(std::move(o));
    app->launch();
    settle();

    app->account().views().beginSignIn(false);
    EXPECT_TRUE(driveFor([this] { return alerts.empty(); }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Orvan sent nothing");
    EXPECT_EQ(alerts[0].second, "The proxy this computer's settings name, port " + std::to_string(port) +
                                    " of this computer, is run by another user (user id 65534), who would read what "
                                    "Orvan sends. Orvan refused it: have the proxy setting changed or that proxy "
                                    "stopped, then try again.");
    // Signing in again: refused again, and not said again.
    app->account().views().beginSignIn(false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    driveFor([&] { return std::chrono::steady_clock::now() < until; });
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(app->backendRefusal()) << "the backend is not on this computer";
    EXPECT_TRUE(opened.empty()) << "no sign-in page";
    EXPECT_EQ(other.accepted(), 0);
    EXPECT_EQ(other.received(), "");
}

// During a recording whose live feed the app follows, the backend stops and another user's program listens on its
// port: it is sent nothing at all (not the feed's request, not the device token, not the live lane's audio), the
// app says why, and once it has, nothing connects there any more.
TEST_F(LoopbackBackendTest, ARecordingsLiveFeedIsSentNothingOnceAnotherUsersProgramHoldsTheBackendsPort) {
    ASSERT_TRUE(recordWithTheLiveFeed()) << "the recording's live feed did not reach the backend";
    const int port = local.port();
    local.stop();
    testing::OtherUsersListener other(port);
    if (!other.started()) GTEST_SKIP() << "this process may not take another user's id";
    EXPECT_TRUE(driveFor([this] { return alerts.empty(); })) << "the app never said why it stopped";
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts[0].first, "Orvan sent nothing");
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    driveFor([&] { return std::chrono::steady_clock::now() < settled; });
    // Only another user's program listens there: no connection is made to it, then or later.
    EXPECT_EQ(other.accepted(), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    driveFor([&] { return std::chrono::steady_clock::now() < until; });
    EXPECT_EQ(other.accepted(), 0) << "connections after the refusal";
    EXPECT_EQ(other.received(), "");
    EXPECT_TRUE(driveFor([] { return transfers() > 0; })) << transfers() << " transfers still run";
}

// The backend's port is found taken on one connection while the app's streams still run on others (the recording's
// live feed, the account's event streams): they all stop when the gate closes, and nothing more goes out.
TEST_F(LoopbackBackendTest, EveryStreamStopsWhenTheGateCloses) {
    auto refusing = std::make_shared<std::atomic<bool>>(false);
    struct RefusingTransport final : HTTPTransport {
        std::shared_ptr<std::atomic<bool>> refusing;
        int port;
        Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
            return sending(refusing, port, std::move(request));
        }
        // As the HTTP engine refuses it: the transfer fails.
        static Task<std::pair<Bytes, HTTPResponse>> sending(std::shared_ptr<std::atomic<bool>> refusing, int port,
                                                            HTTPRequest request) {
            if (refusing->load()) throw LoopbackPeerError(port, 65534);
            co_return co_await sharedTransport()->send(std::move(request));
        }
    };
    auto transport = std::make_shared<RefusingTransport>();
    transport->refusing = refusing;
    transport->port = local.port();
    network.backend = transport;
    ASSERT_TRUE(recordWithTheLiveFeed()) << "the recording's live feed did not reach the backend";
    ASSERT_GT(transfers(), 0u);
    // The next request to the backend (the live lane's next part, say) finds another user's program on the port.
    refusing->store(true);
    EXPECT_TRUE(driveFor([this] { return alerts.empty(); })) << "the app never said why it stopped";
    EXPECT_TRUE(driveFor([] { return transfers() > 0; })) << transfers() << " transfers still run";
    const std::size_t sent = local.requests().size();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    driveFor([&] { return std::chrono::steady_clock::now() < until; });
    EXPECT_EQ(local.requests().size(), sent) << local.requests().back().method << " " << local.requests().back().path;
    EXPECT_EQ(transfers(), 0u);
}

// Each run of the local backend makes a new key: a sign-in after it restarted opens its page with the new one and
// finishes, without Orvan starting again.
TEST_F(LoopbackBackendTest, ASignInAfterTheBackendRestartedFinishes) {
    launch();
    const int port = local.port();
    local.stop();
    testing::LocalBackend again(testing::LocalBackend::Options{.port = port});
    again.start();
    again.useScript(json{{"name", "restarted"}});
    ASSERT_NE(again.key(), *localBackendKey);
    localBackendKey = again.key();  // as the new run wrote it to its file
    EXPECT_TRUE(signInThroughBrowser());
    EXPECT_EQ(again.violations(), std::vector<std::string>{});
}

// A sign-in page the backend refuses (its key is not the backend's run's) is said to be that, in the log and on the
// sign-in window, not that the browser did not open; signing in again reads the key anew and finishes.
TEST_F(LoopbackBackendTest, ARefusedSignInPageIsShownAsWhatItIs) {
    ScopedLogCapture log;
    launch();
    const std::string right = *localBackendKey;
    localBackendKey = "a key of an earlier run";
    browserOpensPages = false;  // as a browser that was shown the refusal ends
    app->account().views().beginSignIn(false);
    EXPECT_TRUE(driveFor([this] { return app->account().account()->phase() == AccountPhase::signingIn; }));
    EXPECT_FALSE(app->account().unopenedSignInPage()) << "shown as a page the browser did not open";
    EXPECT_TRUE(
        log->containsText("web sign-in: the sign-in page was refused: the backend answered its page with HTTP 403"))
        << ::testing::PrintToString(log->messages());
    EXPECT_FALSE(log->containsText("browser_failed"));
    EXPECT_EQ(app->account().views().failure(), SignInFailure::failed("sign_in_page_refused"));

    localBackendKey = right;
    browserOpensPages = true;
    EXPECT_TRUE(signInThroughBrowser());
}

TEST_F(LoopbackBackendTest, TheFixturesOwnBackendIsFoundInTheKernelsTablesAsThisUsers) {
    launch();  // the kernel's tables, not a stand-in
    EXPECT_FALSE(app->backendRefusal());
    EXPECT_TRUE(signInThroughBrowser());
}

}  // namespace
}  // namespace orvan
