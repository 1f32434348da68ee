// The launcher gateway's operation event line reader on a recorded (generated) stream, fed byte by byte as the
// operation event stream does and in chunks, against splitting the same bytes at line feeds with memchr and
// checking them as UTF-8; and the operation body of an 8,000,000-scalar message with four 2 MiB images against
// the unavoidable work of copying the text and Base64-encoding the images.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Text.h"
#include "launcher/gateway/GatewayEventReader.h"
#include "launcher/gateway/LLMRequest.h"
#include "launcher/gateway/OperationBody.h"

namespace {

using Clock = std::chrono::steady_clock;
using orvan::GatewayEvent;
using orvan::GatewayEventReader;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// An AI operation's event stream: many small deltas, some status and tool events with multi-line JSON, comments,
// CRLF line ends and non-ASCII text.
struct Recording {
    std::string bytes;
    std::vector<std::string> chunks;  // cut at 8 KiB, the way the stream transport hands them on
    // How many events a reader must return for `bytes`. Comment blocks add none, so the 40,000
    // blocks give 35,000: 30,000 deltas and 5,000 statuses. Both reader benchmarks check against
    // it.
    std::size_t events = 0;
};

Recording makeRecording() {
    Recording r;
    for (int i = 1; i <= 40000; ++i) {
        switch (i % 8) {
            // A line that opens with a colon is a comment in the event stream format, and the
            // blank line after it has no data to dispatch, so `events` stays as it is.
            case 0: r.bytes += ": keep-alive\n\n"; break;
            case 1:
                // The format joins an event's data lines with a line feed. The cut falls after a
                // comma between two members, where JSON allows white space, so the joined text is
                // still one valid object.
                r.bytes += "id: " + std::to_string(i) +
                           "\r\nevent: status\r\ndata: {\"status\":\"running\",\r\ndata: "
                           "\"detail\":{\"step\":\"Caf\xC3\xA9 \xE2\x82\xAC\"}}\r\n\r\n";
                ++r.events;
                break;
            default:
                // The literal is broken before the "e" because a hex escape takes in every hex
                // digit that follows: \x9F and e in one literal would be read as the single escape
                // \x9Fe, which does not fit a char.
                r.bytes += "id: " + std::to_string(i) + "\nevent: delta\ndata: {\"seq\":" + std::to_string(i) +
                           ",\"text\":\"The quick brown fox jumps over the lazy dog; gr\xC3\xBC\xC3\x9F"
                           "e "
                           "\xE6\x97\xA5\xE6\x9C\xAC \"}\n\n";
                ++r.events;
                break;
        }
    }
    // The cuts ignore line ends and characters, so an event, a CRLF pair or a multi-byte letter
    // may be split over two chunks, and the reader has to carry its state across. substr shortens
    // the last chunk to what is left.
    for (std::size_t at = 0; at < r.bytes.size(); at += 8192) r.chunks.push_back(r.bytes.substr(at, 8192));
    return r;
}

const Recording& recording() {
    // Built on the first call and then shared by both reader benchmarks, which call it before they
    // start a clock.
    static const Recording r = makeRecording();
    return r;
}

// The counterpart: split at line feeds with memchr and check each line as UTF-8.
std::size_t splitLines(const std::string& bytes) {
    std::size_t lines = 0;
    const char* data = bytes.data();
    std::size_t remaining = bytes.size();
    while (remaining > 0) {
        const auto* newline = static_cast<const char*>(std::memchr(data, '\n', remaining));
        // Bytes after the last line feed are not counted; the recording ends with a blank line, so
        // none are left over here.
        if (newline == nullptr) break;
        const std::size_t length = static_cast<std::size_t>(newline - data);
        lines += orvan::text::isValidUTF8(std::string_view(data, length)) ? 1 : 0;
        // Steps over the line and its line feed; a CR before the feed stayed in the checked line.
        // When the feed was the last byte, `remaining` becomes exactly 0 and the loop ends.
        data += length + 1;
        remaining -= length + 1;
    }
    return lines;
}

void BM_EventReaderByteByByte(benchmark::State& state) {
    state.SetLabel("GatewayEventReader::feed of a byte (the operation stream's readEvents)");
    const Recording& r = recording();
    double readerSeconds = 0;
    double splitSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        GatewayEventReader reader;
        std::size_t events = 0;
        for (const char c : r.bytes) {
            if (auto event = reader.feed(static_cast<std::uint8_t>(c))) {
                ++events;
                benchmark::DoNotOptimize(event->data.data());
            }
        }
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(splitLines(r.bytes));
        const auto t2 = Clock::now();
        if (events != r.events) state.SkipWithError("wrong event count");
        readerSeconds += secondsOf(t1 - t0);
        splitSeconds += secondsOf(t2 - t1);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.bytes.size()));
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * r.bytes.size()) / 1e6 / readerSeconds);
    state.counters["ratio_to_memchr_split"] = benchmark::Counter(readerSeconds / splitSeconds);
}
// Manual time makes the library report, and size the run by, what SetIterationTime was given: the
// reader's share, without the split that runs in the same iteration.
BENCHMARK(BM_EventReaderByteByByte)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EventReaderChunks(benchmark::State& state) {
    state.SetLabel("not yet run by the app: GatewayEventReader::feed of a chunk");
    const Recording& r = recording();
    double readerSeconds = 0;
    double splitSeconds = 0;
    std::vector<GatewayEvent> events;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        GatewayEventReader reader;
        // feed appends, so the list has to be emptied for the count check below to hold. clear
        // keeps the vector's capacity, so from the second pass on the list itself need not grow.
        events.clear();
        for (const auto& chunk : r.chunks) {
            reader.feed(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()), events);
        }
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(splitLines(r.bytes));
        const auto t2 = Clock::now();
        if (events.size() != r.events) state.SkipWithError("wrong event count");
        readerSeconds += secondsOf(t1 - t0);
        splitSeconds += secondsOf(t2 - t1);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.bytes.size()));
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * r.bytes.size()) / 1e6 / readerSeconds);
    state.counters["ratio_to_memchr_split"] = benchmark::Counter(readerSeconds / splitSeconds);
}
BENCHMARK(BM_EventReaderChunks)->UseManualTime()->Unit(benchmark::kMillisecond);

