// The app's permissions window (PermissionsWindowView over its PermissionsWindowModel: a 520-point window of a
// header, two cards of OrvanCardRow rows with their marks and Allow buttons, and a footer with Done, all drawn by
// the design system), rendered offscreen:
// - the first frame: the view built over a model whose states are read (every row shown: the switcher wants
//   previews and the login item awaits approval), laid out to its height as the window is, and painted whole
//   (goal under 30 ms once Qt is up). The counterpart is the same window built from stock Qt widgets (QLabel,
//   QPushButton in QFrames); ratio_to_stock is ours / stock;
// - a re-render after one model change: the desktop's accessibility answer flips, the model's read comes back
//   on the loop, the view swaps that row's mark, the window lays out again and the row's rectangle is painted,
//   as Qt would repaint it on screen (goal under 2 ms). Timed from the model's change notice to the painted row;
//   the read itself runs off the loop before it. full_ms paints the whole window instead;
// - the first frame of the settings' chat pane (ChatPane: cards of rows with OrvanSwitch, the settings menus and
//   the permission's OrvanTag) over an account's model settings, at the window's width (same goal, 30 ms).

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/permissions/PermissionsContent.h"
#include "app/permissions/PermissionsWindowModel.h"
#include "app/permissions/PermissionsWindowView.h"
#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "chat/answers/testdata/FakeModelSettings.h"
#include "chat/window/ChatPane.h"
#include "os/defaults/UserDefaults.h"
#include "os/loginitem/SimulatedLoginItemService.h"
#include "os/permissions/Permissions.h"
#include "os/settingslinks/SystemSettingsLinks.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace {

using namespace orvan;
using Clock = std::chrono::steady_clock;
using Texts = PermissionsTexts;

// The desktop the permissions window reads: nothing allowed yet but the microphone, every row asked for.
struct Desktop {
    ManualClock clock;
    RunLoop loop{clock};
    SimulatedPermissionsProbe probe;
    SimulatedLoginItemService loginItem{LoginItemStatus::requiresApproval};
    SystemSettingsLinks links{"GNOME", [](const std::vector<std::string>&) { return true; }};
    std::unique_ptr<PermissionsWindowModel> model;

    Desktop() {
        probe.mic = MicrophoneStatus::authorized;
        model = std::make_unique<PermissionsWindowModel>(
            PermissionsWindowModel::Options{probe, loginItem, links, clock, loop, [] { return true; },
                                            [] { return true; }},
            false);
        loop.runUntilDone(model->reload());  // the states are read off the loop
    }
};

Desktop& desktop() {
    static Desktop d;
    return d;
}

// The app's window over the model, as PermissionsWindow::show makes it (less the window frame).
std::shared_ptr<QWidget> ourWindow() {
    auto view = std::make_shared<PermissionsWindowView>(*desktop().model, [] {});
    view->fitHeight();
    return view;
}

QLabel* wrapped(const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setWordWrap(true);
    return label;
}

// The same window from stock widgets: the header, two cards with a header row and their rows, the footer.
std::shared_ptr<QWidget> stockWindow() {
    auto window = std::make_shared<QWidget>();
    window->setFixedWidth(520);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);
    layout->addWidget(new QLabel(QString::fromUtf8(Texts::title)));
    layout->addWidget(wrapped(Texts::subtitle));
    const PermissionsContent content = PermissionsContent::of(*desktop().model);
    for (const PermissionsContent::Section& section : content.sections) {
        auto* card = new QFrame;
        card->setFrameShape(QFrame::StyledPanel);
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        auto addRow = [&](const std::string& title, const std::string& subtitle, QWidget* trailing, int height) {
            auto* row = new QFrame;
            row->setMinimumHeight(height);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(16, 8, 16, 8);
            h->setSpacing(12);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(new QLabel(QString::fromStdString(title)));
            texts->addWidget(wrapped(subtitle.c_str()));
            h->addLayout(texts, 1);
            h->addWidget(trailing);
            rows->addWidget(row);
        };
        addRow(section.title, section.subtitle, new QPushButton(QString::fromUtf8(Texts::allow)), 44);
        for (const PermissionsContent::Row& row : section.rows)
            addRow(row.title, row.subtitle, new QLabel(QString::fromUtf8(row.allowed ? Texts::allowed : Texts::notYet)),
                   38);
        layout->addWidget(card);
    }
    auto* footer = new QHBoxLayout;
    footer->addWidget(wrapped(Texts::footer), 1);
    footer->addWidget(new QPushButton(QString::fromUtf8(Texts::done)));
    layout->addLayout(footer);
    window->adjustSize();
    return window;
}

// Where the first frame's time goes, summed over every first frame measured.
struct Phases {
    double build = 0;
    double paint = 0;
};
Phases phases;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Paints all of the window into an image, as its first frame.
void paint(QWidget& window, QImage& image) {
    if (image.size() != window.size()) image = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    window.render(&image);
}

using Builder = std::function<std::shared_ptr<QWidget>()>;

// Mean milliseconds to build, lay out and paint a window; over the benchmark's iterations when given.
double firstFrameMs(const Builder& build, benchmark::State* state) {
    QImage image;
    double total = 0;
    int runs = 0;
    auto measure = [&] {
        const auto start = Clock::now();
        std::shared_ptr<QWidget> window = build();
        phases.build += msSince(start);
        const auto painting = Clock::now();
        paint(*window, image);
        phases.paint += msSince(painting);
        total += msSince(start);
        ++runs;
        benchmark::DoNotOptimize(image.constBits());
    };
    if (state != nullptr) {
        for (auto _ : *state) measure();
    } else {
        for (int i = 0; i < 20; ++i) measure();
    }
    return total / runs;
}

