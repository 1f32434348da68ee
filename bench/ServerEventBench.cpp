// Event streams as the app runs them: the bytes of a recorded stream, in the 16 KiB pieces curl's write callback
// hands over, go in at the streamed response's sink (HTTPStreamSink::body, the function curl's write callback
// calls) and come out as views at the consumer of EventStreamFollower::followInto (the entry the chat turns and
// the account streams follow through), through the body stream, the follower's framing (ServerEventBytes into a
// reused batch) and its sorting of frames and ids. Timed against splitting the same pieces at line feeds with
// memchr, with the allocations per event counted by a replaced operator new. A second run has the consumer hand
// back work for every event (the follower awaits it before it reads on), as the chat turns do for a save or a
// report.
// Also: the cost per byte of one long line (64 KiB against 1 MiB: it should stay flat).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "AllocationCount.h"
#include "LineSplit.h"
#include "base/async/Continuation.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "core/service/EventStreamFollower.h"
#include "core/service/ServerEventBytes.h"
#include "os/http/HTTPStreamSink.h"

namespace {

using namespace orvan;
// The benchmark's thread runs the whole stream path (the feeding, the loop and the follower on it), so a stream
// and its baseline are timed in the thread's CPU time: on a loaded machine wall time would count the time others
// ran instead. (Reading it is a system call of several microseconds here: fine for a stream of milliseconds, not
// for the short long-line runs below, which read the steady clock.)
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr std::size_t kPiece = 16 * 1024;  // curl's default receive buffer: its largest body piece

// A recorded stream as an AI operation sends it: deltas, tool events, comments, CRLF lines, multi-line data,
// ending with "caught_up", cut into the pieces curl hands over.
struct Recording {
    std::vector<std::string> pieces;
    std::size_t bytes = 0;
    std::size_t events = 0;  // ordinary events, without the closing "caught_up"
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
    stream += "event: caught_up\ndata: {}\n\n";
    Recording recording;
    recording.bytes = stream.size();
    recording.events = events;
    for (std::size_t at = 0; at < stream.size(); at += kPiece) recording.pieces.push_back(stream.substr(at, kPiece));
    return recording;
}

const Recording& recording() {
    static const Recording r = makeRecording();
    return r;
}

// ---- the streamed response, fed without a socket ----

// Stands for curl's transfer: the sink pauses it when the reader lags and resumes it once there is room.
class FedTransfer final : public HTTPTransfer {
public:
    void start() override {}
    void cancel(std::exception_ptr) override { cancelled = true; }
    void resume() override { resumed = true; }
    bool cancelled = false;
    bool resumed = false;
};

Task<StreamedResponse> openFed(std::shared_ptr<HTTPStreamSink> sink) {
    auto answer = [sink](Continuation<StreamedResponse> continuation) {
        sink->bind(std::move(continuation));
        HTTPResponse head;
        head.status = 200;
        head.headers.set("Content-Type", "text/event-stream");
        sink->head(head);
    };
    StreamedResponse opened = co_await withContinuation<StreamedResponse>(answer);
    co_return opened;
}

// The stream transport whose body comes from the pieces the benchmark hands to the sink.
class FedTransport final : public StreamTransport {
public:
    Task<StreamedResponse> open(HTTPRequest) override {
        sink = std::make_shared<HTTPStreamSink>();
        transfer = std::make_shared<FedTransfer>();
        sink->attach(transfer);
        return openFed(sink);
    }
    std::shared_ptr<HTTPStreamSink> sink;
    std::shared_ptr<FedTransfer> transfer;
};

Task<HTTPRequest> streamRequest() {
    HTTPRequest request;
    request.url = "https://stream.example/v1/operations/o/events";
    co_return request;
}

Task<void> noPause(double) { co_return; }

EventStreamFollower followerOver(const std::shared_ptr<FedTransport>& transport) {
    return EventStreamFollower(
        transport, std::nullopt, [] { return systemClock().monotonicNow(); }, noPause, [] { return 1.0; });
}

// Hands the recording to the sink piece by piece as curl would: a piece the sink pauses for comes again once
// the reader has made room (here the loop runs the reader until it waits for more).
bool feed(RunLoop& loop, FedTransport& transport, const Recording& r) {
    for (const auto& piece : r.pieces) {
        for (;;) {
            const BodyVerdict verdict =
                transport.sink->body(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
            if (verdict.kind == BodyVerdict::Kind::take) break;
            if (verdict.kind == BodyVerdict::Kind::stop) return false;
            transport.transfer->resumed = false;
            loop.runUntilIdle();
            if (!transport.transfer->resumed) return false;
        }
    }
    return true;
}

struct Run {
    std::size_t events = 0;
    bool ended = false;
};

Task<void> countLater(Run* run) {
    ++run->events;
    co_return;
}

// followInto hands each event to the consumer as views; with `work`, the consumer's reply to every event carries
// a task that the follower awaits.
template <bool work>
void followInto(RunLoop& loop, const Recording& r, Run& run) {
    auto transport = std::make_shared<FedTransport>();
    auto consume = [&run](const StreamEventView& view) -> EventStreamFollower::Reply {
        const bool stop = view.kind == StreamEvent::Kind::caughtUp;
        if (view.kind != StreamEvent::Kind::event) return stop;
        benchmark::DoNotOptimize(view.event.data.data());
        if constexpr (work) return {stop, countLater(&run)};
        ++run.events;
        return stop;
    };
    TaskHandle<void> following =
        spawn(loop, followerOver(transport).followInto(
                        std::nullopt, [](std::optional<std::int64_t>, bool) { return streamRequest(); }, consume));
    loop.runUntilIdle();
    if (transport->sink && feed(loop, *transport, r)) loop.runUntilIdle();
    run.ended = following.isDone();
    if (!run.ended) following.cancel();
    loop.runUntilIdle();
}

// Times one whole stream per iteration against the memchr split of the same pieces in the same iteration, both
// in the thread's CPU time:
// ratio_to_memchr is the stream's time over the split's (goal: 4 or less), allocs_per_event the allocations
// made while the stream ran over its events (goal for the view path: well below one).
void timePath(benchmark::State& state, void (*path)(RunLoop&, const Recording&, Run&), const char* entry) {
    const Recording& r = recording();
    RunLoop loop;
    double pathSeconds = 0;
    double memchrSeconds = 0;
    long long allocated = 0;
    for (auto _ : state) {
        Run run;
        const long long before = bench::allocations();
        const double t0 = threadSeconds();
        path(loop, r, run);
        const double t1 = threadSeconds();
        allocated += bench::allocations() - before;
        benchmark::DoNotOptimize(splitWithMemchr(r.pieces));
        const double t2 = threadSeconds();
        if (!run.ended || run.events != r.events) state.SkipWithError("the stream did not deliver every event");
        pathSeconds += t1 - t0;
        memchrSeconds += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.SetLabel(entry);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.bytes));
    state.counters["MB_per_s"] = benchmark::Counter(iterations * static_cast<double>(r.bytes) / 1e6 / pathSeconds);
    state.counters["memchr_MB_per_s"] =
        benchmark::Counter(iterations * static_cast<double>(r.bytes) / 1e6 / memchrSeconds);
    state.counters["ratio_to_memchr"] = benchmark::Counter(pathSeconds / memchrSeconds);
    state.counters["allocs_per_event"] =
        benchmark::Counter(static_cast<double>(allocated) / (iterations * static_cast<double>(r.events)));
    state.counters["allocs_per_piece"] =
        benchmark::Counter(static_cast<double>(allocated) / (iterations * static_cast<double>(r.pieces.size())));
}

void BM_MemchrLines(benchmark::State& state) {
    state.SetLabel("baseline: memchr line split of the same pieces");
    const Recording& r = recording();
    for (auto _ : state) benchmark::DoNotOptimize(splitWithMemchr(r.pieces));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * r.bytes));
}
BENCHMARK(BM_MemchrLines);

