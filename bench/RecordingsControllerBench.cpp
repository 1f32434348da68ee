// The recordings controller over a real sealed store in a temporary folder, a scripted recordings service that
// answers at once, manual audio sources and a lasting in-memory keychain (the controller tests' world).
//
// BM_TickWithALiveCaptureAndTenLanes: a signed-in controller holding 1,000 recordings, one of them a live
// capture fed a quarter second of speech-like sound per tick, nine more streamed live at two ranges a second
// (ten lanes in all). Counters: tick_ms, the main thread's CPU time of one RecordingsModel::tick (goal < 0.2);
// tick_worst_ms; main_ms_per_tick, the whole main thread's work between two ticks (the tick, the captured
// ranges, the lanes' events and store results).
//
// BM_LibraryEntries: libraryEntries over 1,000 recordings of this computer (a third of them linked to a service
// row) and 5,000 rows of the account's library, against sorting the same keys (date, then id) alone, in the
// order the merge meets them (two runs already in order) and shuffled. Goal: within 2x. Counters: ms, sort_ms,
// ratio; shuffled_sort_ms, ratio_to_shuffled.
//
// BM_Reconcile200Interrupted: reconciling 200 interrupted captures (half live, half recorded offline) among
// 1,000 recordings, driven as the app drives the main loop (one drain of the loop per wake, as
// ui::MainLoopDriver does). Goal: every main-loop pass under 16 ms. Counters: worst_pass_ms (wall),
// worst_pass_cpu_ms, passes, total_ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <random>
#include <set>

#include "base/async/Spawn.h"
#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "recordings/controller/testdata/RecordingsModelStage.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/live/LiveStreaming.h"
#include "recordings/meeting/MeetingLibraryEntry.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// The controller tests' world, made outside a test.
class World : public testing::ControllerTest {
public:
    void TestBody() override {}

    // The service also takes every range and checkpoint a lane sends, at once.
    World() {
        service.liveTranscription = true;
        service.http->setFallback([this](const HTTPRequest& request) {
            std::string path = request.url.substr(request.url.find("/api/"));
            if (auto q = path.find('?'); q != std::string::npos) path.resize(q);
            auto reply = [&](const nlohmann::json& body) {
                HTTPResponse response;
                response.status = 200;
                response.url = request.url;
                response.headers.set("Content-Type", "application/json");
                return std::make_pair(toBytes(body.dump()), response);
            };
            if (request.method == "PUT" && path.find("/ranges/") != std::string::npos) {
                ++rangesTaken;
                return reply({{"range_id", path.substr(path.rfind('/') + 1)}, {"durable", true}});
            }
            if (path.ends_with("/live/checkpoint")) {
                const auto sent = nlohmann::json::parse(toString(request.payload()));
                return reply({{"revision", sent["revision"]}, {"total_samples", sent["total_samples"]}});
            }
            return service.answer(request);
        });
    }

    // `count` stopped recordings of this computer whose audio the service holds, saved before sign-in.
    void storeDelivered(int count) {
        const std::shared_ptr<RecordingStore> s = storeOf(identity);
        for (int i = 0; i < count; ++i) {
            saved(s, CaptureState::stopped, true, [&](RecordingManifest& m) {
                m.title = "Meeting " + std::to_string(i);
                m.serverRecordingID = UUID::random();
                m.serverCompletionConfirmed = true;
                m.createdAt -= std::chrono::minutes(i);
            });
        }
    }

    void signInLive() {
        model->networkPathChanged(true);
        signIn();
    }

    // Runs the loop and the capture engine's queues a few rounds, without waiting for the controller's tasks to
    // end (live lanes keep some running).
    void settle(int rounds = 3) {
        for (int i = 0; i < rounds; ++i) {
            loop.runUntilIdle();
            run(model->capture()->settle());
        }
        loop.runUntilIdle();
    }

    std::atomic<std::int64_t> rangesTaken{0};  // ranges the lanes sent

    using ControllerTest::clock;
    using ControllerTest::defaults;
    using ControllerTest::identity;
    using ControllerTest::loop;
    using ControllerTest::mic;
    using ControllerTest::model;
    using ControllerTest::run;
};

