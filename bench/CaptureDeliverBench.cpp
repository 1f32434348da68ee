// The hardware sources' deliver path for one 10 ms block as the sound server hands it over (48,000 Hz stereo,
// interleaved): folded to mono and handed on to a receiver that copies it. Counts the allocations per block
// (goal 0, and under 20 µs a block), and per rate change (a new stream at the new rate).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "AllocationCount.h"
#include "base/async/RunLoop.h"
#include "os/audio/SimulatedAudioServer.h"
#include "os/log/Log.h"
#include "recordings/capture/MeetingAudioSource.h"
#include "recordings/capture/MicrophoneSource.h"

namespace {

using namespace orvan;

// The sources log each stream they open: not what is measured.
struct QuietLog : LogSink {
    void write(const LogRecord&) override {}
};

struct World {
    std::shared_ptr<LogSink> previous = setLogSink(std::make_shared<QuietLog>());
    ManualClock clock;
    RunLoop loop{clock};
    SimulatedAudioServer server;
    std::vector<float> kept = std::vector<float>(8192);
    std::vector<float> block = std::vector<float>(2 * 480, 0.25f);

    World() { server.addSource({"headset", "Headset", 48000, 2, false, ""}); }
    ~World() { setLogSink(previous); }
    SourceDeliver receiver() {
        return [this](const float* samples, std::size_t count, double) {
            std::memcpy(kept.data(), samples, std::min(count, kept.size()) * sizeof(float));
        };
    }
};

template <class Source>
void deliverBlocks(benchmark::State& state, World& world, Source& source, const std::string& feedName) {
    source.start(world.receiver(), [](const SourceEvent&) {});
    world.server.feed(feedName, world.block);  // the first block sizes the buffers
    const long long before = bench::allocations();
    for (auto _ : state) {
        world.server.feed(feedName, world.block);
        benchmark::DoNotOptimize(world.kept.data());
    }
    state.counters["allocations_per_block"] =
        double(bench::allocations() - before) / double(std::max<std::int64_t>(1, state.iterations()));
    source.stop();
}

void BM_CaptureDeliver_Microphone(benchmark::State& state) {
    state.SetLabel("not yet run by the app: MicrophoneSource, one 10 ms block");
    World world;
    MicrophoneSource mic({.server = world.server, .main = world.loop, .device = "headset"});
    deliverBlocks(state, world, mic, "headset");
}
BENCHMARK(BM_CaptureDeliver_Microphone);

void BM_CaptureDeliver_MeetingAudio(benchmark::State& state) {
    state.SetLabel("not yet run by the app: MeetingAudioSource, one 10 ms block");
    World world;
    MeetingAudioSource meeting({.server = world.server, .main = world.loop});
    deliverBlocks(state, world, meeting, "speakers.monitor");
}
BENCHMARK(BM_CaptureDeliver_MeetingAudio);

// A rate change of the microphone: the source opens a new stream at the new rate.
void BM_CaptureDeliver_MicrophoneRateChange(benchmark::State& state) {
    state.SetLabel("not yet run by the app: MicrophoneSource, a rate change and its first block");
    World world;
    MicrophoneSource mic({.server = world.server, .main = world.loop, .device = "headset"});
    mic.start(world.receiver(), [](const SourceEvent&) {});
    double rate = 48000;
    const long long before = bench::allocations();
    for (auto _ : state) {
        rate = rate == 48000 ? 44100 : 48000;
        world.server.setSourceFormat("headset", rate, 2);
        world.loop.runUntilIdle();
        world.server.feed("headset", world.block);
    }
    state.counters["allocations_per_rate_change"] =
        double(bench::allocations() - before) / double(std::max<std::int64_t>(1, state.iterations()));
    mic.stop();
}
BENCHMARK(BM_CaptureDeliver_MicrophoneRateChange);

}  // namespace

BENCHMARK_MAIN();
