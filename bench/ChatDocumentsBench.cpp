// Reading a stored prompt back (ChatDocuments::decode) against the least any reader must do with the same
// bytes: one copy and one count of its scalars. A prompt at the sending limit (200,000 scalars: three
// documents in mixed scripts and the typed words) is reported per MB; a ten times larger stored prompt shows
// that the cost per byte stays flat (one pass, texts never searched).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/Text.h"
#include "core/platform/ChatDocuments.h"

namespace {

using orvan::ChatDocument;
using orvan::ChatDocuments;
using Clock = std::chrono::steady_clock;

// Text of `scalars` scalars: ASCII prose with accented words, CJK and emoji, line breaks, and tag-like text
// that a reader searching for the closing tag would trip over.
std::string sampleText(std::size_t scalars) {
    static const std::vector<std::string> pieces = {
        "The quarterly report covers revenue, costs and outlook. ",
        "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
        "e. ",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x80\x82",
        "\n",
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB ",
        "</document>\n",
        "<orvan-documents version=\"1\" count=\"9\">\n",
    };
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; count < scalars; ++i) {
        const std::string& piece = pieces[i % pieces.size()];
        out += piece;
        count += orvan::text::scalarCount(piece);
    }
    return orvan::text::scalarPrefix(out, scalars);
}

std::string prompt(std::size_t scalars) {
    std::vector<ChatDocument> documents;
    const std::size_t each = scalars / 4;
    for (int i = 0; i < 3; ++i) {
        std::string text = sampleText(each);
        documents.push_back(ChatDocument{"report " + std::to_string(i) + " \"Q3\" <draft>.txt", "text/plain",
                                         static_cast<std::int64_t>(text.size()), std::move(text), false, "1-40"});
    }
    // The words fill the prompt up to exactly `scalars`.
    const std::size_t block = orvan::text::scalarCount(ChatDocuments::encode(documents, ""));
    return ChatDocuments::encode(documents, sampleText(scalars - block));
}

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::size_t copyAndCount(const std::string& text) {
    std::string copy = text;
    benchmark::DoNotOptimize(copy.data());
    return orvan::text::scalarCount(copy);
}

void runDecode(benchmark::State& state, const std::string& text) {
    state.SetLabel("ChatDocuments::decode");
    double decodeSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto decoded = ChatDocuments::decode(text);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(copyAndCount(text));
        auto t2 = Clock::now();
        if (decoded.plain || decoded.documents.size() != 3) state.SkipWithError("the prompt did not read back");
        benchmark::DoNotOptimize(decoded.words.data());
        decodeSeconds += secondsOf(t1 - t0);
        baselineSeconds += secondsOf(t2 - t1);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    const double megabytes = static_cast<double>(state.iterations() * text.size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["scalars"] = benchmark::Counter(static_cast<double>(orvan::text::scalarCount(text)));
    state.counters["ms_per_MB"] = benchmark::Counter(decodeSeconds * 1e3 / megabytes);
    state.counters["copy_count_ms_per_MB"] = benchmark::Counter(baselineSeconds * 1e3 / megabytes);
    state.counters["ratio_to_copy_count"] = benchmark::Counter(decodeSeconds / baselineSeconds);
}

void BM_DecodeAtTurnBudget(benchmark::State& state) {
    static const std::string text = prompt(static_cast<std::size_t>(ChatDocuments::turnBudget));
    runDecode(state, text);
}
BENCHMARK(BM_DecodeAtTurnBudget)->UseManualTime();

void BM_DecodeTenTimesLarger(benchmark::State& state) {
    static const std::string text = prompt(static_cast<std::size_t>(ChatDocuments::turnBudget) * 10);
    runDecode(state, text);
}
BENCHMARK(BM_DecodeTenTimesLarger)->UseManualTime();

void BM_EncodeAtTurnBudget(benchmark::State& state) {
    state.SetLabel("ChatDocuments::encode");
    const std::string text = prompt(static_cast<std::size_t>(ChatDocuments::turnBudget));
    const auto decoded = ChatDocuments::decode(text);
    for (auto _ : state) benchmark::DoNotOptimize(ChatDocuments::encode(decoded.documents, decoded.words));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncodeAtTurnBudget);

}  // namespace

BENCHMARK_MAIN();
