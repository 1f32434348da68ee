// The launcher's Clipboard tab over a full history: 200 records (100 pictures, stored by the clipboard archive
// as the app stores them: the index and one PNG per picture) and the cloud clipboard's 100 items of the account
// (listed through the platform client from a transport in this program; half of them were sent by this
// computer). The history is loaded and the listing applied before anything is timed.
// - TabFirstFrame: ClipboardHistoryView over LauncherClipboard built (as the launcher hosts it, 1080 × 600),
//   shown on Qt's offscreen platform, its layout settled and painted into an image. Goal: under 50 ms.
//   Also shown: thumbs_ms, from the frame until every tile the frame shows holds its picture (the pictures
//   are decoded off the main thread; the frame does not wait for them).
// - Items: LauncherClipboard::items, the rows the tab reads, computed after a change of its sources (the
//   all-devices merge of 250 rows, the this-computer list of 200 rows, each with a search), and after each key
//   typed into the search (every title, or every record's text and source, searched for the new text). Goal:
//   under 1 ms each.

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Files.h"
#include "base/Time.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/ThreadPool.h"
#include "core/platform/PlatformClipboard.h"
#include "core/service/HTTPTransport.h"
#include "core/service/PlatformClient.h"
#include "core/service/TokenProviders.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/ClipboardHistoryView.h"
#include "launcher/clipboard/CloudClipboard.h"
#include "launcher/clipboard/LauncherClipboard.h"
#include "launcher/foundation/ClipboardArchive.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/MainLoopDriver.h"

namespace {

using namespace orvan;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1080;
constexpr int kHeight = 600;

// The main thread's processor time so far, in milliseconds: on a loaded machine the wall time of a frame counts
// the waits for a core too.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Waits, handling Qt's events (which drive the main loop), until `done` or 20 s.
template <class Done>
bool waitFor(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20'000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

Bytes encoded(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(data.begin(), data.end());
}

// A screenshot-like picture: a window-grey background with bars of text-like noise, different for every seed.
QImage screenshot(int width, int height, std::uint32_t seed) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(236, 236, 238));
    QPainter painter(&image);
    painter.fillRect(0, 0, width, 28, QColor(40 + static_cast<int>(seed % 80), 90, 160));
    for (int y = 48; y + 12 < height; y += 22) {
        seed = seed * 1664525u + 1013904223u;
        const int length = 80 + static_cast<int>(seed % static_cast<std::uint32_t>(width - 120));
        painter.fillRect(24, y, length, 10, QColor(60, 60, 64));
    }
    painter.end();
    for (int y = 0; y < height; y += 3) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; x += 7) {
            seed = seed * 1664525u + 1013904223u;
            line[x] ^= seed & 0x00030303u;
        }
    }
    return image;
}

// Texts people copy: mostly a line or a paragraph, a few long documents and some links.
std::string copiedText(int i) {
    const std::string words =
        "the quarterly numbers look fine but the shipping estimate for the northern warehouse needs another look ";
    if (i % 10 == 3) return "https://example.com/orders/" + std::to_string(i) + "?view=full";
    if (i % 25 == 7) {
        std::string text;
        while (text.size() < 200'000) text += words + std::to_string(i) + "\n";
        return text;
    }
    std::string text = std::to_string(i) + ": ";
    for (int n = 0; n < 1 + i % 6; ++n) text += words;
    return text;
}

class Transport final : public HTTPTransport {
public:
    std::string list;
    std::string usage = R"({"items":100,"bytes":48000000,"limit_bytes":104857600})";
    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        const bool usageAsked = request.url.find("usage") != std::string::npos;
        co_return std::make_pair(toBytes(usageAsked ? usage : list), response);
    }
};

class Tokens final : public PlatformTokenProvider {
public:
    Task<std::string> accessToken(double) override { co_return "token"; }
    Task<void> invalidate() override { co_return; }
};

class Account final : public CloudClipboardAccount {
public:
    std::shared_ptr<Transport> transport = std::make_shared<Transport>();
    std::shared_ptr<Tokens> tokens = std::make_shared<Tokens>();
    bool signedIn() const override { return true; }
    std::optional<Session> session() const override {
        return Session{"https://id.example|person-1", "dev-this",
                       PlatformClipboard(PlatformClient(*URL::parse("https://platform.example"), tokens, transport))};
    }
};

// The history folder, written once per run the way the app writes it.
struct StoredHistory {
    TemporaryDirectory folder;
    std::vector<ClipboardRecord> records;  // newest first

