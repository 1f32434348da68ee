// The launcher's streamed answer: 10,000 answer pieces within one second of the loop's clock published into
// the launcher state (at most every 33 ms, and once at the end) against consuming the same stream with plain
// appends and no publishing at all. The counter "ratio" is the first's time over the second's; "writes" is how
// often the answer was published.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/async/Async.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/panel/AppState.h"
#include "os/defaults/UserDefaults.h"

namespace {

using namespace orvan;
using Steady = std::chrono::steady_clock;

constexpr int kPieces = 10'000;
constexpr auto kGap = std::chrono::microseconds(100);  // 10,000 pieces in one second

Task<void> plainAppends(AnswerStream stream, std::shared_ptr<std::string> text) {
    while (std::optional<std::string> piece = co_await stream.next()) *text += *piece;
}

// Feeds the pieces one by one, moving the clock on between them, and returns the seconds it took.
double feed(RunLoop& loop, ManualClock& clock, AnswerStream::Continuation& pieces) {
    const auto start = Steady::now();
    for (int i = 0; i < kPieces; ++i) {
        pieces.yield("x");
        loop.runUntilIdle();
        clock.advance(kGap);
        loop.runUntilIdle();
    }
    pieces.finish();
    loop.runUntilIdle();
    return std::chrono::duration<double>(Steady::now() - start).count();
}

void StreamAnswerAgainstPlainAppends(benchmark::State& state) {
    double published = 0;
    double plain = 0;
    int writes = 0;
    for (auto _ : state) {
        ManualClock clock;
        RunLoop loop(clock);
        PlatformProvider::Options providerOptions;
        providerOptions.executor = &loop;
        providerOptions.clock = clock;
        providerOptions.environment = OrvanEnvironment::staging;
        AppState::Options options;
        options.loop = &loop;
        options.clock = &clock;
        options.platform = PlatformProvider::create(std::move(providerOptions));
        options.defaults = UserDefaults::inMemory();
        auto launcher = AppState::create(std::move(options));
        std::string last;
        writes = 0;
        auto subscription = launcher->changes().observe([&] {
            if (launcher->result.get() != last) {
                ++writes;
                last = launcher->result.get();
            }
        });
        {
            auto [stream, pieces] = AnswerStream::make();
            spawn(loop, launcher->streamAnswer(std::move(stream), ""));
            published += feed(loop, clock, pieces);
        }
        {
            auto [stream, pieces] = AnswerStream::make();
            auto text = std::make_shared<std::string>();
            spawn(loop, plainAppends(std::move(stream), text));
            plain += feed(loop, clock, pieces);
            benchmark::DoNotOptimize(text->size());
        }
        subscription.reset();
        launcher.reset();
        loop.runUntilIdle();
    }
    state.counters["ratio"] = plain > 0 ? published / plain : 0;
    state.counters["writes"] = writes;
}
BENCHMARK(StreamAnswerAgainstPlainAppends)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
