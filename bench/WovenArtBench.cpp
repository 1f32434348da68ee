// The woven art:
// - loading and checking the shipped motif book from its two files in memory, against a plain nlohmann parse of
//   the same files (goal: within 3×; ratio_to_parse);
// - weaving every frame of every motif into its run-length picture and that into a bitmap, against filling the
//   same cells of a QImage one by one from a ready colour table (goal: within 2×; ratio_to_fill);
// - the landscape at 3-point knots in a 1,600-point window, offscreen: the first frame (goal under 100 ms), then
//   every animated frame over ten seconds of scene time (goal under 16 ms each, frame_max_ms), with the paints
//   counted against the scene's changes (paints_per_change: 1 when it paints only when a step falls due);
// - the art's wake-ups at rest, offscreen, over ten minutes of scene time on a hand-driven clock (BM_WakeUps): each
//   instant at which the loop's clock fires counts once, however many stages it wakes (wakes_per_s), beside the
//   stages' paints (paints_per_s) and the share of a stage's area a paint covers (painted_share, from the bounds of
//   each paint). Arg 0: the signed-out welcome window (the landscape at 2-point knots, 1,100
//   points wide; goal at most 10 a second); Arg 1: the signing-in card's caravan strip (400 points) below that
//   landscape in one window (at most 10); Arg 2: a new chat, each of the 11 characters for ten minutes
//   (wakes_per_s their mean, max_wakes_per_s the busiest; goal at most 1); Arg 3: the welcome window hidden
//   (goal none).

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "QtBenchmarkMain.h"
#include "art/book/MotifBook.h"
#include "art/book/NewChatCharacter.h"
#include "art/book/SceneLayout.h"
#include "art/views/WovenLayers.h"
#include "art/views/WovenViews.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "orvan/BuildInfo.h"

namespace {

using namespace orvan;
using Steady = std::chrono::steady_clock;

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::filesystem::path resources = std::filesystem::path(ORVAN_SOURCE_DIR) / "resources";

double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

void BM_BookLoad(benchmark::State& state) {
    const std::string motifs = readText(resources / MotifBook::motifFile);
    const std::string tokens = readText(resources / MotifBook::tokenFile);
    double ours = 0, plain = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        auto start = Steady::now();
        MotifBook book(motifs, tokens);
        benchmark::DoNotOptimize(book.motifs.size());
        ours += msSince(start);
        start = Steady::now();
        auto a = nlohmann::json::parse(motifs);
        auto b = nlohmann::json::parse(tokens);
        benchmark::DoNotOptimize(a.size() + b.size());
        plain += msSince(start);
        ++runs;
    }
    state.counters["ms"] = ours / runs;
    state.counters["parse_ms"] = plain / runs;
    state.counters["ratio_to_parse"] = ours / plain;
}
BENCHMARK(BM_BookLoad)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_WeaveEveryFrame(benchmark::State& state) {
    const MotifBook book = MotifBook::bundled(resources);
    constexpr std::int64_t pixels = 6;
    double ours = 0, fill = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        auto start = Steady::now();
        for (const auto& [name, motif] : book.motifs) {
            const MotifColors colors = figureColors(book, WovenPage::dark, true, {});
            for (std::size_t f = 0; f < motif->frames.size(); ++f)
                benchmark::DoNotOptimize(figureImage(WovenPicture(*motif, f, colors, false), pixels, 2).constBits());
        }
        ours += msSince(start);
        // The counterpart: each knot's colour already known, written pixel by pixel into a bitmap of the same size.
        start = Steady::now();
        for (const auto& [name, motif] : book.motifs) {
            std::map<MotifLetter, QRgb> table;
            for (const auto& [letter, token] : motif->palette) {
                const auto color = book.color(token);
                table[letter] = color ? qRgb(color->red, color->green, color->blue) : 0;
            }
            for (const MotifFrame& frame : motif->frames) {
                QImage image(static_cast<int>(frame.width * pixels), static_cast<int>(frame.height * pixels),
                             QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                for (std::int64_t y = 0; y < frame.height * pixels; ++y) {
                    auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
                    for (std::int64_t x = 0; x < frame.width * pixels; ++x) {
                        const MotifLetter& letter = frame(x / pixels, y / pixels);
                        if (!letter.empty()) line[x] = table[letter];
                    }
                }
                benchmark::DoNotOptimize(image.constBits());
            }
        }
        fill += msSince(start);
        ++runs;
    }
    state.counters["ms"] = ours / runs;
    state.counters["fill_ms"] = fill / runs;
    state.counters["ratio_to_fill"] = ours / fill;
}
BENCHMARK(BM_WeaveEveryFrame)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_LandscapeStage(benchmark::State& state) {
    double first = 0, frames = 0, worst = 0;
    std::int64_t runs = 0, painted = 0, changes = 0;
    for (auto _ : state) {
        ManualClock clock;
        RunLoop loop(clock);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto start = Steady::now();
        auto* scene = new WovenScene(WovenSceneKind::landscape, 3, {}, WovenStageView::Options{&loop}, &window);
        column->addWidget(scene);
        window.resize(1600, scene->sizeHint().height());
        window.show();
        QImage target(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(2);
        {
            QPainter painter(&target);
            window.render(&painter);
        }
        first += msSince(start);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            loop.runUntilIdle();
        }
        WovenStageView& stage = scene->stage();
        // Ten seconds of scene time, step by step to each change, painting as Qt would.
        const std::int64_t before = stage.paints();
        const auto shown = shownActors(stage.plan(), stage.columns());
        std::int64_t ms = stage.sceneMs().value_or(0);
        while (ms < 10'000) {
            const std::int64_t next = sceneNextChange(stage.plan(), shown, {}, ms);
            if (next == MotifAnimation::never) break;
            loop.advance(std::chrono::milliseconds(next - ms));
            ms = next;
            ++changes;
            const auto frameStart = Steady::now();
            QCoreApplication::processEvents();
            const double took = msSince(frameStart);
            frames += took;
            worst = std::max(worst, took);
        }
        painted += stage.paints() - before;
        ++runs;
    }
    state.counters["first_frame_ms"] = first / runs;
    state.counters["frame_ms"] = changes ? frames / changes : 0;
    state.counters["frame_max_ms"] = worst;
    state.counters["paints_per_change"] = changes ? static_cast<double>(painted) / changes : 0;
}
BENCHMARK(BM_LandscapeStage)->Unit(benchmark::kMillisecond)->Iterations(3);

