// The capture ring between audio callbacks and the storage queue: four writer threads hand 10 ms blocks
// (160 samples) to one ring while a drain thread takes them out, against memcpy of the same samples into a
// buffer and out again on one thread. The ratio counter is the ring's time / memcpy's (goal <= 2). A second
// benchmark counts the allocations of writes that fit (goal 0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "AllocationCount.h"
#include "recordings/live/CaptureRing.h"

namespace {

constexpr int kWriters = 4;
constexpr int kBlocks = 1000;  // per writer
constexpr std::size_t kBlock = 160;
constexpr std::size_t kTotal = std::size_t{kWriters} * kBlocks * kBlock;

const std::vector<float>& block() {
    static const std::vector<float> b(kBlock, 0.25F);
    return b;
}

double ringSeconds() {
    orvan::CaptureRing ring(16000, 30);
    std::vector<std::thread> writers;
    const auto begin = std::chrono::steady_clock::now();
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&] {
            for (int i = 0; i < kBlocks; ++i) ring.write(block());
        });
    }
    std::size_t taken = 0;
    while (taken + static_cast<std::size_t>(ring.lostFrames()) < kTotal) {
        for (const auto& chunk : ring.drain(4096))
            if (!chunk.isLost()) taken += chunk.samples().size();
    }
    for (auto& t : writers) t.join();
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(taken);
    return std::chrono::duration<double>(end - begin).count();
}

double memcpySeconds() {
    std::vector<float> in(kTotal);
    std::vector<float> out(kTotal);
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < kTotal; at += kBlock) std::memcpy(in.data() + at, block().data(), kBlock * 4);
    for (std::size_t at = 0; at < kTotal; at += 4096)
        std::memcpy(out.data() + at, in.data() + at, std::min<std::size_t>(4096, kTotal - at) * 4);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(end - begin).count();
}

void BM_RingFourWritersAndADrain(benchmark::State& state) {
    double ring = 0;
    double copy = 0;
    for (auto _ : state) {
        const double r = ringSeconds();
        ring += r;
        copy += memcpySeconds();
        state.SetIterationTime(r);
    }
    state.counters["ratio"] = ring / copy;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_RingFourWritersAndADrain)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MemcpyInAndOut(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(memcpySeconds());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_MemcpyInAndOut)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WritesThatFitAllocateNothing(benchmark::State& state) {
    orvan::CaptureRing ring(16000, 30);
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = bench::allocations();
        for (int i = 0; i < 100; ++i) ring.write(block());
        allocations += bench::allocations() - before;
        state.PauseTiming();
        ring.drain(ring.capacity());
        state.ResumeTiming();
    }
    state.counters["allocations_per_write"] = double(allocations) / double(state.iterations() * 100);
}
BENCHMARK(BM_WritesThatFitAllocateNothing);

}  // namespace

BENCHMARK_MAIN();