void BM_TickWithALiveCaptureAndTenLanes(benchmark::State& state) {
    World world;
    world.storeDelivered(990);
    world.signInLive();
    RecordingsModel& model = *world.model;
    world.run(model.startRecording("Standup", {SourceKind::microphone}, false, false, std::nullopt, std::nullopt));
    world.settle();
    if (!model.activeID().get() || !model.liveStreaming()->isStreaming(*model.activeID().get())) {
        state.SkipWithError("the live capture did not start");
        return;
    }
    // Nine more recordings streamed live, as a catching-up lane is.
    std::vector<UUID> lanes;
    for (int i = 0; i < 9; ++i) {
        RecordingManifest m =
            RecordingManifest::make(UUID::random(), world.identity, "Lane", world.clock.wallNow(), 16000);
        m.liveCapture = true;
        m.serverRecordingID = UUID::random();
        const RecordingManifest stored = world.run(model.capture()->perform<RecordingManifest>([m](RecordingStore& s) {
            s.save(m);
            return s.load(m.id);
        }));
        model.applyManifest(stored);
        model.liveStreaming()->update(stored);
        lanes.push_back(m.id);
    }
    world.settle();
    if (model.recordings()->size() != 1000) {
        state.SkipWithError("the controller does not hold 1,000 recordings");
        return;
    }
    std::vector<float> quarter(4000);
    for (std::size_t i = 0; i < quarter.size(); ++i) quarter[i] = 0.4f * float(std::sin(0.17 * double(i)));
    const Bytes range(16000, 7);  // half a second
    std::size_t next = 0;
    double tickMs = 0;
    double worstTick = 0;
    double mainMs = 0;
    std::int64_t ticks = 0;
    for (auto _ : state) {
        // What the quarter second brought: sound for the capture, five ranges among the other lanes.
        world.mic().feed(quarter, 16000);
        for (int k = 0; k < 5; ++k, next = (next + 1) % lanes.size()) {
            const UUID id = lanes[next];
            const RecordingManifest m = world.run(model.capture()->perform<RecordingManifest>(
                [&range, id](RecordingStore& s) { return s.append(range, 8000, id); }));
            model.liveStreaming()->update(m);
        }
        world.clock.advance(RecordingsModel::kTickInterval);
        const double started = threadMs();
        model.tick();
        const double ticked = threadMs() - started;
        world.settle(2);
        mainMs += threadMs() - started;
        tickMs += ticked;
        worstTick = std::max(worstTick, ticked);
        ++ticks;
    }
    state.counters["tick_ms"] = tickMs / double(ticks);
    state.counters["tick_worst_ms"] = worstTick;
    state.counters["main_ms_per_tick"] = mainMs / double(ticks);
    state.counters["ranges_sent_per_tick"] = double(world.rangesTaken.load()) / double(ticks);
    world.run(model.finishRecording());
    world.settle();
}
BENCHMARK(BM_TickWithALiveCaptureAndTenLanes)->Iterations(400)->Unit(benchmark::kMillisecond);

void BM_LibraryEntries(benchmark::State& state) {
    World world;
    const TimePoint now = world.clock.wallNow();
    // The account's library: 5,000 rows, newest first, read from its cached copy.
    std::vector<ServerRecording> rows;
    nlohmann::json cached = nlohmann::json::array();
    for (int i = 0; i < 5000; ++i) {
        ServerRecording r;
        r.id = UUID::random();
        r.title = "Call " + std::to_string(i);
        r.createdAt = now - std::chrono::minutes(7 * i + 3);
        r.phase = i % 10 == 0 ? "transcribing" : "complete";
        rows.push_back(r);
        cached.push_back(cacheJSON(r));
    }
    world.defaults->set(
        ServerLibrary::cacheKey,
        DefaultsValue(toBytes(nlohmann::json{
            {"identity", {{"userID", world.identity.userID}, {"workspaceID", world.identity.workspaceID}}},
            {"recordings",
             cached}}.dump())));
    auto library = ServerLibrary::create(world.model->service(), 50, world.clock,
                                         {.loop = world.loop.ref(), .feedExecutor = world.loop.ref()});
    library->showCached(*world.defaults, world.identity);
    if (library->recordings().size() != rows.size()) {
        state.SkipWithError("the cached library did not load");
        return;
    }
    // This computer's 1,000, a third of them linked to a row above; some share a minute with another.
    std::vector<RecordingManifest> local;
    for (int i = 0; i < 1000; ++i) {
        RecordingManifest m = RecordingManifest::make(UUID::random(), world.identity, "Meeting " + std::to_string(i),
                                                      now - std::chrono::minutes(5 * i), 16000);
        m.capture = CaptureState::stopped;
        if (i % 3 == 0) m.serverRecordingID = rows[std::size_t(i) * 5].id;
        m.ranges.push_back(AudioRange{});
        local.push_back(m);
    }
    testing::RecordingsModelStage(*world.model).recordings(local);
    testing::RecordingsModelStage(*world.model).library(library);

    // The same keys the list orders by, in the order the merge meets them (this computer's recordings, then the
    // service rows none of them links to: two runs already in order), and shuffled.
    struct Key {
        TimePoint date;
        UUID id;
    };
    std::vector<Key> keys;
    std::set<UUID> linked;
    for (const RecordingManifest& m : local) {
        keys.push_back({m.createdAt, m.id});
        if (m.serverRecordingID) linked.insert(*m.serverRecordingID);
    }
    for (const ServerRecording& r : rows)
        if (!linked.contains(r.id)) keys.push_back({r.createdAt, r.id});
    std::vector<Key> shuffled = keys;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    const auto sortKeys = [](std::vector<Key> sorted) {
        std::stable_sort(sorted.begin(), sorted.end(), [](const Key& a, const Key& b) {
            if (a.date != b.date) return a.date > b.date;
            return a.id < b.id;
        });
        benchmark::DoNotOptimize(sorted);
    };
    double ours = 0;
    double sorting = 0;
    double sortingShuffled = 0;
    for (auto _ : state) {
        auto start = SteadyClock::now();
        std::vector<MeetingLibraryEntry> entries = world.model->libraryEntries();
        benchmark::DoNotOptimize(entries);
        ours += msSince(start);
        start = SteadyClock::now();
        sortKeys(keys);
        sorting += msSince(start);
        start = SteadyClock::now();
        sortKeys(shuffled);
        sortingShuffled += msSince(start);
    }
    const double n = double(state.iterations());
    state.counters["ms"] = ours / n;
    state.counters["sort_ms"] = sorting / n;
    state.counters["ratio"] = ours / sorting;
    state.counters["shuffled_sort_ms"] = sortingShuffled / n;
    state.counters["ratio_to_shuffled"] = ours / sortingShuffled;
    state.counters["entries"] = double(keys.size());
}
BENCHMARK(BM_LibraryEntries)->Unit(benchmark::kMillisecond);

