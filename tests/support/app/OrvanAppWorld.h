#pragma once

// The app's tests' world: OrvanApp over an outside world that is all simulated (a ManualClock, in-memory
// defaults and keychain, folders in a temporary directory, a browser that records what it is asked to open, a
// backend scripted by the test), and a fixture that launches it and signs out at the end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account/session/OrvanAccount.h"
#include "app/shell/OrvanApp.h"
#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/RuntimeIdle.h"
#include "os/audio/SimulatedAudioServer.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/hotkeys/SimulatedHotkeyBackend.h"
#include "os/keychain/InMemoryKeychainBackend.h"
#include "os/loginitem/SimulatedLoginItemService.h"
#include "os/monitors/SystemConditions.h"
#include "os/paths/AppPaths.h"
#include "os/permissions/Permissions.h"
#include "tests/support/account/AccountTestSupport.h"
#include "tests/support/core/ScriptedStreamTransport.h"

namespace orvan::testing {

// Keeps the handlers the app gives it, so that a test can send the computer to sleep and wake it.
struct NoSleepWake final : SleepWakeSource {
    int observed = 0;
    std::function<void()> sleep, wake;
    void observe(std::function<void()> onSleep, std::function<void()> onWake) override {
        ++observed;
        sleep = std::move(onSleep);
        wake = std::move(onWake);
    }
};

// The desktop's own key bindings. On a real desktop a read runs programs (gsettings), so the app reads them off
// the main loop; `readsOnLoop` counts the reads made on it all the same, `answered` the reads that have returned.
// While `slow` is set a read waits before it answers (a desktop whose program takes its time).
struct WorldDesktopShortcuts final : FixedDesktopShortcuts {
    using FixedDesktopShortcuts::FixedDesktopShortcuts;
    std::optional<std::vector<Shortcut>> bindings() const override {
        if (!blockingAllowed()) readsOnLoop.fetch_add(1);
        struct Answered {
            std::atomic<int>& count;
            ~Answered() { count.fetch_add(1); }
        } answering{answered};
        while (slow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return FixedDesktopShortcuts::bindings();
    }
    mutable std::atomic<int> readsOnLoop{0};
    mutable std::atomic<int> answered{0};
    std::atomic<bool> slow{false};
};

// The outside world of the app, all of it simulated: a ManualClock, in-memory defaults and keychain, folders
// in a temporary directory, a browser that records what it is asked to open, a backend scripted by the test.
struct OrvanAppWorld {
    ManualClock clock;
    RunLoop loop{clock};
    TemporaryDirectory root;
    AppPaths paths{root.path()};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    ScriptedBackend backend;
    std::shared_ptr<InMemoryKeychainBackend> secrets = std::make_shared<InMemoryKeychainBackend>();
    AccountVault vault{std::make_shared<OrvanKeychain>(
                           std::make_shared<FileKeychain>(FileKeychain::Access::team, secrets),
                           std::make_shared<FileKeychain>(FileKeychain::Access::creatorOnly, secrets), nullptr),
                       KeychainVault::itemName(KeychainVault::kDeviceBase, "id", OrvanEnvironment::staging),
                       KeychainVault::itemName(KeychainVault::kDeviceBase, "token", OrvanEnvironment::staging)};
    std::shared_ptr<ScriptedStreamTransport> streams = std::make_shared<ScriptedStreamTransport>();
    std::shared_ptr<FakeHTTPTransport> platform = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<SimulatedAudioServer> audio = std::make_shared<SimulatedAudioServer>();
    // The app's network: the scripted backend and fakes unless a test points it elsewhere before launch.
    AccountModule::Network network{.backendURL = "https://api.example.com/",
                                   .backend = backend.transport,
                                   .streams = streams,
                                   .platform = platform};
    SimulatedNetworkPath networkPath;
    SimulatedFreeSpace freeSpace;
    NoSleepWake sleepWake;
    SimulatedHotkeyBackend* hotkeys = nullptr;  // made by the app when the launch sequence reaches it
    WorldDesktopShortcuts desktopShortcuts{std::vector<Shortcut>{}};
    ui::SimulatedWindowActivation activation;
    std::vector<std::string> opened;  // pages opened in the browser
    bool browserOpensPages = true;    // false: the desktop reports each sign-in page as not opened
    std::shared_ptr<SimulatedLoginItemService> loginItem = std::make_shared<SimulatedLoginItemService>();
    int frontAppWatches = 0;
    int quits = 0;
    // Where answers and results are sent beside copying (the desktop's when none is set before launch).
    std::function<std::unique_ptr<ShareServices>()> share;
    // The local backend fixture's key, which its sign-in pages ask for (LocalBackendAppFixture sets it): read by
    // the app at each hand-off.
    std::optional<std::string> localBackendKey;

