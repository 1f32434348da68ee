// The capture engine's storage drain (16-bit conversion, silence gate, sealing and writing ranges) against sealing
// and writing the same ranges straight into the store. Each iteration stores one second of loud audio (two
// ranges of 8,000 samples) both ways, in alternation, and reports ratio_ours_over_raw (time ours / time raw;
// goal <= 1.3). Ours is fed through a 16 kHz manual source, so its time also holds the pass-through mix pass.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/crypto/Crypto.h"
#include "os/log/Log.h"
#include "recordings/capture/MacCapture.h"
#include "recordings/capture/ManualSource.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {
namespace {

using Clock = std::chrono::steady_clock;

const Identity kIdentity{"bench-user", "bench-workspace"};
constexpr std::int64_t kRange = 8000;

// The engine logs each source it starts: not what is measured.
struct QuietLog : LogSink {
    void write(const LogRecord&) override {}
};

void BM_CaptureStorageDrain_Ratio(benchmark::State& state) {
    const std::shared_ptr<LogSink> previous = setLogSink(std::make_shared<QuietLog>());
    AllowBlocking allowBlocking;
    TemporaryDirectory folder;
    auto store = std::make_shared<RecordingStore>(folder.path(), kIdentity, crypto::SymmetricKey::generate(), false);
    RunLoop loop;
    auto engine = MacCapture::create([] { return std::int64_t{1} << 40; }, loop);
    auto source = std::make_shared<ManualSource>(SourceKind::microphone, "bench");
    const RecordingManifest ours = RecordingManifest::make(UUID::random(), kIdentity, "ours", {}, 16000);
    loop.runUntilDone(engine->start(store, ours, {source}, kRange));
    const UUID raw = UUID::random();
    store->save(RecordingManifest::make(raw, kIdentity, "raw", {}, 16000));

    std::vector<float> second(16000);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = 0.3f * float(std::sin(0.17 * double(i)));
    // The raw side stores what the gate passes on for loud audio: the same samples as 16-bit bytes.
    Bytes bytes(kRange * 2);
    for (std::size_t i = 0; i < std::size_t(kRange); ++i) {
        const auto v = std::int16_t(second[i] * 32767);
        bytes[2 * i] = std::uint8_t(v & 0xff);
        bytes[2 * i + 1] = std::uint8_t((v >> 8) & 0xff);
    }

    Clock::duration oursTime{}, rawTime{};
    for (auto _ : state) {
        const auto a = Clock::now();
        for (std::size_t at = 0; at < second.size(); at += 160)
            source->feed({second.begin() + long(at), second.begin() + long(at + 160)}, 16000);
        loop.runUntilDone(engine->settle());
        const auto b = Clock::now();
        store->append(bytes, kRange, raw);
        store->append(bytes, kRange, raw);
        const auto c = Clock::now();
        oursTime += b - a;
        rawTime += c - b;
    }
    loop.runUntilDone(engine->stop(false));
    loop.runUntilIdle();
    engine.reset();
    const double o = std::chrono::duration<double>(oursTime).count();
    const double r = std::chrono::duration<double>(rawTime).count();
    if (o > 0 && r > 0) state.counters["ratio_ours_over_raw"] = o / r;
    setLogSink(previous);
}
BENCHMARK(BM_CaptureStorageDrain_Ratio)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace
}  // namespace orvan

BENCHMARK_MAIN();
