// The woven art:
// - loading and checking the shipped motif book from its two files in memory, against a plain nlohmann parse of
//   the same files (goal: within 3×; ratio_to_parse);
// - weaving every frame of every motif into its run-length picture and that into a bitmap, against filling the
//   same cells of a QImage one by one from a ready colour table (goal: within 2×; ratio_to_fill);
// - the landscape at 3-point knots in a 1,600-point window, offscreen: the first frame (goal under 100 ms), then
//   every animated frame over ten seconds of scene time (goal under 16 ms each, frame_max_ms), with the paints
//   counted against the scene's changes (paints_per_change: 1 when it paints only when a step falls due).

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "QtBenchmarkMain.h"
#include "art/book/MotifBook.h"
#include "art/book/SceneLayout.h"
#include "art/views/WovenLayers.h"
#include "art/views/WovenViews.h"
#include "base/async/RunLoop.h"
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

}  // namespace

int main(int argc, char** argv) { return orvan::bench::runWithQt(argc, argv); }
