// The job manager's hot paths with 1,000 and 10,000 registered jobs and 50 observers (20 change-notice
// streams, 20 per-item streams, 10 grouped streams, each drained by its own consumer task):
// - BM_Update: one state report (update) from a caller outside the manager, hops included. Goal: under
//   50 microseconds at 1,000 jobs.
// - BM_Register: one registration (under an id in use, replacing that job, so the registry keeps its size).
// - BM_GroupedSend: one state report followed by its coalesced grouped send 0.1 s later; the counter
//   copy_ratio compares the time with a plain copy of all registered jobs into a vector, the least work
//   any grouped view of them must do.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "core/jobs/JobManager.h"

namespace {

using namespace orvan;
using SteadyClock = std::chrono::steady_clock;

template <class T>
Task<void> drain(AsyncStream<T> stream) {
    while (true) {
        auto next = stream.next();
        auto value = co_await next;
        if (!value) co_return;
    }
}

template <class T>
T runOn(RunLoop& loop, Task<T> task) {
    auto handle = spawn(loop, std::move(task));
    loop.runUntilIdle();
    return handle.wait();
}

struct World {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<JobManager> manager;
    std::vector<TaskHandle<void>> consumers;
    std::vector<UUID> ids;
    std::int64_t epoch = 0;

    explicit World(int jobs) {
        manager = JobManager::create(
            BudgetLimits::mac(8), [this] { return clock.wallNow(); }, [this](Duration d) { return sleepFor(clock, d); },
            loop);
        epoch = runOn(loop, manager->begin(AccountKey{"https://id.example", "bench"}));
        for (int i = 0; i < jobs; ++i) {
            ids.push_back(UUID::random());
            // Ten jobs per item, as a busy account's chats and recordings would have them.
            runOn(loop,
                  manager->registerJob(std::string(JobKind::chatTurn), ItemRef::chat(std::to_string(i / 10)),
                                       JobExecutor::platform, JobState::running("writing"), JobRemote{}, ids.back()));
        }
        for (int i = 0; i < 20; ++i) consumers.push_back(spawn(loop, drain(runOn(loop, manager->events()))));
        for (int i = 0; i < 20; ++i)
            consumers.push_back(
                spawn(loop, drain(runOn(loop, manager->activity(ItemRef::chat(std::to_string(i * 7)))))));
        for (int i = 0; i < 10; ++i) consumers.push_back(spawn(loop, drain(runOn(loop, manager->activities()))));
        loop.advance(std::chrono::seconds(1));
    }

    ~World() {
        runOn(loop, manager->end());
        for (auto& c : consumers) c.cancel();
        loop.advance(std::chrono::seconds(1));
        loop.runUntilIdle();
    }

    JobState stateFor(std::int64_t i) const { return JobState::running("writing", JobProgress{i, 1000000, "bytes"}); }
};

void BM_Update(benchmark::State& state) {
    state.SetLabel("JobManager::update, 50 observers (the app has none yet)");
    World world(static_cast<int>(state.range(0)));
    std::int64_t i = 0;
    for (auto _ : state) {
        const UUID& id = world.ids[static_cast<std::size_t>(i) % world.ids.size()];
        benchmark::DoNotOptimize(runOn(world.loop, world.manager->update(id, world.epoch, world.stateFor(++i))));
        // Keep one coalesced send pending, as during a burst; it is flushed outside the timing.
        if (i % 256 == 0) {
            state.PauseTiming();
            world.loop.advance(std::chrono::milliseconds(100));
            state.ResumeTiming();
        }
    }
}

void BM_Register(benchmark::State& state) {
    state.SetLabel("JobManager::registerJob, 50 observers (the app has none yet)");
    World world(static_cast<int>(state.range(0)));
    std::int64_t i = 0;
    for (auto _ : state) {
        // Registered again under an id already in use, so that the registry keeps its size.
        const UUID& id = world.ids[static_cast<std::size_t>(++i) % world.ids.size()];
        benchmark::DoNotOptimize(
            runOn(world.loop,
                  world.manager->registerJob(std::string(JobKind::chatTurn), ItemRef::chat(std::to_string(i % 100)),
                                             JobExecutor::platform, JobState::starting(), JobRemote{}, id)));
        if (i % 256 == 0) {
            state.PauseTiming();
            world.loop.advance(std::chrono::milliseconds(100));
            state.ResumeTiming();
        }
    }
}

void BM_GroupedSend(benchmark::State& state) {
    state.SetLabel("not yet run by the app: the grouped send to JobManager::activities after JobManager::update");
    World world(static_cast<int>(state.range(0)));
    std::int64_t i = 0;
    for (auto _ : state) {
        const UUID& id = world.ids[static_cast<std::size_t>(i) % world.ids.size()];
        runOn(world.loop, world.manager->update(id, world.epoch, world.stateFor(++i)));
        world.loop.advance(std::chrono::milliseconds(100));  // the coalesced send to the 10 grouped streams
    }

    // The counterpart: copying every registered job once.
    const auto jobs = runOn(world.loop, world.manager->jobs());
    const int rounds = 50;
    const auto start = SteadyClock::now();
    for (int r = 0; r < rounds; ++r) {
        std::vector<Job> copy = jobs;
        benchmark::DoNotOptimize(copy.data());
    }
    const double copySeconds = std::chrono::duration<double>(SteadyClock::now() - start).count() / rounds;
    state.counters["copy_us"] = copySeconds * 1e6;
    state.counters["copy_ratio"] = benchmark::Counter(copySeconds * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Update)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Register)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupedSend)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
