// The account's actions and the cloud clipboard's upload:
// - FirstPublishFromCache: the store's first publish of a 500-action cache file (AccountActionsStore::reload
//   until its first change, the list read on the runtime's blocking threads), against a plain nlohmann parse of
//   the same bytes. Goal: ratio ≤ 1.5. Also shown: the process's first publish, which starts a blocking thread.
// - ShortcutKeyAgainst500: the editor's judgement of one recorded key (ActionEditorModel::shortcutKey) over
//   a store of 500 actions and the app's keys, against a plain scan of the same shortcuts. Goal: under 50 µs.
// - PlanOf200SwitchesAgainst500: the local switches' plan (LocalSwitches::plan of LocalSwitches::held) of
//   200 overrides against 500 Mac actions. Goal: under 2 ms.
// - PaneFirstFrameWith500: the Actions pane (ActionsPaneModel + ActionsPaneView) over 500 actions built,
//   shown, laid out and painted into an image on Qt's offscreen platform. Goal: under 100 ms.
// - AddImage10MB: PlatformClipboard::addImage of 10 MB to a server on 127.0.0.1, against a plain socket
//   upload of the same bytes to the same server. Goal: ratio ≤ 1.2.

#include <QApplication>
#include <QImage>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include "LoopbackBody.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/Text.h"
#include "base/URL.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "core/actions/ActionShortcut.h"
#include "core/platform/PlatformClipboard.h"
#include "core/service/HTTPTransport.h"
#include "core/service/TokenProviders.h"
#include "launcher/actions/AccountActionsStore.h"
#include "launcher/actions/ActionEditorModel.h"
#include "launcher/actions/ActionsPaneModel.h"
#include "launcher/actions/ActionsPaneView.h"
#include "launcher/actions/LocalSwitches.h"
#include "os/defaults/UserDefaults.h"
#include "ui/qt/Fonts.h"