// Only the opening 33 bytes follow the PNG layout; the rest is filler that brings the image to
// `size`, so it is no picture to decode. A size under 33 would cut the header short.
orvan::Bytes pngOfSize(std::size_t size) {
    orvan::Bytes out{0x89, 'P',  'N',  'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                     0,    0x0F, 0xA0, 0,   0,    0x0B, 0xB8, 8,    2, 0, 0, 0,  0,   0,   0,   0};
    out.resize(size, 0x5A);
    return out;
}

void BM_OperationBodyLargeRequest(benchmark::State& state) {
    state.SetLabel("operationBody (the gateway's operation start)");
    // 8,000,000 scalars: mostly ASCII prose with two- and three-byte letters mixed in.
    std::string text;
    const std::string piece =
        "Summarise this paragraph for the team, gr\xC3\xBC\xC3\x9F"
        "e \xE6\x97\xA5. ";
    const std::size_t pieceScalars = orvan::text::scalarCount(piece);
    std::size_t scalars = 0;
    // A piece is 48 scalars in 52 bytes, so 166,666 pieces make 7,999,968 scalars and the append
    // below adds 32 single-byte letters to reach 8,000,000 exactly. The text is then 8,666,664
    // bytes long.
    while (scalars + pieceScalars <= 8'000'000) {
        text += piece;
        scalars += pieceScalars;
    }
    text.append(8'000'000 - scalars, 'x');

    std::vector<orvan::ContentPart> content{orvan::ContentPart::text(text)};
    std::vector<orvan::Bytes> images;
    for (int i = 0; i < 4; ++i) {
        images.push_back(pngOfSize(2'097'152));
        content.push_back(orvan::ContentPart::image(images.back(), "image/png"));
    }
    const orvan::LLMRequest request("You are helpful.", {orvan::LLMMessage(orvan::LLMRole::user, content)}, "m");
    orvan::LLMModel model;
    model.id = "m";
    model.kind = "chat";
    model.callable = true;
    model.capabilities = {"vision"};
    model.max_input_bytes = 64 << 20;
    model.max_output_tokens = 4096;

    double bodySeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto body = orvan::operationBody(request, model);
        const auto t1 = Clock::now();
        // `body` lives to the end of the iteration, so freeing it falls into neither time; each
        // encoded image is freed within the counterpart's.
        std::string copy = text;
        benchmark::DoNotOptimize(copy.data());
        for (const auto& image : images) {
            auto encoded = orvan::base64Encode(image);
            benchmark::DoNotOptimize(encoded.data());
        }
        const auto t2 = Clock::now();
        // One LLMMessage went in but two messages are expected, the other coming from the
        // request's opening string. The images are expected in an array of their own.
        if (body["messages"].size() != 2 || body["images"].size() != 4) state.SkipWithError("wrong body");
        bodySeconds += secondsOf(t1 - t0);
        copySeconds += secondsOf(t2 - t1);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    state.counters["text_bytes"] = benchmark::Counter(static_cast<double>(text.size()));
    state.counters["ratio_to_copy_and_base64"] = benchmark::Counter(bodySeconds / copySeconds);
}
BENCHMARK(BM_OperationBodyLargeRequest)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
