// The text snippets' watch on typing: SnippetMatcher::append for one key press over 1,000 snippets (a tenth of
// them with accented keywords, every keyword completed now and then among ordinary words). Goal: under 20 µs a
// key. Counterpart: a plain byte suffix test of the same 1,000 keywords against a string of the typed bytes.
// Counters: us_per_key, plain_us_per_key, ratio_to_plain, goal_us.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/UUID.h"
#include "launcher/foundation/TextSnippet.h"

namespace {

using namespace orvan;
using Steady = std::chrono::steady_clock;

std::vector<TextSnippet> snippets() {
    std::vector<TextSnippet> out;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        const std::string keyword = i % 10 == 0 ? "café" + n : ";sig" + n;
        out.push_back({UUID::random(), keyword, "Best regards,\nSomeone Example, number " + n + std::string(180, '.'),
                       i % 100 != 55});
    }
    return out;
}

// Ordinary typing with a keyword completed every few words; each element is one key press.
std::vector<std::string> keys() {
    std::vector<std::string> out;
    const std::string words = "the quick brown fox jumps over the lazy dog and then writes ";
    for (int round = 0; round < 40; ++round) {
        for (char c : words) out.emplace_back(1, c);
        const std::string keyword =
            round % 4 == 0 ? "café" + std::to_string(round * 10) : ";sig" + std::to_string(round);
        // One key press per character (the accented one is one press).
        for (std::size_t i = 0; i < keyword.size();) {
            const std::size_t length = static_cast<unsigned char>(keyword[i]) >= 0xC0 ? 2 : 1;
            out.push_back(keyword.substr(i, length));
            i += length;
        }
        out.emplace_back(" ");
    }
    return out;
}

// The least the same watch needs: the typed bytes kept, and a byte suffix test of every enabled keyword.
int plainMatch(std::string& typed, const std::string& key, const std::vector<TextSnippet>& list) {
    if (key == " ") {
        typed.clear();
        return 0;
    }
    typed += key;
    if (typed.size() > 256) typed.erase(0, typed.size() - 256);
    int found = 0;
    for (const TextSnippet& snippet : list)
        if (snippet.enabled && typed.ends_with(snippet.keyword)) ++found;
    if (found > 0) typed.clear();
    return found;
}

void BM_SnippetMatcherAppend(benchmark::State& state) {
    state.SetLabel("SnippetMatcher::append (SnippetService's key watch)");
    const std::vector<TextSnippet> list = snippets();
    const std::vector<std::string> typed = keys();
    double matcherSeconds = 0;
    double plainSeconds = 0;
    std::size_t presses = 0;
    int expanded = 0;
    int plainExpanded = 0;
    for (auto _ : state) {
        SnippetMatcher matcher;
        std::string plain;
        auto start = Steady::now();
        for (const std::string& key : typed) expanded += matcher.append(key, list).has_value() ? 1 : 0;
        matcherSeconds += std::chrono::duration<double>(Steady::now() - start).count();
        start = Steady::now();
        for (const std::string& key : typed) plainExpanded += plainMatch(plain, key, list);
        plainSeconds += std::chrono::duration<double>(Steady::now() - start).count();
        presses += typed.size();
    }
    // Both watches must have seen the same keywords completed (40 a pass).
    if (expanded != plainExpanded || expanded != 40 * static_cast<int>(state.iterations()))
        state.SkipWithError("the matcher and the plain test disagree");
    state.counters["us_per_key"] = matcherSeconds * 1e6 / static_cast<double>(presses);
    state.counters["plain_us_per_key"] = plainSeconds * 1e6 / static_cast<double>(presses);
    state.counters["ratio_to_plain"] = plainSeconds > 0 ? matcherSeconds / plainSeconds : 0;
    state.counters["goal_us"] = 20;
}
BENCHMARK(BM_SnippetMatcherAppend)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
