// The calculator on 512-character worst cases (the longest text it accepts): the deepest nesting of
// parentheses, a run of unary signs, and a right-associative power chain, in ASCII and with the typographic
// operators that send the text through Unicode segmentation. Each is set against two counterparts over the
// same text: a plain byte scan that checks the nesting (the least a one-pass parser must do) and ICU's
// grapheme segmentation of the text.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/Text.h"
#include "launcher/foundation/Calculator.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string nested() { return std::string(255, '(') + "7" + std::string(255, ')') + "!"; }

std::string signs() { return std::string(510, '-') + "42"; }

std::string powers() {
    std::string text = "1";
    while (text.size() + 2 <= 512) text += "^1";
    return text;
}

// 511 characters of "1×1×…−1" in parentheses: two-byte operators, so segmentation goes through ICU.
std::string typographic() {
    std::string text = "(1";
    for (int i = 0; i < 253; ++i) text += "\u00D71";
    text += "\u2212";
    text += "1)";
    return text;
}

// A byte scan that checks the parentheses balance: the floor for any one-pass reader of the text.
bool balanced(const std::string& text) {
    int depth = 0;
    for (char c : text) {
        depth += (c == '(') - (c == ')');
        if (depth < 0) return false;
    }
    return depth == 0;
}

void run(benchmark::State& state, const std::string& expression) {
    state.SetLabel("Calculator::evaluate");
    double evaluateSeconds = 0;
    double scanSeconds = 0;
    double segmentSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        double value = orvan::Calculator::evaluate(expression, false);
        auto t1 = Clock::now();
        bool ok = balanced(expression);
        auto t2 = Clock::now();
        std::size_t count = orvan::text::graphemeCount(expression);
        auto t3 = Clock::now();
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(count);
        evaluateSeconds += secondsOf(t1 - t0);
        scanSeconds += secondsOf(t2 - t1);
        segmentSeconds += secondsOf(t3 - t2);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    state.counters["characters"] = static_cast<double>(orvan::text::graphemeCount(expression));
    state.counters["ratio_to_byte_scan"] = evaluateSeconds / scanSeconds;
    state.counters["ratio_to_grapheme_count"] = evaluateSeconds / segmentSeconds;
}

void BM_NestedParentheses(benchmark::State& state) { run(state, nested()); }
void BM_UnarySigns(benchmark::State& state) { run(state, signs()); }
void BM_PowerChain(benchmark::State& state) { run(state, powers()); }
void BM_TypographicOperators(benchmark::State& state) { run(state, typographic()); }

BENCHMARK(BM_NestedParentheses)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnarySigns)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PowerChain)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypographicOperators)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
