// The model's search_text tool as the worker runs it (SourceTools::call("search_text")) over a 32 MiB snapshot, and
// over a 40 MB one of varied lines each with an accented capital, against single-threaded ripgrep (rg -i -F -j1)
// over the same files written out to a folder, timed in turn in the same iterations (goal: the first search within
// 2x, and within 1.5x on prose where most lines carry non-ASCII letters and on the accented capitals), and against
// a case-folding scan with ICU alone (fold each file, find the folded query). Each text is searched for each query:
// one with rarer letters and three of the commonest letters alone (goal: within 1.5x of rg for any query). The
// first search of a SourceTools looks at every file's folding once; later searches reuse what it found.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "worker/ai/memory_snapshot.h"
#include "worker/ai/source_tools.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// 2,048 files of 16 KiB of mixed-case prose; the query is found in none of them. Variant 0 has accents that fold
// to themselves; in variant 1 an accented capital (\xc3\x89) in every line makes every file one that folding
// changes beyond ASCII; variant 2 is generated French, German and Greek prose where most lines carry several
// non-ASCII letters, capitals among them, and a few fold into longer forms (\xc3\x9f, \xc5\x92).
std::map<std::string, std::string> repeatedLine(const std::string& line) {
    std::map<std::string, std::string> out;
    for (int i = 0; i < 2048; ++i) {
        std::string text;
        while (text.size() < 16384) text += line;
        out["src/dir" + std::to_string(i % 64) + "/file" + std::to_string(i) + ".txt"] = std::move(text);
    }
    return out;
}

std::map<std::string, std::string> accentedProse() {
    static const char* const words[] = {
        // French
        "\xc3\x89"
        "cole",
        "\xc3\xa9l\xc3\xa8ve", "\xc3\x89tude",
        "\xc3\xa7"
        "a",
        "\xc3\x87"
        "a",
        "d\xc3\xa9j\xc3\xa0", "O\xc3\xb9", "for\xc3\xaat", "ch\xc3\xa2teau", "No\xc3\xabl", "c\xc5\x93ur",
        "\xc5\x92UVRE", "gar\xc3\xa7on",
        "Fran\xc3\xa7"
        "ais",
        "\xc3\xa9t\xc3\xa9", "tr\xc3\xa8s", "le", "la", "et", "de", "un", "une", "maison", "pour", "Le", "Il",
        // German
        "\xc3\x9c"
        "ber",
        "\xc3\xbc"
        "ber",
        "Gr\xc3\xb6\xc3\x9f"
        "e",
        "Stra\xc3\x9f"
        "e",
        "\xc3\x84pfel",
        "\xc3\x96"
        "ffnung",
        "M\xc3\xa4"
        "dchen",
        "sch\xc3\xb6n", "Fu\xc3\x9f", "GR\xc3\x96SSE", "und", "der", "die", "Haus", "nicht", "Zeit",
        // Greek
        "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1", "\xce\x95\xce\x9b\xce\x9b\xce\x91\xce\x94\xce\x91",
        "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82", "\xce\xa9\xce\xba\xce\xb5\xce\xb1\xce\xbd\xcf\x8c\xcf\x82",
        "\xcf\x86\xcf\x89\xcf\x82", "\xce\xa3\xce\xbf\xcf\x86\xce\xaf\xce\xb1", "\xce\xba\xce\xb1\xce\xaf",
        "\xce\x9f\xce\x94\xce\x9f\xce\xa3",
        // ASCII
        "the", "index", "READS", "and", "Seals", "entry"};
    constexpr std::size_t count = sizeof words / sizeof words[0];
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::map<std::string, std::string> out;
    for (int i = 0; i < 2048; ++i) {
        std::string text;
        while (text.size() < 16384) {
            const std::uint32_t length = 6 + next() % 8;
            for (std::uint32_t w = 0; w < length; ++w) {
                if (w > 0) text += next() % 9 == 0 ? ", " : " ";
                text += words[next() % count];
            }
            text += ".\n";
        }
        out["src/dir" + std::to_string(i % 64) + "/file" + std::to_string(i) + ".txt"] = std::move(text);
    }
    return out;
}

