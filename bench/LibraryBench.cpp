// The library's sidebar query and its Recently deleted page, on Qt's offscreen platform.
//
// BM_SectionsPerKeystroke: LibraryModel::sections over 1,000 library items, 50 chats and 200 server
// recordings the library does not list, for a search text typed one key at a time, sorted by title. Goal:
// under 2 ms a keystroke and within 2x of its counterpart, a plain ICU-collated sort of the same 1,250 titles.
// Counters: ms, ratio_to_sort.
//
// BM_RecentlyDeletedFirstFrame: the Recently deleted page over 1,000 deleted items, from making it to its first
// painted frame. Goal: under 100 ms. BM_RecentlyDeletedRestoreFrame: one restore among them, from the
// service's answer to the end of the frame the event loop paints next. Goal: under 16 ms of main-thread time.
// Counters: ms, cpu_ms; with_grab_ms and with_grab_cpu_ms, up to the end of a second painting of the page into
// a picture (QWidget::grab); with_reload_ms, the whole restore with the reload after it and its frames.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "QtBenchmarkMain.h"
#include "base/Collation.h"
#include "tests/support/windows/LibraryTesting.h"
#include "windows/library/RecentlyDeletedView.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"

namespace {

using namespace orvan;
using SteadyClock = std::chrono::steady_clock;
using nlohmann::json;

double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// The CPU time of the calling thread: what the main thread spent, whatever else the machine runs.
double threadCPUms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

std::string title(int i) {
    static const char* words[] = {"Launch plan", "Pricing page", "Weekly sync", "Customer interview", "Roadmap"};
    return std::string(words[i % 5]) + " " + std::to_string(i);
}

struct SectionsWorld : testing::LibraryFixture {
    std::vector<std::string> titles;
    SectionsWorld() {
        std::vector<json> entries;
        for (int i = 0; i < 1000; ++i) {
            json entry = testing::canvasEntry("k" + std::to_string(i), title(i));
            if (i % 3 == 0) entry["kind"] = "recording";
            entries.push_back(entry);
            titles.push_back(title(i));
        }
        // Ten pages of 100.
        backend.on("GET api/v1/library", [entries](const testing::SeenRequest& r) {
            const std::size_t from = std::stoul(r.queryValue("cursor").value_or("0"));
            std::vector<json> page(entries.begin() + static_cast<long>(from),
                                   entries.begin() + static_cast<long>(std::min(from + 100, entries.size())));
            std::optional<std::string> next;
            if (from + 100 < entries.size()) next = std::to_string(from + 100);
            return testing::libraryPage(page, next);
        });
        backend.reply("GET api/v1/chats/overlays", testing::libraryPage({}));
        run(library->reload());
        for (int i = 0; i < 50; ++i) {
            chats.list.push_back(jsonDecode<ChatSessionInfo>(testing::chatJSON("c" + std::to_string(i), title(i + 7))));
            titles.push_back(title(i + 7));
        }
        std::vector<ServerRecordingFacts> server;
        for (int i = 0; i < 200; ++i) {
            server.push_back({UUID::random(), title(i + 3), library->now()});
            titles.push_back(title(i + 3));
        }
        recordings.server = server;
    }
};

void BM_SectionsPerKeystroke(benchmark::State& state) {
    state.SetLabel("LibraryModel::sections (the sidebar's search)");
    SectionsWorld world;
    LibraryFilter filter;
    filter.sorting = LibraryFilter::Sorting::title;
    const std::string typed = "roadmap 4";
    double sections = 0;
    double sorting = 0;
    std::size_t keys = 0;
    for (auto _ : state) {
        for (std::size_t n = 1; n <= typed.size(); ++n) {
            auto start = SteadyClock::now();
            LibrarySections shown = world.library->sections(typed.substr(0, n), filter);
            benchmark::DoNotOptimize(shown);
            sections += msSince(start);
            start = SteadyClock::now();
            const auto collator =
                text::Collator::shared("en_US", {.strength = text::CollationStrength::secondary, .numeric = true});
            std::vector<std::string> sorted = world.titles;
            std::sort(sorted.begin(), sorted.end(),
                      [&](const std::string& a, const std::string& b) { return collator->compare(a, b) < 0; });
            benchmark::DoNotOptimize(sorted);
            sorting += msSince(start);
            ++keys;
        }
    }
    state.counters["ms"] = sections / static_cast<double>(keys);
    state.counters["ratio_to_sort"] = sections / sorting;
}
BENCHMARK(BM_SectionsPerKeystroke)->Unit(benchmark::kMillisecond);

struct DeletedWorld : testing::LibraryFixture {
    std::shared_ptr<WindowScene> scene = openScene().first;
    DeletedWorld() {
        json items = json::array();
        for (int i = 0; i < 1000; ++i) {
            json entry = testing::canvasEntry("k" + std::to_string(i), title(i));
            entry["deleted_at"] = formatRFC3339(library->now() - std::chrono::minutes(i));
            entry["purge_at"] = formatRFC3339(library->now() + std::chrono::hours(24 * 29));
            entry["summary"] = {{"conversations", i % 4}, {"restores", {{"was_published", i % 7 == 0}}}};
            items.push_back(entry);
        }
        backend.on("GET api/v1/library", [items](const testing::SeenRequest& r) {
            return json{{"items", r.queryValue("deleted") == "true" ? items : json::array()}}.dump();
        });
        platform.routes.reply("GET v1/chat/sessions", R"({"items":[]})");
        run(library->reloadDeleted());
        backend.reply("GET api/v1/chats/overlays", testing::libraryPage({}));
    }
};

void BM_RecentlyDeletedFirstFrame(benchmark::State& state) {
    state.SetLabel("RecentlyDeletedView over 1,000 items, made and painted");
    DeletedWorld world;
    double total = 0;
    int frames = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        auto view =
            std::make_unique<RecentlyDeletedView>(*world.library, world.scene->sidebar(), world.scene->navigation(),
                                                  RecentlyDeletedModel::Actions{}, "en_US");
        view->resize(760, 700);
        view->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view->grab());
        total += msSince(start);
        ++frames;
        state.PauseTiming();
        view.reset();
        world.loop.runUntilIdle();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["ms"] = total / frames;
}
BENCHMARK(BM_RecentlyDeletedFirstFrame)->Unit(benchmark::kMillisecond);

