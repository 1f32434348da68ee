// The canvas host's speed goals.
// - Fetch: a 32 MiB "fetch" through the bridge and the request proxy (the page's message in, the reply with its
//   base64 body out and written as the web channel sends it) from a server on 127.0.0.1, against a plain libcurl
//   GET of the same bytes, interleaved (goal: within 3×).
// On a private X server with the web engine (skipped without Xvfb):
// - PageLoad: the project's page loaded cold (a new view and profile) to its "ready", against a blank page that
//   says "ready" at once, loaded the same way (same profile kind, schemes, boot scripts and bridge), interleaved
//   (goal: within 1.5×).
// - RouteChange: "showCanvas" with a new route until the page has drawn it (two animation frames after its DOM
//   changed, as the page reports) (goal: under 100 ms).
// - Progress: local progress pushed at 20 ticks a second into four pages as the app pushes it (written once,
//   handed to each page), the main thread's processor time per tick above the same pages at rest (goal: under
//   0.5 ms).

#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LoopbackBody.h"
#include "base/async/RunLoop.h"
#include "canvas/bridge/CanvasBridge.h"
#include "canvas/bridge/CanvasPreviews.h"
#include "canvas/web/CanvasWebView.h"
#include "canvas/web/EngineSanitizerDefaults.h"
#include "core/service/HTTPTransport.h"
#include "tests/support/canvas/FakeCanvasOwner.h"
#include "tests/support/canvas/WebDisplay.h"

