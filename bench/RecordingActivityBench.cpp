// The Activity section's reading of the recordings while a meeting is recorded, over a controller nobody signs
// in to whose published recordings the benchmark sets.
//
// BM_LiveManifestUpdate: main-thread time of one live manifest update (the recording being made gains a range,
// as every receipt and range of a live capture does, about twice a second) with ten stored recordings of 14,400
// ranges each kept on this computer (four hours each, every range durable). The update goes where the app
// sends it: the controller's published recordings, whose observer pokes the activity model as the app's
// Activity module does, and the loop's deferred work; the copy of the manifest the controller makes before is
// left out. Two cases: the Activity page not shown (/0: the model
// counts the change at its next tick) and shown (/1: it holds the model's look, so the rows are built and counted
// at once). Goal: under 0.2 ms. Counters: ms (mean), max_ms.
//
// BM_Tick: the model's tick every 2 s while the recording is made (the rows built and counted, the recordings
// read), with the same ten stored recordings. Counters: ms (mean).
//
// BM_HomeListUpdate: the same live manifest update with the recordings home list open (its screen model follows
// the controller and works its items out again at each change; the view then applies what changed): the ten
// delivered (/0), or recorded offline and waiting for the service (/1: the list's offline card holds them).
// /2: delivered, with the preview the list shows beside it (`RecordingPreview` of the newest stored recording:
// its state tag, delivery card and storage line follow every change); /3: delivered, that recording's page
// open instead (`RecordingDetailView`, its transcript tab). Goal: under 0.2 ms, as for the Activity
// page. Counters: ms (mean), max_ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "QtBenchmarkMain.h"
#include "app/recordings/RecordingsActivity.h"
#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/controller/testdata/RecordingsModelStage.h"
#include "recordings/detail/RecordingDetailView.h"
#include "recordings/detail/RecordingPreview.h"
#include "recordings/screens/RecordingsHomeScreenModel.h"
#include "tests/support/recordings/OfflineController.h"
#include "windows/activity/ActivityModel.h"
#include "windows/scene/MainNavigation.h"

namespace {

using namespace orvan;

// The CPU time of the calling thread: what the main thread spent, whatever else the machine runs.
double threadCPUms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The activity model's sources over the controller: the recordings as the app reads them, nothing else busy.
struct Sources final : ActivitySources {
    const RecordingsModel* controller = nullptr;
    mutable RecordingsActivity recordings;

    Task<std::vector<Job>> jobs() override { co_return std::vector<Job>{}; }
    Task<AsyncStream<JobEvent>> jobEvents() override {
        auto [stream, feed] = AsyncStream<JobEvent>::make();
        co_return std::move(stream);  // the feed goes: the stream ends
    }
    Task<Bytes> request(AuthorizedRequest) override {
        const std::string empty = R"({"items":[]})";
        co_return Bytes(empty.begin(), empty.end());
    }
    std::optional<std::string> deviceID() const override { return "device-1"; }
    const CopyTable* copy() const override { return nullptr; }
    ActivityLocalWork localWork() const override {
        ActivityLocalWork work;
        recordings.read(*controller, work);
        return work;
    }
    std::optional<std::string> chatTitle(const std::string&) const override { return std::nullopt; }
    std::string timeOfDay(TimePoint) const override { return "14:05"; }
    std::string fileSize(std::int64_t bytes) const override { return std::to_string(bytes) + " B"; }
    void open(const ActivityRecords::Target&) override {}
    void removeFromQueue(UUID) override {}
    Task<void> stopIndex(std::string) override { co_return; }
    void keepOnThisMac(std::string) override {}
    void cancelImport() override {}
    Task<void> cancelChatTurn(std::optional<std::string>, std::optional<std::string>) override { co_return; }
    bool canRetryTranscription() const override { return false; }
    Task<void> retryTranscription(UUID) override { co_return; }
};

RecordingManifest manifest(std::string title, CaptureState capture, int ranges, bool durable, TimePoint created) {
    RecordingManifest m =
        RecordingManifest::make(UUID::random(), Identity{"user-1", "workspace-1"}, std::move(title), created, 16000);
    m.capture = capture;
    for (int i = 0; i < ranges; ++i) {
        AudioRange range{UUID::random(), i * 16000LL, (i + 1) * 16000LL, std::string(64, 'a'), std::nullopt};
        if (durable) m.durableRangeIDs.insert(range.id), m.committedRangeIDs.insert(range.id);
        m.ranges.push_back(std::move(range));
    }
    m.revision = ranges;
    if (capture == CaptureState::stopped) m.totalSamples = ranges * 16000LL;
    m.serverRecordingID = UUID::random();
    return m;
}

struct World {
    AllowBlocking allowBlocking;
    TemporaryDirectory folder;
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<RecordingsModel> controller =
        testing::offlineController(loop, folder.path() / "Recordings", *defaults);
    Sources sources;
    ActivityModel model{loop, clock, sources};
    Observable::Subscription following;
    UUID live;

