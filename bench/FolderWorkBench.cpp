// Folder work's hot paths against their plain counterparts: a 16 MiB result line fed to the line framer in
// 4 KiB chunks against a memchr scan of the same bytes; reading and checking that line against a plain
// nlohmann parse; publishing 500 folder states (sorting by label, page dictionaries); the main thread's share of
// four runs' display ticks. Each prints its ratio or figure against its goal.

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "folders/host/FolderWorkHost.h"
#include "folders/supervisor/FolderState.h"
#include "folders/work/WorkerProcess.h"
#include "folders/work/WorkerProtocol.h"

namespace {

using namespace orvan;

std::string resultLine() {
    // An answer near its limit (a million scalars), forty citations, and the worker's bookkeeping filling the
    // line to 16 MiB.
    std::string text;
    while (text.size() < 900'000) text += "A line of the answer with some words, \\\"quoted\\\" and caf\xC3\xA9. ";
    std::string line = R"({"type":"result","result":{"text":")" + text + R"(","citations":[)";
    for (int i = 0; i < 40; ++i) {
        if (i) line += ",";
        line += R"({"source_id":"s","path":"notes/file)" + std::to_string(i) + R"(.md","start_line":1,"end_line":9})";
    }
    line += R"(],"steps":[)";
    for (int i = 0; line.size() < 16 * 1024 * 1024 - 70'000; ++i) {
        if (i) line += ",";
        line += R"({"step":)" + std::to_string(i) + R"(,"response":")" + std::string(60'000, 'r') + "\"}";
    }
    line += "]}}\n";
    return line;
}

const std::string& line() {
    static const std::string value = resultLine();
    return value;
}

// CPU seconds of this thread: on a shared, loaded machine the time taken from the thread by others is not
// counted on either side of a ratio.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

template <class F>
double timed(F&& f) {
    const double start = threadSeconds();
    f();
    return threadSeconds() - start;
}

// LineFramer::feed of the 16 MiB result line in 4 KiB chunks, against a memchr scan that appends the same
// chunks to one buffer (the least a framer must do). Goal: within 1.2x.
void BM_ResultLineFraming(benchmark::State& state) {
    const std::string& bytes = line();
    auto runFramer = [&] {
        LineFramer framer(WorkerProcess::kResultLineLimit);
        std::size_t lines = 0;
        for (std::size_t at = 0; at < bytes.size(); at += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, bytes.size() - at);
            framer.feed(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n,
                        [&](std::string l) { lines += l.size(); });
        }
        benchmark::DoNotOptimize(lines);
    };
    auto runPlain = [&] {
        std::string buffer;
        std::size_t found = 0;
        for (std::size_t at = 0; at < bytes.size(); at += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, bytes.size() - at);
            buffer.append(bytes.data() + at, n);
            if (std::memchr(bytes.data() + at, '\n', n) != nullptr) found += buffer.size();
        }
        benchmark::DoNotOptimize(found);
    };
    // Each side as a batch of its own (see BM_ResultLineParse).
    runFramer();
    double framer = 0;
    for (auto _ : state) framer += timed(runFramer);
    runPlain();
    double plain = 0;
    for (std::int64_t i = 0; i < state.iterations(); ++i) plain += timed(runPlain);
    state.SetLabel("LineFramer::feed (WorkerProcess's reads), 16 MiB line in 4 KiB chunks; baseline memchr + append");
    state.counters["ratio_to_memchr"] = benchmark::Counter(framer / plain);
}

// readWorkerLine + WorkResult::validate of the same line, against a plain nlohmann parse. Goal: within 1.5x.
void BM_ResultLineParse(benchmark::State& state) {
    const std::string body = line().substr(0, line().size() - 1);
    const JSON work = JSON::object({{"job_id", "j"}, {"attempt", 1}, {"token", "t"}});
    // Each side runs as a batch of its own: interleaved, the side that follows the other's freed 16 MiB tree pays
    // for fresh memory from the system, which skews the figure by half either way on this machine.
    auto runOurs = [&] {
        JSON message = readWorkerLine(body);
        benchmark::DoNotOptimize(WorkResult::validate(work, message["result"], true));
    };
    auto runPlain = [&] { benchmark::DoNotOptimize(nlohmann::json::parse(body)); };
    runOurs();
    double ours = 0;
    for (auto _ : state) ours += timed(runOurs);
    runPlain();
    double plain = 0;
    for (std::int64_t i = 0; i < state.iterations(); ++i) plain += timed(runPlain);
    state.SetLabel("readWorkerLine + WorkResult::validate, 16 MiB line; baseline nlohmann::json::parse");
    state.counters["ratio_to_nlohmann"] = benchmark::Counter(ours / plain);
}

