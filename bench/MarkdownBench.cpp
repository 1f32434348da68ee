// Answer rendering, on Qt's offscreen platform, over a 100 KB answer with every kind of block.
//
// BM_ParseAndBuild: parse the answer into runs and build its attributed text (the plain data model), against
// the raw cmark-gfm parse of the same text with the same extensions. Goal: within 4x. Counters: ms (per
// answer) and ratio_to_cmark.
//
// BM_FillDocument: map that attributed text onto a text document (what the selectable text does on every
// render). Counters: ms and ratio_to_cmark (for scale; the document is the toolkit's).
//
// BM_StreamResultView: the answer streamed into the parsed answer view in 10,000 deltas, 10 ms apart; parses
// run off the main thread (here: on a second loop, not timed), the rest is main-thread time. Counters:
// main_ms (whole stream), updates (trees applied), ms_per_update and ratio_to_cmark (per applied update
// against one raw parse of the whole answer).
//
// BM_ParseLongBlock: MarkdownParser::parse of one long block against the raw cmark-gfm parse of the same text:
// a 40,000-item list (Arg 0), a 30,000-item task list (Arg 1), a table of 4,000 columns and 10 rows (Arg 2).
// A list item's ordinal and a cell's column are counted as the walk goes, so the parse stays linear in the
// items. Goal: within 4x. Counters: ms and ratio_to_cmark.
//
// BM_StreamSelectableText: the same stream into the selectable answer text, which rebuilds the whole text at
// most every 0.1 s. Counters: main_ms (whole stream), renders, ms_per_render, ratio_to_cmark.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <QTextDocument>

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "RawMarkdownParse.h"
#include "markdown/model/MarkdownAttributedText.h"
#include "markdown/model/MarkdownTree.h"
#include "markdown/views/AnswerTextView.h"
#include "markdown/views/AttributedTextDocument.h"
#include "markdown/views/MarkdownResultView.h"

namespace {

using namespace orvan;
using SteadyClock = std::chrono::steady_clock;

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_markdown";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *instance;
}

const std::string& answer() {
    static const std::string text = [] {
        std::string out;
        for (int i = 0; out.size() < 100 * 1024; ++i) {
            const std::string n = std::to_string(i);
            out += "## Section " + n + "\n\nThe build is **green** on *every* platform, with `timeout` " + n +
                   " and a [link](https://example.com/" + n +
                   "). Text goes on for a while so that the\nparagraph "
                   "wraps over more than one line in a normal window.\n\n"
                   "1. First step\n2. Second step\n   - nested item with `code`\n   - [x] done task\n\n"
                   "> A quoted remark about section " +
                   n +
                   ".\n\n"
                   "```python\ndef f" +
                   n + "(x):\n    return x * " + n +
                   "\n```\n\n"
                   "| Name | Value |\n|---|---|\n| a | " +
                   n + " |\n| b | ~~old~~ |\n\n---\n\n";
        }
        return out;
    }();
    return text;
}

using bench::rawParseSeconds;

double averageRawParse(const std::string& text) {
    double total = 0;
    for (int i = 0; i < 20; ++i) total += rawParseSeconds(text);
    return total / 20;
}

