// The live recorder's views on Qt's offscreen platform.
//
// BM_OnePassageAppendedToFiveThousand: a transcript list of 5,000 passages in a 720 × 560 window; one passage
// arrives and the list brings itself up to date (the keyed diff, the new row, laying out, following to the
// newest and painting). Goal: under 2 ms. Counterpart: building the list of all 5,000 passages anew, as a view
// that rebuilds on every change would. Counters: ms (per passage), max_ms, ratio_to_rebuild.
//
// BM_RecorderFrames: the recorder page of a running capture with a transcript list beside it; each frame
// brings a level (10 Hz telemetry) and every tenth frame a passage, then what changed is laid out and painted.
// Goal: every frame under 16 ms. Counterpart: the whole window painted once. Counters: frames, mean_ms, p99_ms,
// max_ms, ratio_mean_to_full_paint.

#include <QApplication>
#include <QHBoxLayout>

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
#include "recordings/screens/TranscriptList.h"
#include "tests/support/recordings/OfflineController.h"
#include "ui/design/MotionSettings.h"

namespace {

using namespace orvan;
using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// A controller nobody signs in to, whose published state the benchmarks set.
struct World {
    AllowBlocking allowBlocking;
    TemporaryDirectory folder;
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<RecordingsModel> model;
    RecordingsScreens screens;
    MainNavigation navigation;

    World() {
        ui::MotionSettings::setAppReduceMotion(true);  // following jumps: the frame holds the whole scroll
        model = testing::offlineController(loop, folder.path() / "Recordings", *defaults);
        testing::RecordingsModelStage(*model).now(clock.wallNow());
        screens.shown = model;
        screens.capture = model;
        screens.operations = model;
        screens.facts = model;
        screens.main = &loop;
        screens.defaults = defaults.get();
    }
    ~World() {
        model->windDown();
        loop.runUntilIdle();
        ui::MotionSettings::setAppReduceMotion(false);
    }
};

ServerSegment passage(std::size_t i) {
    static const char* speakers[] = {"Ana", "Bo", "Chidi", "Dana"};
    ServerSegment s;
    s.id = UUID::random();
    s.speaker = speakers[i % 4];
    s.startSeconds = static_cast<double>(i) * 4.5;
    s.text = "Passage " + std::to_string(i) +
             ": the release went to the beta group last night and nobody has reported a crash so far.";
    return s;
}

TranscriptWindow windowOf(std::size_t count) {
    TranscriptWindow w;
    for (std::size_t i = 0; i < count; ++i) w.segments.push_back(passage(i));
    return w;
}

void BM_OnePassageAppendedToFiveThousand(benchmark::State& state) {
    state.SetLabel("TranscriptList with 5,000 passages, one more arriving");
    World world;
    TranscriptWindow window = windowOf(5000);
    auto list = std::make_unique<TranscriptList>(world.screens, TranscriptList::Options{.follow = true, .live = true});
    list->resize(720, 560);
    list->show();
    list->setWindow(&window);
    QApplication::processEvents();

    double total = 0;
    double longest = 0;
    std::int64_t appended = 0;
    for (auto _ : state) {
        window.segments.push_back(passage(window.segments.size()));
        const auto start = SteadyClock::now();
        list->setWindow(&window);
        QApplication::processEvents();  // lays out and paints what changed
        const double ms = msSince(start);
        state.SetIterationTime(ms / 1000);
        total += ms;
        longest = std::max(longest, ms);
        ++appended;
    }

    // The counterpart: the whole list built and painted anew.
    const auto start = SteadyClock::now();
    auto rebuilt =
        std::make_unique<TranscriptList>(world.screens, TranscriptList::Options{.follow = true, .live = true});
    rebuilt->resize(720, 560);
    rebuilt->show();
    rebuilt->setWindow(&window);
    rebuilt->repaint();
    QApplication::processEvents();
    const double rebuild = msSince(start);
    const double mean = appended > 0 ? total / static_cast<double>(appended) : 0;
    state.counters["ms"] = mean;
    state.counters["max_ms"] = longest;
    state.counters["ratio_to_rebuild"] = rebuild > 0 ? mean / rebuild : 0;
}
BENCHMARK(BM_OnePassageAppendedToFiveThousand)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_RecorderFrames(benchmark::State& state) {
    state.SetLabel("RecorderView at 10 Hz levels beside a growing TranscriptList");
    World world;
    RecordingManifest live;
    live.id = UUID::random();
    live.title = "Weekly product sync";
    live.capture = CaptureState::recording;
    live.liveCapture = true;
    live.createdAt = world.clock.wallNow();
    testing::RecordingsModelStage(*world.model).recordings({live});
    testing::RecordingsModelStage(*world.model).activeID(live.id);

    QWidget frame;
    auto* row = new QHBoxLayout(&frame);
    auto* recorder = new RecorderView(world.screens, world.navigation, live, &frame);
    TranscriptWindow window = windowOf(200);
    auto* list = new TranscriptList(world.screens, {.follow = true, .live = true}, &frame);
    row->addWidget(recorder);
    row->addWidget(list, 1);
    frame.resize(1180, 720);
    frame.show();
    list->setWindow(&window);
    QApplication::processEvents();

    // The counterpart: the whole window painted once.
    const auto fullStart = SteadyClock::now();
    for (int i = 0; i < 20; ++i) frame.repaint();
    const double full = msSince(fullStart) / 20;

    std::vector<double> frames;
    std::int64_t n = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const double level = 0.2 + 0.07 * static_cast<double>(n % 10);
        testing::RecordingsModelStage(*world.model)
            .telemetry(MacCapture::Telemetry{0.1 * static_cast<double>(n), level, {}});
        if (n % 10 == 0) {
            window.segments.push_back(passage(window.segments.size()));
            list->setWindow(&window);
        }
        QApplication::processEvents();  // lays out and paints what changed
        const double ms = msSince(start);
        state.SetIterationTime(ms / 1000);
        frames.push_back(ms);
        ++n;
    }
    std::sort(frames.begin(), frames.end());
    double sum = 0;
    for (double f : frames) sum += f;
    const double mean = frames.empty() ? 0 : sum / static_cast<double>(frames.size());
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["mean_ms"] = mean;
    state.counters["p99_ms"] = frames.empty() ? 0 : frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.counters["max_ms"] = frames.empty() ? 0 : frames.back();
    state.counters["ratio_mean_to_full_paint"] = full > 0 ? mean / full : 0;
}
BENCHMARK(BM_RecorderFrames)->UseManualTime()->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
