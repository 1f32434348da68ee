// A 520-point settings window of 4 cards with 5 rows each, built from the design system and rendered
// offscreen: the first frame (building the widgets, laying them out and painting the whole window; goal
// under 30 ms once Qt is up) and a re-render after one model change (a row's title changes: the row is laid
// out again and its rectangle repainted, as Qt would; goal under 2 ms). The counterpart is the same window
// built from stock Qt widgets (QLabel, QCheckBox, QPushButton in QFrames); ratio_to_stock is ours / stock.

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace {

using namespace orvan;
using namespace orvan::ui;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 520;
constexpr int kCards = 4;
constexpr int kRows = 5;
const char* const kSymbols[] = {"mic", "link", "folder", "globe", "keyboard"};

std::string subtitle(int card, int row) {
    return "Card " + std::to_string(card + 1) + ", row " + std::to_string(row + 1) +
           ": a subtitle long enough to wrap onto a second line in a window of this width, cut after two lines "
           "when it grows longer still.";
}

// Ours: the window, plus the model of the first row's title and the row it shows in.
struct OurWindow {
    std::unique_ptr<QWidget> window;
    ObservableValue<std::string> firstTitle{"Row 1"};
    OrvanCardRow* firstRow = nullptr;
    Observable::Subscription subscription;
};

std::unique_ptr<OurWindow> buildOurs() {
    auto ours = std::make_unique<OurWindow>();
    ours->window = std::make_unique<QWidget>();
    ours->window->setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(ours->window.get());
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    for (int c = 0; c < kCards; ++c) {
        layout->addWidget(new Eyebrow("Section " + std::to_string(c + 1)));
        auto* card = new OrvanCard;
        for (int r = 0; r < kRows; ++r) {
            QWidget* trailing = nullptr;
            switch (r % 3) {
                case 0: trailing = new OrvanSwitch("Setting"); break;
                case 1:
                    trailing =
                        new OrvanButton("Open", {.kind = OrvanButtonKind::secondary, .height = 26, .fontSize = 12});
                    break;
                default: trailing = new OrvanTag({.text = "Ready", .tone = OrvanTone::green}); break;
            }
            auto* row = new OrvanCardRow({.symbol = kSymbols[r],
                                          .title = "Row " + std::to_string(r + 1),
                                          .subtitle = subtitle(c, r),
                                          .first = r == 0,
                                          .minHeight = 44,
                                          .subtitleLines = 2,
                                          .strong = r == 0},
                                         trailing);
            if (c == 0 && r == 0) ours->firstRow = row;
            card->addRow(row);
        }
        layout->addWidget(card);
    }
    layout->addWidget(new OrvanFooter);
    OurWindow* raw = ours.get();
    ours->subscription = ours->firstTitle.observe(
        [raw] { raw->firstRow->titleView()->setText(QString::fromStdString(raw->firstTitle.get())); });
    return ours;
}

std::unique_ptr<QWidget> buildStock() {
    auto window = std::make_unique<QWidget>();
    window->setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    for (int c = 0; c < kCards; ++c) {
        layout->addWidget(new QLabel(QString("SECTION %1").arg(c + 1)));
        auto* card = new QFrame;
        card->setFrameShape(QFrame::StyledPanel);
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (int r = 0; r < kRows; ++r) {
            auto* row = new QFrame;
            row->setMinimumHeight(44);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(16, 8, 16, 8);
            h->setSpacing(12);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(new QLabel(QString("Row %1").arg(r + 1)));
            auto* sub = new QLabel(QString::fromStdString(subtitle(c, r)));
            sub->setWordWrap(true);
            texts->addWidget(sub);
            h->addLayout(texts, 1);
            switch (r % 3) {
                case 0: h->addWidget(new QCheckBox); break;
                case 1: h->addWidget(new QPushButton("Open")); break;
                default: h->addWidget(new QLabel("Ready")); break;
            }
            rows->addWidget(row);
        }
        layout->addWidget(card);
    }
    return window;
}

// Where the first frame's time goes, summed over every first frame measured.
struct Phases {
    double build = 0;
    double layout = 0;
    double paint = 0;
};
Phases phases;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lays the window out and paints all of it into an image, as its first frame.
void firstFrame(QWidget& window, QImage& image) {
    auto start = Clock::now();
    window.ensurePolished();
    window.adjustSize();
    phases.layout += msSince(start);
    start = Clock::now();
    if (image.size() != window.size()) image = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    window.render(&image);
    phases.paint += msSince(start);
}

using Builder = std::function<std::shared_ptr<QWidget>()>;

std::shared_ptr<QWidget> ourWindow() {
    std::shared_ptr<OurWindow> ours = buildOurs();
    return {ours, ours->window.get()};
}

std::shared_ptr<QWidget> stockWindow() { return buildStock(); }

// Mean milliseconds to build, lay out and paint a window; over the benchmark's iterations when given.
double firstFrameMs(const Builder& build, benchmark::State* state) {
    QImage image;
    double total = 0;
    int runs = 0;
    auto measure = [&] {
        const auto start = Clock::now();
        std::shared_ptr<QWidget> window = build();
        phases.build += msSince(start);
        firstFrame(*window, image);
        total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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
    state.SetLabel("OrvanCard + OrvanCardRow window built here, not an app view: first frame");
    const double stock = firstFrameMs(stockWindow, nullptr);
    phases = {};
    const double ours = firstFrameMs(ourWindow, &state);
    const double runs = static_cast<double>(state.iterations());
    state.counters["build_ms"] = phases.build / runs;
    state.counters["layout_ms"] = phases.layout / runs;
    state.counters["paint_ms"] = phases.paint / runs;
    state.counters["ms"] = ours;
    state.counters["stock_ms"] = stock;
    state.counters["ratio_to_stock"] = ours / stock;
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(50);

// One model change: the first row's title changes; the window lays out again and the changed row's rectangle
// is painted (what Qt repaints on screen). full_ms paints the whole window instead.
void BM_RerenderAfterChange(benchmark::State& state) {
    state.SetLabel("OrvanCardRow::titleView text set, laid out, row repainted (window built here)");
    auto ours = buildOurs();
    QImage image;
    firstFrame(*ours->window, image);
    QImage rowImage(ours->firstRow->size(), QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    double fullMs = 0;
    for (auto _ : state) {
        ours->firstTitle.set("Row 1, renamed " + std::to_string(++n));
        ours->window->layout()->activate();
        rowImage.fill(Qt::transparent);
        ours->firstRow->render(&rowImage);
        benchmark::DoNotOptimize(rowImage.constBits());
    }
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        ours->firstTitle.set("Again " + std::to_string(++n));
        ours->window->layout()->activate();
        ours->window->render(&image);
        fullMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["full_ms"] = fullMs / 20;
}
BENCHMARK(BM_RerenderAfterChange)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    orvan::ui::installAppFont();
    orvan::ui::setSystemAppearance(orvan::Appearance::dark);
    // Qt is up: warm the font and symbol caches once, as a running app has.
    {
        QImage warm;
        firstFrame(*buildOurs()->window, warm);
        firstFrame(*buildStock(), warm);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
