// The recorder page's tick on Qt's offscreen platform: what one report of the capture costs the page.
//
// BM_RecorderTick: the recorder page of a running live capture (its sources card, status, clock and level strip
// over a controller nobody signs in to); each iteration is one level report (10 Hz telemetry), every fourth also
// a step of the controller's quarter-second clock, every twentieth a new part of audio (the recordings list set
// again with one more range, the one before it sent). Timed: the page brought up to date (what the controller's
// observers do), without drawing. Counters: us (mean per tick), p99_us.
//
// BM_RecorderTickPainted: the same ticks, each then laid out and painted (the event loop run once). Counters: us,
// p99_us.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "QtBenchmarkMain.h"
#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/controller/testdata/RecordingsModelStage.h"
#include "recordings/screens/RecorderView.h"
#include "tests/support/recordings/OfflineController.h"

namespace {

using namespace orvan;
using SteadyClock = std::chrono::steady_clock;

// A controller nobody signs in to, whose published state the benchmark sets, and the recorder page over it.
struct RecorderWorld {
    AllowBlocking allowBlocking;
    TemporaryDirectory folder;
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<RecordingsModel> model;
    RecordingsScreens screens;
    MainNavigation navigation;
    RecordingManifest live;
    std::unique_ptr<RecorderView> page;
    std::int64_t ticks = 0;

    testing::RecordingsModelStage stage() { return testing::RecordingsModelStage(*model); }

    RecorderWorld() {
        model = testing::offlineController(loop, folder.path() / "Recordings", *defaults);
        stage().now(clock.wallNow());
        screens.shown = model;
        screens.capture = model;
        screens.operations = model;
        screens.facts = model;
        screens.main = &loop;
        screens.defaults = defaults.get();
        screens.defaultInputName = [] { return std::optional<std::string>("Built-in Microphone"); };
        live.id = UUID::random();
        live.title = "Weekly product sync";
        live.capture = CaptureState::recording;
        live.liveCapture = true;
        live.createdAt = clock.wallNow();
        addRange();
        stage().recordings({live});
        stage().activeID(live.id);
        stage().activeSources({SourceKind::microphone, SourceKind::meetingAudio});
        page = std::make_unique<RecorderView>(screens, navigation, live);
        page->resize(1180, 720);
        page->show();
        QApplication::processEvents();
    }
    ~RecorderWorld() {
        page.reset();
        model->windDown();
        loop.runUntilIdle();
    }

    void addRange() {
        const std::int64_t start = live.ranges.empty() ? 0 : live.ranges.back().endSample;
        live.ranges.push_back(AudioRange{UUID::random(), start, start + 16000 * 5, std::string(64, 'a'), std::nullopt});
        if (live.ranges.size() > 1) live.durableRangeIDs.insert(live.ranges[live.ranges.size() - 2].id);
        ++live.revision;
    }

    // One tick as the controller publishes it.
    void tick() {
        const double level = 0.2 + 0.07 * static_cast<double>(ticks % 10);
        stage().telemetry(MacCapture::Telemetry{0.1 * static_cast<double>(ticks), level, {}});
        if (ticks % 4 == 0) stage().now(model->now().get() + std::chrono::milliseconds(250));
        if (ticks % 20 == 0) {
            addRange();
            stage().recordings({live});
        }
        ++ticks;
    }
};

void report(benchmark::State& state, std::vector<double>& us) {
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double u : us) sum += u;
    state.counters["us"] = us.empty() ? 0 : sum / static_cast<double>(us.size());
    state.counters["p99_us"] = us.empty() ? 0 : us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_RecorderTick(benchmark::State& state) {
    state.SetLabel("RecorderView: one level report, without drawing");
    RecorderWorld world;
    std::vector<double> us;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        world.tick();
        const double took = std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
        state.SetIterationTime(took / 1e6);
        us.push_back(took);
        // Drawn outside the timed part, so that what is timed starts from a settled page each time.
        if (world.ticks % 50 == 0) QApplication::processEvents();
    }
    report(state, us);
}
BENCHMARK(BM_RecorderTick)->UseManualTime()->Iterations(4000)->Unit(benchmark::kMicrosecond);

void BM_RecorderTickPainted(benchmark::State& state) {
    state.SetLabel("RecorderView: one level report, laid out and painted");
    RecorderWorld world;
    std::vector<double> us;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        world.tick();
        QApplication::processEvents();
        const double took = std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
        state.SetIterationTime(took / 1e6);
        us.push_back(took);
    }
    report(state, us);
}
BENCHMARK(BM_RecorderTickPainted)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