// About 40 MB of files of 4 to 60 KiB whose lines (20 to 160 bytes) are mostly ASCII words, each line with an
// accented capital from many scripts' Latin letters (École, Ärger, Ñandú, Øresund, Łódź...) and now and then a
// lowercase accented word, as notes and documents in those languages read.
std::map<std::string, std::string> accentedCapitalLines() {
    static const char* const capitals[] = {
        "\xc3\x89"
        "cole",
        "\xc3\x84rger", "\xc3\x91"
        "and\xc3\xba",
        "\xc3\x9c"
        "bersicht",
        "\xc3\x96l", "\xc3\x87"
        "elik",
        "\xc3\x8ele", "\xc3\x81ngel", "\xc3\x85rhus", "\xc3\x98resund", "\xc3\x8dslenska", "\xc3\x9a"
        "st\xc3\xad",
        "\xc3\x88ze", "\xc3\x89lodie", "\xc3\x80 propos", "\xc3\x94ter", "\xc3\x8aTRE", "\xc5\x81\xc3\xb3" "d\xc5\xba",
        "\xc5\xa0ibenik", "\xc5\xbdilina", "\xc4\x8c"
        "apek",
        "\xc4\x90or\xc4\x91"
        "e",
        "\xc3\x93scar", "\xc3\x9e"
        "ing",
    };
    static const char* const words[] = {
        "the", "index", "reads", "every", "entry", "once", "and", "seals", "it", "of", "to", "in", "for", "with",
        "a", "on", "is", "that", "by", "this", "report", "meeting", "notes", "Monday", "budget", "plan", "review",
        "The", "We", "It", "draft", "version", "2024", "42", "section", "item", "(see", "below)", "--", "TODO:",
        "caf\xc3\xa9", "na\xc3\xafve", "r\xc3\xa9sum\xc3\xa9", "se\xc3\xb1or", "sch\xc3\xb6n", "gar\xc3\xa7on"};
    constexpr std::size_t capital_count = sizeof capitals / sizeof capitals[0];
    constexpr std::size_t word_count = sizeof words / sizeof words[0];
    std::uint32_t seed = 424242;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::map<std::string, std::string> out;
    std::size_t total = 0;
    for (int i = 0; total < 40'000'000; ++i) {
        const std::size_t size = 4096 + next() % (56 * 1024);
        std::string text;
        while (text.size() < size) {
            const std::size_t length = 20 + next() % 140;
            const std::size_t line_start = text.size();
            const std::size_t capital_at = next() % 4;
            for (std::size_t w = 0; text.size() - line_start < length || w <= capital_at; ++w) {
                if (w > 0) text += ' ';
                text += w == capital_at ? capitals[next() % capital_count] : words[next() % word_count];
            }
            text += next() % 5 == 0 ? ".\n" : "\n";
        }
        total += text.size();
        out["docs/dir" + std::to_string(i % 50) + "/note" + std::to_string(i) + ".txt"] = std::move(text);
    }
    return out;
}

constexpr int kVariants = 4;

const std::map<std::string, std::string>& tree(int variant) {
    static const std::map<std::string, std::string> trees[kVariants] = {
        repeatedLine("The Caf\xc3\xa9 index READS every entry once and Seals it; na\xc3\xafve r\xc3\xa9sum\xc3\xa9.\n"),
        repeatedLine("The \xc3\x89"
                     "cole index READS every entry once and Seals it; na\xc3\xafve r\xc3\xa9sum\xc3\xa9.\n"),
        accentedProse(), accentedCapitalLines()};
    return trees[variant];
}

std::size_t treeBytes(int variant) {
    std::size_t n = 0;
    for (const auto& [path, text] : tree(variant)) n += text.size();
    return n;
}

// The queries: one holding rarer letters (f, the accented é), and three made of the commonest letters alone, each
// letter of them more than once (so no letter's place in the query is known from the letter).
const char* const kQueries[] = {"STRASSE caf\xc3\xa9", "tenant estate", "neat tenants", "sane senate"};
constexpr int kQueryCount = sizeof kQueries / sizeof kQueries[0];

nlohmann::json argumentsFor(const std::string& query) {
    return {{"query", query}, {"source_id", "s"}, {"snapshot_id", "d"}};
}

double searchOnce(orvan::worker::SourceTools& tools, const nlohmann::json& arguments) {
    const auto t0 = Clock::now();
    const auto result = tools.call("search_text", arguments);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(result.size());
    return secondsOf(t1 - t0);
}