    OrvanApp::Options options() {
        OrvanApp::Options made{
            .clock = clock,
            .loop = loop,
            .defaults = *defaults,
            .paths = paths,
            .appGroup = "group.test",
            .home = root.path(),
            .openURL =
                [this](const URL& url) {
                    opened.push_back(url.str());
                    return true;
                },
            .openSignInPage =
                [this](const URL& url, std::function<void()> notOpened) {
                    opened.push_back(url.str());
                    if (!browserOpensPages) loop.post(std::move(notOpened));
                    return true;
                },
            .placement = {OrvanEnvironment::staging, root.path() / "Orvan", {root.path() / "apps"}, 1000},
            .production = false,
            .vault = vault,
            .network = network,
            .desktop = OrvanApp::Desktop{
                .networkPath = networkPath,
                .freeSpace = freeSpace,
                .sleepWake = sleepWake,
                .hotkeys =
                    [this] {
                        auto backend = std::make_unique<SimulatedHotkeyBackend>();
                        hotkeys = backend.get();
                        return backend;
                    },
                .desktopShortcuts = desktopShortcuts,
                .desktopName = "",
                .startProgram = [](const std::vector<std::string>&) { return false; },
                .loginItem = loginItem,
                .permissions = std::make_shared<SimulatedPermissionsProbe>(),
                .audio = audio,
                .activation = activation,
                .watchFrontApp = [this] { ++frontAppWatches; },
                .showAlert = [](std::string_view, std::string_view) {},
                .quit = [this] { ++quits; },
                .share = share,
            }};
        if (localBackendKey) made.localBackendKey = [this] { return localBackendKey; };
        return made;
    }

    void saveDeviceToken(const std::string& token) {
        secrets->write(vault.deviceToken.service, "token", toBytes(token));
        backend.sessions[token] = {200, sessionReply("acme", "u1")};
    }
};

struct OrvanAppFixture : ::testing::Test, OrvanAppWorld {
    std::unique_ptr<OrvanApp> app;

    void TearDown() override {
        // Signing out ends the account's streams and the jobs they report, so nothing is left in flight.
        if (app && app->account().account()->phase() == AccountPhase::signedIn) {
            auto out = spawn(loop, app->account().account()->signOut());
            loop.driveWhile([&out] { return !out.isDone(); });
            loop.runUntilIdle();
        }
        // As the app's main does: the modules wind down first, then go without running the loop.
        if (app) app->windDown();
        app.reset();
        afterAppEnded();
        // As main does: work the app left on the runtime's threads (removing its made files at sign-out,
        // pruning) ends and comes back to the loop before the loop is drained, so nothing of it is left over.
        waitForIdleRuntime(std::chrono::seconds(10));
        loop.runUntilIdle();
        for (QWidget* top : QApplication::topLevelWidgets()) top->close();
    }
    // Runs once the app is gone, before the loop is drained: work the app cancelled as it ended may still have
    // to come back to the loop from other threads.
    virtual void afterAppEnded() {}

    void launch() {
        app = std::make_unique<OrvanApp>(options());
        app->launch();
        settle();
    }
    // Runs the loop, waiting for the work done off it (the keychain read), until the account has settled.
    void settle() {
        loop.driveWhile([this] { return app->account().account()->phase() == AccountPhase::restoring; });
        const auto& refresh = app->account().account()->refreshTask();
        if (refresh.valid()) loop.driveWhile([&refresh] { return !refresh.isDone(); });
        loop.runUntilIdle();
    }
    // Runs Qt's events and the app's loop until `done`, at most `limit` of wall time; false when it never came.
    template <class Done>
    bool settleUntil(Done done, std::chrono::steady_clock::duration limit = std::chrono::seconds(2)) {
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            QApplication::processEvents();
            loop.runUntilIdle();
        }
        return true;
    }
};

}  // namespace orvan::testing