namespace {

using namespace orvan;
using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::vector<AccountAction> actions(std::size_t count) {
    std::vector<AccountAction> list;
    for (std::size_t i = 0; i < count; ++i) {
        AccountAction a = AccountAction::make("p-" + std::to_string(i), ActionPlace::mac, ActionOwner::personal,
                                              "Action number " + std::to_string(i));
        a.description = "What it does, in one line of about fifty characters";
        a.instructions = std::string(600, 'x') + " {{input}}";
        a.code = std::string(1, static_cast<char>('a' + i % 26)) + static_cast<char>('a' + (i / 26) % 26);
        a.shortcut = "cmd+shift+" + std::to_string(i);
        a.revision = static_cast<std::int64_t>(i);
        list.push_back(std::move(a));
    }
    return list;
}

std::string cacheBytes(std::size_t count) {
    nlohmann::json json = nlohmann::json::array();
    for (const AccountAction& a : actions(count)) json.push_back(a);
    return json.dump();
}

AccountActionsStore::Account signedInWithoutToken() {
    // No device token: a load publishes the cache and stops before the network.
    return {.session =
                [] {
                    return std::optional(AccountActionsStore::Session{"iss", "sub", std::nullopt});
                },
            .deviceToken = []() -> Task<std::optional<std::string>> { co_return std::nullopt; },
            .backend = [] { return std::optional<OrvanBackend>(); }};
}

// A store that has published a cache file of `count` actions.
struct CachedStore {
    explicit CachedStore(std::size_t count) {
        std::ofstream(folder.path() / AccountActionsStore::cacheFileName("iss|sub")) << cacheBytes(count);
        loop.runUntilDone(store.reload());
    }
    TemporaryDirectory folder;
    ManualClock clock;
    RunLoop loop{clock};
    AccountActionsStore store{signedInWithoutToken(), folder.path(), nullptr, loop};
};

// One first publish of a store over `folder`'s cache file: seconds from reload() to the store's first change
// (the list from the cache, before the network is tried); none when the 500 actions were not published.
std::optional<double> firstPublish(const TemporaryDirectory& folder) {
    ManualClock clock;
    RunLoop loop(clock);
    AccountActionsStore store(signedInWithoutToken(), folder.path(), nullptr, loop);
    std::optional<Clock::time_point> published;
    auto watch = store.changes().observe([&] {
        if (!published) published = Clock::now();
    });
    const auto t0 = Clock::now();
    loop.runUntilDone(store.reload());
    if (!published || store.actions().size() != 500) return std::nullopt;
    return secondsOf(*published - t0);
}

// The first publish of the process, before any of the runtime's blocking threads was started (measured in main).
std::optional<double> coldPublishSeconds;

void FirstPublishFromCache(benchmark::State& state) {
    state.SetLabel("AccountActionsStore::reload until its first change");
    TemporaryDirectory folder;
    const std::string bytes = cacheBytes(500);
    std::ofstream(folder.path() / AccountActionsStore::cacheFileName("iss|sub")) << bytes;
    double publishSeconds = 0;
    double parseSeconds = 0;
    for (auto _ : state) {
        const std::optional<double> publish = firstPublish(folder);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(nlohmann::json::parse(bytes));
        const auto t2 = Clock::now();
        if (!publish) state.SkipWithError("the cache was not published");
        publishSeconds += publish.value_or(0);
        parseSeconds += secondsOf(t2 - t1);
    }
    state.counters["publish_ms"] = publishSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio_to_parse"] = publishSeconds / parseSeconds;  // goal: at most 1.5
    // The same with the blocking thread started for it (the first file work of the process).
    if (coldPublishSeconds) state.counters["cold_publish_ms"] = *coldPublishSeconds * 1000;
}
BENCHMARK(FirstPublishFromCache)->Unit(benchmark::kMillisecond);

void ShortcutKeyAgainst500(benchmark::State& state) {
    state.SetLabel("ActionEditorModel::shortcutKey");
    CachedStore world(500);
    ActionsNavigationState navigation;
    ActionEditorModel::Services services;
    services.store = &world.store;
    services.navigation = &navigation;
    services.me = [] { return std::optional<OrvanBackend::Me>(); };
    services.models = [] { return std::vector<PlatformAccount::Model>{}; };
    services.appKeys = [] { return actionEditorAppKeys({}); };
    services.loop = &world.loop;
    auto editor = ActionEditorModel::forTarget(std::move(services), ActionEditTarget::newAction(ActionPlace::mac));
    // Free of every action and app key: the whole list and the app's keys are checked.
    const Shortcut pressed{'q', Shortcut::command | Shortcut::option | Shortcut::control | Shortcut::shift};
    const std::vector<AccountAction>& list = world.store.actions();
    double checkSeconds = 0;
    double scanSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (editor->shortcutKey(pressed)) state.SkipWithError("the key was refused");
        auto t1 = Clock::now();
        bool found = false;
        for (const AccountAction& a : list) found = found || a.shortcut == editor->draft().shortcut;
        benchmark::DoNotOptimize(found);
        auto t2 = Clock::now();
        checkSeconds += secondsOf(t1 - t0);
        scanSeconds += secondsOf(t2 - t1);
    }
    state.counters["check_us"] = checkSeconds * 1e6 / static_cast<double>(state.iterations());  // goal: under 50
    state.counters["ratio_to_scan"] = checkSeconds / scanSeconds;
}
BENCHMARK(ShortcutKeyAgainst500)->Unit(benchmark::kMicrosecond);

void PlanOf200SwitchesAgainst500(benchmark::State& state) {
    state.SetLabel("LocalSwitches::plan of LocalSwitches::held");
    const std::vector<AccountAction> list = actions(500);
    std::map<std::string, AppConfig::ActionOverride> overrides;
    for (int i = 0; i < 200; ++i) {
        const std::string key = i % 2 == 0 ? "p-" + std::to_string(i * 2) : "p-local-" + std::to_string(i);
        overrides[key] = {.isEnabled = false, .hotkey = AppConfig::ActionHotkey{"k", {"command", "option"}}};
    }
    double planSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(LocalSwitches::plan(LocalSwitches::held(overrides), list));
        planSeconds += secondsOf(Clock::now() - t0);
    }
    state.counters["plan_ms"] = planSeconds * 1000 / static_cast<double>(state.iterations());  // goal: under 2
}
BENCHMARK(PlanOf200SwitchesAgainst500)->Unit(benchmark::kMillisecond);

