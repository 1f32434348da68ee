// One mix pass of two lanes, a 48 kHz microphone and a 44.1 kHz meeting monitor in 10 ms blocks, each lane
// resampled to 16 kHz (Resampler) and the lanes mixed (SourceMixer), against libsoxr alone converting the same
// blocks into buffers made once. The ratio counter is ours / libsoxr's time (goal <= 1.5).

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "SoxrConverter.h"
#include "recordings/capture/Resampler.h"

namespace {

// Two passes walk the same second of two-lane audio, kBlocks steps at a time: one through the
// resamplers and the mixer, the other through two bare libsoxr streams. Each pass object is built
// before its timing loop and kept for all iterations, so setup stays out of the loop and the
// libsoxr streams simply continue when the second is replayed. Two benchmarks time one pass each,
// and the third interleaves them to get the ratio.
constexpr int kBlocks = 100;  // one second

// A sine at hz plus a weaker one stepped by sample index, whatever the rate. The peak stays within
// 0.35, well below full scale.
std::vector<float> signal(std::size_t n, double rate, double hz) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = 0.3f * float(std::sin(2 * M_PI * hz * double(i) / rate)) + 0.05f * float(std::sin(double(i) * 1.7));
    }
    return out;
}

// Both lanes last one second: 480 * 100 = 48,000 samples and 441 * 100 = 44,100. The last blocks,
// i = 99, start at 47,520 and 43,659 and end exactly at the end.
struct Blocks {
    std::vector<float> mic = signal(480 * kBlocks, 48000, 220);
    std::vector<float> monitor = signal(441 * kBlocks, 44100, 330);
};

const Blocks& blocks() {
    static const Blocks value;
    return value;
}

class OurPass {
public:
    void run() {
        const Blocks& b = blocks();
        for (int i = 0; i < kBlocks; ++i) {
            mixer_.push(mic_.convert({b.mic.data() + i * 480, 480}), 0);
            mixer_.push(monitor_.convert({b.monitor.data() + i * 441, 441}), 1);
            // Pulled once both lanes have pushed their 10 ms, so the mixer is drained at every
            // step.
            auto mixed = mixer_.pull();
            benchmark::DoNotOptimize(mixed.data());
        }
    }

private:
    orvan::Resampler mic_{48000};
    orvan::Resampler monitor_{44100};
    orvan::SourceMixer mixer_{2, orvan::SourceMixer::defaultUnderrun};
};

class RawSoxr {
public:
    RawSoxr() : mic_(orvan::bench::soxrTo16k(48000)), monitor_(orvan::bench::soxrTo16k(44100)) {}
    ~RawSoxr() {
        soxr_delete(mic_);
        soxr_delete(monitor_);
    }
    void run() {
        const Blocks& b = blocks();
        for (int i = 0; i < kBlocks; ++i) {
            std::size_t done = 0, made = 0;
            soxr_process(mic_, b.mic.data() + i * 480, 480, &done, out_.data(), out_.size(), &made);
            // The next call overwrites out_, so each result is marked as used on its own.
            benchmark::DoNotOptimize(out_.data());
            soxr_process(monitor_, b.monitor.data() + i * 441, 441, &done, out_.data(), out_.size(), &made);
            benchmark::DoNotOptimize(out_.data());
        }
    }

private:
    soxr_t mic_ = nullptr;
    soxr_t monitor_ = nullptr;
    // 10 ms at 16 kHz is 160 samples, so 512 leaves room when libsoxr hands out more than one
    // block's worth at once.
    std::vector<float> out_ = std::vector<float>(512);
};

void BM_CaptureMixPass_Ours(benchmark::State& state) {
    state.SetLabel("not yet run by the app: Resampler and SourceMixer, two lanes");
    OurPass ours;
    for (auto _ : state) ours.run();
    // An item is one 10 ms step of both lanes, so 100 items a second would be real time.
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_CaptureMixPass_Ours);

void BM_CaptureMixPass_RawSoxr(benchmark::State& state) {
    state.SetLabel("baseline: libsoxr alone on the same blocks");
    RawSoxr raw;
    for (auto _ : state) raw.run();
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_CaptureMixPass_RawSoxr);

// Both in alternation within one run, so that frequency changes and noise hit them alike.
void BM_CaptureMixPass_Ratio(benchmark::State& state) {
    state.SetLabel("not yet run by the app: a two-lane mix pass against libsoxr alone");
    using Clock = std::chrono::steady_clock;
    OurPass ours;
    RawSoxr raw;
    Clock::duration oursTime{}, rawTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        ours.run();
        // One reading ends our share and begins libsoxr's, leaving no gap between them.
        const auto middle = Clock::now();
        raw.run();
        const auto end = Clock::now();
        oursTime += middle - start;
        rawTime += end - middle;
    }
    const double oursSeconds = std::chrono::duration<double>(oursTime).count();
    const double rawSeconds = std::chrono::duration<double>(rawTime).count();
    // A ratio of summed times, so long iterations weigh more: 3 ms against 2 ms gives 1.5. With a
    // zero sum the counter is left out.
    if (oursSeconds > 0 && rawSeconds > 0) state.counters["ratio_ours_over_soxr"] = oursSeconds / rawSeconds;
}
BENCHMARK(BM_CaptureMixPass_Ratio);

}  // namespace

BENCHMARK_MAIN();
