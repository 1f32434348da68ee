// The main windows' roster at start and at save, on Qt's offscreen platform.
//
// BM_RestoreTwentyWindows: restore a stored roster of 20 windows, each with its scene, sidebar state and the
// real main window view (sidebar with a library of 40 items), and paint the front window's first frame.
// Counterpart: 20 plain windows with a content of a sidebar's size (40 labels) made, shown and painted
// directly, without a registry. Goal: under 300 ms.
// Counters: ms (per restore) and ratio_to_plain.
//
// BM_SaveFiftyWindows: the registry's save of a roster of 50 windows (encoding plus handing the bytes to
// the user defaults; the file is written by the defaults' own writer, off the main thread). Counterpart:
// writing the same JSON document, already built, with nlohmann. Goal: under 2 ms. Counters: us (per save)
// and ratio_to_dump.

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/windows/SidebarTesting.h"
#include "windows/roster/WindowRoster.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/views/MainWindowView.h"

namespace {

using namespace orvan;
using SteadyClock = std::chrono::steady_clock;

// The application is made on the first call and handed out again by later ones; it is never
// deleted. QApplication keeps a reference to argc and uses argv for its whole life, so both are
// static rather than locals.
QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_windows";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        // Must come before the constructor, which picks the platform plugin from this variable;
        // the 1 overrides a value already in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// A content of a sidebar's size.
QWidget* sidebarContent() {
    // Made without a parent. In the plain half of the restore benchmark the window's layout takes
    // it over, so deleting the window deletes the content and its labels.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    for (int i = 0; i < 40; ++i) layout->addWidget(new QLabel(QString("Conversation about item %1").arg(i)));
    return content;
}

// The place cycles with i % 3: chat, canvas, recording. 20 entries give 7 chats, 7 canvases and 6
// recordings, and entry 0 is a chat. The ids are random, so two calls give rosters of the same
// shape but with different ids.
WindowRoster storedRoster(int count) {
    std::vector<WindowRoster::Entry> entries;
    for (int i = 0; i < count; ++i) {
        WindowPlace place;
        if (i % 3 == 1) {
            place.section = WindowPlace::Section::canvas;
            place.canvasRoute = R"({"canvasId":"canvas-)" + std::to_string(i) + R"(","view":"canvas"})";
            place.canvas = "canvas-" + std::to_string(i);
        } else if (i % 3 == 2) {
            place.section = WindowPlace::Section::recordings;
            place.recording = UUID::random().uppercase();
        } else {
            place.chat = "chat-session-" + std::to_string(i);
        }
        // Each window is shifted by (10, 8) from the one before: i = 2 gives "{{60, 76}, {1200,
        // 740}}". Even i = 49 starts at (530, 452) and ends at (1730, 1192), inside the 2560 by
        // 1440 of kScreens.
        const std::string frame =
            "{{" + std::to_string(40 + i * 10) + ", " + std::to_string(60 + i * 8) + "}, {1200, 740}}";
        // The first flag is true for i = 6, 13, 20 and so on, the second for even i, so among 20
        // entries both are true only at 6.
        entries.push_back({UUID::random(), place, frame, i % 7 == 6, i % 2 == 0});
    }
    return WindowRoster(std::move(entries));
}

// A fixed screen keeps the restored frames independent of the display of the machine that runs the
// benchmark.
const std::vector<ScreenArea> kScreens = {{{0, 0, 2560, 1440}, {0, 30, 2560, 1410}}};

// The library the restored windows' sidebars list: 4 pinned items and 36 in three sections.
testing::FakeLibrary& library() {
    // Built once and never deleted, so the pointer put into each view's services stays valid for
    // every registry.
    static testing::FakeLibrary* fake = [] {
        auto* made = new testing::FakeLibrary;
        for (int i = 0; i < 4; ++i)
            made->shown.pinned.push_back(testing::item(LibraryItem::Kind::canvas, "pin-" + std::to_string(i)));
        for (const char* title : {"Today", "Yesterday", "Older"}) {
            LibrarySection section{title, {}};
            for (int i = 0; i < 12; ++i)
                section.items.push_back(testing::item(LibraryItem::Kind::chat, std::string(title) + std::to_string(i),
                                                      "Conversation about item " + std::to_string(i)));
            made->shown.sections.push_back(std::move(section));
        }
        return made;
    }();
    return *fake;
}

// The result holds pointers to loop and defaults, and its content callback a reference to loop, so
// both must outlive the registry made from it.
WindowRegistry::Options options(RunLoop& loop, UserDefaults& defaults, bool mainViews) {
    WindowRegistry::Options o;
    o.services.loop = &loop;
    o.services.defaults = &defaults;
    if (mainViews) {
        // Static because the views get its address and are made after this function has returned.
        static testing::FakeChats chats;
        o.content = [&loop](WindowScene& scene) -> QWidget* {
            SidebarServices services;
            services.library = &library();
            services.chats = &chats;
            services.loop = &loop;
            return new MainWindowView(scene, services, MainWindowParts{}, true);
        };
    } else {
        o.content = [](WindowScene&) { return sidebarContent(); };
    }
    o.screens = [] { return kScreens; };
    return o;
}

// Each iteration runs both halves, so the time the library reports covers the two together; the
// restore alone is in the counters, which come from separate clock readings.
void BM_RestoreTwentyWindows(benchmark::State& state) {
    state.SetLabel("WindowRegistry::restore (AppWindows::restore) + the front window's first frame");
    app();
    ManualClock clock;
    RunLoop loop(clock);
    auto defaults = UserDefaults::inMemory();
    // Built once, so every iteration restores the same ids and places.
    const WindowRoster roster = storedRoster(20);
    double restoreSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        // Stored anew before the clock is read, so nothing the previous registry may have saved
        // under this key carries over.
        defaults->set("orvan.windows.v1", *roster.encoded());
        auto start = SteadyClock::now();
        auto registry = std::make_unique<WindowRegistry>(options(loop, *defaults, true));
        registry->restore();
        // Handles the events queued by restoring, so that work falls inside the measured time;
        // grab() then renders the window into a pixmap, which forces the painting.
        QApplication::processEvents();
        QWidget* front = registry->window(registry->roster().entries().front().id);
        benchmark::DoNotOptimize(front->grab());
        restoreSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();

        state.PauseTiming();
        // Teardown stays out of both sums, and its leftover events are handled here rather than
        // during the plain half.
        registry.reset();
        QApplication::processEvents();
        state.ResumeTiming();

        start = SteadyClock::now();
        std::vector<std::unique_ptr<QWidget>> plain;
        for (int i = 0; i < 20; ++i) {
            auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
            auto* layout = new QVBoxLayout(window.get());
            layout->addWidget(sidebarContent());
            // The same positions and size as the frames in storedRoster.
            window->setGeometry(40 + i * 10, 60 + i * 8, 1200, 740);
            window->show();
            plain.push_back(std::move(window));
        }
        QApplication::processEvents();
        benchmark::DoNotOptimize(plain.front()->grab());
        plainSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();

        state.PauseTiming();
        plain.clear();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    // With 10 iterations, a sum of 2.5 s gives 250 ms. The ratio needs no division by n, as both
    // sums cover the same iterations.
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = restoreSeconds / n * 1000;
    state.counters["ratio_to_plain"] = restoreSeconds / plainSeconds;
}
BENCHMARK(BM_RestoreTwentyWindows)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_SaveFiftyWindows(benchmark::State& state) {
    state.SetLabel("WindowRegistry::save");
    app();
    ManualClock clock;
    RunLoop loop(clock);
    // mkdtemp fills in the X's in place and returns this same array, so it must be writable and
    // live until the folder is removed.
    char folderTemplate[] = "/tmp/orvan-windows-bench-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (folder == nullptr) {
        state.SkipWithError("no temporary folder");
        // SkipWithError only marks the run as failed; the function has to leave by itself.
        return;
    }
    auto defaults = std::make_unique<UserDefaults>("bench", std::filesystem::path(folder) / "bench.json");
    defaults->set("orvan.windows.v1", *storedRoster(50).encoded());
    // Label contents are enough here, since the windows are made before the timed loop.
    auto registry = std::make_unique<WindowRegistry>(options(loop, *defaults, false));
    registry->restore();
    const Bytes encoded = *registry->roster().encoded();
    // ordered_json keeps the keys in the order they were parsed, so dump() writes the same
    // document in the same order.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(encoded.begin(), encoded.end());

    double saveSeconds = 0, dumpSeconds = 0;
    for (auto _ : state) {
        auto start = SteadyClock::now();
        registry->save();
        saveSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
        start = SteadyClock::now();
        benchmark::DoNotOptimize(document.dump());
        dumpSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["us"] = saveSeconds / n * 1e6;
    state.counters["ratio_to_dump"] = saveSeconds / dumpSeconds;
    // The registry points to the defaults, so it goes first; the defaults go before the folder
    // that holds their file.
    registry.reset();
    defaults.reset();
    std::filesystem::remove_all(folder);
}
// No fixed iteration count: the library repeats the short save until the timing is steady enough.
BENCHMARK(BM_SaveFiftyWindows)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
