// The launcher tools' frames a person waits on, each against the least the same picture needs:
// - one pointer update of a drag over a 3840 × 2160 markup (the mark in progress drawn over the committed
//   marks, which are kept scaled), against painting the scaled capture alone once;
// - one scroll step of the emoji grid with every section expanded, through glyphs never drawn before (back to
//   back, and with the event loop's turn between steps that a 60 Hz scroll leaves) and over glyphs already drawn,
//   against painting the same number of one glyph into an image (also shown: the worst step);
// - one colour emoji never drawn before, its picture read from the emoji font's bitmap tables and decoded at the
//   size shown, against Qt drawing another such emoji as text for the first time.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/foundation/characters/CharacterPageStore.h"
#include "launcher/tools/CharacterGridView.h"
#include "launcher/tools/CharacterPickerModel.h"
#include "launcher/tools/CharacterPickerView.h"
#include "launcher/tools/EmojiBitmapFont.h"
#include "launcher/tools/MarkupView.h"
#include "launcher/tools/ToolHost.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "ui/qt/Fonts.h"

namespace {

using Clock = std::chrono::steady_clock;
double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class IdleHost final : public orvan::ToolHost {
public:
    bool requireSignIn() override { return true; }
    orvan::CaptureSnapshot snapshot() const override { return {}; }
    void hidePanel() override {}
    void insert(std::string, orvan::CaptureSnapshot) override {}
    void returnFocus(std::optional<orvan::RunningApplication>, std::optional<orvan::FocusSnapshot>) override {}
    void moveTab(int) override {}
    bool showsCharacters() const override { return true; }
    std::uint64_t generation() const override { return 1; }
    orvan::Observable::Subscription observeSessionTick(std::function<void()> changed) override {
        return tick.observe(std::move(changed));
    }
    orvan::Observable tick;
};

// The catalogue's reads, run on the benchmark's loop (the app runs them on its blocking executor).
class WorkOnLoop final : public orvan::Executor {
public:
    explicit WorkOnLoop(orvan::Executor& loop) : loop_(loop.ref()) {}
    ~WorkOnLoop() override { close(); }
    void post(std::function<void()> fn) override {
        loop_.post([fn = std::move(fn)] {
            orvan::AllowBlocking blocking;
            fn();
        });
    }
    bool isCurrent() const override { return false; }

private:
    orvan::ExecutorRef loop_;
};

QImage capture4K() {
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int y = 0; y < 2160; y += 40) painter.fillRect(0, y, 3840, 20, QColor(240 - y % 200, 230, 220));
    return image;
}

