// Saving the follow-up options of 10,000 recordings as the controller does (the whole map encoded at the call,
// written atomically off the loop) against writeFileAtomic of the same bytes. Each round runs both, in
// alternation; "vs_write" is the ratio of their medians (goal: within 2×); "encode_ms" is the encoding alone.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "RoundTimes.h"
#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "recordings/controller/RecordingOptions.h"

namespace {

using namespace orvan;

void BM_SaveOptions(benchmark::State& state) {
    AllowBlocking writing;
    TemporaryDirectory folder;
    RecordingOptionsStore::Items items;
    for (int i = 0; i < 10'000; ++i) {
        RecordingOptions options;
        if (i % 2 == 0) options.linkChat = "chat-" + std::to_string(i);
        options.linked = i % 4 == 0;
        if (i % 3 == 0) options.translateTo = "de";
        if (i % 5 == 0) options.runAction = UUID::nameBased(UUID(), "action " + std::to_string(i % 7)).lowercase();
        items.emplace(UUID::nameBased(UUID(), std::to_string(i)), std::move(options));
    }
    RecordingOptionsStore store(folder.path() / "options" / "options-1.json", items);
    const Bytes bytes = RecordingOptionsStore::encode(items);
    const std::filesystem::path plain = folder.path() / "options" / "plain.json";
    std::vector<double> saves, writes, encodes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        store.save();
        store.waitForWrites();
        saves.push_back(bench::since(start));
        start = std::chrono::steady_clock::now();
        writeFileAtomic(plain, bytes);
        writes.push_back(bench::since(start));
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(RecordingOptionsStore::encode(store.items).size());
        encodes.push_back(bench::since(start));
    }
    if (readFile(store.url(), bytes.size() + 1) != bytes) state.SkipWithError("the file holds other bytes");
    state.counters["save_ms"] = bench::median(saves) * 1000;
    state.counters["encode_ms"] = bench::median(encodes) * 1000;
    state.counters["write_ms"] = bench::median(writes) * 1000;
    state.counters["vs_write"] = bench::median(saves) / bench::median(writes);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_SaveOptions)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
