// The answer preview over a streamed structured reply: reading it piece by piece must cost time linear in
// the reply. A rescan of everything after every piece (the plain way) is shown beside it for scale.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "worker/ai/partial_json.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// An outline reply of about `size` bytes: sections whose long descriptions hold escapes, accents and
// surrogate pairs, cut into pieces of about 24 bytes on character boundaries, as a model streams it.
std::vector<std::string> cutIntoPieces(const std::string& reply);

std::vector<std::string> replyPieces(std::size_t size) {
    const std::string words =
        "The loader reads each entry once, \\\"caches\\\" it and moves on.\\nCaf\\u00e9 na\xc3\xafve "
        "\\ud83d\\ude00 r\xc3\xa9sum\xc3\xa9 \xe2\x80\x94 then the index is sealed. ";
    std::string reply = R"({"knowledge":"k","teacher":"t","sections":[)";
    for (int section = 0; reply.size() < size; ++section) {
        if (section > 0) reply += ",";
        reply += R"({"title":"Section )" + std::to_string(section) + R"(","objective":"Learn part )" +
                 std::to_string(section) + R"(","description":")";
        while (reply.size() % 8192 < 8000 && reply.size() < size) reply += words;
        reply += R"("})";
    }
    reply += "]}";
    return cutIntoPieces(reply);
}

// A structured answer {"action": "answer", "text": ...} of about `size` bytes.
std::vector<std::string> answerPieces(std::size_t size) {
    const std::string words = "Read \\\"config.toml\\\" lines 3\\u20135: the caf\xc3\xa9 \\ud83d\\ude00 index.\\n";
    std::string reply = R"({"action":"answer","text":")";
    while (reply.size() < size) reply += words;
    reply += R"(","name":"","arguments":""})";
    return cutIntoPieces(reply);
}

std::vector<std::string> cutIntoPieces(const std::string& reply) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < reply.size();) {
        std::size_t length = std::min<std::size_t>(24, reply.size() - at);
        while (at + length < reply.size() && (static_cast<unsigned char>(reply[at + length]) & 0xC0) == 0x80) ++length;
        pieces.push_back(reply.substr(at, length));
        at += length;
    }
    return pieces;
}

std::size_t bytesOf(const std::vector<std::string>& pieces) {
    std::size_t n = 0;
    for (const auto& p : pieces) n += p.size();
    return n;
}

double incremental(const std::vector<std::string>& pieces) {
    const auto t0 = Clock::now();
    orvan::worker::OutlinePreview preview;
    std::size_t shown = 0;
    for (const auto& piece : pieces) {
        preview.append(piece);
        shown += preview.text().size();
    }
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(shown);
    return secondsOf(t1 - t0);
}

double answer(const std::vector<std::string>& pieces) {
    const auto t0 = Clock::now();
    orvan::worker::AnswerText text;
    std::size_t shown = 0;
    for (const auto& piece : pieces) shown += text.append(piece).size();
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(shown);
    return secondsOf(t1 - t0);
}

double rescan(const std::vector<std::string>& pieces) {
    const auto t0 = Clock::now();
    std::string raw;
    std::size_t shown = 0;
    for (const auto& piece : pieces) {
        raw += piece;
        shown += orvan::worker::outline_preview(raw).size();
    }
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(shown);
    return secondsOf(t1 - t0);
}

// Only collecting the pieces, which every reader of the reply does anyway.
double collect(const std::vector<std::string>& pieces) {
    const auto t0 = Clock::now();
    std::string raw;
    for (const auto& piece : pieces) raw += piece;
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(raw.data());
    return secondsOf(t1 - t0);
}

// Times `run` over a reply of state.range(0) bytes.
void timePerByte(benchmark::State& state, double (*run)(const std::vector<std::string>&)) {
    const auto pieces = replyPieces(static_cast<std::size_t>(state.range(0)));
    double total = 0;
    for (auto _ : state) {
        const double s = run(pieces);
        total += s;
        state.SetIterationTime(s);
    }
    const auto bytes = static_cast<double>(state.iterations() * bytesOf(pieces));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["ns_per_byte"] = benchmark::Counter(total * 1e9 / bytes);
}

// What each benchmark times, as its output says.
constexpr const char* kOutlineLabel =
    "not yet run by the app: OutlinePreview::append (a walkthrough's outline preview)";
constexpr const char* kAnswerLabel = "AnswerText::append (the worker investigation's streamed answer)";

void BM_Preview(benchmark::State& state) {
    timePerByte(state, incremental);
    state.SetLabel(kOutlineLabel);
}
BENCHMARK(BM_Preview)->Arg(64 << 10)->Arg(1 << 20)->UseManualTime();

void BM_RescanPreview(benchmark::State& state) {
    timePerByte(state, rescan);
    state.SetLabel("not yet run by the app: outline_preview of the whole reply after every piece (for scale)");
}
BENCHMARK(BM_RescanPreview)->Arg(16 << 10)->Arg(64 << 10)->UseManualTime();

// Time per byte of a 1 MiB reply over that of a 64 KiB reply (about 1 when linear), and the reader's time
// over only collecting the same pieces.
void linearity(benchmark::State& state, std::vector<std::string> (*pieces)(std::size_t),
               double (*run)(const std::vector<std::string>&)) {
    const auto small = pieces(64 << 10);
    const auto large = pieces(1 << 20);
    double smallSeconds = 0;
    double largeSeconds = 0;
    double collectSeconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) smallSeconds += run(small);
        largeSeconds += run(large);
        collectSeconds += collect(large);
    }
    const double smallPerByte = smallSeconds / (16.0 * static_cast<double>(bytesOf(small)));
    const double largePerByte = largeSeconds / static_cast<double>(bytesOf(large));
    state.counters["ratio_1MiB_to_64KiB"] = benchmark::Counter(largePerByte / smallPerByte);
    state.counters["ratio_to_collecting"] = benchmark::Counter(largeSeconds / collectSeconds);
}

// The outline preview of a walkthrough reply.
void BM_PreviewLinearity(benchmark::State& state) {
    linearity(state, replyPieces, incremental);
    state.SetLabel(kOutlineLabel);
}
BENCHMARK(BM_PreviewLinearity);

// The answer text of an investigation step.
void BM_AnswerLinearity(benchmark::State& state) {
    linearity(state, answerPieces, answer);
    state.SetLabel(kAnswerLabel);
}
BENCHMARK(BM_AnswerLinearity);

}  // namespace

BENCHMARK_MAIN();
