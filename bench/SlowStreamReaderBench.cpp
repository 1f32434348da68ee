// A streamed 1 GiB response (HTTPSession::stream) from a server on 127.0.0.1 read by a slow consumer: one
// that spends 2 ms on every 256 KiB it takes, far slower than loopback delivers. The stream must hold the
// sender back instead of gathering the body in memory: reports the process's peak resident memory above its
// level at the start (goal: under 16 MB), and the time taken against the consumer's own work time (the
// counterpart: a reader can never be faster than that; goal: close to 1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "LoopbackBody.h"
#include "base/async/Async.h"
#include "os/http/HTTP.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kBodyBytes = std::int64_t{1} << 30;
constexpr std::int64_t kWorkUnitBytes = 256 << 10;
constexpr auto kWorkPerUnit = std::chrono::milliseconds(2);

// Reads the whole body, working kWorkPerUnit on each kWorkUnitBytes taken; returns the bytes read.
orvan::Task<std::int64_t> readSlowly(orvan::HTTPSession* session, std::string url) {
    orvan::HTTPRequest request;
    request.url = std::move(url);
    orvan::StreamedResponse streamed = co_await session->stream(std::move(request));
    std::int64_t total = 0;
    std::int64_t owed = 0;
    while (auto chunk = co_await streamed.body.next()) {
        total += static_cast<std::int64_t>(chunk->size());
        for (owed += static_cast<std::int64_t>(chunk->size()); owed >= kWorkUnitBytes; owed -= kWorkUnitBytes) {
            std::this_thread::sleep_for(kWorkPerUnit);  // the consumer's own work
        }
    }
    co_return total;
}

void BM_SlowStreamReader1GiB(benchmark::State& state) {
    state.SetLabel("HTTPSession::stream (the streams' transport) read slowly");
    bench::GeneratingServer server(kBodyBytes);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    orvan::HTTPSession session;
    const double workSeconds =
        std::chrono::duration<double>(kWorkPerUnit).count() * static_cast<double>(kBodyBytes / kWorkUnitBytes);

    double seconds = 0;
    std::int64_t peakAboveStartKB = 0;
    for (auto _ : state) {
        bench::resetPeak();
        const std::int64_t startKB = bench::statusKilobytes("VmRSS");
        orvan::RunLoop loop;
        const auto t0 = Clock::now();
        const std::int64_t read = loop.runUntilDone(readSlowly(&session, url));
        const auto t1 = Clock::now();
        peakAboveStartKB = std::max(peakAboveStartKB, bench::statusKilobytes("VmHWM") - startKB);
        if (read != kBodyBytes) state.SkipWithError("wrong size");
        seconds += std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBodyBytes);
    state.counters["peak_rss_above_start_MB"] = benchmark::Counter(static_cast<double>(peakAboveStartKB) / 1024.0);
    state.counters["ratio_to_consumer_work"] = benchmark::Counter(seconds / (workSeconds * iterations));
}
BENCHMARK(BM_SlowStreamReader1GiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
