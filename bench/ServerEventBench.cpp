// Event-stream framing and parsing (ServerEventBytes + ServerEventParser) against splitting the same bytes at line
// feeds with memchr, and the cost per byte of one long line (64 KiB against 1 MiB: it should stay flat).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/service/ServerEventBytes.h"

namespace {

using orvan::ServerEventBytes;
using Clock = std::chrono::steady_clock;

// A recorded stream as an AI operation sends it: deltas, tool events, comments, CRLF lines, multi-line data,
// handed on in chunks that end at a line feed or at 8 KiB (the way the stream transport cuts them).
struct Recording {
    std::vector<std::string> chunks;
    std::size_t bytes = 0;
    std::size_t events = 0;
};

Recording makeRecording() {
    std::string stream;
    std::size_t events = 0;
    for (int i = 1; i <= 20000; ++i) {
        switch (i % 10) {
            case 0: stream += ": keep-alive\n"; break;
            case 1:
                stream += "id: " + std::to_string(i) +
                          "\r\nevent: tool_result\r\ndata: {\"kind\":\"tool_result\",\"data\":{\"name\":\"search\",\r\n"
                          "data: \"sources\":[{\"number\":1,\"url\":\"https://example.com/a\",\"title\":\"Caf\xC3\xA9 "
                          "\xE2\x82\xAC\"}]}}\r\n\r\n";
                ++events;
                continue;
            default: break;
        }
        stream += "id: " + std::to_string(i) + "\nevent: delta\ndata: {\"kind\":\"delta\",\"data\":{\"text\":\"" +
                  std::string(40 + (i * 7) % 120, 'a' + i % 26) + " \xC3\xA9t\xC3\xA9\"}}\n\n";
        ++events;
    }
    Recording recording;
    recording.bytes = stream.size();
    recording.events = events;
    std::string chunk;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        chunk.push_back(stream[i]);
        if (stream[i] == '\n' || chunk.size() == 8192) {
            recording.chunks.push_back(std::move(chunk));
            chunk.clear();
        }
    }
    if (!chunk.empty()) recording.chunks.push_back(chunk);
    return recording;
}

const Recording& recording() {
    static const Recording r = makeRecording();
    return r;
}

// The counterpart: cut the same chunks at line feeds with memchr, carrying a partial line over.
std::size_t splitWithMemchr(const Recording& r) {
    std::size_t lines = 0;
    std::size_t carried = 0;
    for (const auto& chunk : r.chunks) {
        const char* p = chunk.data();
        const char* end = p + chunk.size();
        while (p < end) {
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (lf == nullptr) {
                carried += static_cast<std::size_t>(end - p);
                break;
            }
            const char* q = static_cast<const char*>(lf);
            benchmark::DoNotOptimize(carried += static_cast<std::size_t>(q - p));
            carried = 0;
            ++lines;
            p = q + 1;
        }
    }
    return lines;
}

// Events handed on as views (ServerEventBytes::forEach), the way a reader that copies nothing takes them.
std::size_t frameAndParse(const Recording& r) {
    ServerEventBytes framing;
    std::size_t events = 0;
    for (const auto& chunk : r.chunks) {
        framing.forEach(std::string_view(chunk), [&events](const orvan::ServerEventView& event) {
            benchmark::DoNotOptimize(event.data.data());
            ++events;
        });
    }
    return events;
}

// Events copied out into a vector reused from chunk to chunk, as the stream follower takes them (one
// allocation per event: the text it keeps).
std::size_t frameIntoEvents(const Recording& r) {
    ServerEventBytes framing;
    std::vector<orvan::ServerEvent> out;
    std::size_t events = 0;
    for (const auto& chunk : r.chunks) {
        out.clear();
        framing.append(std::string_view(chunk), out);
        events += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    return events;
}

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_MemchrLines(benchmark::State& state) {
    const Recording& r = recording();
    for (auto _ : state) benchmark::DoNotOptimize(splitWithMemchr(r));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.bytes));
}
BENCHMARK(BM_MemchrLines);

// Framing and parsing, timed by hand so that each iteration also times the memchr split of the same bytes:
// ratio_to_memchr is framing time over split time (goal: 4 or less).
void timeAgainstMemchr(benchmark::State& state, std::size_t (*frame)(const Recording&)) {
    const Recording& r = recording();
    double framingSeconds = 0;
    double memchrSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const std::size_t events = frame(r);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(splitWithMemchr(r));
        auto t2 = Clock::now();
        if (events != r.events) state.SkipWithError("wrong event count");
        framingSeconds += secondsOf(t1 - t0);
        memchrSeconds += secondsOf(t2 - t1);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.bytes));
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * r.bytes) / 1e6 / framingSeconds);
    state.counters["memchr_MB_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * r.bytes) / 1e6 / memchrSeconds);
    state.counters["ratio_to_memchr"] = benchmark::Counter(framingSeconds / memchrSeconds);
}

void BM_FrameAndParse(benchmark::State& state) { timeAgainstMemchr(state, frameAndParse); }
BENCHMARK(BM_FrameAndParse)->UseManualTime();

void BM_FrameAndParseIntoEvents(benchmark::State& state) { timeAgainstMemchr(state, frameIntoEvents); }
BENCHMARK(BM_FrameAndParseIntoEvents)->UseManualTime();

// One "data" line of `size` bytes in 8 KiB chunks, then the blank line.
std::vector<std::string> longLineChunks(std::size_t size) {
    std::string line = "data: " + std::string(size - 6, 'x');
    std::vector<std::string> chunks;
    for (std::size_t i = 0; i < line.size(); i += 8192) chunks.push_back(line.substr(i, 8192));
    chunks.push_back("\n\n");
    return chunks;
}

double parseLongLine(const std::vector<std::string>& chunks) {
    auto t0 = Clock::now();
    ServerEventBytes framing;
    std::size_t events = 0;
    for (const auto& chunk : chunks) events += framing.append(std::string_view(chunk)).size();
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(events);
    return secondsOf(t1 - t0);
}

void BM_LongLine(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto chunks = longLineChunks(size);
    double total = 0;
    for (auto _ : state) {
        const double s = parseLongLine(chunks);
        total += s;
        state.SetIterationTime(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["ns_per_byte"] = benchmark::Counter(total * 1e9 / static_cast<double>(state.iterations() * size));
}
BENCHMARK(BM_LongLine)->Arg(64 << 10)->Arg(ServerEventBytes::lineLimit)->UseManualTime();

// Time per byte of a 1 MiB line over that of a 64 KiB line: about 1 when parsing is linear.
void BM_LongLineLinearity(benchmark::State& state) {
    const auto small = longLineChunks(64 << 10);
    const auto large = longLineChunks(ServerEventBytes::lineLimit);
    double smallSeconds = 0;
    double largeSeconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) smallSeconds += parseLongLine(small);
        largeSeconds += parseLongLine(large);
    }
    const double smallPerByte = smallSeconds / (16.0 * (64 << 10));
    const double largePerByte = largeSeconds / static_cast<double>(ServerEventBytes::lineLimit);
    state.counters["ns_per_byte_64KiB"] =
        benchmark::Counter(smallPerByte * 1e9 / static_cast<double>(state.iterations()));
    state.counters["ns_per_byte_1MiB"] =
        benchmark::Counter(largePerByte * 1e9 / static_cast<double>(state.iterations()));
    state.counters["ratio_1MiB_to_64KiB"] = benchmark::Counter(largePerByte / smallPerByte);
}
BENCHMARK(BM_LongLineLinearity);

}  // namespace

BENCHMARK_MAIN();
