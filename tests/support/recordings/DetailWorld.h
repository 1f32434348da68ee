#pragma once

// The recording page's world for pictures and benchmarks: a controller nobody signs in to, whose published
// state the caller sets, and a server library that loads one transcript page the caller writes.

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "core/service/HTTPTransport.h"
#include "os/defaults/UserDefaults.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/controller/testdata/RecordingsModelStage.h"
#include "recordings/detail/RecordingDetail.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/RecordingsScreens.h"
#include "tests/support/recordings/OfflineController.h"

namespace orvan::testing {

// Answers every request with one transcript page.
class PageTransport final : public HTTPTransport {
public:
    std::string page;
    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        co_return std::make_pair(Bytes(page.begin(), page.end()), response);
    }
};

struct DetailWorld {
    AllowBlocking allowBlocking;
    TemporaryDirectory folder;
    ManualClock clock;
    RunLoop loop{clock};
    RunLoop parser;  // where the page's Markdown is parsed: run by hand
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<PageTransport> http = std::make_shared<PageTransport>();
    std::shared_ptr<RecordingsModel> model;
    std::shared_ptr<ServerLibrary> library;
    RecordingsScreens screens;
    RecordingDetailDeps deps;
    MainNavigation navigation;
    Identity identity{"user-1", "workspace-1"};
    UUID serverID = *UUID::parse("6E9F1C0A-1B2C-4D3E-8F40-5A6B7C8D9E0F");

    explicit DetailWorld(const CopyTable* copy) {
        clock.setWall(WallTime(std::chrono::seconds(1'773'500'000)));
        model = offlineController(loop, folder.path() / "Recordings", *defaults);
        stage().now(clock.wallNow());
        screens.shown = model;
        screens.capture = model;
        screens.operations = model;
        screens.facts = model;
        screens.main = &loop;
        deps.shown = model;
        deps.operations = model;
        deps.facts = model;
        deps.main = &loop;
        deps.copy = copy;
        deps.screens = &screens;
        deps.frontAppName = [] { return std::optional<std::string>("Text Editor"); };
        deps.plainText = [](const std::string& t) { return t; };
        deps.markdownLoop = &loop;
        deps.markdownParser = &parser;
    }
    ~DetailWorld() {
        model->windDown();
        loop.runUntilIdle();
    }
    DetailWorld(const DetailWorld&) = delete;
    DetailWorld& operator=(const DetailWorld&) = delete;

    // Sets the controller's published values directly (a listed recording, a stop).
    RecordingsModelStage stage() { return RecordingsModelStage(*model); }

    // `serverID`'s transcript, given as the service's transcript page, loaded into a library the controller
    // publishes.
    void loadTranscript(const nlohmann::json& page) {
        http->page = page.dump();
        library = ServerLibrary::create(ServiceClient("https://svc.example", http, std::nullopt), 50, clock,
                                        {.loop = loop.ref(), .feedExecutor = loop.ref(), .locale = "en_US"});
        library->activate(AccessGrant::make(identity, clock.wallNow() - std::chrono::hours(1),
                                            clock.wallNow() + std::chrono::hours(1), true, std::nullopt, std::nullopt),
                          "tok");
        spawn(loop, library->loadTranscript(serverID, false, std::nullopt));
        loop.runUntilIdle();
        stage().library(library);
    }
};

}  // namespace orvan::testing
