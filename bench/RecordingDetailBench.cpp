// The recording page and its actions tab on Qt's offscreen platform, over a controller nobody signs in to and a
// server library holding the transcript.
//
// BM_PageFirstFrame: the page of a recording on the account whose 4-hour transcript (5,000 passages) is
// loaded, made, laid out at 1180 × 720 and painted once. Goal: under 100 ms. Counters: first_frame_ms (median
// of the rounds), max_ms.
//
// BM_ActionRunFrames: the actions tab following a run that streams 1,000 snapshots, each a few words longer
// (as a run of 10 s streams them); each frame takes one snapshot, lays out and paints it once its Markdown is
// parsed where the app parses it (off the main thread: the parsing is left out of the frame's time). Goal:
// every frame under 16 ms. Counters: frames, mean_ms, p99_ms, max_ms (main-thread time of a frame).

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QtBenchmarkMain.h"
#include "RoundTimes.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "core/jobs/CopyTable.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/detail/RecordingActionsModel.h"
#include "recordings/detail/testdata/RecordingActionsModelStage.h"
#include "recordings/detail/RecordingActionsView.h"
#include "recordings/detail/RecordingDetailView.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/screens/RecordingsScreens.h"
#include "tests/support/recordings/DetailWorld.h"

namespace {

using namespace orvan;
using json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

const CopyTable* copyTable() {
    static const std::optional<CopyTable> table = CopyTable::load("resources/copy/copy.json", "macos");
    return table ? &*table : nullptr;
}

struct World : testing::DetailWorld {
    UUID localID = UUID::random();

    World() : DetailWorld(copyTable()) {}

    // A recording on the account whose transcript of `passages` passages is loaded.
    void transcript(int passages) {
        static const char* speakers[] = {"s1", "s2", "s3", "s4"};
        json segments = json::array();
        for (int i = 0; i < passages; ++i)
            segments.push_back({{"id", UUID::nameBased(UUID(), std::to_string(i)).uppercase()},
                                {"revision", 1},
                                {"text", "Passage " + std::to_string(i) +
                                             ": the release went to the beta group last night and nobody has "
                                             "reported a crash so far."},
                                {"start_seconds", i * 2.88},
                                {"end_seconds", i * 2.88 + 2.5},
                                {"language", "en"},
                                {"speaker_binding", speakers[i % 4]}});
        loadTranscript({{"id", serverID.uppercase()},
                        {"title", "Quarterly planning"},
                        {"phase", "complete"},
                        {"watermark", 7},
                        {"can_edit", true},
                        {"segments", segments}});
        RecordingManifest m;
        m.id = localID;
        m.identity = identity;
        m.title = "Quarterly planning";
        m.capture = CaptureState::stopped;
        m.createdAt = clock.wallNow() - std::chrono::hours(5);
        AudioRange range;
        range.id = UUID::random();
        range.endSample = std::int64_t(4) * 3600 * 16000;
        m.ranges = {range};
        m.totalSamples = range.endSample;
        m.serverRecordingID = serverID;
        m.durableRangeIDs.insert(range.id);
        stage().recordings({m});
    }
    // Runs what is due on the main loop and the parser's; returns the parser's time, which the app spends on
    // the thread pool, not in the frame.
    double settle() {
        double parsing = 0;
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            loop.runUntilIdle();
            const auto start = SteadyClock::now();
            parser.runUntilIdle();
            parsing += msSince(start);
            loop.runUntilIdle();
        }
        return parsing;
    }
};

void BM_PageFirstFrame(benchmark::State& state) {
    state.SetLabel("RecordingDetailView of a 5,000-passage transcript, made and painted");
    World world;
    world.transcript(5000);
    if (!world.library->windows().contains(world.serverID)) state.SkipWithError("no transcript");
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        auto view = std::make_unique<RecordingDetailView>(world.deps, world.localID,
                                                          MainNavigation::RecordingTab::transcript, world.navigation);
        view->resize(1180, 720);
        view->show();
        view->repaint();
        QCoreApplication::processEvents();
        const double ms = msSince(start);
        state.SetIterationTime(ms / 1000);
        frames.push_back(ms);
        if (!view->facts().window || view->facts().window->segments.size() != 5000)
            state.SkipWithError("the page shows no 5,000-passage transcript");
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        world.settle();
    }
    state.counters["first_frame_ms"] = bench::median(frames);
    state.counters["max_ms"] = *std::max_element(frames.begin(), frames.end());
}
BENCHMARK(BM_PageFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ActionRunFrames(benchmark::State& state) {
    state.SetLabel("RecordingActionsView following 1,000 snapshots of a run");
    World world;
    auto model = RecordingActionsModel::create(world.loop);
    AssistantTemplate minutes;
    minutes.id = UUID::random();
    minutes.name = "Meeting minutes";
    minutes.model = "claude-sonnet-4-5";
    testing::RecordingActionsModelStage(*model).templates({minutes});
    RecordingActionsView view(model, world.deps, world.serverID);
    view.resize(1180, 560);
    view.show();
    world.settle();

    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        AssistantRun run;
        run.id = UUID::random();
        run.status = "running";
        run.kind = "action";
        testing::RecordingActionsModelStage(*model).running(minutes.id);
        view.select(minutes.id);
        std::string partial = "## Minutes\n\n";
        for (int i = 0; i < 1000; ++i) {
            partial += i % 40 == 39 ? "\n\n- Next point " + std::to_string(i) + ": " : "the team agreed ";
            run.partial = partial;
            const auto start = SteadyClock::now();
            testing::RecordingActionsModelStage(*model).run(run);
            const double parsing = world.settle();
            view.repaint();
            frames.push_back(msSince(start) - parsing);
        }
        testing::RecordingActionsModelStage(*model).running(std::nullopt);
        world.settle();
    }
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    double total = 0;
    for (double f : frames) total += f;
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["mean_ms"] = frames.empty() ? 0 : total / static_cast<double>(frames.size());
    state.counters["p99_ms"] = sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
    state.counters["max_ms"] = sorted.empty() ? 0 : sorted.back();
    model->close();
}
BENCHMARK(BM_ActionRunFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
