// A backend on this computer's loopback is asked nothing unless its listener is this user's program.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/OtherUsersListener.h"
#include "tests/support/app/LocalBackendAppFixture.h"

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

    std::atomic<uid_t> holder = 65534;
    std::vector<std::pair<std::string, std::string>> alerts;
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
    EXPECT_GE(other.accepted(), 1);
    EXPECT_EQ(other.received(), "");
}

TEST_F(LoopbackBackendTest, TheFixturesOwnBackendIsFoundInTheKernelsTablesAsThisUsers) {
    launch();  // the kernel's tables, not a stand-in
    EXPECT_FALSE(app->backendRefusal());
    EXPECT_TRUE(signInThroughBrowser());
}

}  // namespace
}  // namespace orvan