    explicit World(bool waitingOffline = false) {
        clock.setWall(WallTime(std::chrono::seconds(1'773'500'000)));
        sources.controller = controller.get();
        std::vector<RecordingManifest> list;
        for (int i = 0; i < 10; ++i) {
            list.push_back(manifest("Stored " + std::to_string(i), CaptureState::stopped, 14'400, true,
                                    clock.wallNow() - std::chrono::hours(24 * (i + 1))));
            if (waitingOffline) list.back().recordedOffline = true;
        }
        RecordingManifest recording = manifest("Weekly sync", CaptureState::recording, 60, false, clock.wallNow());
        recording.liveCapture = true;
        live = recording.id;
        list.push_back(std::move(recording));
        testing::RecordingsModelStage(*controller).recordings(std::move(list));
        testing::RecordingsModelStage(*controller).activeID(live);
        // As the app's Activity module: every change of the recordings pokes the model.
        following = controller->recordings().observe([this] { model.poke(); });
        model.startTicker();
        loop.runUntilIdle();
    }
    ~World() {
        following = {};
        model.close();
        loop.runUntilIdle();
        controller->windDown();
        loop.runUntilIdle();
    }

    // The live recording with one more range and a receipt for the one before.
    RecordingManifest next() const {
        const std::vector<RecordingManifest>& all = *controller->recordings();
        RecordingManifest copy = *std::ranges::find_if(all, [&](const RecordingManifest& m) { return m.id == live; });
        const std::int64_t end = copy.ranges.back().endSample;
        copy.ranges.push_back(AudioRange{UUID::random(), end, end + 16000, std::string(64, 'a'), std::nullopt});
        copy.durableRangeIDs.insert(copy.ranges[copy.ranges.size() - 2].id);
        ++copy.revision;
        return copy;
    }
    // Puts it in place as the controller applies a manifest (changed in place, the observers told) and runs the
    // loop's deferred work; gives back the manifest it replaced.
    RecordingManifest apply(RecordingManifest manifest) {
        RecordingManifest replaced = testing::RecordingsModelStage(*controller).replaceRecording(std::move(manifest));
        loop.runUntilIdle();
        return replaced;
    }
    void update() { apply(next()); }
};

// Times each live manifest update of the benchmark's loop: counters ms (mean) and max_ms.
void timeUpdates(benchmark::State& state, World& world) {
    double total = 0;
    double slowest = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        // The manifest's copy is the controller's work, made and freed outside the time taken.
        RecordingManifest manifest = world.next();
        const double start = threadCPUms();
        RecordingManifest replaced = world.apply(std::move(manifest));
        const double took = threadCPUms() - start;
        total += took;
        slowest = std::max(slowest, took);
        ++runs;
    }
    state.counters["ms"] = total / static_cast<double>(runs);
    state.counters["max_ms"] = slowest;
}

void BM_LiveManifestUpdate(benchmark::State& state) {
    const bool shown = state.range(0) != 0;
    state.SetLabel(shown ? "one live manifest update, Activity shown" : "one live manifest update, Activity not shown");
    World world;
    ActivityModel::Look look;
    if (shown) look = world.model.look();
    timeUpdates(state, world);
}
BENCHMARK(BM_LiveManifestUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Tick(benchmark::State& state) {
    state.SetLabel("the model's 2 s tick while recording");
    World world;
    double total = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        world.update();
        const double start = threadCPUms();
        world.loop.advance(std::chrono::seconds(2));
        total += threadCPUms() - start;
        ++runs;
    }
    state.counters["ms"] = total / static_cast<double>(runs);
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMillisecond);

void BM_HomeListUpdate(benchmark::State& state) {
    const bool waiting = state.range(0) == 1;
    const bool previewed = state.range(0) == 2;
    const bool paged = state.range(0) == 3;
    state.SetLabel(waiting     ? "one live manifest update, the home list open, ten waiting offline"
                   : previewed ? "one live manifest update, the home list and a stored recording's preview open"
                   : paged     ? "one live manifest update, the home list and a stored recording's page open"
                               : "one live manifest update, the home list open, ten delivered");
    World world(waiting);
    RecordingsHomeScreenModel home({.shown = world.controller, .main = &world.loop});
    RecordingDetailDeps deps;
    deps.shown = world.controller;
    deps.operations = world.controller;
    deps.facts = world.controller;
    deps.main = &world.loop;
    MainNavigation navigation;
    std::unique_ptr<QWidget> shown;
    const std::vector<MeetingLibraryEntry> entries = world.controller->libraryEntries();
    const auto stored = std::ranges::find_if(
        entries, [](const MeetingLibraryEntry& e) { return e.state != MeetingLibraryEntry::State::recording; });
    if (previewed) shown = std::make_unique<RecordingPreview>(deps, *stored, navigation);
    if (paged)
        shown = std::make_unique<RecordingDetailView>(deps, stored->id(), MainNavigation::RecordingTab::transcript,
                                                      navigation);
    if (shown) shown->resize(previewed ? 360 : 1180, 720);
    world.loop.runUntilIdle();
    timeUpdates(state, world);
    shown.reset();
}
BENCHMARK(BM_HomeListUpdate)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
