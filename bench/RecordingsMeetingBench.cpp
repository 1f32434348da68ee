// The live transcript's paths that a meeting keeps busy, each beside the counterpart it is measured against:
// - the meeting feed's event reader taking 16 MiB of "changes" events in the 16 KiB pieces a connection hands
//   over, against splitting the same pieces at line feeds with memchr (goal: within 4×);
// - one update of a followed 4-hour transcript (5,000 passages) on the main loop, beside a full rebuild of the
//   window from a first page (goal: under 2 ms an update);
// - the next list page when 5,000 rows are listed, with the list cache's write of the 5,000 rows (goal: under 1 ms
//   a page for the write), beside the next page of a search, which is not cached;
// - the JSON transcript export of 10,000 segments against nlohmann's dump of the same document (goal: within 2×).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LineSplit.h"
#include "RoundTimes.h"
#include "base/async/RunLoop.h"
#include "core/service/HTTPTransport.h"
#include "os/defaults/UserDefaults.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/meeting/MeetingFeed.h"
#include "recordings/meeting/TranscriptExport.h"

namespace {

using namespace orvan;

// Both feed benchmarks cut their stream at this size, and the cuts ignore line ends, so an event,
// or even its closing CRLF pair, can lie across two pieces.
constexpr std::size_t kPiece = 16 * 1024;

// The same number gives the same id in every call. The feed's keys, the page's segment ids and the
// list's row ids need this to agree between separately built documents and worlds.
UUID numbered(std::size_t n) { return UUID::nameBased(UUID(), std::to_string(n)); }

std::string passageText(std::size_t i) {
    return "so we said item " + std::to_string(i) + " goes to the next sprint and the owner writes the note";
}

// One passage as the feed sends it. Passages start 2.5 s apart, last 2 s and take turns among four
// speakers: number 5 runs from 12.5 to 14.5 s and belongs to "s1".
nlohmann::json change(std::size_t i) {
    return {{"op", "upsert"},
            {"key", numbered(i).lowercase()},
            {"revision", 1},
            {"text", passageText(i)},
            {"start_seconds", i * 2.5},
            {"end_seconds", i * 2.5 + 2},
            {"speaker_key", "s" + std::to_string(i % 4)},
            {"language", "en"}};
}

// Builds whole events until the stream holds at least `bytes`, so it can run past that size by the
// tail of the last event. The result depends on nothing but `bytes`, which gives the reader and
// its baseline identical input.
std::vector<std::string> changesStream(std::size_t bytes) {
    std::string stream;
    std::size_t i = 0;
    while (stream.size() < bytes) {
        // The cursor is taken before the inner loop moves `i` on by eight, so it names the event's
        // first passage: c0, c8, c16 and so on.
        nlohmann::json payload = {{"changes", nlohmann::json::array()}, {"next", "c" + std::to_string(i)}};
        for (int k = 0; k < 8; ++k) payload["changes"].push_back(change(i++));
        stream += "event: changes\r\ndata: " + payload.dump() + "\r\n\r\n";
        // After every eighth event, since `i` grows by 8. This line ends in a bare line feed while
        // events use CRLF, so the stream mixes both line endings.
        if (i % 64 == 0) stream += ": keep-alive\n";
    }
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < stream.size(); at += kPiece) pieces.push_back(stream.substr(at, kPiece));
    return pieces;
}

void FeedReader(benchmark::State& state) {
    const auto pieces = changesStream(16u << 20);
    std::size_t events = 0;
    for (auto _ : state) {
        // A new reader each round, so no state from the end of one pass reaches the next. Building
        // the pieces stays outside the timed loop.
        MeetingFeed::EventReader reader([&events](const std::string&, const std::string& data) {
            benchmark::DoNotOptimize(data.data());
            ++events;
        });
        for (const std::string& piece : pieces) reader.feed(piece);
    }
    // Counts the nominal 16 MiB and leaves out the last event's overshoot. The baseline counts the
    // same, so the two throughputs compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (16 << 20));
    benchmark::DoNotOptimize(events);
}
BENCHMARK(FeedReader)->Unit(benchmark::kMillisecond);

void FeedReaderBaseline_MemchrLines(benchmark::State& state) {
    const auto pieces = changesStream(16u << 20);
    for (auto _ : state) benchmark::DoNotOptimize(splitWithMemchr(pieces));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (16 << 20));
}
BENCHMARK(FeedReaderBaseline_MemchrLines)->Unit(benchmark::kMillisecond);

