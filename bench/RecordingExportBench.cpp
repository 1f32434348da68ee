// The share panel's transcript export of a 500-page transcript (10,000 passages), each format beside its
// counterpart:
// - the export as the panel runs it: every page read through the server library from an in-memory service
//   (the replies already encoded), the text rendered with the remembered choices, the file written atomically;
// - its counterpart does the same work plainly: each page's bytes decoded into its record and the passages
//   gathered, the text rendered, and written to a file with a plain write (goal: the export within 1.5×).
// The counters: "vs_plain" (the whole export against the counterpart), "read_ms" (the library reading the pages
// alone), "plain_decode_ms" (the counterpart's decoding alone) and "after_read_vs_render_and_write" (what the
// export adds to the library's reading, against rendering and writing alone).

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RoundTimes.h"
#include "base/Files.h"
#include "base/async/Continuation.h"
#include "base/async/RunLoop.h"
#include "core/service/HTTPTransport.h"
#include "recordings/dialogs/RecordingDialogModels.h"
#include "recordings/dialogs/ShareRecordingModel.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/meeting/TranscriptExport.h"
#include "recordings/service/ServiceReply.h"

namespace {

using namespace orvan;

constexpr int kPages = 500;
constexpr int kPerPage = 20;
const UUID kRecording = *UUID::parse("6E9F1C0A-1B2C-4D3E-8F40-5A6B7C8D9E0F");

nlohmann::json segment(int i) {
    return {{"id", UUID::nameBased(UUID(), std::to_string(i)).uppercase()},
            {"revision", 1},
            {"text", "so we said item " + std::to_string(i) + " goes to the next sprint and the owner writes the note"},
            {"start_seconds", i * 1.44},
            {"end_seconds", i * 1.44 + 1.3},
            {"speaker", i % 3 ? "Ana" : "Sam"},
            {"language", "en"},
            {"translations", nlohmann::json::array({{{"language", "de"}, {"text", "Punkt " + std::to_string(i)}}})}};
}

// The service's transcript pages, encoded once; a request names its page by its offset.
class PagesTransport final : public HTTPTransport {
public:
    PagesTransport() {
        for (int p = 0; p < kPages; ++p) {
            nlohmann::json segments = nlohmann::json::array();
            for (int i = 0; i < kPerPage; ++i) segments.push_back(segment(p * kPerPage + i));
            nlohmann::json page = {{"id", kRecording.uppercase()},
                                   {"title", "Quarterly planning"},
                                   {"phase", "complete"},
                                   {"watermark", 9},
                                   {"can_edit", true},
                                   {"segments", segments}};
            if (p + 1 < kPages) page["next_offset"] = (p + 1) * kPerPage;
            const std::string text = page.dump();
            pages_.emplace_back(text.begin(), text.end());
        }
    }
    const std::vector<Bytes>& pages() const { return pages_; }

    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        const std::size_t at = request.url.find("offset=");
        const int offset = at == std::string::npos ? 0 : std::stoi(request.url.substr(at + 7));
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        co_return std::make_pair(pages_[static_cast<std::size_t>(offset / kPerPage)], response);
    }

private:
    std::vector<Bytes> pages_;
};

struct World {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<ServerLibrary> library;
    std::shared_ptr<PagesTransport> pages = std::make_shared<PagesTransport>();
    TemporaryDirectory folder;

    World() {
        library = ServerLibrary::create(ServiceClient("https://svc.example", pages, {}), 50, clock,
                                        {.loop = loop.ref(), .feedExecutor = loop.ref()});
        library->activate(AccessGrant::make(Identity{"u", "w"}, clock.wallNow() - std::chrono::hours(1),
                                            clock.wallNow() + std::chrono::hours(1), true, std::nullopt, std::nullopt),
                          "tok");
    }
};