void BM_StreamToFollowerConsumer(benchmark::State& state) {
    timePath(state, followInto<false>,
             "HTTPStreamSink::body (16 KiB pieces, fed on the follower's loop thread: no socket, no thread hop; thread "
             "CPU time) -> EventStreamFollower::followInto -> consumer (views)");
}
BENCHMARK(BM_StreamToFollowerConsumer)->UseManualTime();

void BM_StreamToFollowerConsumerWork(benchmark::State& state) {
    timePath(state, followInto<true>,
             "HTTPStreamSink::body (16 KiB pieces, same thread) -> EventStreamFollower::followInto -> consumer "
             "(views) whose reply to every event carries a task to await");
}
BENCHMARK(BM_StreamToFollowerConsumerWork)->UseManualTime();

// ---- one long line ----

// One "data" line of `size` bytes in 16 KiB pieces, then the blank line.
std::vector<std::string> longLinePieces(std::size_t size) {
    std::string line = "data: " + std::string(size - 6, 'x');
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < line.size(); i += kPiece) pieces.push_back(line.substr(i, kPiece));
    pieces.push_back("\n\n");
    return pieces;
}

// The follower's framing of the pieces (ServerEventBytes::append into a reused batch).
double parseLongLine(const std::vector<std::string>& pieces) {
    const auto t0 = std::chrono::steady_clock::now();
    ServerEventBytes framing;
    ServerEventBatch batch;
    std::size_t events = 0;
    for (const auto& piece : pieces) {
        framing.append(std::string_view(piece), batch);
        events += batch.size();
    }
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(events);
    return std::chrono::duration<double>(t1 - t0).count();
}

void BM_LongLine(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto pieces = longLinePieces(size);
    double total = 0;
    for (auto _ : state) {
        const double s = parseLongLine(pieces);
        total += s;
        state.SetIterationTime(s);
    }
    state.SetLabel("ServerEventBytes::append into a ServerEventBatch");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["ns_per_byte"] = benchmark::Counter(total * 1e9 / static_cast<double>(state.iterations() * size));
}
BENCHMARK(BM_LongLine)->Arg(64 << 10)->Arg(ServerEventBytes::lineLimit)->UseManualTime();

// Time per byte of a 1 MiB line over that of a 64 KiB line: about 1 when framing is linear.
void BM_LongLineLinearity(benchmark::State& state) {
    const auto small = longLinePieces(64 << 10);
    const auto large = longLinePieces(ServerEventBytes::lineLimit);
    double smallSeconds = 0;
    double largeSeconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) smallSeconds += parseLongLine(small);
        largeSeconds += parseLongLine(large);
    }
    const double smallPerByte = smallSeconds / (16.0 * (64 << 10));
    const double largePerByte = largeSeconds / static_cast<double>(ServerEventBytes::lineLimit);
    state.SetLabel("ServerEventBytes::append into a ServerEventBatch");
    state.counters["ns_per_byte_64KiB"] =
        benchmark::Counter(smallPerByte * 1e9 / static_cast<double>(state.iterations()));
    state.counters["ns_per_byte_1MiB"] =
        benchmark::Counter(largePerByte * 1e9 / static_cast<double>(state.iterations()));
    state.counters["ratio_1MiB_to_64KiB"] = benchmark::Counter(largePerByte / smallPerByte);
}
BENCHMARK(BM_LongLineLinearity);

}  // namespace

BENCHMARK_MAIN();