// Answers a transcript page for a recording, and pages of new list rows.
class Pages final : public HTTPTransport {
public:
    std::string transcript;
    // Never reset, so each list page brings ids not seen before. ListPageWithCache needs that:
    // repeated ids could keep its list from ever reaching 5,000 rows.
    std::size_t nextRow = 0;

    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        HTTPResponse response;
        response.status = 200;
        // The question mark matters: it picks out the list request with its query. Any other URL
        // gets the transcript. The query's content is not read, so a search receives the same rows
        // as the plain list.
        if (request.url.find("/api/v1/recordings?") != std::string::npos) {
            nlohmann::json rows = nlohmann::json::array();
            for (int i = 0; i < 50; ++i, ++nextRow)
                rows.push_back({{"id", numbered(nextRow).uppercase()},
                                {"title", "Meeting " + std::to_string(nextRow)},
                                {"phase", "complete"},
                                {"created_at", "2026-01-01T10:00:00Z"}});
            co_return std::make_pair(toBytes(rows.dump()), response);
        }
        co_return std::make_pair(toBytes(transcript), response);
    }
};

// A library, a feed and the page they start from, on one manual clock. The order of the members
// matters: `loop` is built from `clock`, and the library gets a bare pointer to `defaults`, which
// is declared earlier and so is released later.
struct Followed {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<Pages> pages = std::make_shared<Pages>();
    std::shared_ptr<ServerLibrary> library;
    std::shared_ptr<MeetingFeed> feed;
    UUID recording = numbered(999'999);
    ServerTranscriptPage page;

    explicit Followed(std::size_t passages) {
        ServiceClient client("https://svc.example", pages, std::nullopt);
        // The 50 matches the number of rows Pages puts in each answer; change the two together.
        library = ServerLibrary::create(client, 50, clock, {.loop = loop.ref(), .cacheDefaults = defaults.get()});
        // The grant runs from an hour before to an hour after the manual clock's time, and nothing
        // here advances that clock. Access must be in place before generation() dereferences it.
        library->activate(AccessGrant::make(Identity{"u", "w"}, clock.wallNow() - std::chrono::hours(1),
                                            clock.wallNow() + std::chrono::hours(1), true, std::nullopt, std::nullopt),
                          "tok");
        feed = MeetingFeed::make(client, recording, "tok", clock);
        // Labels are given for s0 and s1, while the passages also use s2 and s3, so half of them
        // have a speaker the header doesn't name.
        nlohmann::json payload = {{"header",
                                   {{"phase", "recording"},
                                    {"live", {{"status", "streaming"}, {"draft", {{"revision", 1}}}}},
                                    {"speakers", {{"s0", {{"label", "Ana"}}}, {"s1", {{"label", "Bo"}}}}}}},
                                  {"changes", nlohmann::json::array()}};
        nlohmann::json segments = nlohmann::json::array();
        for (std::size_t i = 0; i < passages; ++i) {
            // Feed and page describe the same passages at the same revision, the id in lower case
            // in one and upper case in the other. Applying the feed should therefore leave the
            // number of segments unchanged, which FollowUpdate checks.
            payload["changes"].push_back(change(i));
            segments.push_back({{"id", numbered(i).uppercase()},
                                {"revision", 1},
                                {"text", passageText(i)},
                                {"start_seconds", i * 2.5},
                                {"end_seconds", i * 2.5 + 2},
                                {"speaker_binding", "s" + std::to_string(i % 4)},
                                {"language", "en"}});
        }
        feed->applyBody(payload.dump());
        const nlohmann::json pageJSON = {{"id", recording.uppercase()},
                                         {"title", "Standup"},
                                         {"phase", "recording"},
                                         {"watermark", 1},
                                         {"can_edit", true},
                                         {"segments", segments}};
        page = pageJSON.get<ServerTranscriptPage>();
        // Must be set before loadTranscript runs, because Pages answers with this text. The
        // decoded `page` is kept so the rebuild baseline doesn't time JSON parsing.
        pages->transcript = pageJSON.dump();
        loop.runUntilDone(library->loadTranscript(recording, false, std::nullopt));
    }

    UUID generation() const { return library->currentAccess()->generation; }
};

void FollowUpdate(benchmark::State& state) {
    Followed world(5000);
    // Read once, outside the timed loop. Nothing in the loop activates access again.
    const UUID generation = world.generation();
    for (auto _ : state) benchmark::DoNotOptimize(world.library->applyFeed(*world.feed, world.recording, generation));
    if (world.library->windows().at(world.recording).segments.size() != 5000) state.SkipWithError("no window");
}
BENCHMARK(FollowUpdate)->Unit(benchmark::kMillisecond);

void FollowUpdateBaseline_FullRebuild(benchmark::State& state) {
    Followed world(5000);
    for (auto _ : state) benchmark::DoNotOptimize(TranscriptWindow(world.page));
}
BENCHMARK(FollowUpdateBaseline_FullRebuild)->Unit(benchmark::kMillisecond);

// A next page when the list already holds 5,000 rows: decoding 50 rows and writing the whole list to the cache.
// Each round also reads the next page of a search over the same rows, which is never cached: "cache_write_ms"
// is the difference of the two medians, the cache write alone.
void ListPageWithCache(benchmark::State& state) {
    // One passage is enough, as the transcript plays no part here. Each world has its own Pages,
    // so both number their rows from zero and list the same ids and titles.
    Followed world(1);
    Followed searched(1);
    // Loads a first page, then next pages until 5,000 rows are listed: at 50 new rows a page, 100
    // requests.
    auto fill = [](Followed& w, std::optional<std::string> query) {
        w.loop.runUntilDone(w.library->refresh(query, false));
        while (w.library->recordings().size() < 5000) w.loop.runUntilDone(w.library->refresh(query, true));
    };
    fill(world, std::nullopt);
    fill(searched, "meeting");
    std::vector<double> cached, uncached;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        world.loop.runUntilDone(world.library->refresh(std::nullopt, true));
        cached.push_back(bench::since(start));
        start = std::chrono::steady_clock::now();
        searched.loop.runUntilDone(searched.library->refresh("meeting", true));
        uncached.push_back(bench::since(start));
    }
    if (!world.defaults->data(ServerLibrary::cacheKey)) state.SkipWithError("nothing cached");
    // The subtraction below means something only if both lists grew alike, so that each pair of
    // timings is for lists of equal length.
    if (searched.library->recordings().size() != world.library->recordings().size())
        state.SkipWithError("the search read other pages");
    // The timings are in seconds, hence the factor of 1000. Medians keep a few slow rounds from
    // shifting the result.
    state.counters["page_ms"] = bench::median(cached) * 1000;
    state.counters["page_without_cache_ms"] = bench::median(uncached) * 1000;
    state.counters["cache_write_ms"] = (bench::median(cached) - bench::median(uncached)) * 1000;
}
// The count is fixed because every round adds 50 rows: the list grows from 5,000 to 7,500. A count
// chosen by the library would make the list's length depend on the machine's speed.
BENCHMARK(ListPageWithCache)->Unit(benchmark::kMillisecond)->Iterations(50);

