// The clipboard archive with a full history of 200 items: adding an item (retention, index rewrite, atomic write)
// against writing the same index bytes atomically by hand, and filtering the history with a query against plain
// byte search over the same texts.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/Files.h"
#include "base/async/Async.h"
#include "launcher/foundation/ClipboardArchive.h"

namespace {

using orvan::ClipboardArchive;
using orvan::ClipboardRecord;
using Clock = std::chrono::steady_clock;

// Distinct n give distinct ids of exactly 64 hex digits, zero-padded: 10 becomes 63 zeros and "a".
// The buffer's 65th byte holds the terminator.
std::string idFor(unsigned n) {
    char buffer[65];
    std::snprintf(buffer, sizeof buffer, "%064x", n);
    return buffer;
}

// Copied texts of a few hundred bytes, mixed prose and code, as a history holds them.
std::string textFor(unsigned n) {
    // Length varies with n: filler is added until the text reaches 150 + (n * 37) % 300 bytes, so
    // n = 10 stops at the first length of 220 or more.
    std::string text = "Meeting notes " + std::to_string(n) + ": the quarterly report is due on Friday; ";
    text += (n % 3 == 0) ? "let total = items.reduce(0) { $0 + $1.price } // café prices\n" : "Grüße aus Zürich. ";
    while (text.size() < 150 + (n * 37) % 300) text += "lorem ipsum dolor sit amet ";
    return text;
}

ClipboardRecord record(unsigned n, orvan::TimePoint copiedAt) {
    std::string text = textFor(n);
    // Taken before the initializer below moves the text out; read after the move, the size would
    // no longer be reliable.
    const auto size = static_cast<std::int64_t>(text.size());
    return ClipboardRecord{idFor(n),     ClipboardRecord::Kind::text, std::move(text), size, std::nullopt,
                           std::nullopt, n % 2 ? "Safari" : "Xcode",  copiedAt};
}

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_AddToFullArchive(benchmark::State& state) {
    state.SetLabel("ClipboardArchive::add (ClipboardHistoryModel's record)");
    orvan::TemporaryDirectory tmp;
    orvan::ManualClock clock;
    orvan::RunLoop loop;
    ClipboardArchive archive(tmp.path() / "clipboard", clock);
    // Fills the archive off the clock, one second apart, so that each record has its own copy time
    // and the timed adds start from a full history.
    for (unsigned i = 0; i < ClipboardArchive::maximumItems; ++i) {
        loop.runUntilDone(archive.add(record(i, clock.wallNow()), std::nullopt));
        clock.advance(std::chrono::seconds(1));
    }
    const auto index = tmp.path() / "clipboard" / "history.json";
    // Read once after the fill: the baseline writes these same bytes in each iteration, while the
    // archive's own index goes on changing.
    const std::string bytes = orvan::readTextFile(index, 64 << 20);
    const auto plain = tmp.path() / "plain.json";

    // Continues after the ids 0 to maximumItems - 1 used by the fill, so each timed add brings a
    // new id.
    unsigned next = ClipboardArchive::maximumItems;
    double addSeconds = 0;
    double writeSeconds = 0;
    for (auto _ : state) {
        clock.advance(std::chrono::seconds(1));
        // The span up to t1 includes building the record as well as running the loop until the add
        // is done.
        auto t0 = Clock::now();
        auto list = loop.runUntilDone(archive.add(record(next++, clock.wallNow()), std::nullopt));
        auto t1 = Clock::now();
        orvan::writeFileAtomic(plain, bytes);
        auto t2 = Clock::now();
        if (list.size() != ClipboardArchive::maximumItems) state.SkipWithError("wrong item count");
        addSeconds += secondsOf(t1 - t0);
        writeSeconds += secondsOf(t2 - t1);
        // Only the add is reported as time; the plain write enters through the ratio alone.
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    state.counters["index_bytes"] = benchmark::Counter(static_cast<double>(bytes.size()));
    state.counters["ratio_to_atomic_write"] = benchmark::Counter(addSeconds / writeSeconds);
}
BENCHMARK(BM_AddToFullArchive)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SearchHistory(benchmark::State& state) {
    state.SetLabel("not yet run by the app: ClipboardRecord::matches");
    std::vector<ClipboardRecord> history;
    const auto now = std::chrono::system_clock::now();
    for (unsigned i = 0; i < ClipboardArchive::maximumItems; ++i) history.push_back(record(i, now));
    // Byte search finds only "quarterly", which is in every text: "CAFÉ", "zürich" and "safari"
    // differ in case from the stored words, and the fourth query occurs nowhere. Hits and found
    // may therefore differ, and are not compared.
    const std::vector<std::string> queries = {"quarterly", "CAFÉ", "zürich", "no such words here", "safari"};

    double filterSeconds = 0;
    double findSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::size_t hits = 0;
        for (const auto& q : queries) {
            for (const auto& r : history) hits += r.matches(q, "en_US") ? 1 : 0;
        }
        auto t1 = Clock::now();
        std::size_t found = 0;
        for (const auto& q : queries) {
            for (const auto& r : history) {
                // The text is dereferenced unchecked because record() always sets it.
                found += (r.text->find(q) != std::string::npos || r.source.find(q) != std::string::npos) ? 1 : 0;
            }
        }
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(hits);
        benchmark::DoNotOptimize(found);
        filterSeconds += secondsOf(t1 - t0);
        findSeconds += secondsOf(t2 - t1);
        // Reported per query: a pass of 500 µs over the five queries counts as 100 µs. The ratio
        // below uses whole passes on both sides.
        state.SetIterationTime(secondsOf(t1 - t0) / static_cast<double>(queries.size()));
    }
    state.counters["ratio_to_byte_find"] = benchmark::Counter(filterSeconds / findSeconds);
}
BENCHMARK(BM_SearchHistory)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
