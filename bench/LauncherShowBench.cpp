// The launcher key in the running app: from the press of Ctrl+Space (the app's global shortcut) to the panel
// shown with its query field focused, in the whole app over the app tests' simulated world on Qt's offscreen
// platform, signed in, with 200 actions and 500 installed applications (desktop entries the app scans itself).
// The panel is hidden again (untimed) between presses. Goal: under 40 ms.
// Counterpart: a bare top-level window of the panel's size with one line field, shown and its field focused.
// Counters: ms (a show of the made panel), first_ms (the first show, which makes the panel), bare_ms,
// ratio_to_bare, goal_ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QtBenchmarkMain.h"
#include "app/keys/HotkeyManager.h"
#include "app/launcher/LauncherModule.h"
#include "base/Files.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/PanelController.h"
#include "launcher/panel/testdata/AppStateStage.h"
#include "tests/support/app/OrvanAppWorld.h"

namespace {

using namespace orvan;
using Steady = std::chrono::steady_clock;

struct World : orvan::testing::OrvanAppFixture {
    void TestBody() override {}
};

double secondsOf(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

// The query field is the panel's focus widget: it has the keyboard whenever the panel is the active window.
// (The offscreen platform has no window manager: after the first show nothing hands the panel the keyboard.)
bool queryFocused() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        const QWidget* focus = top->focusWidget();
        if (focus != nullptr && focus->objectName() == QStringLiteral("query") && focus->isVisible()) return true;
    }
    return false;
}

// 500 desktop entries in a data folder of their own, the only one the app's scan is pointed at.
void writeApplications(const std::filesystem::path& data) {
    std::filesystem::create_directories(data / "applications");
    for (int i = 0; i < 500; ++i) {
        std::ofstream(data / "applications" / ("app" + std::to_string(i) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=Application " << i << "\nComment=Does things\nExec=app" << i
            << " %U\nIcon=app" << i << "\nCategories=Utility;\n";
    }
}

std::vector<Action> actions() {
    std::vector<Action> out;
    for (int i = 0; i < 200; ++i) {
        Action action;
        action.id = "action-" + std::to_string(i);
        action.title = "Action " + std::to_string(i);
        action.subtitle = "Does something useful";
        action.isEnabled = true;
        out.push_back(std::move(action));
    }
    return out;
}

void BM_LauncherKeyToFocusedQuery(benchmark::State& state) {
    state.SetLabel("OrvanApp's Ctrl+Space (HotkeyManager) until the panel's query has focus");
    const TemporaryDirectory data;
    writeApplications(data.path());
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    setenv("XDG_DATA_DIRS", (data.path() / "none").c_str(), 1);

    World world;
    world.saveDeviceToken("token-1");
    world.launch();
    world.loop.advance(std::chrono::seconds(4));  // the launch's delayed steps
    if (!world.app->launcher().signedIn() || world.hotkeys == nullptr) {
        state.SkipWithError("the app did not sign in");
        return;
    }
    AppState& launcher = world.app->launcher().state();
    PanelController& controller = world.app->launcher().controller();
    const std::vector<Action> library = actions();
    orvan::testing::AppStateStage(launcher).library(library);
    auto shown = [&] { return controller.panel() && controller.panel()->isVisible() && queryFocused(); };
    auto hide = [&] {
        controller.hide();
        world.loop.advance(std::chrono::milliseconds(400));  // the fade out
        QApplication::processEvents();
    };

    // The first press makes the panel; it also starts the application scan, awaited here (every row of "a").
    auto start = Steady::now();
    world.hotkeys->press(HotkeyManager::ctrlSpace);
    const bool firstShown = world.settleUntil(shown);
    const double first = secondsOf(Steady::now() - start);
    launcher.setQuery("a");
    const bool scanned = world.settleUntil([&] {
        launcher.moveSelection(100'000);
        return launcher.selectedIndex() + 1 >= 700;
    });
    launcher.setQuery("");
    hide();
    static std::string why;
    auto notShown = [&] {
        const QWidget* focus = QApplication::focusWidget();
        why = "the panel did not show focused (visible " +
              std::to_string(controller.panel() && controller.panel()->isVisible()) + ", focus " +
              (focus ? focus->objectName().toStdString() : std::string("none")) + ", active " +
              (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none") + ")";
        return why.c_str();
    };
    if (!firstShown || !scanned) {
        state.SkipWithError(firstShown ? "the applications were not listed" : notShown());
        return;
    }

    double seconds = 0;
    for (auto _ : state) {
        if (launcher.library().size() != library.size()) orvan::testing::AppStateStage(launcher).library(library);
        start = Steady::now();
        world.hotkeys->press(HotkeyManager::ctrlSpace);
        if (!world.settleUntil(shown)) {
            state.SkipWithError(notShown());
            break;
        }
        const double taken = secondsOf(Steady::now() - start);
        seconds += taken;
        state.SetIterationTime(taken);
        hide();
    }

    // The counterpart: a bare window with one focused field.
    double bare = 0;
    for (int i = 0; i < 10; ++i) {
        QWidget window;
        window.resize(640, 460);
        auto* field = new QLineEdit(&window);
        (new QVBoxLayout(&window))->addWidget(field);
        start = Steady::now();
        window.show();
        window.activateWindow();
        field->setFocus();
        while (QApplication::focusWidget() != field) QApplication::processEvents();
        bare += secondsOf(Steady::now() - start);
    }

    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = seconds * 1e3 / n;
    state.counters["first_ms"] = first * 1e3;
    state.counters["bare_ms"] = bare * 1e3 / 10;
    state.counters["ratio_to_bare"] = bare > 0 ? (seconds / n) / (bare / 10) : 0;
    state.counters["goal_ms"] = 40;
    world.TearDown();
}
BENCHMARK(BM_LauncherKeyToFocusedQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
