// The window switcher's work that a person waits on between Alt+Tab and the panel.
//
// BM_WindowListOf200: one read of 200 managed windows (stacking list, process, title, class, type, state,
// desktop and geometry each) on a private Xvfb, and the switcher's list made from it. Counterpart: the
// bare property reads (the same properties of the same windows, pipelined, unparsed). Goal: under 5 ms.
// Counters: ms and ratio_to_bare_reads.
//
// BM_ActivateAmong200: activate(pid:) among the same 200 windows (a read and the activation request).
// Goal: under 5 ms. Counter: ms.
//
// BM_LayoutOf60: the switcher's grid for 60 windows on a 1440 x 900 screen. Goal: under 1 ms. Counter: us.
//
// BM_PanelShownFromKey: from Alt+Tab reaching the switcher (its held-keys handler) to its panel shown with the
// cards of the same 200 windows, the windows read off the main thread as in the app; the panel is a Qt window on
// the offscreen platform; shown counts once the panel has been drawn. Goal: under 30 ms. Counters: ms, worst_ms,
// goal_ms.
//
// The private X server has no window manager: the benchmark plays one by writing the stacking list itself.

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QtBenchmarkMain.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/RunLoop.h"
#include "launcher/tools/switcher/SwitchableWindow.h"
#include "launcher/tools/switcher/SwitcherDesktopQt.h"
#include "launcher/tools/switcher/SwitcherLayout.h"
#include "launcher/tools/switcher/WindowSwitcher.h"
#include "launcher/tools/switcher/WindowSwitcherPreferences.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/HeldKeys.h"
#include "os/x11/XcbAtoms.h"
#include "os/x11/XcbDesktopWindows.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/launcher/SwitcherTesting.h"

namespace {

using namespace orvan;
using SteadyClock = std::chrono::steady_clock;

// A private X server with 200 application windows and the stacking list a window manager would keep.
struct Desktop200 {
    testing::PrivateXServer server{"1440x900x24"};
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    std::vector<xcb_window_t> windows;
    std::vector<xcb_atom_t> names;

    Desktop200() {
        c = xcb_connect(server.display().c_str(), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_atom_t pid = internAtom(c, "_NET_WM_PID");
        const xcb_atom_t name = internAtom(c, "_NET_WM_NAME");
        const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
        for (std::uint32_t i = 0; i < 200; ++i) {
            const xcb_window_t w = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, static_cast<std::int16_t>(i), 0, 400, 300, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            const std::uint32_t process = 1000 + i / 2;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, pid, XCB_ATOM_CARDINAL, 32, 1, &process);
            const std::string title = "Document " + std::to_string(i) + " — Editor";
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, name, utf8, 8, static_cast<std::uint32_t>(title.size()),
                                title.data());
            const std::string wmClass = std::string("editor") + '\0' + "Editor" + '\0';
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
            windows.push_back(w);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, internAtom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW,
                            32, static_cast<std::uint32_t>(windows.size()), windows.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, internAtom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW,
                            32, 1, &windows.front());
        for (const char* n : {"_NET_WM_PID", "_NET_WM_NAME", "WM_NAME", "WM_CLASS", "_NET_WM_WINDOW_TYPE",
                              "_NET_WM_STATE", "_NET_WM_DESKTOP"}) {
            names.push_back(internAtom(c, n));
        }
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    ~Desktop200() { xcb_disconnect(c); }