void BM_ParseAndBuild(benchmark::State& state) {
    state.SetLabel("MarkdownAttributedText::make of the text (AnswerTextView's render)");
    const std::string& text = answer();
    double ours = 0;
    double raw = 0;
    for (auto _ : state) {
        raw += rawParseSeconds(text);
        const auto start = SteadyClock::now();
        AttributedText built = MarkdownAttributedText::make(text, 15, MarkdownPalette::system());
        benchmark::DoNotOptimize(built);
        ours += std::chrono::duration<double>(SteadyClock::now() - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = ours / n * 1000;
    state.counters["ratio_to_cmark"] = ours / raw;
}
BENCHMARK(BM_ParseAndBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string longBlock(int shape) {
    std::string out;
    if (shape == 0) {
        for (int i = 0; i < 40'000; ++i) out += "- item " + std::to_string(i) + "\n";
    } else if (shape == 1) {
        for (int i = 0; i < 30'000; ++i) out += (i % 2 ? "- [x] task " : "- [ ] task ") + std::to_string(i) + "\n";
    } else {
        constexpr int columns = 4'000;
        std::string header = "|";
        std::string rule = "|";
        for (int c = 0; c < columns; ++c) {
            header += " c" + std::to_string(c) + " |";
            rule += "---|";
        }
        out = header + "\n" + rule + "\n";
        for (int r = 0; r < 10; ++r) {
            out += "|";
            for (int c = 0; c < columns; ++c) out += " " + std::to_string(r * columns + c) + " |";
            out += "\n";
        }
    }
    return out;
}

void BM_ParseLongBlock(benchmark::State& state) {
    static const char* const labels[] = {"40,000-item list", "30,000-item task list", "4,000-column table"};
    state.SetLabel(std::string("MarkdownParser::parse of a ") + labels[state.range(0)]);
    const std::string text = longBlock(static_cast<int>(state.range(0)));
    MarkdownParser::registerExtensions();
    double ours = 0;
    double raw = 0;
    for (auto _ : state) {
        raw += rawParseSeconds(text);
        const auto start = SteadyClock::now();
        auto tree = MarkdownParser::parse(text);
        benchmark::DoNotOptimize(tree);
        ours += std::chrono::duration<double>(SteadyClock::now() - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = ours / n * 1000;
    state.counters["ratio_to_cmark"] = ours / raw;
}
BENCHMARK(BM_ParseLongBlock)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillDocument(benchmark::State& state) {
    state.SetLabel("fillDocument (AnswerTextBrowser::setAnswerText)");
    app();
    const AttributedText built = MarkdownAttributedText::make(answer(), 15, MarkdownPalette::system());
    const double raw = averageRawParse(answer());
    double seconds = 0;
    for (auto _ : state) {
        QTextDocument document;
        const auto start = SteadyClock::now();
        fillDocument(document, built, Appearance::light, MarkdownPalette::system().link,
                     MarkdownPalette::system().rule);
        document.setTextWidth(560);
        benchmark::DoNotOptimize(document.size());
        seconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = seconds / n * 1000;
    state.counters["ratio_to_cmark"] = seconds / n / raw;
}
BENCHMARK(BM_FillDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string prefix(int i, int deltas) {
    const std::string& text = answer();
    return text.substr(0, text.size() * static_cast<std::size_t>(i + 1) / static_cast<std::size_t>(deltas));
}

void BM_StreamResultView(benchmark::State& state) {
    state.SetLabel("MarkdownResultView::setSource (the chat thread's answer)");
    app();
    const double raw = averageRawParse(answer());
    double mainSeconds = 0;
    double updates = 0;
    for (auto _ : state) {
        ManualClock clock;
        RunLoop loop(clock);
        RunLoop parser(clock);
        MarkdownResultView view(std::nullopt, MarkdownRenderModel::Options{&loop, &parser, {}});
        view.resize(560, 600);
        view.show();
        auto subscription = view.renderer().changes().observe([&updates] { updates += 1; });
        const int deltas = static_cast<int>(state.range(0));
        for (int i = 0; i < deltas; ++i) {
            const std::string text = prefix(i, deltas);
            auto start = SteadyClock::now();
            view.setSource(text);
            loop.advance(seconds(0.01));
            mainSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
            parser.runUntilIdle();  // the pool's share: not main-thread time
            start = SteadyClock::now();
            loop.runUntilIdle();
            mainSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
        }
        loop.advance(seconds(1));
        parser.runUntilIdle();
        loop.runUntilIdle();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["main_ms"] = mainSeconds / n * 1000;
    state.counters["updates"] = updates / n;
    state.counters["ms_per_update"] = mainSeconds / updates * 1000;
    state.counters["ratio_to_cmark"] = mainSeconds / updates / raw;
}
BENCHMARK(BM_StreamResultView)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_StreamSelectableText(benchmark::State& state) {
    state.SetLabel("AnswerTextView::update (the launcher's ResultView)");
    app();
    const double raw = averageRawParse(answer());
    double mainSeconds = 0;
    double renders = 0;
    for (auto _ : state) {
        ManualClock clock;
        RunLoop loop(clock);
        AnswerTextView view(&loop);
        view.resize(560, 600);
        view.show();
        const auto start = SteadyClock::now();
        const int deltas = static_cast<int>(state.range(0));
        for (int i = 0; i < deltas; ++i) {
            view.update(prefix(i, deltas), 15, MarkdownPalette::system());
            loop.advance(seconds(0.01));
        }
        loop.advance(seconds(1));
        mainSeconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
        renders += view.renders();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["main_ms"] = mainSeconds / n * 1000;
    state.counters["renders"] = renders / n;
    state.counters["ms_per_render"] = mainSeconds / renders * 1000;
    state.counters["ratio_to_cmark"] = mainSeconds / renders / raw;
}
BENCHMARK(BM_StreamSelectableText)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
