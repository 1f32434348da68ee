// The Activity section's model and page, on Qt's offscreen platform, over fake sources.
//
// BM_Recount: ActivityModel::recount with 500 service jobs (five full pages) and every local source busy (a
// capture, 20 recordings with audio to send, an import, 10 folders being read, 50 clipboard records waiting,
// 20 chat turns in the registry). Goal: under 1 ms of main-thread time. Its counterpart is copying the rows
// it builds (the least any count over built rows costs). Counters: ms, ratio_to_copy.
//
// BM_PageFrame: the Activity page showing those 500 server rows (and the local ones), one second later: the
// rows built again, the kept row widgets updated in place and the page painted. Goal: under 16 ms. Its
// counterpart is painting the same page with nothing changed. Counters: ms, ratio_to_repaint.

#include <QApplication>
#include <QPixmap>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "QtBenchmarkMain.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "tests/support/windows/FakeActivitySources.h"
#include "windows/activity/ActivityView.h"

namespace {

using namespace orvan;
using nlohmann::json;
using namespace std::chrono_literals;

// The CPU time of the calling thread: what the main thread spent, whatever else the machine runs.
double threadCPUms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct BusyWorld {
    ManualClock clock;
    RunLoop loop{clock};
    FakeActivitySources sources;
    ActivityModel model{loop, clock, sources};

    BusyWorld() {
        const TimePoint now = clock.wallNow();
        ActivityLocalWork& work = sources.work;
        for (int i = 0; i < 21; ++i) {
            ActivityRecording r;
            r.id = UUID::random();
            r.title = "Recording " + std::to_string(i);
            r.capture = i == 0 ? ActivityRecording::Capture::recording : ActivityRecording::Capture::stopped;
            r.liveCapture = i == 0;
            r.parts = 8;
            r.audioUnsent = true;
            r.deliveryJob = JobState::running();
            r.uploadProgress = 3;
            r.createdAt = now - std::chrono::minutes(i);
            work.recordings.push_back(r);
        }
        work.recorder = {.activeID = work.recordings[0].id, .meetingAudio = true, .elapsedSeconds = 300};
        work.importing = ActivityLocalWork::Import{UUID::random(), "Interview.m4a", 0.4};
        for (int i = 0; i < 10; ++i)
            work.folders.push_back({.sourceID = "s" + std::to_string(i),
                                    .label = "~/Folder " + std::to_string(i),
                                    .phase = ActivityLocalWork::Folder::Phase::reading,
                                    .files = 100 * i,
                                    .total = 2000});
        for (int i = 0; i < 50; ++i)
            work.outbox.push_back({.id = "clip" + std::to_string(i), .copiedAt = now, .byteCount = 1200});
        for (int i = 0; i < 20; ++i) {
            Job job;
            job.id = UUID::random();
            job.kind = i % 2 ? "research" : "chat_turn";
            job.item = ItemRef{"chat", "c" + std::to_string(i)};
            job.state = JobState::running();
            job.startedAt = now - 30s;
            job.updatedAt = now - 5s;
            sources.registryJobs.push_back(job);
        }
        static const char* kinds[] = {"transcription", "translation", "research", "export", "visual"};
        for (int p = 0; p < 5; ++p) {
            json items = json::array();
            for (int i = 0; i < 100; ++i) {
                const int n = p * 100 + i;
                items.push_back(
                    {{"id", "job" + std::to_string(n)},
                     {"kind", kinds[n % 5]},
                     {"state", n % 7 == 0 ? "queued" : "running"},
                     {"subject", {{"kind", "recording"}, {"title", "Job " + std::to_string(n)}}},
                     {"progress", {{"done", n % 10}, {"total", 10}, {"unit", "steps"}}},
                     {"started_at", FakeActivitySources::isoTime(now - std::chrono::minutes(n % 30))},
                     {"last_progress_at", FakeActivitySources::isoTime(now - std::chrono::seconds(n % 50))}});
            }
            json page = {{"items", items}};
            if (p < 4) page["next_cursor"] = std::to_string((p + 1) * 100);
            sources.reply("api/v1/activity/jobs", page);
        }
        model.startTicker();
        loop.runUntilIdle();
    }
    ~BusyWorld() {
        model.reset();
        loop.runUntilIdle();
    }
};

void BM_Recount(benchmark::State& state) {
    state.SetLabel("ActivityModel::recount, 500 service jobs and busy local work");
    BusyWorld world;
    double recount = 0;
    double copying = 0;
    std::size_t runs = 0;
    const std::vector<ActivityModel::Row> rows = world.model.allRows(world.clock.wallNow());
    for (auto _ : state) {
        double start = threadCPUms();
        world.model.recount();
        recount += threadCPUms() - start;
        start = threadCPUms();
        std::vector<ActivityModel::Row> copy = rows;
        benchmark::DoNotOptimize(copy);
        copying += threadCPUms() - start;
        ++runs;
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["ms"] = recount / static_cast<double>(runs);
    state.counters["ratio_to_copy"] = recount / copying;
}
BENCHMARK(BM_Recount)->Unit(benchmark::kMillisecond);

void BM_PageFrame(benchmark::State& state) {
    state.SetLabel("ActivityView's 1 s frame with 500 server rows");
    BusyWorld world;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* page = new ActivityView(
        {.model = world.model, .loop = world.loop, .clock = world.clock, .window = UUID::random(), .keys = nullptr});
    column->addWidget(page);
    window.resize(980, 700);
    window.show();
    QCoreApplication::processEvents();
    QPixmap target(window.size());
    double frame = 0;
    double repaint = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        world.clock.advance(1s);
        double start = threadCPUms();
        page->render();
        QCoreApplication::sendPostedEvents();
        window.render(&target);
        frame += threadCPUms() - start;
        start = threadCPUms();
        window.render(&target);
        repaint += threadCPUms() - start;
        ++runs;
    }
    state.counters["ms"] = frame / static_cast<double>(runs);
    state.counters["ratio_to_repaint"] = frame / repaint;
}
BENCHMARK(BM_PageFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
