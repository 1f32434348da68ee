// Listing a folder of 10,000 entries through the launcher's file search (facts of every entry, prefix filter,
// folders first, file-browser order) against the least a listing of the same result must do: read the folder
// with getdents64, one statx per entry for the same facts, the same prefix filter, and the same ICU sort keys
// with folders first.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "base/Collation.h"
#include "base/Files.h"
#include "base/Text.h"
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
            const std::string name = (i % 3 == 0   ? "Report "
                                      : i % 3 == 1 ? "photo_"
                                                   : "Économie ") +
                                     std::to_string(i) + (i % 10 == 0 ? "" : ".txt");
            if (i % 10 == 0) fs::create_directory(d.path() / name);
            else orvan::writeFileAtomic(d.path() / name, std::string_view("x"), orvan::FileMode::publicFile);
        }
        return d;
    }();
    return dir;
}

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

struct Entry {
    std::string name;
    bool directory = false;
    std::uint64_t size = 0;
    struct statx_timestamp modified {};
    struct statx_timestamp created {};
};

// The counterpart: names from getdents64, facts from statx, the prefix kept by the same folding, and the
// order from the same collator's sort keys, folders first. Returns the number of entries listed.
std::size_t plainList(const fs::path& path, const std::string& prefix) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    const std::string folded = prefix.empty() ? std::string() : orvan::text::fold(prefix, true, true);
    std::vector<Entry> entries;
    alignas(8) static char buffer[64 * 1024];
    while (true) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long offset = 0; offset < n;) {
            const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
            offset += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.') continue;
            if (!folded.empty() && !orvan::text::fold(name, true, true).starts_with(folded)) continue;
            struct statx st {};
            if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                        STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0) {
                continue;
            }
            entries.push_back(Entry{name, S_ISDIR(st.stx_mode), st.stx_size, st.stx_mtime, st.stx_btime});
        }
    }
    ::close(fd);
    const auto collator =
        orvan::text::Collator::shared("en_US", {.strength = orvan::text::CollationStrength::tertiary, .numeric = true});
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const auto& e : entries) keys.push_back(collator->sortKey(e.name));
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (entries[a].directory != entries[b].directory) return entries[a].directory;
        return keys[a] < keys[b];
    });
    benchmark::DoNotOptimize(order.data());
    return entries.size();
}

void listAgainstPlainList(benchmark::State& state, const std::string& prefix, std::size_t expected) {
    state.SetLabel("LocalFiles::list (FileSearchModel's folder listing)");
    const fs::path path = folder().path();
    const std::string typed = path.string() + "/" + prefix;
    double listSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const auto files = orvan::LocalFiles::list(typed, "en_US");
        auto t1 = Clock::now();
        const std::size_t count = plainList(path, prefix);
        auto t2 = Clock::now();
        if (files.size() != expected || count != expected) state.SkipWithError("wrong entry count");
        listSeconds += secondsOf(t1 - t0);
        plainSeconds += secondsOf(t2 - t1);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    state.counters["plain_ms"] = benchmark::Counter(plainSeconds * 1e3 / static_cast<double>(state.iterations()));
    state.counters["ratio_to_plain_list"] = benchmark::Counter(listSeconds / plainSeconds);
}

void BM_ListWholeFolder(benchmark::State& state) { listAgainstPlainList(state, "", kEntries); }
BENCHMARK(BM_ListWholeFolder)->UseManualTime()->Unit(benchmark::kMillisecond);

// A prefix keeps a third of the entries ("economie" matches "Économie" without regard to case and accents).
void BM_ListWithPrefix(benchmark::State& state) {
    std::size_t expected = 0;
    for (int i = 0; i < kEntries; ++i) expected += i % 3 == 2 ? 1 : 0;
    listAgainstPlainList(state, "economie", expected);
}
BENCHMARK(BM_ListWithPrefix)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
