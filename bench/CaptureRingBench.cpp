// The capture ring between audio callbacks and the storage queue: four writer threads (started once, as audio
// threads are) hand 10 ms blocks (160 samples) to one ring while a drain takes them out, against memcpy of the
// same samples into a buffer and out again on one thread. The ratio counter is the ring's time / memcpy's
// (goal <= 2). Beside it, the four writers only moving one shared counter, as any ring keeping one stream
// order must, show what that alone costs. A last benchmark counts the allocations of writes that fit (goal 0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "AllocationCount.h"
#include "recordings/live/CaptureRing.h"

namespace {

constexpr int kWriters = 4;
constexpr int kBlocks = 1000;  // per writer and round
constexpr std::size_t kBlock = 160;
constexpr std::size_t kTotal = std::size_t{kWriters} * kBlocks * kBlock;

const std::vector<float>& block() {
    static const std::vector<float> b(kBlock, 0.25F);
    return b;
}

// Writer threads that each write kBlocks blocks per round into the ring of the round. Between rounds they
// sleep; a round first wakes them and waits until all four are running, as audio threads are when they
// write, so that the timed part is the ring's work and not the scheduler's wake-up of four threads.
class Writers {
public:
    Writers() {
        for (int w = 0; w < kWriters; ++w) threads_.emplace_back([this] { serve(); });
    }
    ~Writers() {
        stop_ = true;
        armed_.fetch_add(1);
        armed_.notify_all();
        go_.store(armed_.load());
        for (auto& t : threads_) t.join();
    }
    // Wakes the writers and returns once each is spinning, ready to write into `ring` (or, with none, to take
    // one step of the shared counter per block).
    void arm(orvan::CaptureRing* ring) {
        ring_ = ring;
        ready_.store(0);
        armed_.fetch_add(1);
        armed_.notify_all();
        while (ready_.load(std::memory_order_acquire) < kWriters) std::this_thread::yield();
    }
    void start() { go_.store(armed_.load(), std::memory_order_release); }
    // For a round without a ring: waits until the four have taken all their steps.
    void awaitCounter() {
        while (finished_.load(std::memory_order_acquire) < kWriters) relax();
        finished_.store(0);
    }

private:
    void serve() {
        int seen = 0;
        for (;;) {
            armed_.wait(seen);
            seen = armed_.load();
            if (stop_) return;
            ready_.fetch_add(1, std::memory_order_acq_rel);
            while (go_.load(std::memory_order_acquire) != seen) relax();
            if (ring_ != nullptr) {
                for (int i = 0; i < kBlocks; ++i) ring_->write(block());
            } else {
                for (int i = 0; i < kBlocks; ++i) {
                    std::uint64_t at = counter_.load(std::memory_order_relaxed);
                    while (!counter_.compare_exchange_weak(at, at + kBlock, std::memory_order_acq_rel)) {}
                }
                finished_.fetch_add(1, std::memory_order_release);
            }
        }
    }
    static void relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    alignas(64) std::atomic<int> armed_{0};
    alignas(64) std::atomic<int> go_{0};
    alignas(64) std::atomic<int> ready_{0};
    alignas(64) std::atomic<std::uint64_t> counter_{0};
    alignas(64) std::atomic<int> finished_{0};
    std::atomic<bool> stop_{false};
    orvan::CaptureRing* ring_ = nullptr;
    std::vector<std::thread> threads_;
};

double memcpySeconds() {
    // Made and touched once, as the ring's storage is.
    static std::vector<float> in(kTotal);
    static std::vector<float> out(kTotal);
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < kTotal; at += kBlock) std::memcpy(in.data() + at, block().data(), kBlock * 4);
    for (std::size_t at = 0; at < kTotal; at += 4096)
        std::memcpy(out.data() + at, in.data() + at, std::min<std::size_t>(4096, kTotal - at) * 4);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(end - begin).count();
}

double ringSeconds(Writers& writers, orvan::CaptureRing& ring, std::int64_t& lost) {
    const std::int64_t lostBefore = ring.lostFrames();
    writers.arm(&ring);
    const auto begin = std::chrono::steady_clock::now();
    writers.start();
    std::size_t taken = 0;
    while (taken + static_cast<std::size_t>(ring.lostFrames() - lostBefore) < kTotal) {
        for (const auto& chunk : ring.drain(4096))
            if (!chunk.isLost()) taken += chunk.samples().size();
    }
    const auto end = std::chrono::steady_clock::now();
    lost += ring.lostFrames() - lostBefore;
    benchmark::DoNotOptimize(taken);
    return std::chrono::duration<double>(end - begin).count();
}

void BM_RingFourWritersAndADrain(benchmark::State& state) {
    orvan::CaptureRing ring(16000, 30);
    Writers writers;
    double ours = 0;
    double copy = 0;
    std::int64_t lost = 0;
    for (auto _ : state) {
        const double r = ringSeconds(writers, ring, lost);
        ours += r;
        copy += memcpySeconds();
        state.SetIterationTime(r);
    }
    state.counters["ratio"] = ours / copy;
    state.counters["lost_share"] = double(lost) / double(state.iterations() * kTotal);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_RingFourWritersAndADrain)->UseManualTime()->Unit(benchmark::kMillisecond);

// The least any ring with one stream order costs the four writers: the same number of compare-and-swaps on
// one shared word, with no copying at all, against memcpy of the samples (ratio).
void BM_FourWritersOnlySharingOneCounter(benchmark::State& state) {
    Writers writers;
    double ours = 0;
    double copy = 0;
    for (auto _ : state) {
        writers.arm(nullptr);
        const auto begin = std::chrono::steady_clock::now();
        writers.start();
        writers.awaitCounter();
        const double r = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ours += r;
        copy += memcpySeconds();
        state.SetIterationTime(r);
    }
    state.counters["ratio"] = ours / copy;
}
BENCHMARK(BM_FourWritersOnlySharingOneCounter)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MemcpyInAndOut(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(memcpySeconds());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}
// The same samples written and drained by one thread: the ring's own cost without contention.
void BM_OneThreadWritesAndDrains(benchmark::State& state) {
    orvan::CaptureRing ring(16000, 30);
    double ours = 0;
    double copy = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        std::size_t taken = 0;
        for (int i = 0; i < kWriters * kBlocks; ++i) {
            ring.write(block());
            if (i % 25 == 24)  // 4,000 samples written, 4,096 taken
                for (const auto& chunk : ring.drain(4096)) taken += chunk.samples().size();
        }
        benchmark::DoNotOptimize(taken);
        const double r = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ours += r;
        copy += memcpySeconds();
        state.SetIterationTime(r);
    }
    state.counters["ratio"] = ours / copy;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_OneThreadWritesAndDrains)->UseManualTime()->Unit(benchmark::kMillisecond);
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
