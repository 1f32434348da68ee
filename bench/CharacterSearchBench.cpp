// Character search over the whole catalogue, as the picker runs it on each keystroke (goal: under 5 ms per
// query). Each iteration also times the counterpart: a plain lower-case substring scan of every entry's
// "name category keywords" with std::string::find. ratio_to_scan is search time over scan time.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/Text.h"
#include "base/async/RunLoop.h"
#include "launcher/foundation/characters/CharacterCatalog.h"
#include "launcher/foundation/characters/CharacterPageStore.h"

namespace {

using namespace orvan;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kQueries{"heart", "face smiling", "arrow right", "flag", "zzzz", "e acute", "é"};

std::shared_ptr<const CharacterLibrary> libraryOf(CharacterKind kind) {
    RunLoop loop;
    auto store = std::make_shared<CharacterPageStore>(6);
    return loop.runUntilDone(store->library(kind));
}

// The counterpart: every entry's haystack lower-cased once, each query word found with std::string::find.
struct PlainScan {
    std::vector<std::string> haystacks;
    explicit PlainScan(const CharacterLibrary& library) {
        for (std::int64_t r = 0; r < library.count(); ++r) {
            for (const auto& e : library.family(r))
                haystacks.push_back(text::asciiLowercased(e.name + " " + e.category + " " + e.keywords));
        }
    }
    std::size_t count(const std::string& query) const {
        std::vector<std::string> words;
        std::string current;
        for (char c : text::asciiLowercased(query) + " ") {
            if (c == ' ') {
                if (!current.empty()) words.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        std::size_t hits = 0;
        for (const auto& h : haystacks) {
            bool all = true;
            for (const auto& w : words) all = all && h.find(w) != std::string::npos;
            hits += all ? 1 : 0;
        }
        return hits;
    }
};

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_LibrarySearch(benchmark::State& state) {
    const auto kind = static_cast<CharacterKind>(state.range(0));
    const auto library = libraryOf(kind);
    const PlainScan scan(*library);
    const std::vector<std::string> recent{"\U0001F44D", "\u2192"};
    std::size_t q = 0;
    double searchSeconds = 0;
    double scanSeconds = 0;
    for (auto _ : state) {
        const std::string& query = kQueries[q++ % kQueries.size()];
        const auto t0 = Clock::now();
        auto shelves = library->shelves(query, recent);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(shelves);
        auto hits = scan.count(query);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(hits);
        searchSeconds += secondsOf(t1 - t0);
        scanSeconds += secondsOf(t2 - t1);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    state.counters["ms_per_query"] = benchmark::Counter(searchSeconds * 1e3 / static_cast<double>(state.iterations()));
    state.counters["ratio_to_scan"] = benchmark::Counter(searchSeconds / scanSeconds);
    state.SetLabel("CharacterLibrary::shelves (CharacterPickerModel's search), " + std::string(toString(kind)) + ", " +
                   std::to_string(library->count()) + " families");
}
BENCHMARK(BM_LibrarySearch)
    ->Arg(static_cast<int>(CharacterKind::emoji))
    ->Arg(static_cast<int>(CharacterKind::symbol))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The paged road through a store with the shared store's 6-page cache. The first query decodes every page;
// the pages that then leave the 6-page cache stay decoded in the store, so later queries read no file.
void BM_PagedSearch(benchmark::State& state) {
    state.SetLabel("not yet run by the app: CharacterPageStore::shelves");
    const auto kind = static_cast<CharacterKind>(state.range(0));
    RunLoop loop;
    auto store = std::make_shared<CharacterPageStore>(6);
    benchmark::DoNotOptimize(loop.runUntilDone(store->shelves(kind, "warm", {})));
    std::size_t q = 0;
    double searchSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto shelves = loop.runUntilDone(store->shelves(kind, kQueries[q++ % kQueries.size()], {}));
        searchSeconds += secondsOf(Clock::now() - t0);
        benchmark::DoNotOptimize(shelves);
    }
    state.counters["ms_per_query"] = benchmark::Counter(searchSeconds * 1e3 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PagedSearch)
    ->Arg(static_cast<int>(CharacterKind::emoji))
    ->Arg(static_cast<int>(CharacterKind::symbol))
    ->Unit(benchmark::kMillisecond);

// The picker's first query over a fresh store: the library read (every page file read and decoded once),
// then searched.
void BM_FirstPagedSearch(benchmark::State& state) {
    state.SetLabel("CharacterPageStore::library + CharacterLibrary::shelves, fresh store");
    const auto kind = static_cast<CharacterKind>(state.range(0));
    RunLoop loop;
    for (auto _ : state) {
        auto store = std::make_shared<CharacterPageStore>(6);
        const auto library = loop.runUntilDone(store->library(kind));
        auto shelves = library->shelves("heart", {});
        benchmark::DoNotOptimize(shelves);
    }
}
BENCHMARK(BM_FirstPagedSearch)
    ->Arg(static_cast<int>(CharacterKind::emoji))
    ->Arg(static_cast<int>(CharacterKind::symbol))
    ->Unit(benchmark::kMillisecond);

// The built-in catalogue's section builder (representatives, frequently used, recent).
void BM_BuiltInSections(benchmark::State& state) {
    state.SetLabel("not yet run by the app: CharacterCatalog::sections");
    const auto kind = static_cast<CharacterKind>(state.range(0));
    benchmark::DoNotOptimize(CharacterCatalog::entries(kind).size());
    std::size_t q = 0;
    for (auto _ : state) {
        auto sections = CharacterCatalog::sections(kind, kQueries[q++ % kQueries.size()], {"\U0001F44D\U0001F3FD"},
                                                   {{"\u2764\uFE0F", 3}}, {});
        benchmark::DoNotOptimize(sections);
    }
}
BENCHMARK(BM_BuiltInSections)
    ->Arg(static_cast<int>(CharacterKind::emoji))
    ->Arg(static_cast<int>(CharacterKind::symbol))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
