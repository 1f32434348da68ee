#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "account/session/OrvanAccount.h"
#include "account/views/AccountViewSource.h"
#include "base/async/Clock.h"
#include "base/async/RepeatingTimer.h"
#include "core/service/HTTPTransport.h"
#include "core/service/StreamTransport.h"
#include "os/http/HTTP.h"
#include "os/keychain/InMemoryKeychainBackend.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/app/OrvanAppWorld.h"
#include "ui/qt/SingleInstance.h"

namespace orvan::testing {

// Moves a ManualClock on with real time, in steps of 10 ms, for as long as it lives: the local backend fixture
// answers in real time, and the app's own pacing (how often a streaming answer is reported) follows its clock.
class RealTimePacer {
public:
    explicit RealTimePacer(ManualClock& clock)
        : thread_([&clock](std::stop_token stop) {
              auto last = std::chrono::steady_clock::now();
              while (!stop.stop_requested()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  const auto now = std::chrono::steady_clock::now();
                  clock.advance(std::chrono::duration_cast<Duration>(now - last));
                  last = now;
              }
          }) {}

private:
    std::jthread thread_;
};

// An app whose account backend and platform are the local backend fixture, answering from `script`, with the
// app's clock moved on in real time.
struct LocalBackendAppFixture : OrvanAppFixture {
    LocalBackend local;
    RealTimePacer pacer{clock};
    std::shared_ptr<InMemoryKeychainBackend> recordingsSecrets = std::make_shared<InMemoryKeychainBackend>(true);

    explicit LocalBackendAppFixture(nlohmann::json script) : script_(std::move(script)) {}

    void SetUp() override {
        local.start();
        local.useScript(script_);
        localBackendKey = local.key();
        network = AccountModule::Network{.backendURL = local.origin() + "/",
                                         .backend = sharedTransport(),
                                         .streams = sharedStreamTransport(),
                                         .platform = sharedTransport(),
                                         .platformStreams = sharedStreamTransport()};
    }
    void TearDown() override {
        OrvanAppFixture::TearDown();
        EXPECT_EQ(local.violations(), std::vector<std::string>{});
        local.stop();
    }

    // Requests the app's stores cancelled as it ended are finished on the HTTP engines' threads, which then hand
    // their tasks back to the loop: drive it until they have, or those tasks would wait on a loop that goes.
    void afterAppEnded() override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The last transfer may end without handing anything back to the loop: a timer on the paced clock wakes
        // it to look again, so the wait ends by its deadline whatever happens.
        RepeatingTimer looking(loop, clock, std::chrono::milliseconds(50), [] {});
        looking.start();
        loop.driveWhile([&] {
            return HTTPSession::shared().activeTransfers() + URLSessionStreamTransport::session().activeTransfers() >
                       0 &&
                   std::chrono::steady_clock::now() < deadline;
        });
    }

    // Launches the app with a keychain for the recordings' key, so that its recordings controller takes up the
    // account once it signs in; a launch after the app ended finds the key (and the recordings) of the one before.
    void launchWithRecordings() {
        OrvanApp::Options o = options();
        o.recordingsKeychain = [secrets = recordingsSecrets] {
            return std::make_shared<OrvanKeychain>(
                std::make_shared<FileKeychain>(FileKeychain::Access::team, secrets),
                std::make_shared<FileKeychain>(FileKeychain::Access::creatorOnly, secrets), nullptr);
        };
        app = std::make_unique<OrvanApp>(o);
        app->launch();
        settle();
    }

    // Signs in as the person does: the browser opens the sign-in page and follows its redirect back to the app's
    // link. True once the account is signed in.
    bool signInThroughBrowser() {
        const std::size_t pages = opened.size();
        app->account().views().beginSignIn(false);
        if (!driveFor([this, pages] { return opened.size() == pages; })) return false;
        return finishSignInInBrowser();
    }

    // The browser follows the sign-in page it opened last back to the app's link. True once the account is
    // signed in.
    bool finishSignInInBrowser() {
        auto follow = [](std::string page) -> Task<std::optional<std::string>> {
            HTTPRequest request;
            request.url = std::move(page);
            auto [body, response] = co_await sharedTransport()->send(std::move(request));
            co_return response.headers.value("Location");
        };
        auto handle = spawn(loop, follow(opened.back()));
        loop.driveWhile([&handle] { return !handle.isDone(); });
        const std::optional<std::string> callback = handle.wait();
        if (!callback) return false;
        app->receive(ui::Handover{.links = {*callback}, .activation = {}});
        driveFor([this] { return app->account().account()->phase() == AccountPhase::signingIn; });
        settle();
        return app->account().account()->phase() == AccountPhase::signedIn;
    }

    // Drives the loop while `keepGoing` holds, for at most 60 seconds of real time (the fixture runs on it; a
    // sanitized build on a loaded machine takes several times the few seconds these steps need).
    bool driveFor(const std::function<bool()>& keepGoing) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        loop.driveWhile([&] { return keepGoing() && std::chrono::steady_clock::now() < deadline; });
        loop.runUntilIdle();
        return !keepGoing();
    }

private:
    nlohmann::json script_;
};

}  // namespace orvan::testing
