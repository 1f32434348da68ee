/*
 * Checks CanvasModel and canvasToolPrices against in-memory defaults and a run loop on a manual
 * clock. A test fills a Services struct with just the hooks it needs, makes a model from it, calls
 * the model or its delegate, and reads back the route, reader, failure text or view. Delegate
 * operations are tasks that report trouble by throwing CanvasHostError, and the fixture turns that
 * into a code to compare. Models in one test share the fixture's defaults, which is how a route
 * saved by one is found by the next. The two tests that need a live page skip themselves when the
 * web engine cannot run.
 */
#include "canvas/model/CanvasModel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "canvas/web/CanvasWebView.h"
#include "core/platform/TurnRecords.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/RunTask.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempTree.h"
#include "tests/support/canvas/WebTesting.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowScene.h"

namespace orvan {
namespace {

using nlohmann::json;

class CanvasModelTest : public ::testing::Test {
protected:
    // Each call makes a separate Services over the same loop and defaults, so a second model
    // stands for another window of the same app. pageRoot stays unset: a test that wants a page
    // must set it before calling ensureView.
    std::shared_ptr<CanvasModel::Services> services() {
        auto s = std::make_shared<CanvasModel::Services>();
        s->loop = &loop;
        s->defaults = defaults.get();
        return s;
    }
    // The code an owner operation of the model failed with; none when it succeeded.
    template <class T>
    std::optional<std::string> failure(Task<T> task) {
        // The task's value is dropped, and only CanvasHostError becomes a code; another exception
        // leaves the helper and fails the test.
        try {
            testing::runTask(loop, std::move(task));
        } catch (const CanvasHostError& error) {
            return error.code;
        }
        return std::nullopt;
    }

