// Saving a chat turn checkpoint of about 11 MB (four 2 MiB images, as Base64, and a long answer) through the
// turn store (encoding, private folder, atomic write) against writing the same bytes atomically by hand.
// The ratio is the store's time over the plain write's; the goal is below 2.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/Files.h"
#include "base/Random.h"
#include "chat/turns/TurnStore.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

orvan::TurnCheckpoint bigCheckpoint() {
    orvan::TurnCheckpoint::Body body;
    body.text = "Compare these four screenshots and tell me what changed.";
    for (int i = 0; i < 4; ++i) {
        body.images.push_back({"image/png", 1920, 1080, orvan::secureRandomBytes(2u << 20)});
    }
    auto checkpoint = orvan::TurnCheckpoint::make(orvan::UUID::random(), "https://id.example.com", "user-1", "dev-1",
                                                  "s1", std::nullopt, body, 7, std::chrono::system_clock::now());
    std::string answer;
    while (answer.size() < 300'000) answer += "The second screenshot shows the \"Settings\" pane — moved left.\n";
    checkpoint.text = answer;
    checkpoint.operationID = "op-1";
    checkpoint.cursor = 4096;
    return checkpoint;
}

void BM_SaveLargeCheckpoint(benchmark::State& state) {
    state.SetLabel("TurnStore::save (ChatTurnRunner's checkpoint)");
    orvan::TemporaryDirectory tmp;
    const orvan::TurnStore store(tmp.path() / "Turns");
    const orvan::TurnCheckpoint checkpoint = bigCheckpoint();
    const std::string bytes = checkpoint.encode();
    const auto plain = tmp.path() / "plain.json";

    double saveSeconds = 0;
    double writeSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        store.save(checkpoint);
        auto t1 = Clock::now();
        orvan::writeFileAtomic(plain, bytes);
        auto t2 = Clock::now();
        saveSeconds += secondsOf(t1 - t0);
        writeSeconds += secondsOf(t2 - t1);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    state.counters["checkpoint_bytes"] = benchmark::Counter(static_cast<double>(bytes.size()));
    state.counters["ratio_to_atomic_write"] = benchmark::Counter(saveSeconds / writeSeconds);
}
BENCHMARK(BM_SaveLargeCheckpoint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