double icuScan(int variant, const std::string& query) {
    const auto t0 = Clock::now();
    std::size_t found = 0;
    for (const auto& [path, text] : tree(variant)) {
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

// The same files in a folder, for ripgrep; removed at exit.
struct Folder {
    std::filesystem::path root;
    explicit Folder(int variant)
        : root(std::filesystem::temp_directory_path() /
               ("orvan-search-bench-" + std::to_string(::getpid()) + "-" + std::to_string(variant))) {
        for (const auto& [path, text] : tree(variant)) {
            std::filesystem::create_directories((root / path).parent_path());
            std::ofstream(root / path, std::ios::binary) << text;
        }
    }
    ~Folder() { std::filesystem::remove_all(root); }
};

// Seconds for one `rg -i -F -j1` over the folder, or a negative number when ripgrep cannot be run.
double ripgrep(int variant, const std::string& query) {
    static std::unique_ptr<Folder> folders[kVariants];
    if (!folders[variant]) folders[variant] = std::make_unique<Folder>(variant);
    const std::string root = folders[variant]->root.string();
    std::vector<const char*> argv = {"rg", "-i", "-F", "-j1", "--", query.c_str(), root.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "rg", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto t1 = Clock::now();
    // ripgrep exits with 1 when nothing matched (as here) and 2 on an error.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
    return secondsOf(t1 - t0);
}

std::shared_ptr<const orvan::worker::SnapshotReader> snapshot(int variant) {
    static std::shared_ptr<const orvan::worker::SnapshotReader> shared[kVariants];
    if (!shared[variant]) shared[variant] = std::make_shared<orvan::worker::MemorySnapshot>("s", "d", tree(variant));
    return shared[variant];
}

void BM_SearchText(benchmark::State& state) {
    const std::string query = kQueries[state.range(1)];
    const nlohmann::json arguments = argumentsFor(query);
    const std::string foldedQuery = orvan::worker::fold_case(query);
    double first = 0;
    double again = 0;
    double icu = 0;
    double rg = 0;
    bool rg_ran = true;
    const auto variant = static_cast<int>(state.range(0));
    ripgrep(variant, query);  // writes the folder and warms the page cache outside the timing
    for (auto _ : state) {
        orvan::worker::SourceTools tools({snapshot(variant)});
        first += searchOnce(tools, arguments);
        again += searchOnce(tools, arguments);
        icu += icuScan(variant, foldedQuery);
        const double once = ripgrep(variant, query);
        rg_ran = rg_ran && once >= 0;
        rg += once;
    }
    state.SetLabel(std::string("SourceTools::call(\"search_text\") (the investigation's search tool) over ") +
                   (variant == 0   ? "texts folding as ASCII; "
                    : variant == 1 ? "texts folding beyond ASCII, one accented capital a line; "
                    : variant == 2 ? "French, German and Greek prose, most lines with non-ASCII letters; "
                                   : "40 MB of varied lines, each with an accented capital; ") +
                   "query \"" + query + "\"; " +
                   (rg_ran ? "baseline rg -i -F -j1 over the same files" : "ripgrep not on PATH: no rg ratio"));
    if (rg_ran) {
        state.counters["rg_MB_per_s"] = benchmark::Counter(static_cast<double>(treeBytes(variant)) *
                                                           static_cast<double>(state.iterations()) / 1e6 / rg);
        state.counters["ratio_first_to_rg"] = benchmark::Counter(first / rg);
        state.counters["ratio_again_to_rg"] = benchmark::Counter(again / rg);
    }
    const double bytes = static_cast<double>(treeBytes(variant)) * static_cast<double>(state.iterations());
    state.counters["first_MB_per_s"] = benchmark::Counter(bytes / 1e6 / first);
    state.counters["again_MB_per_s"] = benchmark::Counter(bytes / 1e6 / again);
    state.counters["icu_MB_per_s"] = benchmark::Counter(bytes / 1e6 / icu);
    state.counters["ratio_first_to_icu"] = benchmark::Counter(first / icu);
    state.counters["ratio_again_to_icu"] = benchmark::Counter(again / icu);
}
BENCHMARK(BM_SearchText)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->ArgsProduct({{0, 1, 2, 3}, benchmark::CreateDenseRange(0, kQueryCount - 1, 1)});

}  // namespace

BENCHMARK_MAIN();