void settleQt(RunLoop& loop) {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        loop.runUntilIdle();
    }
}

// Runs the clock through `span` instant by instant, painting as Qt would after each; returns the instants.
std::int64_t runInstants(ManualClock& clock, RunLoop& loop, Duration span, const std::function<void()>& painted = {}) {
    std::int64_t instants = 0;
    Duration left = span;
    for (;;) {
        const std::optional<Duration> due = clock.nextDue();
        if (!due || *due > left) break;
        loop.advance(*due);
        left -= *due;
        ++instants;
        QCoreApplication::processEvents();
        loop.runUntilIdle();
        if (painted) painted();
    }
    loop.advance(left);
    QCoreApplication::processEvents();
    return instants;
}

std::int64_t paintsOf(const std::vector<WovenStageView*>& stages) {
    std::int64_t paints = 0;
    for (const WovenStageView* stage : stages) paints += stage->paints();
    return paints;
}

void BM_WakeUps(benchmark::State& state) {
    static const char* const labels[] = {"welcome window", "signing in (landscape and caravan)",
                                         "new chat, each character", "welcome window hidden"};
    state.SetLabel(labels[state.range(0)]);
    // Ten minutes: a paced loop keeps its average over whole cycles, which a short span cuts.
    constexpr auto span = std::chrono::seconds(600);
    double wakes = 0, paints = 0, busiest = 0, shares = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        std::vector<std::string> characters = {""};
        if (state.range(0) == 2) characters = NewChatCharacter::candidates(MotifBook::orvan());
        for (const std::string& character : characters) {
            ManualClock clock;
            RunLoop loop(clock);
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            std::vector<WovenStageView*> stages;
            int width = 1100;
            std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
            NewChatCharacters chooser(*defaults, NewChatCharacters::defaultsKey, MotifBook::orvan(),
                                      [](std::size_t) { return 0; });
            if (state.range(0) == 2) {
                // The new chat's own view, its character fixed for the run.
                chooser.setFixed(character);
                auto* chat = new WovenNewChat("chat", chooser, {}, WovenStageView::Options{&loop}, &window);
                column->addWidget(chat);
                auto* motif = chat->findChild<WovenMotif*>();
                if (!motif || !motif->stage()) {
                    state.SkipWithError("no character");
                    return;
                }
                stages.push_back(motif->stage());
                width = 400;
            } else {
                auto* landscape =
                    new WovenScene(WovenSceneKind::landscape, 2, {}, WovenStageView::Options{&loop}, &window);
                column->addWidget(landscape);
                stages.push_back(&landscape->stage());
                if (state.range(0) == 1) {
                    auto* strip = new WovenScene(WovenSceneKind::caravan, 2, {}, WovenStageView::Options{&loop});
                    strip->setFixedWidth(400);
                    column->addWidget(strip, 0, Qt::AlignHCenter);
                    stages.push_back(&strip->stage());
                }
            }
            window.resize(width, window.sizeHint().height());
            window.show();
            window.activateWindow();
            settleQt(loop);
            runInstants(clock, loop, std::chrono::seconds(5));  // past the figures' delays
            if (state.range(0) == 3) {
                window.hide();
                settleQt(loop);
            }
            const std::int64_t before = paintsOf(stages);
            // The share of the stages' area each paint covers, from the bounds of what each painted last.
            std::int64_t counted = 0;
            double covered = 0;
            std::vector<std::int64_t> seen;
            for (const WovenStageView* stage : stages) seen.push_back(stage->paints());
            const auto note = [&] {
                for (std::size_t i = 0; i < stages.size(); ++i) {
                    if (stages[i]->paints() == seen[i]) continue;
                    seen[i] = stages[i]->paints();
                    const QRect r = stages[i]->lastPainted();
                    covered += r.width() * r.height() / (stages[i]->width() * stages[i]->height() + 0.0);
                    ++counted;
                }
            };
            const double woke = static_cast<double>(runInstants(clock, loop, span, note)) / span.count();
            shares += counted ? covered / static_cast<double>(counted) : 0;
            wakes += woke;
            busiest = std::max(busiest, woke);
            paints += static_cast<double>(paintsOf(stages) - before) / span.count();
            ++runs;
        }
    }
    state.counters["wakes_per_s"] = wakes / static_cast<double>(runs);
    state.counters["max_wakes_per_s"] = busiest;
    state.counters["paints_per_s"] = paints / static_cast<double>(runs);
    state.counters["painted_share"] = shares / static_cast<double>(runs);
}
BENCHMARK(BM_WakeUps)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