namespace orvan {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
constexpr std::int64_t kFetchBytes = 32 << 20;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double threadCPUms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The page's owner: marks the view ready when the page says so, and counts the page's "painted" reports.
struct Owner {
    std::shared_ptr<testing::FakeCanvasOwner> fake = std::make_shared<testing::FakeCanvasOwner>();
    CanvasWebView* view = nullptr;
    bool ready = false;
    int painted = 0;
    int changed = 0;
    Owner() {
        fake->onEvent = [this](const std::string& name, const json& body) {
            if (name == "ready") {
                ready = true;
                if (view) view->markReady();
            }
            if (name == "console" && body.value("message", "") == "painted") ++painted;
            if (name == "console" && body.value("message", "") == "changed") ++changed;
        };
    }
};

std::size_t curlWrite(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void BM_Fetch32MiB(benchmark::State& state) {
    bench::GeneratingServer server(kFetchBytes);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    RunLoop& loop = RunLoop::main();
    Owner owner;
    CanvasBridge::Services services;
    services.main = &loop;
    services.backend = base;
    // As the app gives it: the shared session, read up to the bridge's limit.
    services.transport = std::make_shared<URLSessionTransport>(HTTPSession::shared(), CanvasBridge::bodyLimit);
    services.token = []() -> Task<std::optional<std::string>> { co_return std::string("device-token"); };
    auto bridge = std::make_shared<CanvasBridge>(std::make_shared<CanvasPreviews>(), services);
    bridge->setDelegate(owner.fake);
    const json message = {{"op", "fetch"}, {"method", "GET"}, {"path", "/api/v1/canvases/c1/export"}};
    CURL* curl = curl_easy_init();
    double bridgeMs = 0;
    double curlMs = 0;
    std::size_t bodies = 0;
    for (auto _ : state) {
        std::string plain;
        curl_easy_setopt(curl, CURLOPT_URL, (base + "api/v1/canvases/c1/export").c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curlWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &plain);
        auto start = Clock::now();
        curl_easy_perform(curl);
        curlMs += msSince(start);

        start = Clock::now();
        bool done = false;
        std::string sent;
        std::string failed;
        bridge->receive(CanvasMessageSource{true, "orvan-canvas"}, message,
                        [&](std::optional<json> value, std::optional<std::string> code) {
                            // What the channel hands the page: the reply written out.
                            sent = value ? CanvasBridge::replyText(*value) : std::string();
                            failed = code.value_or("");
                            done = true;
                        });
        loop.driveWhile([&] { return !done; });
        bridgeMs += msSince(start);
        if (!failed.empty()) state.SkipWithError(("the fetch failed: " + failed).c_str());
        bodies += sent.size() > static_cast<std::size_t>(kFetchBytes) && plain.size() == kFetchBytes ? 1 : 0;
        benchmark::DoNotOptimize(sent.data());
    }
    curl_easy_cleanup(curl);
    const double n = static_cast<double>(state.iterations());
    state.counters["bridge_ms"] = bridgeMs / n;
    state.counters["curl_ms"] = curlMs / n;
    state.counters["ratio"] = bridgeMs / curlMs;
    state.counters["whole_bodies"] = static_cast<double>(bodies) / n;
}
BENCHMARK(BM_Fetch32MiB)->Unit(benchmark::kMillisecond)->Iterations(8);

// ---- on the web engine ----

std::filesystem::path projectPage() { return std::filesystem::path(ORVAN_SOURCE_ROOT) / "canvas" / "page"; }

// A page that says "ready" as soon as its script runs, and nothing else.
std::filesystem::path blankPage() {
    static const std::filesystem::path root = [] {
        std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("orvan-blank-page-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "host.html") << "<!doctype html><html><head><meta charset=\"utf-8\">"
                                               "<script src=\"orvan-canvas.js\" defer></script></head>"
                                               "<body><main id=\"app\"></main></body></html>";
        std::ofstream(folder / "orvan-canvas.js") << "window.orvanEvents.postMessage({ event: \"ready\" });\n";
        return folder;
    }();
    return root;
}

CanvasBoot signedInBoot(json route) {
    CanvasBoot boot;
    boot.route = std::move(route);
    boot.session = {{"user", {{"id", "u-ada"}, {"display_name", "Ada"}}}};
    boot.appearance = {{"theme", "light"}, {"textSize", "default"}};
    boot.publicOrigin = "https://orvan.app";
    return boot;
}

struct Page {
    std::unique_ptr<Owner> owner = std::make_unique<Owner>();
    std::unique_ptr<CanvasWebView> view;

    Page(const std::filesystem::path& root, const std::string& backend) {
        CanvasBridge::Services services;
        services.main = &RunLoop::main();
        services.backend = backend;
        services.transport = sharedTransport();
        view = std::make_unique<CanvasWebView>(root, signedInBoot({{"view", "home"}, {"tab", "library"}}), owner->fake,
                                               services);
        owner->view = view.get();
        view->widget()->resize(900, 640);
        view->widget()->show();
    }
    ~Page() { view->widget()->hide(); }
};

bool waitFor(const std::function<bool()>& done, int ms = 30000) { return testing::waitForWeb(done, ms); }

// A server that answers every request with an empty library.
struct EmptyLibrary {
    bench::GeneratingServer server{0};
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/"; }
};

void BM_PageLoadToReady(benchmark::State& state) {
    EmptyLibrary library;
    {
        Page warm(projectPage(), library.base());  // the engine's own start, once
        waitFor([&] { return warm.owner->ready; });
    }
    double pageMs = 0;
    double blankMs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        {
            Page blank(blankPage(), library.base());
            if (!waitFor([&] { return blank.owner->ready; })) state.SkipWithError("the blank page never said ready");
            blankMs += msSince(start);
        }
        start = Clock::now();
        {
            Page page(projectPage(), library.base());
            if (!waitFor([&] { return page.owner->ready; })) state.SkipWithError("the page never said ready");
            pageMs += msSince(start);
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["page_ms"] = pageMs / n;
    state.counters["blank_ms"] = blankMs / n;
    state.counters["ratio"] = pageMs / blankMs;
}
BENCHMARK(BM_PageLoadToReady)->Unit(benchmark::kMillisecond)->Iterations(10);

// Tells the page's owner "changed" when the page's content next changes and "painted" two animation frames
// later, over the web channel as the page's other events go.
const char* kPaintWatch = R"(
new MutationObserver(function () {
  console.error("changed");
  requestAnimationFrame(function () { requestAnimationFrame(function () { console.error("painted"); }); });
}).observe(document.getElementById("app"), { childList: true, subtree: true });
)";

// Drives Qt's loop and the main run loop until `done`, for at most `ms`, taking each event as it comes. Qt's
// own waits sleep 10 ms between looks, and the engine's browser side runs on this thread: a sleeping main
// thread holds the page's frames back, so those waits measure their own sleeps.
bool waitAwake(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;  // wakes the loop for the run loop's work, which posts no Qt event here
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    for (;;) {
        RunLoop::main().runUntilIdle();
        if (done()) return true;
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void BM_RouteChangePainted(benchmark::State& state) {
    EmptyLibrary library;
    Page page(projectPage(), library.base());
    waitFor([&] { return page.owner->ready; });
    QTest::qWait(300);
    QWebEnginePage* web = static_cast<QWebEngineView*>(page.view->widget())->page();
    web->runJavaScript(QString::fromUtf8(kPaintWatch));
    double worst = 0;
    double total = 0;
    double dom = 0;
    double roundTrip = 0;
    double eventTrip = 0;
    int changes = 0;
    for (auto _ : state) {
        // The floor: a script that does nothing, there and back.
        bool back = false;
        auto asked = Clock::now();
        web->runJavaScript(QStringLiteral("0"), [&](const QVariant&) { back = true; });
        waitAwake([&] { return back; }, 5000);
        roundTrip += msSince(asked);
        // The page's events reach the app over the web channel: one there and back, for comparison.
        const int told = page.owner->changed;
        const auto pinged = Clock::now();
        web->runJavaScript(QStringLiteral("console.error('changed')"));
        waitAwake([&] { return page.owner->changed > told; }, 5000);
        eventTrip += msSince(pinged);
        const int changedBefore = page.owner->changed;
        const int paintedBefore = page.owner->painted;
        const json route = changes % 2 == 0 ? json{{"view", "canvas"}, {"canvasId", "c" + std::to_string(changes)}}
                                            : json{{"view", "home"}, {"tab", "library"}};
        const auto start = Clock::now();
        page.view->callHost("showCanvas", {{"route", route}});
        if (!waitAwake([&] { return page.owner->changed > changedBefore; }, 5000)) state.SkipWithError("no change");
        dom += msSince(start);
        if (!waitAwake([&] { return page.owner->painted > paintedBefore; }, 5000)) state.SkipWithError("never painted");
        const double ms = msSince(start);
        worst = std::max(worst, ms);
        total += ms;
        ++changes;
        QTest::qWait(100);  // the note of the failed library load settles
    }
    state.counters["mean_ms"] = total / changes;
    state.counters["dom_ms"] = dom / changes;
    state.counters["script_round_trip_ms"] = roundTrip / changes;
    state.counters["event_to_app_ms"] = eventTrip / changes;
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_RouteChangePainted)->Unit(benchmark::kMillisecond)->Iterations(20);

json progressOfFourRuns(int tick) {
    json runs = json::array();
    for (int i = 0; i < 4; ++i)
        runs.push_back({{"job_id", "job-" + std::to_string(i)},
                        {"stage", "answering"},
                        {"step", tick},
                        {"text", std::string(2000, static_cast<char>('a' + i))}});
    return {{"runs", runs}, {"updated", tick}};
}

// Lets the loop sleep until its next event for `ms`, as the app's loop does between ticks (Qt's own wait
// wakes every 10 ms), then drains the main run loop.
void restFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    RunLoop::main().runUntilIdle();
}

void BM_ProgressIntoFourPages(benchmark::State& state) {
    EmptyLibrary library;
    constexpr int kTicks = 100;  // 5 s at 20 a second
    // The loop's own cost of waking for the ticks, with no page.
    double floor = threadCPUms();
    for (int tick = 0; tick < kTicks; ++tick) restFor(50);
    floor = threadCPUms() - floor;
    std::vector<std::unique_ptr<Page>> pages;
    for (int i = 0; i < 4; ++i) pages.push_back(std::make_unique<Page>(projectPage(), library.base()));
    waitFor([&] { return std::all_of(pages.begin(), pages.end(), [](const auto& p) { return p->owner->ready; }); });
    QTest::qWait(500);
    double writeCPU = 0;
    const auto run = [&](bool push, double& pushCPU) {
        const double start = threadCPUms();
        pushCPU = 0;
        for (int tick = 0; tick < kTicks; ++tick) {
            const json progress = progressOfFourRuns(tick);  // folder work's, made once a tick
            const double before = threadCPUms();
            if (push) {  // as the app pushes it: written once, handed to every page
                const auto written = CanvasHostCalls::writeOne(progress);
                writeCPU += threadCPUms() - before;
                for (auto& page : pages) page->view->callHostWritten("setLocalProgress", written);
            }
            pushCPU += threadCPUms() - before;
            restFor(50);
        }
        return threadCPUms() - start;
    };
    double pushing = 0;
    double resting = 0;
    double calls = 0;
    for (auto _ : state) {
        double ignored = 0;
        resting += run(false, ignored);
        double pushCPU = 0;
        pushing += run(true, pushCPU);
        calls += pushCPU;
    }
    const double ticks = static_cast<double>(state.iterations()) * kTicks;
    state.counters["main_ms_per_tick"] = (pushing - resting) / ticks;
    state.counters["push_ms_per_tick"] = calls / ticks;
    state.counters["write_ms_per_tick"] = writeCPU / ticks;
    state.counters["rest_ms_per_tick"] = resting / ticks;
    state.counters["no_page_ms_per_tick"] = floor / kTicks;
}
BENCHMARK(BM_ProgressIntoFourPages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    const auto display = testing::startWebDisplay("1920x1200x24");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (QApplication::platformName() != QLatin1String("xcb")) {
        for (const char* name : {"BM_PageLoadToReady", "BM_RouteChangePainted", "BM_ProgressIntoFourPages"})
            std::fprintf(stderr, "%s: skipped, no X server for the web engine\n", name);
        static char filter[] = "--benchmark_filter=BM_Fetch32MiB";
        std::vector<char*> args(argv, argv + argc);
        args.push_back(filter);
        int count = static_cast<int>(args.size());
        benchmark::Initialize(&count, args.data());
    } else {
        benchmark::Initialize(&argc, argv);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