void BM_Reconcile200Interrupted(benchmark::State& state) {
    double worstWall = 0;
    double worstCPU = 0;
    double total = 0;
    std::int64_t passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<World>();
        world->storeDelivered(800);
        world->signInLive();
        RecordingsModel& model = *world->model;
        // 200 captures an earlier run left interrupted, each with a range of audio.
        for (int i = 0; i < 200; ++i) {
            RecordingManifest m =
                RecordingManifest::make(UUID::random(), world->identity, "Left", world->clock.wallNow(), 16000);
            if (i % 2 == 0) {
                m.liveCapture = true;
                m.serverRecordingID = UUID::random();
            } else {
                m.recordedOffline = true;
            }
            const RecordingManifest stored =
                world->run(model.capture()->perform<RecordingManifest>([m](RecordingStore& s) {
                    s.save(m);
                    s.append(Bytes(16000, 7), 8000, m.id, false);
                    RecordingManifest left = s.load(m.id);
                    left.capture = CaptureState::interrupted;
                    s.save(left);
                    return s.load(m.id);
                }));
            model.applyManifest(stored);
        }
        world->settle();
        state.ResumeTiming();

        // As the app's main loop driver: one drain per wake.
        std::mutex mutex;
        std::condition_variable woke;
        bool pending = true;
        world->loop.setWakeHandler([&] {
            std::lock_guard lock(mutex);
            pending = true;
            woke.notify_one();
        });
        const auto started = SteadyClock::now();
        TaskHandle<void> reconciling = spawn(world->loop, model.reconcileRecordings());
        while (!reconciling.isDone()) {
            {
                std::unique_lock lock(mutex);
                woke.wait_for(lock, 5ms, [&] { return pending; });
                pending = false;
            }
            const auto wall = SteadyClock::now();
            const double cpu = threadMs();
            world->loop.runUntilIdle();
            worstWall = std::max(worstWall, msSince(wall));
            worstCPU = std::max(worstCPU, threadMs() - cpu);
            ++passes;
        }
        total += msSince(started);
        world->loop.setWakeHandler({});
        reconciling.wait();
        state.PauseTiming();
        std::size_t left = 0;
        for (const RecordingManifest& m : model.recordings().get()) left += m.capture == CaptureState::interrupted;
        if (left != 0) state.SkipWithError("interrupted recordings were left");
        world->settle();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["worst_pass_ms"] = worstWall;
    state.counters["worst_pass_cpu_ms"] = worstCPU;
    state.counters["passes"] = double(passes) / double(state.iterations());
    state.counters["total_ms"] = total / double(state.iterations());
}
BENCHMARK(BM_Reconcile200Interrupted)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvan

BENCHMARK_MAIN();