ShareRecordingModel::Hooks hooks(World& w, std::optional<Continuation<void>>& ended) {
    ShareRecordingModel::Hooks h;
    h.serverID = [] { return std::optional<UUID>(kRecording); };
    h.title = [] { return std::string("Quarterly planning"); };
    h.accountKey = [] { return std::optional<std::string>(); };
    h.loadOptions = [](const std::string&) { return RecordingShareOptions{}; };
    h.saveOptions = [](const RecordingShareOptions&, const std::string&) {};
    h.loadLink = [](UUID) -> Task<std::optional<MeetingPublicLink>> { co_return std::nullopt; };
    h.createLink = [](UUID) -> Task<MeetingPublicLink> { co_return MeetingPublicLink{}; };
    h.turnOffLink = [](UUID) -> Task<void> { co_return; };
    h.linkURL = [](std::string_view) { return std::optional<std::string>(); };
    h.linkErrorText = [](std::exception_ptr, bool) { return std::string(); };
    h.openTranscript = [](UUID) -> const TranscriptWindow* { return nullptr; };
    std::shared_ptr<ServerLibrary> library = w.library;
    h.completeTranscript = [library](UUID id) -> std::optional<Task<TranscriptWindow>> {
        return library->completeTranscript(id, kPages);
    };
    h.copyText = [](const std::string&) {};
    h.confirm = [](const std::string&, bool) {};
    const std::filesystem::path folder = w.folder.path();
    h.chooseSaveLocation = [folder](std::string name) -> Task<std::optional<std::filesystem::path>> {
        co_return folder / name;
    };
    h.writeFile = [&ended](std::filesystem::path file, std::string text) -> Task<bool> {
        const bool ok = co_await writeExport(std::move(file), std::move(text));
        if (ended) std::exchange(ended, std::nullopt)->resume();
        co_return ok;
    };
    h.close = [] {};
    return h;
}

// Each round exports once as the panel does and once by rendering and writing alone; the counter is the ratio
// of their medians.
void BM_Export(benchmark::State& state) {
    World w;
    std::optional<Continuation<void>> ended;
    ShareRecordingModel share(hooks(w, ended), w.loop);
    RecordingShareOptions options;
    options.format = static_cast<RecordingShareOptions::Format>(state.range(0));
    share.setOptions(options);
    const std::filesystem::path plain = w.folder.path() / "plain";
    std::vector<double> exports;
    std::vector<double> counterparts;
    std::vector<double> reads;
    std::vector<double> decodes;
    std::vector<double> renders;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        share.download();
        w.loop.runUntilDone([](std::optional<Continuation<void>>& slot) -> Task<void> {
            co_await withContinuation<void>([&slot](Continuation<void> done) { slot = done; });
        }(ended));
        exports.push_back(bench::since(start));

        // Reading the 500 pages through the library alone, which the export does first.
        start = std::chrono::steady_clock::now();
        const TranscriptWindow window = w.loop.runUntilDone(w.library->completeTranscript(kRecording, kPages));
        reads.push_back(bench::since(start));

        // The counterpart: the same page bytes decoded plainly, then rendered and written plainly.
        start = std::chrono::steady_clock::now();
        std::vector<ServerSegment> passages;
        std::string title;
        for (const Bytes& body : w.pages->pages()) {
            ServerTranscriptPage page = decodeServiceBody<ServerTranscriptPage>(body);
            title = page.title;
            std::move(page.segments.begin(), page.segments.end(), std::back_inserter(passages));
        }
        const double decoded = bench::since(start);
        decodes.push_back(decoded);
        const auto rendering = std::chrono::steady_clock::now();
        const std::optional<std::string> text = TranscriptExport::render(title, passages, options);
        std::ofstream out(plain, std::ios::binary | std::ios::trunc);
        out.write(text->data(), static_cast<std::streamsize>(text->size()));
        out.close();
        renders.push_back(bench::since(rendering));
        counterparts.push_back(bench::since(start));
        if (passages.size() != window.segments.size()) state.SkipWithError("the counterpart read other passages");
        bytes = text->size();
    }
    if (share.error()) state.SkipWithError(share.error()->c_str());
    state.counters["export_ms"] = bench::median(exports) * 1000;
    state.counters["plain_ms"] = bench::median(counterparts) * 1000;
    state.counters["read_ms"] = bench::median(reads) * 1000;
    state.counters["plain_decode_ms"] = bench::median(decodes) * 1000;
    // The goal's figure: the whole export against the same work done plainly (goal: 1.5).
    state.counters["vs_plain"] = bench::median(exports) / bench::median(counterparts);
    // What the export adds to the library's reading, against rendering and a plain write.
    state.counters["after_read_vs_render_and_write"] =
        (bench::median(exports) - bench::median(reads)) / bench::median(renders);
    state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

// 0 Markdown, 1 plain text, 2 JSON.
BENCHMARK(BM_Export)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