void ExportJSON(benchmark::State& state) {
    std::vector<ServerSegment> segments;
    for (std::size_t i = 0; i < 10'000; ++i) {
        ServerSegment segment;
        // The address puts slashes in every text, a character JSON allows both plain and escaped;
        // nlohmann writes it plain.
        segment.text = passageText(i) + " https://example.com/a/b";
        segment.startSeconds = static_cast<double>(i);
        segment.endSeconds = static_cast<double>(i) + 0.5;
        // Every segment needs a speaker, since the baseline dereferences it without a check.
        segment.speaker = "Ana";
        segments.push_back(segment);
    }
    const RecordingShareOptions options{.format = RecordingShareOptions::Format::json};
    if (state.range(0) == 0) {
        for (auto _ : state) benchmark::DoNotOptimize(TranscriptExport::render("Standup", segments, options));
    } else {
        for (auto _ : state) {
            // The document is built inside the timed loop because render also starts from the
            // segments; timing dump alone would favour the baseline.
            nlohmann::json passages = nlohmann::json::array();
            for (const ServerSegment& s : segments)
                passages.push_back({{"text", s.text},
                                    {"speaker", *s.speaker},
                                    {"start_seconds", s.startSeconds},
                                    {"end_seconds", s.endSeconds}});
            // nlohmann's default object sorts its keys, so "passages" comes before "title" in this
            // output, whatever the order written here.
            benchmark::DoNotOptimize(nlohmann::json{{"title", "Standup"}, {"passages", passages}}.dump(2));
        }
    }
}
// The argument selects the branch, 0 for render and 1 for the baseline; the name only labels the
// result.
BENCHMARK(ExportJSON)->Arg(0)->ArgName("render")->Unit(benchmark::kMillisecond);
BENCHMARK(ExportJSON)->Arg(1)->ArgName("baseline_nlohmann_dump")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