    StoredHistory() {
        ClipboardArchive archive(folder.path() / "ClipboardHistory");
        const TimePoint start = systemClock().wallNow() - std::chrono::hours(24 * 6);
        const std::vector<std::pair<int, int>> sizes = {{1920, 1080}, {1440, 900}, {1280, 800}, {800, 600}};
        int pictures = 0;
        for (int i = 0; i < 200; ++i) {
            const TimePoint copiedAt = start + std::chrono::minutes(40 * i);
            PasteboardSnapshot snapshot{.changeCount = i + 1};
            if (i % 2 == 0) {
                const auto [w, h] = sizes[static_cast<std::size_t>(pictures % 4)];
                snapshot.imageData = encoded(screenshot(w, h, 11u + static_cast<std::uint32_t>(i)), "PNG");
                snapshot.imageMime = "image/png";
                ++pictures;
            } else {
                snapshot.text = copiedText(i);
            }
            auto result = ClipboardHistoryModel::buildCapture(snapshot, i % 3 ? "Firefox" : "Terminal", copiedAt,
                                                              ClipboardImageCodec::qt());
            if (!result.record) continue;
            records = blockOn(threadPool(), archive.add(std::move(*result.record), std::move(result.png)));
        }
    }
};

// The account's first page: 100 items, every other one sent by this computer (its client id is a record's),
// the rest from a phone and a browser; a third of them pictures with a small preview.
std::string listing(const std::vector<ClipboardRecord>& records, TimePoint now) {
    const Bytes preview = encoded(screenshot(160, 100, 5), "PNG");
    const std::string previewText = base64Encode(preview);
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < 100; ++i) {
        nlohmann::json item;
        item["id"] = "item-" + std::to_string(i);
        const bool ours = i % 2 == 0 && static_cast<std::size_t>(i) < records.size();
        const ClipboardRecord* record = ours ? &records[static_cast<std::size_t>(i)] : nullptr;
        item["client_item_id"] = record ? record->id : "remote-" + std::to_string(i);
        const bool picture = record ? record->isImage() : i % 3 == 0;
        item["kind"] = picture ? "image" : "text";
        if (picture) {
            item["width"] = 1170;
            item["height"] = 2532;
            item["preview"] = previewText;
            item["media_type"] = "image/png";
            item["size_bytes"] = 900'000;
        } else {
            const std::string text = record && record->text ? *record->text : copiedText(1000 + i);
            item["text"] = text;
            item["size_bytes"] = text.size();
        }
        item["device_id"] = record ? "dev-this" : (i % 4 == 1 ? "dev-phone" : "dev-browser");
        item["device_platform"] = record ? "linux" : (i % 4 == 1 ? "ios" : "web");
        const TimePoint when = record ? record->copiedAt : now - std::chrono::minutes(17 * i + 3);
        item["copied_at"] = formatRFC3339(when);
        item["created_at"] = formatRFC3339(when + std::chrono::seconds(2));
        items.push_back(std::move(item));
    }
    return nlohmann::json{{"items", items}, {"next_cursor", "more"}}.dump();
}

// The clipboard's models as the app makes them, over the stored history and the account's listing.
struct World {
    StoredHistory stored;
    Account account;
    SimulatedPasteboard pasteboard;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<ClipboardHistoryModel> history;
    std::unique_ptr<CloudClipboard> cloud;
    std::unique_ptr<LauncherClipboard> tab;
    bool ready = false;

    World() {
        account.transport->list = listing(stored.records, systemClock().wallNow());
        history = std::make_unique<ClipboardHistoryModel>(
            ClipboardHistoryModel::Options{.loop = &RunLoop::main(),
                                           .clock = &systemClock(),
                                           .pasteboard = &pasteboard,
                                           .defaults = defaults.get(),
                                           .folder = stored.folder.path() / "ClipboardHistory"});
        cloud = std::make_unique<CloudClipboard>(CloudClipboard::Options{.loop = &RunLoop::main(),
                                                                         .clock = &systemClock(),
                                                                         .defaults = defaults.get(),
                                                                         .history = history.get(),
                                                                         .account = &account,
                                                                         .folder = stored.folder.path() / "Orvan"});
        tab = std::make_unique<LauncherClipboard>(
            LauncherClipboard::Options{.loop = &RunLoop::main(), .history = history.get(), .cloud = cloud.get()});
        history->setAccessGranted(true);
        history->loadIfNeeded();
        cloud->setEnabled(true);
        ready = waitFor([&] { return history->loaded() && cloud->items().size() == 100 && cloud->usage(); });
        ready = ready && history->records().size() == 200;
    }
    ~World() {
        tab.reset();
        cloud.reset();
        history.reset();
        waitFor([] { return true; });
    }
};

World* world = nullptr;

struct Frame {
    double ms = 0;
    double cpuMs = 0;
    double thumbsMs = 0;
};