    // The counterpart: the same properties and geometry of every window, pipelined, unparsed.
    std::size_t bareReads() {
        std::vector<xcb_get_property_cookie_t> cookies;
        std::vector<xcb_get_geometry_cookie_t> geometry;
        for (const xcb_window_t w : windows) {
            for (const xcb_atom_t a : names)
                cookies.push_back(xcb_get_property(c, 0, w, a, XCB_GET_PROPERTY_TYPE_ANY, 0, 257));
            geometry.push_back(xcb_get_geometry(c, w));
        }
        std::size_t bytes = 0;
        for (auto cookie : cookies) {
            auto* reply = xcb_get_property_reply(c, cookie, nullptr);
            if (reply != nullptr) bytes += static_cast<std::size_t>(xcb_get_property_value_length(reply));
            std::free(reply);
        }
        for (auto cookie : geometry) std::free(xcb_get_geometry_reply(c, cookie, nullptr));
        return bytes;
    }
};

Desktop200& desktop() {
    static Desktop200 d;
    return d;
}

void BM_WindowListOf200(benchmark::State& state) {
    state.SetLabel("XcbDesktopWindows::read + eligibleApps + enumerateWindows (WindowSwitcher::loadSession's steps)");
    if (!testing::PrivateXServer::available()) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    Desktop200& d = desktop();
    auto windows = XcbDesktopWindows::connect(d.server.display());
    auto defaults = UserDefaults::inMemory();
    WindowSwitcherPreferences preferences(*defaults);
    double listSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        auto start = SteadyClock::now();
        const DesktopState read = windows->read();
        const auto apps = eligibleApps(read, preferences, std::nullopt, 1);
        auto list = enumerateWindows(read, apps, {}, true, true);
        benchmark::DoNotOptimize(list);
        listSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
        start = SteadyClock::now();
        benchmark::DoNotOptimize(d.bareReads());
        bareSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = listSeconds / n * 1e3;
    state.counters["ratio_to_bare_reads"] = bareSeconds > 0 ? listSeconds / bareSeconds : 0;
}
BENCHMARK(BM_WindowListOf200)->Unit(benchmark::kMillisecond);

void BM_ActivateAmong200(benchmark::State& state) {
    state.SetLabel("activateProcess (WindowSwitcher's activation)");
    if (!testing::PrivateXServer::available()) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    Desktop200& d = desktop();
    auto windows = XcbDesktopWindows::connect(d.server.display());
    double seconds = 0;
    std::int32_t pid = 1000;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        benchmark::DoNotOptimize(activateProcess(*windows, pid, 1u));
        seconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
        pid = 1000 + (pid - 999) % 100;
    }
    state.counters["ms"] = seconds / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_ActivateAmong200)->Unit(benchmark::kMillisecond);

void BM_LayoutOf60(benchmark::State& state) {
    state.SetLabel("SwitcherLayout (WindowSwitcher's grid)");
    for (auto _ : state) benchmark::DoNotOptimize(SwitcherLayout(60, 1440, 900));
}
BENCHMARK(BM_LayoutOf60)->Unit(benchmark::kMicrosecond);

// Counts the paints of the switcher's overlay (its cards are painted in the same pass, after it).
struct PaintWatch final : QObject {
    int count = 0;
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && object->objectName() == QLatin1String("switcherOverlay")) ++count;
        return false;
    }
};

void BM_PanelShownFromKey(benchmark::State& state) {
    state.SetLabel("WindowSwitcher's Alt+Tab (held keys) until SwitcherPanelWindow is drawn");
    if (!testing::PrivateXServer::available()) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    Desktop200& d = desktop();
    auto windows = XcbDesktopWindows::connect(d.server.display());
    RunLoop loop;
    auto defaults = UserDefaults::inMemory();
    WindowSwitcherPreferences preferences(*defaults);
    SimulatedHeldKeys keys;
    testing::NoOwnWindows own;
    WindowSwitcher switcher({.loop = loop,
                             .work = blockingExecutor(),
                             .desktop = windows.get(),
                             .keys = &keys,
                             .preferences = preferences,
                             .shortcut =
                                 [] {
                                     return Shortcut{Shortcut::tabKey, Shortcut::option};
                                 },
                             .own = own,
                             .ownPid = 1,
                             .ownClass = "orvan"});
    SwitcherPanelWindow panel(switcher);
    panel.prepare();  // as the app's warm-up does, seconds before a first Alt+Tab
    switcher.setPanelHost(&panel);
    preferences.setEnabled(true);
    switcher.start();
    // Runs Qt's events and the loop until `done`, for at most five seconds.
    auto until = [&](auto done) {
        const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
        while (!done() && SteadyClock::now() < deadline) {
            loop.runUntilIdle();
            QApplication::processEvents();
        }
        return done();
    };
    if (!until([&] { return switcher.listening(); })) {
        state.SkipWithError("the switcher did not listen");
        return;
    }
    // Shown means drawn: the panel is visible with the 200 windows and its overlay has painted since the key.
    PaintWatch painted;
    QApplication::instance()->installEventFilter(&painted);
    auto shown = [&] {
        return switcher.windows().size() == 200 && panel.window() != nullptr && panel.window()->isVisible() &&
               painted.count > 0;
    };
    double seconds = 0;
    double worst = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        painted.count = 0;
        keys.send({HeldKeyEvent::Type::keyDown, Shortcut::tabKey, Shortcut::option, 1});
        if (!until(shown)) state.SkipWithError("the panel did not show the 200 windows");
        const double taken = std::chrono::duration<double>(SteadyClock::now() - start).count();
        seconds += taken;
        worst = std::max(worst, taken);
        state.SetIterationTime(taken);
        switcher.cancel();
        until([&] { return !switcher.active(); });
    }
    state.counters["ms"] = seconds / static_cast<double>(state.iterations()) * 1e3;
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["goal_ms"] = 30;
}
BENCHMARK(BM_PanelShownFromKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