    // Declared before the loop, which is constructed from it and destroyed before it.
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
};

TEST_F(CanvasModelTest, StartsFromTheWindowsRouteThenTheSavedOneThenHome) {
    EXPECT_EQ(CanvasModel(std::nullopt, services()).route(), (json{{"view", "home"}, {"tab", "library"}}));
    // Written as raw JSON bytes under the default routeKey, so this also fixes the stored format:
    // changing the key or encoding would lose the routes already saved.
    const std::string saved = R"({"view":"canvas","canvasId":"c1"})";
    defaults->set("orvan.canvas.route.v1", Bytes(saved.begin(), saved.end()));
    EXPECT_EQ(CanvasModel(std::nullopt, services()).canvasID(), "c1");
    // The window's own text wins although c1 is still saved.
    EXPECT_EQ(CanvasModel(std::string(R"({"view":"canvas","canvasId":"c2"})"), services()).canvasID(), "c2");
    // A window's route that does not read keeps the library home, not the saved route.
    EXPECT_EQ(CanvasModel(std::string("{nope"), services()).route(), (json{{"view", "home"}, {"tab", "library"}}));
    // This text is valid JSON but has no view. The result is no canvas at all, so the saved c1 is
    // not used as a fallback here either.
    EXPECT_EQ(CanvasModel(std::string(R"({"tab":"x"})"), services()).canvasID(), std::nullopt);
}

TEST_F(CanvasModelTest, ShowingARouteSavesItAndAReaderHidesTheCanvas) {
    CanvasModel model(std::nullopt, services());
    int changes = 0;
    auto watching = model.changes().observe([&] { ++changes; });
    model.showCanvas({{"view", "canvas"}, {"canvasId", "c3"}});
    EXPECT_EQ(model.canvasID(), "c3");
    EXPECT_EQ(CanvasModel(std::nullopt, services()).canvasID(), "c3");  // the next window starts there
    model.showReader("published-page", std::nullopt);
    // The reader takes precedence: canvasID must be empty while a published page shows, or the
    // window would report two things open.
    EXPECT_EQ(model.canvasID(), std::nullopt);
    EXPECT_EQ(model.reader(), "published-page");
    // One notification for showCanvas and one for showReader. The model made in between has its
    // own Observable and adds nothing.
    EXPECT_EQ(changes, 2);
}

TEST_F(CanvasModelTest, WithoutThePageFilesTheSectionSaysSo) {
    CanvasModel model(std::nullopt, services());
    // services() leaves pageRoot empty, which means a build without the page; the failure text is
    // set by this call.
    EXPECT_EQ(model.ensureView(), nullptr);
    EXPECT_EQ(model.failure(), CanvasModel::missingText);
}

// Run as root without the web engine's sandbox switches, the section says why instead of starting the engine,
// which would end the app.
TEST_F(CanvasModelTest, AsRootWithoutTheSandboxSwitchesTheSectionSaysWhy) {
    testing::ScopedEnv sandbox("QTWEBENGINE_DISABLE_SANDBOX", nullptr);
    // The variable is set but lacks --no-sandbox, so its mere presence must not count as the
    // switch.
    testing::ScopedEnv flags("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // For an ordinary user there is no refusal whatever the environment holds, so the remaining
    // checks have nothing to test.
    if (::geteuid() != 0) {
        EXPECT_EQ(webEngineRefusal(), std::nullopt);
        return;
    }
    // Fatal on purpose: with no refusal, ensureView below would go on to start the engine as root
    // and end the test program.
    ASSERT_TRUE(webEngineRefusal());
    // An existing page root gets the model past the missing-page case, so the failure compared
    // below is the refusal and not missingText.
    testing::TempTree page;
    auto s = services();
    s->pageRoot = page.root();
    CanvasModel model(std::nullopt, s);
    EXPECT_EQ(model.ensureView(), nullptr);
    EXPECT_EQ(model.failure(), webEngineRefusal());
    {
        // The inner block restores this variable at its end, so that the flag below is tested as
        // the only switch present.
        testing::ScopedEnv off("QTWEBENGINE_DISABLE_SANDBOX", "1");
        EXPECT_EQ(webEngineRefusal(), std::nullopt);
    }
    testing::ScopedEnv noSandbox("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    EXPECT_EQ(webEngineRefusal(), std::nullopt);
}

TEST_F(CanvasModelTest, NavigationTargetsReachTheWindowTheAppLinksOrNothing) {
    auto s = services();
    std::vector<std::string> links, chats;
    int settings = 0, account = 0;
    s->openAppLink = [&](const std::string& link) { links.push_back(link); };
    s->openChat = [&](WindowScene&, const std::string& id) { chats.push_back(id); };
    s->showSettings = [&] { ++settings; };
    s->openAccount = [&] { ++account; };
    SceneServices sceneServices;
    sceneServices.loop = &loop;
    sceneServices.defaults = defaults.get();
    // The factory holds its own share of the services. Targets that change the section need a
    // scene around the model, so this test lets WindowScene make it.
    sceneServices.makeCanvas = [s](const std::optional<std::string>& route) {
        return std::make_unique<CanvasModel>(route, s);
    };
    auto scene = WindowScene::make(UUID::random(), std::nullopt, false, sceneServices);
    // The cast holds because makeCanvas above returns nothing but CanvasModel.
    auto& model = static_cast<CanvasModel&>(scene->canvas());
    auto delegate = model.delegate();

    // Wrong-typed or unknown targets change nothing.
    for (const json& target : {json{{"kind", "chat"}, {"id", 7}}, json{{"kind", 3}}, json{{"kind", "elsewhere"}},
                               json{{"kind", "recording"}, {"id", "not-a-uuid"}}, json::array()})
        delegate->openTarget(target);
    // The malformed recording id counts here too: it is rejected before a link is built.
    EXPECT_TRUE(links.empty());
    EXPECT_TRUE(chats.empty());
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::chat);

    delegate->openTarget({{"kind", "canvas"}, {"id", "c9"}});
    EXPECT_EQ(model.canvasID(), "c9");
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::canvas);
    delegate->openTarget({{"kind", "chat"}, {"id", "ses-1"}});
    EXPECT_EQ(chats, std::vector<std::string>{"ses-1"});
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
    // The id goes in with capitals and comes out in lower case, so links for one recording are
    // spelled the same however the page wrote the id.
    delegate->openTarget({{"kind", "recording"}, {"id", "5C1B7C3E-2F0A-4D7E-9A61-0B1C2D3E4F50"}});
    EXPECT_EQ(links, std::vector<std::string>{"orvan://recording/5c1b7c3e-2f0a-4d7e-9a61-0b1c2d3e4f50"});
    delegate->openTarget({{"kind", "published"}, {"slug", "launch"}});
    // The published page replaces c9, so reader is set and canvasID is empty.
    EXPECT_EQ(model.reader(), "launch");
    EXPECT_EQ(model.canvasID(), std::nullopt);
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::canvas);
    delegate->openTarget({{"kind", "settings"}});
    delegate->openTarget({{"kind", "account"}});
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(account, 1);
    // A page route is shown and saved like one the app asks for.
    delegate->handleEvent("route", {{"route", {{"view", "canvas"}, {"canvasId", "c10"}}}});
    // This also shows that a canvas route closes the reader left open by the "launch" target.
    EXPECT_EQ(model.canvasID(), "c10");
    EXPECT_EQ(CanvasModel(std::nullopt, services()).canvasID(), "c10");
}

TEST_F(CanvasModelTest, ToolPricesCarryThePricedTiersInEuros) {
    ToolPrices prices;
    // Prices are decimal strings per thousand: "1500" gives 1500 / 1000 = 1.5 for each. "x" is no
    // number, so ultra is left out, and lite is left out because it is not a tier the page knows.
    prices.researchEURPerThousand = {{"pro", "1500"}, {"ultra", "x"}, {"lite", "1"}};
    EXPECT_EQ(canvasToolPrices(prices),
              (json{{"currency", "EUR"}, {"research", {{"pro", {{"amount", 1.5}, {"minutes", {2, 10}}}}}}}));
    // Without prices, research is still present as an empty object.
    EXPECT_EQ(canvasToolPrices(ToolPrices{}), (json{{"currency", "EUR"}, {"research", json::object()}}));

    auto s = services();
    std::optional<ToolPrices> loaded;
    int loads = 0;
    // Returns whatever `loaded` holds at the time of the call, so the test can go from no prices
    // to prices without replacing the hook.
    s->toolPrices = [&]() -> Task<std::optional<ToolPrices>> {
        ++loads;
        co_return loaded;
    };
    CanvasModel model(std::nullopt, s);
    EXPECT_EQ(failure(model.delegate()->toolPrices()), "PRICES_UNAVAILABLE");
    loaded = ToolPrices{{{"ultra", "2500"}}, 0};
    EXPECT_EQ(testing::runToIdle(loop, model.delegate()->toolPrices())["research"]["ultra"]["amount"], 2.5);
    // The failed first load is not remembered: the second request asks the hook again and
    // succeeds.
    EXPECT_EQ(loads, 2);
}

TEST_F(CanvasModelTest, FolderAttachNeedsATargetAndFolderWork) {
    CanvasModel model(std::nullopt, services());
    // No folder host is set in this test, yet the missing target is what gets reported, so the
    // target is checked before the host.
    EXPECT_EQ(failure(model.delegate()->attachFolder(std::nullopt, std::nullopt)), "INVALID_SOURCE_SCOPE");
    EXPECT_EQ(failure(model.delegate()->attachFolder("node-1", std::nullopt)), "LOCAL_EXECUTION_UNAVAILABLE");
    EXPECT_EQ(failure(model.delegate()->relinkFolder("s1")), "LOCAL_EXECUTION_UNAVAILABLE");
    // Without a page there is nothing to download through.
    EXPECT_EQ(failure(model.delegate()->download("/api/v1/canvases/c1/export", std::nullopt)), "HOST_UNAVAILABLE");
}

// A page no section shows ends after a while, giving the web engine's renderer back; shown again, a new one
// starts. A showing meanwhile keeps it.
TEST_F(CanvasModelTest, APageNoSectionShowsEndsAfterAWhile) {
    if (!testing::webReady()) GTEST_SKIP() << "no X server for the web engine";
    auto s = services();
    // A small test page from the source tree stands in for the real page files.
    s->pageRoot = std::filesystem::path(ORVAN_SOURCE_ROOT) / "canvas/web/testdata";
    CanvasModel model(std::nullopt, s);
    model.sectionShown();
    ASSERT_NE(model.ensureView(), nullptr);
    model.sectionHidden();
    // Lets the work started by hiding reach its wait before the clock moves; a wait that began
    // after the advance would count from the later time.
    loop.runUntilIdle();
    // 29 of the 30 seconds: one second short, the page must still exist.
    clock.advance(CanvasModel::keptHidden - std::chrono::seconds(1));
    loop.runUntilIdle();
    EXPECT_NE(model.view(), nullptr);
    model.sectionShown();  // back in time: kept for as long as it shows
    // 90 more seconds pass the end of the first wait, so a wait begun before the section came back
    // must not end the page.
    clock.advance(CanvasModel::keptHidden * 3);
    loop.runUntilIdle();
    EXPECT_NE(model.view(), nullptr);

    model.sectionHidden();
    loop.runUntilIdle();
    // The second hiding starts a full new 30 seconds; time hidden earlier does not count towards
    // it.
    clock.advance(CanvasModel::keptHidden);
    loop.runUntilIdle();
    EXPECT_EQ(model.view(), nullptr);
    model.sectionShown();
    EXPECT_NE(model.ensureView(), nullptr);
}

// The page's own bridge fetches the file; the person picks where it goes.
TEST_F(CanvasModelTest, ADownloadIsNamedByItsTypeSavedWhereChosenAndCancelledQuietly) {
    if (!testing::webReady()) GTEST_SKIP() << "no X server for the web engine";
    testing::TempTree folder;
    auto transport = std::make_shared<testing::FakeHTTPTransport>();
    auto s = services();
    s->pageRoot = std::filesystem::path(ORVAN_SOURCE_ROOT) / "canvas/web/testdata";
    s->bridge.main = &loop;
    s->bridge.backend = "http://127.0.0.1:8090/";
    s->bridge.transport = transport;
    s->bridge.token = []() -> Task<std::optional<std::string>> { co_return std::string("device-token"); };
    std::vector<std::string> suggested;
    // The chooser reads this by reference, and the test changes it between downloads: a writable
    // path, then none for a cancel, then a path in a folder that doesn't exist.
    std::optional<std::filesystem::path> place = folder / "saved.md";
    s->chooseSaveFile = [&](std::string name) -> Task<std::optional<std::filesystem::path>> {
        suggested.push_back(name);
        co_return place;
    };
    std::vector<UUID> listening;
    // Keeps the ids and drops the callbacks: the test checks registration, not delivery of events.
    s->addListener = [&](const UUID& id, CanvasModel::Services::EventListener) { listening.push_back(id); };
    s->removeListener = [&](const UUID& id) { std::erase(listening, id); };
    CanvasModel model(std::nullopt, s);
    ASSERT_NE(model.ensureView(), nullptr);
    EXPECT_EQ(listening.size(), 1u);  // the page hears the account's events while it exists

    transport->reply(200, "# Trip\n", {{"Content-Type", "text/markdown; charset=utf-8"}});
    EXPECT_EQ(failure(model.delegate()->download("/api/v1/canvases/c1/export", std::nullopt)), std::nullopt);
    {
        // Permits the blocking file read within this block only.
        AllowBlocking reading;
        EXPECT_EQ(readFile(*place, 100), Bytes({'#', ' ', 'T', 'r', 'i', 'p', '\n'}));
    }
    transport->reply(200, "x", {{"Content-Type", "application/x-unknown"}});
    place.reset();  // cancelled: no file, no error
    EXPECT_EQ(failure(model.delegate()->download("/api/v1/canvases/c1/export", std::nullopt)), std::nullopt);
    // `place` is still empty, so this download is cancelled as well; what matters is the name
    // offered.
    transport->reply(200, "x", {{"Content-Type", "application/pdf"}});
    EXPECT_EQ(failure(model.delegate()->download("/api/v1/canvases/c1/export", "../.notes\x01.pdf")), std::nullopt);
    // Markdown gives canvas.md despite its charset parameter, and an unknown type falls back to
    // canvas.txt. The page's own name loses its directory part, leading dot and control character:
    // "../.notes\x01.pdf" becomes "notes.pdf".
    EXPECT_EQ(suggested, (std::vector<std::string>{"canvas.md", "canvas.txt", "notes.pdf"}));
    transport->reply(404, "{}", {{"Content-Type", "application/json"}});
    EXPECT_EQ(failure(model.delegate()->download("/api/v1/canvases/c1/export", std::nullopt)), "DOWNLOAD_FAILED");
    // The parent folder does not exist and is not created, so the fetch succeeds and the write
    // fails, which has its own code.
    place = folder / "missing/saved.md";
    transport->reply(200, "x", {{"Content-Type", "text/plain"}});
    EXPECT_EQ(failure(model.delegate()->download("/api/v1/canvases/c1/export", std::nullopt)), "SAVE_FAILED");

    // Detached, the page and its listener are gone; shown again, a new page starts.
    model.detach();
    EXPECT_EQ(model.view(), nullptr);
    EXPECT_TRUE(listening.empty());
    EXPECT_NE(model.ensureView(), nullptr);
    // One listener again, not two: the old page's registration went with it.
    EXPECT_EQ(listening.size(), 1u);
}

}  // namespace
}  // namespace orvan