// The pane as the account window holds it (in a scroll area 720 × 700), built, laid out and painted once.
struct PanePhases {
    double build = 0;  // the pane's widgets made
    double paint = 0;  // laid out and painted
};
PanePhases panePhases;

double paneFirstFrameMs(CachedStore& world, QImage& image) {
    ActionsNavigationState navigation;
    ActionsPaneModel model({.store = &world.store,
                            .navigation = &navigation,
                            .defaults = UserDefaults::inMemory(),
                            .automaticModel = [](const std::string&) { return std::optional<std::string>("Swift"); },
                            .modelNames = [] { return std::map<std::string, std::string>{}; },
                            .refreshAccess = {},
                            .loop = &world.loop});
    const auto start = Clock::now();
    QScrollArea scroll;
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setWidgetResizable(true);
    scroll.setWidget(
        new ActionsPaneView(model, [](const ActionEditTarget&) { return std::unique_ptr<ActionEditorModel>(); }));
    scroll.resize(720, 700);
    const auto built = Clock::now();
    // Shown on the offscreen screen, its layout requests handled, as the first frame of a real window is.
    scroll.show();
    // Each layout's answer posts the next one up (rows, card, pane, scroll area): handle them until settled.
    for (int i = 0; i < 6; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    image.fill(Qt::transparent);
    scroll.render(&image);
    const auto end = Clock::now();
    panePhases.build += std::chrono::duration<double, std::milli>(built - start).count();
    panePhases.paint += std::chrono::duration<double, std::milli>(end - built).count();
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    benchmark::DoNotOptimize(image.constBits());
    if (const char* path = std::getenv("ORVAN_BENCH_PANE_PNG")) image.save(path);  // to look at the frame
    return ms;
}

void PaneFirstFrameWith500(benchmark::State& state) {
    state.SetLabel("ActionsPaneView over ActionsPaneModel built, shown, laid out, painted");
    CachedStore world(500);
    if (world.store.actions().size() != 500) state.SkipWithError("the cache was not published");
    QImage image(720, 700, QImage::Format_ARGB32_Premultiplied);
    double total = 0;
    double worst = 0;
    panePhases = {};
    for (auto _ : state) {
        const double ms = paneFirstFrameMs(world, image);
        total += ms;
        worst = std::max(worst, ms);
    }
    state.counters["ms"] = total / static_cast<double>(state.iterations());  // goal: under 100
    state.counters["max_ms"] = worst;
    state.counters["build_ms"] = panePhases.build / static_cast<double>(state.iterations());
    state.counters["paint_ms"] = panePhases.paint / static_cast<double>(state.iterations());
}
BENCHMARK(PaneFirstFrameWith500)->Unit(benchmark::kMillisecond)->Iterations(20);

// Takes uploads on 127.0.0.1, one connection at a time: answers "Expect: 100-continue", reads the body
// whole, then replies with one clipboard item and closes.
class ReceivingServer {
public:
    ReceivingServer() {
        listener_ = ::bench::listenOnLoopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~ReceivingServer() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    std::int64_t lastBodyBytes() const { return lastBody_; }

private:
    void serve() {
        std::string buffer(256 << 10, '\0');
        const std::string item =
            R"({"id":"c-1","client_item_id":"local-1","kind":"image","media_type":"image/png","width":10,)"
            R"("height":10,"size_bytes":10000000,"device_id":"d-1","created_at":"2026-01-01T00:00:00Z"})";
        while (!stopping_) {
            pollfd ready{listener_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            std::string head;
            std::size_t end = std::string::npos;
            while ((end = head.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t n = ::recv(connection, buffer.data(), buffer.size(), 0);
                if (n <= 0) break;
                head.append(buffer.data(), static_cast<std::size_t>(n));
            }
            if (end == std::string::npos) {
                ::close(connection);
                continue;
            }
            const std::string fields = text::asciiLowercased(head.substr(0, end));
            std::int64_t length = 0;
            if (auto at = fields.find("content-length:"); at != std::string::npos) {
                length = std::strtoll(fields.c_str() + at + 15, nullptr, 10);
            }
            if (fields.find("expect: 100-continue") != std::string::npos) {
                static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
                ::send(connection, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
            }
            std::int64_t received = static_cast<std::int64_t>(head.size() - end - 4);
            while (received < length) {
                const ssize_t n = ::recv(connection, buffer.data(), buffer.size(), 0);
                if (n <= 0) break;
                received += n;
            }
            lastBody_ = received;
            const std::string reply = "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: " +
                                      std::to_string(item.size()) + "\r\nConnection: close\r\n\r\n" + item;
            ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::shutdown(connection, SHUT_WR);
            while (::recv(connection, buffer.data(), buffer.size(), 0) > 0) {}
            ::close(connection);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> lastBody_{0};
    std::thread thread_;
};

class FixedToken final : public PlatformTokenProvider {
public:
    Task<std::string> accessToken(double) override { co_return "bench-token"; }
    Task<void> invalidate() override { co_return; }
};

// The counterpart: the same bytes POSTed over a plain socket, then the reply read to its end.
bool plainUpload(int port, const Bytes& body) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    const std::string head =
        "POST /v1/clipboard/items HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/octet-stream\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n";
    bool ok = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
    for (std::size_t sent = 0; ok && sent < body.size();) {
        const ssize_t n = ::send(fd, body.data() + sent, body.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) ok = false;
        else sent += static_cast<std::size_t>(n);
    }
    char buffer[4096];
    std::size_t replied = 0;
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) replied += static_cast<std::size_t>(n);
    ::close(fd);
    return ok && replied > 0;
}

void AddImage10MB(benchmark::State& state) {
    state.SetLabel("PlatformClipboard::addImage");
    constexpr std::size_t kBytes = 10'000'000;
    ReceivingServer server;
    const auto base = *URL::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/");
    PlatformClipboard clipboard(PlatformClient(base, std::make_shared<FixedToken>(), sharedTransport()));
    Bytes image(kBytes);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    double uploadSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        Bytes given = image;  // the caller hands its bytes over
        RunLoop loop;
        auto t0 = Clock::now();
        const ClipboardItem item = loop.runUntilDone(clipboard.addImage(
            std::move(given), "image/png", 1920, 1080, "d-1", "local-1", std::chrono::system_clock::now()));
        auto t1 = Clock::now();
        if (item.id != "c-1" || server.lastBodyBytes() < static_cast<std::int64_t>(kBytes)) {
            state.SkipWithError("the upload did not arrive");
        }
        if (!plainUpload(server.port(), image)) state.SkipWithError("the plain upload failed");
        auto t2 = Clock::now();
        uploadSeconds += secondsOf(t1 - t0);
        plainSeconds += secondsOf(t2 - t1);
    }
    state.counters["upload_ms"] = uploadSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plainSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["ratio_to_plain"] = uploadSeconds / plainSeconds;  // goal: at most 1.2
}
BENCHMARK(AddImage10MB)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    orvan::ui::installAppFont();
    {
        // Nothing has used the runtime's blocking threads yet: this publish starts one.
        TemporaryDirectory folder;
        std::ofstream(folder.path() / AccountActionsStore::cacheFileName("iss|sub")) << cacheBytes(500);
        coldPublishSeconds = firstPublish(folder);
    }
    {
        // Qt is up: warm the font and symbol caches once, as a running app has.
        CachedStore world(5);
        QImage warm(720, 700, QImage::Format_ARGB32_Premultiplied);
        paneFirstFrameMs(world, warm);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