// One first frame of a new tab view over the world's models, then the wait for the pictures of its tiles.
Frame firstFrame(QImage& image) {
    Frame frame;
    const double cpuStart = threadCpuMs();
    const auto start = Clock::now();
    QWidget host;
    host.resize(kWidth, kHeight);
    ClipboardViewHost viewHost;
    viewHost.showsClipboard = [] { return true; };
    auto* view = new ClipboardHistoryView(*world->tab, std::move(viewHost), &host);
    view->resize(kWidth, kHeight);
    host.show();
    // Each layout's answer posts the next one up (rows, list, body, tab): handle them until settled.
    for (int i = 0; i < 6; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    image.fill(Qt::transparent);
    host.render(&image);
    const auto painted = Clock::now();
    frame.ms = std::chrono::duration<double, std::milli>(painted - start).count();
    frame.cpuMs = threadCpuMs() - cpuStart;
    benchmark::DoNotOptimize(image.constBits());
    if (const char* path = std::getenv("ORVAN_BENCH_TAB_PNG")) image.save(path);  // to look at the frame

    // The tiles the frame shows, with pictures to come.
    std::vector<ClipboardTile*> tiles;
    for (std::size_t i = 0; i < view->rowCount(); ++i) {
        ClipboardRow* row = view->row(i);
        if (!row || row->visibleRegion().isEmpty()) continue;
        if (row->item().kind == ClipboardRecord::Kind::image) tiles.push_back(row->tile());
    }
    waitFor([&] {
        for (ClipboardTile* tile : tiles) {
            if (!tile->hasPicture()) return false;
        }
        return true;
    });
    frame.thumbsMs = std::chrono::duration<double, std::milli>(Clock::now() - painted).count();
    host.hide();
    return frame;
}

void TabFirstFrame(benchmark::State& state) {
    if (!world->ready) {
        state.SkipWithError("the history or the cloud listing did not load");
        return;
    }
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    double total = 0;
    double worst = 0;
    double thumbs = 0;
    double cpu = 0;
    for (auto _ : state) {
        const Frame frame = firstFrame(image);
        total += frame.ms;
        cpu += frame.cpuMs;
        thumbs += frame.thumbsMs;
        worst = std::max(worst, frame.ms);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ms"] = total / n;  // goal: under 50
    state.counters["max_ms"] = worst;
    state.counters["cpu_ms"] = cpu / n;
    state.counters["thumbs_ms"] = thumbs / n;
    state.SetLabel("ClipboardHistoryView over LauncherClipboard built, shown, laid out, painted");
}
BENCHMARK(TabFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// LauncherClipboard::items after each change of its sources (the history's status is set anew, which notifies
// as every change of the history does).
void itemsAfterChange(benchmark::State& state, bool allDevices, const std::string& query, bool typing = false) {
    if (!world->ready) {
        state.SkipWithError("the history or the cloud listing did not load");
        return;
    }
    world->tab->setAllDevices(allDevices);
    world->tab->setQuery(query);
    double total = 0;
    double worst = 0;
    double cpu = 0;
    std::size_t rows = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (typing) {
            // A key typed into the search: every title is searched for the new text.
            world->tab->setQuery(++round % 2 ? query : query.substr(0, query.size() - 1));
        } else {
            world->history->setStatus("change " + std::to_string(++round));
        }
        state.ResumeTiming();
        const double cpuStart = threadCpuMs();
        const auto start = Clock::now();
        const auto items = world->tab->items();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        cpu += threadCpuMs() - cpuStart;
        rows = items.size();
        benchmark::DoNotOptimize(items.data());
        total += ms;
        worst = std::max(worst, ms);
    }
    state.counters["ms"] = total / static_cast<double>(state.iterations());  // goal: under 1
    state.counters["max_ms"] = worst;
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
    state.SetLabel("LauncherClipboard::items");
    world->tab->setQuery("");
    world->tab->setAllDevices(true);
}

void ItemsAllDevices(benchmark::State& state) { itemsAfterChange(state, true, ""); }
void ItemsThisComputer(benchmark::State& state) { itemsAfterChange(state, false, ""); }
void ItemsAllDevicesSearched(benchmark::State& state) { itemsAfterChange(state, true, "warehouse"); }
void ItemsAllDevicesTyping(benchmark::State& state) { itemsAfterChange(state, true, "warehouse", true); }
BENCHMARK(ItemsAllDevices)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(ItemsThisComputer)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(ItemsAllDevicesSearched)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(ItemsAllDevicesTyping)->Unit(benchmark::kMicrosecond)->Iterations(200);
void ItemsThisComputerSearched(benchmark::State& state) { itemsAfterChange(state, false, "warehouse"); }
void ItemsThisComputerTyping(benchmark::State& state) { itemsAfterChange(state, false, "warehouse", true); }
BENCHMARK(ItemsThisComputerSearched)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(ItemsThisComputerTyping)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    orvan::ui::installAppFont();
    // The app's main loop, driven by Qt's event loop.
    orvan::ui::MainLoopDriver driver(orvan::RunLoop::main());
    World made;
    world = &made;
    {
        // Qt is up: warm the font and symbol caches once, as a running app has.
        QImage warm(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        firstFrame(warm);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world = nullptr;
    return 0;
}