void BM_FirstFrame(benchmark::State& state) {
    state.SetLabel("PermissionsWindowView (the permissions window) built over its model, fitHeight, painted");
    const double stock = firstFrameMs(stockWindow, nullptr);
    phases = {};
    const double ours = firstFrameMs(ourWindow, &state);
    const double runs = static_cast<double>(state.iterations());
    state.counters["build_and_layout_ms"] = phases.build / runs;
    state.counters["paint_ms"] = phases.paint / runs;
    state.counters["ms"] = ours;
    state.counters["stock_ms"] = stock;
    state.counters["ratio_to_stock"] = ours / stock;
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(50);

// One model change: the accessibility answer flips, the model shows the states it read and the view swaps the
// row's mark; the window lays out again and the changed row is painted.
void BM_RerenderAfterChange(benchmark::State& state) {
    state.SetLabel(
        "PermissionsWindowView after a PermissionsWindowModel change: row mark swapped, laid out, row "
        "repainted");
    Desktop& d = desktop();
    // Noted before the view's observer runs, and after it: the view's share of the change.
    Clock::time_point noticed;
    Observable::Subscription first = d.model->changes().observe([&] { noticed = Clock::now(); });
    std::shared_ptr<QWidget> window = ourWindow();
    Clock::time_point rendered;
    Observable::Subscription last = d.model->changes().observe([&] { rendered = Clock::now(); });
    QImage image;
    paint(*window, image);
    QWidget* row = window->findChild<QWidget*>("accessibility");
    if (row == nullptr) return state.SkipWithError("no accessibility row");
    QImage rowImage(row->size(), QImage::Format_ARGB32_Premultiplied);
    double viewMs = 0;
    double fullMs = 0;
    auto change = [&] {
        d.probe.trusted = !d.probe.trusted;
        d.loop.runUntilDone(d.model->reload());
    };
    auto heard = [&] { return std::chrono::duration<double, std::milli>(rendered - noticed).count(); };
    for (auto _ : state) {
        change();
        // The view's render ran inside the change; the layout and the row's paint follow it.
        const double render = heard();
        const auto start = Clock::now();
        window->layout()->activate();
        rowImage.fill(Qt::transparent);
        row->render(&rowImage);
        benchmark::DoNotOptimize(rowImage.constBits());
        const double ms = render + msSince(start);
        viewMs += ms;
        state.SetIterationTime(ms / 1e3);
        if (row->findChild<QWidget*>(d.probe.trusted ? "allowed" : "notYet") == nullptr)
            return state.SkipWithError("the row's mark did not follow the change");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    for (int i = 0; i < 20; ++i) {
        change();
        const double render = heard();
        const auto start = Clock::now();
        window->layout()->activate();
        window->render(&image);
        fullMs += render + msSince(start);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["ms"] = viewMs / static_cast<double>(state.iterations());
    state.counters["full_ms"] = fullMs / 20;
}
BENCHMARK(BM_RerenderAfterChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

PlatformAccount::Model chatModel(std::string id, std::string name, std::string family, bool shown) {
    PlatformAccount::Model model;
    model.id = std::move(id);
    model.displayName = std::move(name);
    model.family = std::move(family);
    model.kind = "chat";
    model.callable = true;
    model.shown = shown;
    return model;
}

// The chat pane as the account window makes it: an account's settings with a chosen chat model and a library of
// chat models, this computer's defaults, the permission to insert answers missing.
void BM_FirstFrameChatPane(benchmark::State& state) {
    state.SetLabel("ChatPane (the settings' chat pane) built over its model settings, laid out, painted");
    Desktop& d = desktop();
    testing::FakeModelSettings settings;
    OrvanBackend::Settings held;
    held.models["chat"] = {"sonnet", "sonnet", "Claude Sonnet", std::nullopt};
    settings.held = held;
    settings.library = {chatModel("sonnet", "Claude Sonnet", "anthropic", true),
                        chatModel("gpt", "GPT Swift", "openai", true),
                        chatModel("flash", "Gemini Flash", "gemini", false)};
    auto defaults = UserDefaults::inMemory();
    defaults->set(ChatPane::researchKey, std::string("ultra"));
    QImage image;
    double buildMs = 0;
    double paintMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto pane =
            std::make_unique<ChatPane>(ChatPane::Services{settings, *defaults, [] { return false; }, [] {}, d.loop});
        pane->setFixedWidth(520);
        pane->resize(520, pane->heightForWidth(520) > 0 ? pane->heightForWidth(520) : pane->sizeHint().height());
        pane->layout()->activate();
        buildMs += msSince(start);
        const auto painting = Clock::now();
        paint(*pane, image);
        paintMs += msSince(painting);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        pane.reset();
        d.loop.runUntilIdle();
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["build_and_layout_ms"] = buildMs / runs;
    state.counters["paint_ms"] = paintMs / runs;
    state.counters["ms"] = (buildMs + paintMs) / runs;
}
BENCHMARK(BM_FirstFrameChatPane)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    orvan::ui::installAppFont();
    orvan::ui::setSystemAppearance(orvan::Appearance::dark);
    // Qt is up: warm the font and symbol caches once, as a running app has.
    {
        QImage warm;
        paint(*ourWindow(), warm);
        paint(*stockWindow(), warm);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
