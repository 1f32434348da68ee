// The settings window in the running app: the whole app over the app tests' simulated world on Qt's offscreen
// platform, signed in, each of its thirteen panes made by the app's own modules.
//
// BM_FirstFrame/<pane>: from asking for the settings on that pane (the window not made yet, as after a start) to
// the end of the window's first painted frame; a new app for every run. Goal: under 100 ms. Counters: ms (wall),
// cpu_ms (the main thread's).
//
// BM_SearchKeystroke: "shortcuts" typed into the search field one key at a time, each key from its press to the
// end of the frame it paints (the panes' rows filtered, the header and the shown pane kept). Goal: under 2 ms.
// Counters: ms, cpu_ms, worst_ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "QtBenchmarkMain.h"
#include "app/settings/SettingsModule.h"
#include "tests/support/app/OrvanAppWorld.h"
#include "windows/settings/SettingsNavigation.h"
#include "windows/settings/SettingsPane.h"
#include "windows/settings/SettingsWindowController.h"
#include "windows/settings/SettingsWindowView.h"

namespace {

using namespace orvan;
using Steady = std::chrono::steady_clock;

struct World : orvan::testing::OrvanAppFixture {
    void TestBody() override {}
};

double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    ~PaintCounter() override {
        if (widget_) widget_->removeEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) ++paints;
        return false;
    }

private:
    QPointer<QWidget> widget_;
};

// A signed-in app, at rest after its start.
std::unique_ptr<World> startedApp() {
    auto world = std::make_unique<World>();
    world->saveDeviceToken("token-1");
    world->launch();
    world->loop.advance(std::chrono::seconds(4));  // the launch's delayed steps
    QApplication::processEvents();
    world->loop.runUntilIdle();
    return world;
}

void BM_FirstFrame(benchmark::State& state) {
    const SettingsPane pane = settings_pane::all()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(toString(pane)));
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<World> world = startedApp();
        if (!world->app->account().account() || world->app->account().account()->phase() != AccountPhase::signedIn) {
            state.SkipWithError("the app did not sign in");
            return;
        }
        state.ResumeTiming();
        const auto started = Steady::now();
        const double startedCPU = threadMs();
        world->app->settings().showSettings(std::string(toString(pane)));
        SettingsWindowView* window = world->app->settings().settingsWindow().window();
        std::unique_ptr<PaintCounter> painted;
        const bool shown = world->settleUntil([&] {
            if (!window) window = world->app->settings().settingsWindow().window();
            if (window && !painted) painted = std::make_unique<PaintCounter>(window->window());
            return painted && painted->paints > 0;
        });
        wall += msSince(started);
        cpu += threadMs() - startedCPU;
        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("the window never painted");
            return;
        }
        if (!window->shownContent() ||
            window->shownContent()->objectName().toStdString() != "page:" + std::string(toString(pane))) {
            state.SkipWithError("the window did not show the pane");
            return;
        }
        painted.reset();
        world->TearDown();
        world.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["ms"] = wall / n;
    state.counters["cpu_ms"] = cpu / n;
}
BENCHMARK(BM_FirstFrame)->DenseRange(0, 12)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
    std::unique_ptr<World> world = startedApp();
    SettingsModule& settings = world->app->settings();
    settings.showSettings("general");
    SettingsWindowView* window = nullptr;
    world->settleUntil([&] { return (window = settings.settingsWindow().window()) && window->isVisible(); });
    auto* field = window ? window->findChild<QLineEdit*>("search") : nullptr;
    if (!field) {
        state.SkipWithError("no search field");
        return;
    }
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        world->loop.runUntilIdle();
    }
    PaintCounter painted(window->window());
    const std::string typed = "shortcuts";
    double wall = 0;
    double cpu = 0;
    double worst = 0;
    std::int64_t keys = 0;
    for (auto _ : state) {
        for (const char c : typed) {
            const int before = painted.paints;
            const auto started = Steady::now();
            const double startedCPU = threadMs();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
            QApplication::sendEvent(field, &release);
            world->settleUntil([&] { return painted.paints > before; });
            const double taken = msSince(started);
            wall += taken;
            cpu += threadMs() - startedCPU;
            worst = std::max(worst, taken);
            ++keys;
        }
        state.PauseTiming();
        if (settings.navigation().search() != typed) {
            state.SkipWithError("the keys did not reach the search");
            break;
        }
        settings.navigation().setSearch("");
        for (int pass = 0; pass < 2; ++pass) {
            QApplication::processEvents();
            world->loop.runUntilIdle();
        }
        state.ResumeTiming();
    }
    if (field->text() != QString() || settings.navigation().search() != "") state.SkipWithError("the search stuck");
    state.counters["ms"] = wall / double(keys);
    state.counters["cpu_ms"] = cpu / double(keys);
    state.counters["worst_ms"] = worst;
    world->TearDown();
}
BENCHMARK(BM_SearchKeystroke)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