void BM_MarkupDragFrame(benchmark::State& state) {
    orvan::ManualClock clock;
    orvan::RunLoop loop(clock);
    orvan::SimulatedPasteboard pasteboard;
    const QImage picture = capture4K();
    QWidget window;
    auto* view = new orvan::MarkupView(
        picture, [](std::optional<orvan::Bytes>) {}, pasteboard, loop, &window);
    window.resize(1152, 704);
    view->resize(window.size());
    window.show();
    QApplication::processEvents();
    for (int i = 0; i < 20; ++i) {  // committed marks
        view->dragChanged({100.0 * i, 100}, {100.0 * i + 300, 900});
        view->dragEnded({100.0 * i + 300, 900});
    }
    QWidget* canvas = view->findChild<QWidget*>("markupCanvas");
    canvas->repaint();
    // The least a frame of the canvas needs: the capture scaled to it once (measured before, five times).
    QImage target(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    const auto b0 = Clock::now();
    for (int i = 0; i < 5; ++i) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(canvas->size())), picture);
    }
    const double plain = secondsOf(Clock::now() - b0) / 5;
    double frames = 0;
    int step = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        view->dragChanged({1000, 1000}, {1000.0 + step % 800, 1200.0 + step % 500});
        canvas->repaint();
        const auto t1 = Clock::now();
        ++step;
        frames += secondsOf(t1 - t0);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    const double perFrame = frames / static_cast<double>(state.iterations());
    state.counters["scaled_capture_once_ms"] = benchmark::Counter(plain * 1e3);
    state.counters["ratio_to_scaling_once"] = benchmark::Counter(perFrame / plain);
    state.SetLabel("MarkupView::dragChanged and the canvas repainted");
}
BENCHMARK(BM_MarkupDragFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EmojiGridScroll(benchmark::State& state) {
    orvan::ManualClock clock;
    orvan::RunLoop loop(clock);
    WorkOnLoop work(loop);
    IdleHost host;
    orvan::SimulatedPasteboard pasteboard;
    auto defaults = orvan::UserDefaults::inMemory();
    auto store =
        std::make_shared<orvan::CharacterPageStore>(6, orvan::CharacterPageStore::defaultResourcesFolder(), work);
    orvan::CharacterPickerModel model({.host = &host,
                                       .pasteboard = &pasteboard,
                                       .defaults = defaults.get(),
                                       .loop = &loop,
                                       .store = store,
                                       .search = &work});
    QWidget window;
    auto* view = new orvan::CharacterPickerView(model, host, &window);
    window.resize(760, 560);
    view->resize(window.size());
    window.show();
    model.open(orvan::CharacterKind::emoji);
    loop.runUntilIdle();
    for (const auto& line : std::vector(model.grid().lines)) {
        if (!line.items.empty() && !line.items.back().isCharacter()) model.expand(line.section);
    }
    QApplication::processEvents();
    auto* scroll = view->findChild<QScrollArea*>("characterList");
    auto* grid = view->findChild<orvan::CharacterGridView*>("characterGrid");
    std::uint64_t waiting = 0;  // tiles the timed steps painted without their pictures
    QScrollBar* bar = scroll->verticalScrollBar();
    const int visibleGlyphs = static_cast<int>(model.columns() * std::ceil(scroll->viewport()->height() / 58.0));
    QImage target(scroll->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QStringList glyphs;
    for (int i = 0; i < visibleGlyphs; ++i) glyphs << QString::fromUtf8("\xF0\x9F\x98\x80");
    double frames = 0;
    double worst = 0;
    double plain = 0;
    // Arg 0: down the first half of the grid, each step showing glyphs not drawn before (36 steps, never back to
    // glyphs drawn), back to back; arg 1: over the first 1,200 points again and again, every glyph already drawn
    // once; arg 2: down the second half, fresh glyphs again, one step every 1/60 s: the event loop runs for the
    // rest of each interval (untimed), where the view draws ahead while idle.
    const std::int64_t mode = state.range(0);
    int position = mode == 2 ? 36 * 120 : 0;
    std::optional<Clock::time_point> nextFrame;
    for (auto _ : state) {
        while (mode == 2 && nextFrame && Clock::now() < *nextFrame) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*nextFrame - Clock::now());
            QApplication::processEvents(QEventLoop::AllEvents,
                                        static_cast<int>(std::max<std::int64_t>(1, left.count())));
            // Nothing left to do: wait a little rather than spin.
            const Clock::duration rest = *nextFrame - Clock::now();
            if (rest > Clock::duration::zero())
                std::this_thread::sleep_for(std::min<Clock::duration>(rest, std::chrono::milliseconds(1)));
        }
        const int range = mode == 1 ? std::min(bar->maximum(), 1200) : bar->maximum();
        position = (position + 120) % std::max(1, range);
        const std::uint64_t placeholders = grid->placeholdersPainted();
        const auto t0 = Clock::now();
        nextFrame = t0 + std::chrono::microseconds(16667);
        bar->setValue(position);
        scroll->viewport()->repaint();
        const auto t1 = Clock::now();
        waiting += grid->placeholdersPainted() - placeholders;
        {
            QPainter painter(&target);
            painter.setFont(orvan::ui::font(30));
            for (int i = 0; i < visibleGlyphs; ++i) {
                painter.drawText(QPointF(58.0 * (i % 12), 58.0 * (i / 12) + 40), glyphs[i]);
            }
        }
        const auto t2 = Clock::now();
        frames += secondsOf(t1 - t0);
        worst = std::max(worst, secondsOf(t1 - t0));
        plain += secondsOf(t2 - t1);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    if (mode != 1 && 2 * 36 * 120 >= bar->maximum()) state.SkipWithError("the grid is too short for fresh glyphs");
    state.counters["worst_ms"] = benchmark::Counter(worst * 1e3);
    state.counters["glyphs_alone_ms"] = benchmark::Counter(plain * 1e3 / static_cast<double>(state.iterations()));
    state.counters["ratio_to_glyphs_alone"] = benchmark::Counter(frames / plain);
    // Tiles a step showed without their pictures (decoded off the main thread, drawn when ready).
    state.counters["waiting_tiles_per_step"] =
        benchmark::Counter(static_cast<double>(waiting) / static_cast<double>(state.iterations()));
    state.counters["tiles_per_screen"] = benchmark::Counter(visibleGlyphs);
    state.SetLabel("CharacterPickerView's emoji grid scrolled one step and repainted");
}
BENCHMARK(BM_EmojiGridScroll)->Arg(0)->Iterations(36)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmojiGridScroll)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmojiGridScroll)->Arg(2)->Iterations(36)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EmojiPictureFresh(benchmark::State& state) {
    const QFont font = orvan::characterGlyphFont(orvan::CharacterKind::emoji, 30);
    const std::optional<orvan::EmojiBitmapFont> bitmaps = orvan::EmojiBitmapFont::fromFamily(font.families().front());
    if (!bitmaps) {
        state.SkipWithError("the colour emoji font is not installed");
        return;
    }
    // The font's lone emoji from U+1F300 on, taken in pairs: one drawn by Qt, the other read, each only once.
    std::vector<QString> emoji;
    for (char32_t c = 0x1F300; c < 0x1FAFF; ++c) {
        const QString text = QString::fromUcs4(&c, 1);
        if (bitmaps->glyph(text)) emoji.push_back(text);
    }
    QImage tile(52, 52, QImage::Format_ARGB32_Premultiplied);
    std::size_t next = 0;
    double qt = 0;
    double read = 0;
    for (auto _ : state) {
        if (next + 1 >= emoji.size()) {
            state.SkipWithError("too few emoji for fresh glyphs");
            break;
        }
        tile.fill(Qt::transparent);
        const auto t0 = Clock::now();
        {
            QPainter painter(&tile);
            painter.setFont(font);
            painter.drawText(QRectF(0, 0, 52, 52), Qt::AlignCenter, emoji[next]);
        }
        const auto t1 = Clock::now();
        {
            const QImage picture = orvan::EmojiBitmapFont::picture(*bitmaps->glyph(emoji[next + 1]), 30, 1);
            QPainter painter(&tile);
            painter.drawImage(QPointF(10, 10), picture);
        }
        const auto t2 = Clock::now();
        next += 2;
        qt += secondsOf(t1 - t0);
        read += secondsOf(t2 - t1);
        state.SetIterationTime(secondsOf(t2 - t1));
    }
    const auto n = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["qt_text_ms"] = benchmark::Counter(qt * 1e3 / n);
    state.counters["ratio_to_qt_text"] = benchmark::Counter(read / std::max(qt, 1e-9));
    state.SetLabel("EmojiBitmapFont::picture (the emoji grid's tiles)");
}
BENCHMARK(BM_EmojiPictureFresh)->Iterations(400)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    orvan::ui::installAppFont();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
