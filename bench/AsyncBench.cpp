// Overheads of the async runtime: RunLoop post-and-run, a co_await of a trivial child task, and a
// co_await of a continuation resumed at once. Each reports ns_per_op, its ratio to a plain
// std::function call (the cheapest possible "run this later" indirection) and the heap allocations
// per op (counted by this program's own operator new). Goals: post-and-run under 50 ns with at most
// one allocation; the other operations under 1 µs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>

#include "AllocationCount.h"
#include "base/async/Async.h"

namespace {

using orvan::Continuation;
using orvan::RunLoop;
using orvan::Task;

using SteadyClock = std::chrono::steady_clock;

// ns per call of a std::function that cannot be inlined away.
double functionCallNs() {
    static const double ns = [] {
        std::function<void(int&)> fn = [](int& x) { benchmark::DoNotOptimize(++x); };
        benchmark::DoNotOptimize(fn);
        int x = 0;
        constexpr int calls = 5'000'000;
        double best = 1e9;
        for (int round = 0; round < 5; ++round) {  // the best of a few rounds: least disturbed
            const auto start = SteadyClock::now();
            for (int i = 0; i < calls; ++i) fn(x);
            const auto elapsed = std::chrono::duration<double, std::nano>(SteadyClock::now() - start).count();
            best = std::min(best, elapsed / calls);
        }
        return best;
    }();
    return ns;
}

// The start of a measured stretch: time and allocations so far.
struct Mark {
    SteadyClock::time_point time;
    long long allocations = 0;
    static Mark now() { return {SteadyClock::now(), bench::allocations()}; }
};

void report(benchmark::State& state, const Mark& start, double opsPerIteration = 1) {
    const Mark end = Mark::now();
    const double ops = static_cast<double>(state.iterations()) * opsPerIteration;
    const double ns = std::chrono::duration<double, std::nano>(end.time - start.time).count() / ops;
    state.counters["ns_per_op"] = ns;
    state.counters["ratio_to_function_call"] = ns / functionCallNs();
    state.counters["allocs_per_op"] = static_cast<double>(end.allocations - start.allocations) / ops;
}

void BM_FunctionCall(benchmark::State& state) {
    state.SetLabel("baseline: a std::function call");
    std::function<void(int&)> fn = [](int& x) { benchmark::DoNotOptimize(++x); };
    int x = 0;
    const Mark start = Mark::now();
    for (auto _ : state) fn(x);
    report(state, start);
}
BENCHMARK(BM_FunctionCall);

void BM_RunLoopPostAndRun(benchmark::State& state) {
    state.SetLabel("RunLoop::post + RunLoop::runUntilIdle");
    orvan::ManualClock clock;
    RunLoop loop(clock);
    int x = 0;
    const Mark start = Mark::now();
    for (auto _ : state) {
        loop.post([&x] { benchmark::DoNotOptimize(++x); });
        loop.runUntilIdle();
    }
    report(state, start);
}
BENCHMARK(BM_RunLoopPostAndRun);

void BM_RunLoopPostBatch(benchmark::State& state) {
    state.SetLabel("RunLoop::post x1000 + RunLoop::runUntilIdle");
    orvan::ManualClock clock;
    RunLoop loop(clock);
    int x = 0;
    constexpr int batch = 1000;
    const Mark start = Mark::now();
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) loop.post([&x] { benchmark::DoNotOptimize(++x); });
        loop.runUntilIdle();
    }
    report(state, start, batch);
}
BENCHMARK(BM_RunLoopPostBatch);

Task<int> trivialChild(int v) { co_return v + 1; }

Task<void> awaitChildren(benchmark::State* state, Mark* start) {
    int v = 0;
    *start = Mark::now();
    for (auto _ : *state) {
        v = co_await trivialChild(v);
        benchmark::DoNotOptimize(v);
    }
}

void BM_AwaitTrivialChildTask(benchmark::State& state) {
    state.SetLabel("co_await of a Task");
    orvan::ManualClock clock;
    RunLoop loop(clock);
    Mark start;
    loop.runUntilDone(awaitChildren(&state, &start));
    report(state, start);
}
BENCHMARK(BM_AwaitTrivialChildTask);

Task<void> awaitReadyContinuations(benchmark::State* state, Mark* start) {
    *start = Mark::now();
    for (auto _ : *state) {
        int v = co_await orvan::withContinuation<int>([](Continuation<int> c) { c.resume(1); });
        benchmark::DoNotOptimize(v);
    }
}

void BM_AwaitReadyContinuation(benchmark::State& state) {
    state.SetLabel("co_await withContinuation resumed at once");
    orvan::ManualClock clock;
    RunLoop loop(clock);
    Mark start;
    loop.runUntilDone(awaitReadyContinuations(&state, &start));
    report(state, start);
}
BENCHMARK(BM_AwaitReadyContinuation);

Task<void> yieldRepeatedly(benchmark::State* state, Mark* start) {
    *start = Mark::now();
    for (auto _ : *state) co_await orvan::yieldNow();
}

// A full suspend, post to the loop and resume.
void BM_YieldNow(benchmark::State& state) {
    state.SetLabel("co_await yieldNow");
    orvan::ManualClock clock;
    RunLoop loop(clock);
    Mark start;
    loop.runUntilDone(yieldRepeatedly(&state, &start));
    report(state, start);
}
BENCHMARK(BM_YieldNow);

}  // namespace

BENCHMARK_MAIN();