void BM_RecentlyDeletedRestoreFrame(benchmark::State& state) {
    state.SetLabel("RecentlyDeletedView: one restore among 1,000 items");
    DeletedWorld world;
    RecentlyDeletedView view(*world.library, world.scene->sidebar(), world.scene->navigation(), {}, "en_US");
    view.resize(760, 700);
    view.show();
    QApplication::processEvents();
    world.loop.runUntilIdle();
    int next = 0;
    double total = 0;
    double whole = 0;
    double cpu = 0;
    double withGrab = 0;
    double cpuWithGrab = 0;
    int frames = 0;
    // The clock starts when the service answers the restore and stops at the page's next painted frame. The app's
    // event loop paints while the reload that follows the restore waits for the network; the fake here answers
    // at once, so the frame is painted on the library's first change after the answer (the page's own model,
    // told first, has its rows by then).
    SteadyClock::time_point answered;
    double answeredCPU = 0;
    bool waiting = false;
    auto paintOnAnswer = world.library->changes().observe([&] {
        if (!waiting) return;
        waiting = false;
        QApplication::processEvents();  // the app's event loop paints the page's frame
        total += msSince(answered);
        cpu += threadCPUms() - answeredCPU;
        benchmark::DoNotOptimize(view.grab());  // a second painting, of the benchmark's own
        withGrab += msSince(answered);
        cpuWithGrab += threadCPUms() - answeredCPU;
        ++frames;
    });
    for (auto _ : state) {
        state.PauseTiming();
        const std::string id = "k" + std::to_string(next++);
        world.backend.on("POST api/v1/library/canvas/" + id + "/restore", [&](const testing::SeenRequest&) {
            answered = SteadyClock::now();
            answeredCPU = threadCPUms();
            waiting = true;
            return std::string("{}");
        });
        LibraryItem item = world.library->deleted().front();
        state.ResumeTiming();
        const auto start = SteadyClock::now();
        view.model().restore(item);
        world.loop.runUntilIdle();
        QApplication::processEvents();
        whole += msSince(start);
    }
    state.counters["ms"] = total / frames;
    state.counters["cpu_ms"] = cpu / frames;
    state.counters["with_grab_ms"] = withGrab / frames;
    state.counters["with_grab_cpu_ms"] = cpuWithGrab / frames;
    state.counters["with_reload_ms"] = whole / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecentlyDeletedRestoreFrame)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
