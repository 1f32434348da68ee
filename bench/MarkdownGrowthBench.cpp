// How answer rendering grows with the answer: one shape of Markdown at n and at 8n of its unit (rows, items,
// words, blocks), each built into its attributed text (`MarkdownAttributedText::make`: the parse into runs and
// the build, what the selectable answer text does at every render), beside cmark-gfm's own parse of the same
// texts with the same extensions.
//
// BM_Growth/<shape>: counters ms_n and ms_8n (ours, per text), growth (ms_8n / ms_n; linear is about 8, the
// goal within 24), cmark_growth (the raw parse's own growth, for scale) and ratio_to_cmark (ours against the raw
// parse at 8n). The shapes: a table of 10,000 rows of three cells, a 10,000-item list, a list of 5,000 items with
// two nested levels each, a paragraph of 10,000 emphasised and strong words, a paragraph of 10,000 links, 2,000
// fenced code blocks, a block quote of 10,000 lines in 2,500 paragraphs, a paragraph of 20,000 soft-broken lines.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "RawMarkdownParse.h"
#include "markdown/model/MarkdownAttributedText.h"
#include "markdown/model/MarkdownTree.h"

namespace {

using namespace orvan;
using SteadyClock = std::chrono::steady_clock;

struct Shape {
    const char* name;
    int n;
    std::string (*text)(int n);
};

std::string table(int rows) {
    std::string out = "| name | value | note |\n|---|---|---|\n";
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        out += "| row " + n + " | " + n + " | *n* " + n + " |\n";
    }
    return out;
}

std::string list(int items) {
    std::string out;
    for (int i = 0; i < items; ++i) out += "- item " + std::to_string(i) + "\n";
    return out;
}

std::string nestedList(int items) {
    std::string out;
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        out += std::to_string(i + 1) + ". item " + n + "\n   - inner " + n + "\n     - [x] innermost " + n + "\n";
    }
    return out;
}

std::string emphasis(int words) {
    std::string out;
    for (int i = 0; i < words; ++i) out += (i % 2 ? "**strong** " : "*light* ") + std::to_string(i) + " ";
    return out + "\n";
}

std::string links(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        out += "[link " + n + "](https://example.com/" + n + ") and ";
    }
    return out + "end\n";
}

std::string codeBlocks(int blocks) {
    std::string out;
    for (int i = 0; i < blocks; ++i) {
        const std::string n = std::to_string(i);
        out += "```python\ndef f" + n + "(x):\n    return x * " + n + "\n```\n\n";
    }
    return out;
}

std::string blockQuote(int lines) {
    std::string out;
    for (int i = 0; i < lines; ++i) {
        out += "> a quoted line " + std::to_string(i) + "\n";
        if (i % 4 == 3) out += ">\n";
    }
    return out;
}

std::string longParagraph(int lines) {
    std::string out;
    for (int i = 0; i < lines; ++i) out += "words go on and on " + std::to_string(i) + "\n";
    return out;
}

const Shape shapes[] = {
    {"table rows", 10'000, table},       {"list items", 10'000, list},          {"nested list items", 5'000, nestedList},
    {"emphasised words", 10'000, emphasis}, {"links", 10'000, links},          {"code blocks", 2'000, codeBlocks},
    {"quoted lines", 10'000, blockQuote}, {"paragraph lines", 20'000, longParagraph},
};

using bench::rawParseSeconds;

double buildSeconds(const std::string& text) {
    const auto start = SteadyClock::now();
    AttributedText built = MarkdownAttributedText::make(text, 15, MarkdownPalette::system());
    benchmark::DoNotOptimize(built);
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

void BM_Growth(benchmark::State& state) {
    const Shape& shape = shapes[state.range(0)];
    state.SetLabel(std::string("MarkdownAttributedText::make, ") + std::to_string(shape.n) + " and " +
                   std::to_string(8 * shape.n) + " " + shape.name);
    MarkdownParser::registerExtensions();
    const std::string small = shape.text(shape.n);
    const std::string large = shape.text(8 * shape.n);
    double oursSmall = 0, oursLarge = 0, rawSmall = 0, rawLarge = 0;
    for (auto _ : state) {
        rawSmall += rawParseSeconds(small);
        oursSmall += buildSeconds(small);
        rawLarge += rawParseSeconds(large);
        oursLarge += buildSeconds(large);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_n"] = oursSmall / n * 1000;
    state.counters["ms_8n"] = oursLarge / n * 1000;
    state.counters["growth"] = oursLarge / oursSmall;
    state.counters["cmark_growth"] = rawLarge / rawSmall;
    state.counters["ratio_to_cmark"] = oursLarge / rawLarge;
}
BENCHMARK(BM_Growth)
    ->DenseRange(0, static_cast<int>(std::size(shapes)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