// Publishing 500 folder states: sorted by label as a file manager lists them, each made a page dictionary
// (FolderWorkHost::folderStatesJSON). Goal: under 2 ms.
void BM_PublishFiveHundredStates(benchmark::State& state) {
    std::vector<FolderState> states;
    for (int i = 0; i < 500; ++i) {
        FolderState s =
            FolderState::of(FolderGrant{"id-" + std::to_string(i), std::nullopt, std::string("c"),
                                        "/home/me/Folder " + std::to_string(i), "Folder " + std::to_string(500 - i)});
        s.phase = FolderState::Reading{i, 1000};
        states.push_back(std::move(s));
    }
    double spent = 0;
    for (auto _ : state) {
        spent += timed([&] {
            const std::vector<FolderState> sorted = sortedByLabel(states, "en_US");
            JSON page = JSON::array();
            for (const auto& s : sorted) page.append(FolderWorkHost::folderStatesJSON(s));
            benchmark::DoNotOptimize(page);
        });
    }
    state.SetLabel("not yet run by the app: FolderWorkHost::folderStatesJSON after sortedByLabel, 500 folders");
    state.counters["ms_per_publish"] = benchmark::Counter(spent * 1000 / static_cast<double>(state.iterations()));
}

// Four folder questions running at once, each publishing its growing answer at every display tick (20 a
// second): what the main thread does per tick for the page. The host hands progress to the page at most once a
// tick (its progress hook joins the runs' publications), so a tick costs one progressJSON, written as the text
// handed to the page. The runs' own publishing happens off the main thread and is not counted. Answers grow
// from `state.range(0)` characters by 40 per tick. Goal: under 0.2 ms per tick.
void BM_FourRunsDisplayTicks(benchmark::State& state) {
    FolderWorkHost::Environment environment;
    FolderWorkHost host(std::move(environment));
    const std::uint64_t generation = host.session()->currentGeneration();
    std::vector<LocalPreview> runs(4);
    for (int i = 0; i < 4; ++i) {
        runs[i].jobID = "job-" + std::to_string(i);
        runs[i].attempt = 1;
        runs[i].generation = generation;
        runs[i].stage = "generating";
        runs[i].text = std::string(static_cast<std::size_t>(state.range(0)), 'a');
        runs[i].textLength = state.range(0);
    }
    std::int64_t ticks = 0;
    double mainThread = 0;
    std::size_t handed = 0;
    for (auto _ : state) {
        // The runs publish (their own threads in the app) ...
        for (LocalPreview& run : runs) {
            run.text += "Some more words of the answer, and more.";
            run.textLength += 40;
            ++run.sequence;
            host.progress()->withState([&](ProgressStore::State& s) { s.publish(run); });
        }
        // ... and the main thread, told at most once a tick, hands the page the newest progress object.
        mainThread += timed([&] { handed += host.progressJSON().text().size(); });
        ++ticks;
        if (ticks % 500 == 0) {  // answers are finished and new ones start, so that they do not grow without end
            for (LocalPreview& run : runs) {
                run.text.resize(static_cast<std::size_t>(state.range(0)));
                run.textLength = state.range(0);
            }
        }
    }
    benchmark::DoNotOptimize(handed);
    state.SetLabel("not yet run by the app once a tick: FolderWorkHost::progressJSON, 4 runs");
    state.counters["ms_per_tick"] = benchmark::Counter(mainThread * 1000 / static_cast<double>(ticks));
}

}  // namespace

BENCHMARK(BM_ResultLineFraming)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ResultLineParse)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PublishFiveHundredStates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourRunsDisplayTicks)->Unit(benchmark::kMillisecond)->Arg(2'000)->Arg(20'000);
BENCHMARK_MAIN();
