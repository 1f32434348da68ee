// search_text over a 32 MiB snapshot against a case-folding scan with ICU alone (fold each file, find the
// folded query). The first search folds every file; later searches of the same tools reuse the folds.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>

#include "worker/ai/memory_snapshot.h"
#include "worker/ai/source_tools.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// 2,048 files of 16 KiB of mixed-case prose with accents; the query is found in none of them.
const std::map<std::string, std::string>& tree() {
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> out;
        const std::string line =
            "The Caf\xc3\xa9 index READS every entry once and Seals it; na\xc3\xafve r\xc3\xa9sum\xc3\xa9.\n";
        for (int i = 0; i < 2048; ++i) {
            std::string text;
            while (text.size() < 16384) text += line;
            out["src/dir" + std::to_string(i % 64) + "/file" + std::to_string(i) + ".txt"] = std::move(text);
        }
        return out;
    }();
    return files;
}

std::size_t treeBytes() {
    std::size_t n = 0;
    for (const auto& [path, text] : tree()) n += text.size();
    return n;
}

const nlohmann::json kArguments = {{"query", "STRASSE caf\xc3\xa9"}, {"source_id", "s"}, {"snapshot_id", "d"}};

double searchOnce(orvan::worker::SourceTools& tools) {
    const auto t0 = Clock::now();
    const auto result = tools.call("search_text", kArguments);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(result.size());
    return secondsOf(t1 - t0);
}

double icuScan(const std::string& query) {
    const auto t0 = Clock::now();
    std::size_t found = 0;
    for (const auto& [path, text] : tree()) {
        std::string folded;
        icu::StringByteSink<std::string> sink(&folded);
        UErrorCode status = U_ZERO_ERROR;
        icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT,
                               icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), sink, nullptr,
                               status);
        if (folded.find(query) != std::string::npos) ++found;
    }
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(found);
    return secondsOf(t1 - t0);
}

std::shared_ptr<const orvan::worker::SnapshotReader> snapshot() {
    static const auto shared = std::make_shared<orvan::worker::MemorySnapshot>("s", "d", tree());
    return shared;
}

void BM_SearchText(benchmark::State& state) {
    const std::string foldedQuery = "strasse caf\xc3\xa9";
    double first = 0;
    double again = 0;
    double icu = 0;
    for (auto _ : state) {
        orvan::worker::SourceTools tools({snapshot()});
        first += searchOnce(tools);
        again += searchOnce(tools);
        icu += icuScan(foldedQuery);
    }
    const double bytes = static_cast<double>(treeBytes()) * static_cast<double>(state.iterations());
    state.counters["first_MB_per_s"] = benchmark::Counter(bytes / 1e6 / first);
    state.counters["again_MB_per_s"] = benchmark::Counter(bytes / 1e6 / again);
    state.counters["icu_MB_per_s"] = benchmark::Counter(bytes / 1e6 / icu);
    state.counters["ratio_first_to_icu"] = benchmark::Counter(first / icu);
    state.counters["ratio_again_to_icu"] = benchmark::Counter(again / icu);
}
BENCHMARK(BM_SearchText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
