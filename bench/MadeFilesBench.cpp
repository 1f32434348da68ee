// The files chat answers make, on the app's own paths (MadeFiles with the app's downloader, its Qt desktop
// MadeFilesWindows and the viewer window), offscreen:
// - a 200 MB file downloaded over loopback (MadeFiles::localCopy: the platform call, the hidden temporary,
//   progress in steps, the move into the cache) against a plain libcurl download of the same body into a file
//   (goal: at least 0.9 of its throughput; printed as "vs_curl");
// - the viewer of a 50 MB text file: from the card's View (MadeFiles::preview with the copy in the cache) to
//   the window's first frame showing the first megabyte (goal: within 100 ms);
// - Copy in the viewer of a 20 MB text file: the longest time the main thread is held at once between the
//   click and the text on the clipboard (goal: under 5 ms).

#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"

#include <curl/curl.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include "LoopbackBody.h"
#include "base/Files.h"
#include "base/URL.h"
#include "base/async/RunLoop.h"
#include "chat/answers/MadeFileViewer.h"
#include "chat/answers/MadeFiles.h"
#include "chat/answers/MadeFilesWindows.h"
#include "core/service/HTTPTransport.h"
#include "ui/design/OrvanButton.h"

namespace {

using namespace orvan;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

double secondsOf(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

class FixedToken final : public PlatformTokenProvider {
public:
    Task<std::string> accessToken(double) override { co_return "bench-token"; }
    Task<void> invalidate() override { co_return; }
};

// The counterpart: one libcurl transfer written to a file with fwrite.
std::int64_t curlDownload(const std::string& url, const fs::path& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return -1;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &std::fwrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    const CURLcode code = curl_easy_perform(curl);
    curl_off_t got = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &got);
    curl_easy_cleanup(curl);
    std::fclose(out);
    return code == CURLE_OK ? static_cast<std::int64_t>(got) : -1;
}

MadeFiles::Options storeOptions(const fs::path& folder, const URL& base, RunLoop& loop, MadeFilesDesktop* desktop) {
    MadeFiles::Options options;
    options.folder = folder;
    options.makeChat = [base] {
        return std::optional<PlatformChat>(
            PlatformChat(PlatformClient(base, std::make_shared<FixedToken>(), sharedTransport())));
    };
    options.downloader = URLSessionFileDownloader::shared();
    options.desktop = desktop;
    options.clock = &systemClock();
    options.loop = &loop;
    return options;
}

double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs the loop and Qt's events until `done` holds; returns the longest single pass (the main thread held),
// and raises `cpu` to the most processor time one pass took (on a loaded machine a pass may wait for one).
template <class Done>
double settle(RunLoop& loop, Done done, double* cpu = nullptr) {
    double longest = 0;
    for (;;) {
        const auto start = Steady::now();
        const double startCPU = threadSeconds();
        loop.runUntilIdle();
        QCoreApplication::processEvents();
        longest = std::max(longest, secondsOf(Steady::now() - start));
        if (cpu) *cpu = std::max(*cpu, threadSeconds() - startCPU);
        if (done()) return longest;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// A text file of `bytes` bytes in numbered lines of prose, as an answer's log or export would be.
void writeText(const fs::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    for (std::size_t line = 1; written < bytes; ++line) {
        std::string text = std::to_string(line) +
                           "\tThe quarterly figures moved in the northern region; costs held "
                           "steady and the outlook improved. \xE2\x80\x94 caf\xC3\xA9\n";
        if (written + text.size() > bytes) text.resize(bytes - written);
        out << text;
        written += text.size();
    }
}

void BM_MadeFileDownload200MB(benchmark::State& state) {
    state.SetLabel("MadeFiles::localCopy (the app's downloader)");
    constexpr std::int64_t size = 200'000'000;
    ::bench::GeneratingServer server(size);
    TemporaryDirectory folder;
    RunLoop loop;
    const URL base = *URL::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/");
    MadeFiles files(storeOptions(folder.path() / "Chat files", base, loop, nullptr));
    const ChatFile file("f-1", "export.bin", "application/octet-stream", size);
    double store = 0;
    double plain = 0;
    for (auto _ : state) {
        auto start = Steady::now();
        const fs::path copy = loop.runUntilDone(files.localCopy(file, "s-1"));
        const double seconds = secondsOf(Steady::now() - start);
        state.SetIterationTime(seconds);
        store += seconds;
        if (!MadeFiles::sizeMatches(copy, size)) state.SkipWithError("the copy is incomplete");
        fs::remove(copy);  // the next round downloads again

        const fs::path target = folder.path() / "plain.bin";
        start = Steady::now();
        const std::int64_t got = curlDownload(base.str() + "plain", target);
        plain += secondsOf(Steady::now() - start);
        if (got != size) state.SkipWithError("the plain download failed");
        fs::remove(target);
    }
    const double megabytes = static_cast<double>(state.iterations()) * static_cast<double>(size) / 1e6;
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["MB_per_s"] = megabytes / store;
    state.counters["curl_MB_per_s"] = megabytes / plain;
    state.counters["vs_curl"] = plain / store;
    state.counters["goal"] = 0.9;
}
BENCHMARK(BM_MadeFileDownload200MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The store with files already in its cache (as after their download), and the Qt desktop.
struct CachedFiles {
    TemporaryDirectory folder;
    RunLoop& loop;
    MadeFilesWindows windows;
    MadeFiles files;

    explicit CachedFiles(RunLoop& l)
        : loop(l),
          windows(MadeFilesWindows::Options{.clock = &systemClock(), .loop = &l}),
          files(storeOptions(folder.path() / "Chat files", *URL::parse("http://127.0.0.1:9/"), l, &windows)) {}

    ChatFile add(const std::string& id, const std::string& name, std::size_t bytes) {
        const fs::path place = folder.path() / "Chat files" / "s-1" / id;
        fs::create_directories(place);
        writeText(place / name, bytes);
        return ChatFile(id, name, "text/plain", static_cast<std::int64_t>(bytes));
    }
    MadeFileViewer* viewer(const ChatFile& file) const {
        QWidget* window = windows.viewer("s-1", file.fileID);
        return window ? window->findChild<MadeFileViewer*>() : nullptr;
    }
    void close(const ChatFile& file) {
        windows.closeViewer("s-1", file.fileID);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle(loop, [&] { return windows.viewer("s-1", file.fileID) == nullptr; });
    }
};

void BM_ViewerFirstMegabyte(benchmark::State& state) {
    state.SetLabel("MadeFiles::preview to the viewer's first frame");
    RunLoop loop;
    CachedFiles cached(loop);
    const ChatFile file = cached.add("f-50", "server.log.txt", 50'000'000);
    // The store's once-a-process pruning pass runs before the first view: let it pass outside the timing.
    loop.runUntilDone(cached.files.localCopy(file, "s-1"));
    // Qt is up: warm the font, symbol and style caches once with a small file, as a running app has.
    const ChatFile small = cached.add("f-warm", "notes.txt", 2'000);
    cached.files.preview(small, "s-1");
    settle(loop, [&] {
        MadeFileViewer* viewer = cached.viewer(small);
        return viewer && viewer->model().showing() == MadeFileViewerModel::Showing::code;
    });
    cached.close(small);
    // The frame the window's content is drawn into to see it: made once, as a screen's would be (the first touch
    // of fresh memory is slow on this machine and is no part of the viewer's work).
    QImage frame(MadeFilesWindows::windowSize, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    double total = 0;
    double toText = 0;
    double worst = 0;
    double mainCPU = 0;
    for (auto _ : state) {
        const auto start = Steady::now();
        const double startCPU = threadSeconds();
        cached.files.preview(file, "s-1");
        settle(loop, [&] {
            MadeFileViewer* viewer = cached.viewer(file);
            return viewer && viewer->model().showing() == MadeFileViewerModel::Showing::code;
        });
        const auto shown = Steady::now();
        QWidget* window = cached.windows.viewer("s-1", file.fileID);
        window->render(&frame);
        const double seconds = secondsOf(Steady::now() - start);
        mainCPU += threadSeconds() - startCPU;
        toText += secondsOf(shown - start);
        state.SetIterationTime(seconds);
        total += seconds;
        worst = std::max(worst, seconds);
        if (!cached.viewer(file)->text() || !cached.viewer(file)->text()->cut) state.SkipWithError("not cut");

        state.PauseTiming();
        cached.close(file);
        state.ResumeTiming();
    }
    state.counters["ms_to_first_frame"] = 1000 * total / static_cast<double>(state.iterations());
    state.counters["ms_to_text_set"] = 1000 * toText / static_cast<double>(state.iterations());
    state.counters["worst_ms"] = 1000 * worst;
    state.counters["main_cpu_ms"] = 1000 * mainCPU / static_cast<double>(state.iterations());
    state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_ViewerFirstMegabyte)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CopyWholeFile20MB(benchmark::State& state) {
    state.SetLabel("MadeFileViewer's Copy button");
    RunLoop loop;
    CachedFiles cached(loop);
    const ChatFile file = cached.add("f-20", "export.txt", 20'000'000);
    cached.files.preview(file, "s-1");
    settle(loop, [&] {
        MadeFileViewer* viewer = cached.viewer(file);
        return viewer && viewer->model().showing() == MadeFileViewerModel::Showing::code;
    });
    MadeFileViewer* viewer = cached.viewer(file);
    double worst = 0;
    double worstCPU = 0;
    double whole = 0;
    for (auto _ : state) {
        QGuiApplication::clipboard()->clear();
        const auto start = Steady::now();
        const auto clickStart = Steady::now();
        viewer->copyButton()->click();
        double longest = secondsOf(Steady::now() - clickStart);
        longest = std::max(
            longest, settle(
                         loop, [&] { return viewer->copyButton()->text() == QLatin1String("Copied"); }, &worstCPU));
        whole += secondsOf(Steady::now() - start);
        state.SetIterationTime(longest);
        worst = std::max(worst, longest);
        if (QGuiApplication::clipboard()->text().size() < 19'000'000) state.SkipWithError("the copy is short");

        state.PauseTiming();
        settle(loop, [&] { return viewer->copyButton()->text() == QLatin1String("Copy"); });
        state.ResumeTiming();
    }
    state.counters["worst_stall_ms"] = 1000 * worst;
    state.counters["worst_stall_cpu_ms"] = 1000 * worstCPU;
    state.counters["click_to_clipboard_ms"] = 1000 * whole / static_cast<double>(state.iterations());
    state.counters["goal_ms"] = 5;
}
BENCHMARK(BM_CopyWholeFile20MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
