// Listing a folder of 10,000 entries through the launcher's file search (facts of every entry, prefix filter,
// folders first, file-browser order) against a plain directory read of the same folder with
// std::filesystem::directory_iterator.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/Files.h"
#include "launcher/foundation/LocalFileSearch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kEntries = 10'000;

// 10,000 entries: one in ten a folder, names with numbers, mixed case and a few accents.
const orvan::TemporaryDirectory& folder() {
    static const orvan::TemporaryDirectory dir = [] {
        orvan::TemporaryDirectory d;
        for (int i = 0; i < kEntries; ++i) {
            const std::string name = (i % 3 == 0 ? "Report " : i % 3 == 1 ? "photo_" : "Économie ") +
                                     std::to_string(i) + (i % 10 == 0 ? "" : ".txt");
            if (i % 10 == 0) fs::create_directory(d.path() / name);
            else orvan::writeFileAtomic(d.path() / name, std::string_view("x"), orvan::FileMode::publicFile);
        }
        return d;
    }();
    return dir;
}

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::size_t plainRead(const fs::path& path) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(path)) {
        benchmark::DoNotOptimize(entry.path().c_str());
        ++count;
    }
    return count;
}

void listAgainstPlainRead(benchmark::State& state, const std::string& typed, std::size_t expected) {
    const fs::path path = folder().path();
    double listSeconds = 0;
    double readSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const auto files = orvan::LocalFiles::list(typed, "en_US");
        auto t1 = Clock::now();
        const std::size_t count = plainRead(path);
        auto t2 = Clock::now();
        if (files.size() != expected || count != static_cast<std::size_t>(kEntries)) {
            state.SkipWithError("wrong entry count");
        }
        listSeconds += secondsOf(t1 - t0);
        readSeconds += secondsOf(t2 - t1);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    state.counters["ratio_to_directory_iterator"] = benchmark::Counter(listSeconds / readSeconds);
}

void BM_ListWholeFolder(benchmark::State& state) {
    listAgainstPlainRead(state, folder().path().string() + "/", kEntries);
}
BENCHMARK(BM_ListWholeFolder)->UseManualTime()->Unit(benchmark::kMillisecond);

// A prefix keeps a third of the entries ("economie" matches "Économie" without regard to case and accents).
void BM_ListWithPrefix(benchmark::State& state) {
    std::size_t expected = 0;
    for (int i = 0; i < kEntries; ++i) expected += i % 3 == 2 ? 1 : 0;
    listAgainstPlainRead(state, folder().path().string() + "/economie", expected);
}
BENCHMARK(BM_ListWithPrefix)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
