// Folder work's hot paths against their plain counterparts: a 16 MiB result line fed to the line framer in
// 4 KiB chunks against a memchr scan of the same bytes; reading and checking that line against a plain
// nlohmann parse; publishing 500 folder states (sorting by label, page dictionaries). Each prints its ratio.

#include <benchmark/benchmark.h>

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

void BM_FramerChunks(benchmark::State& state) {
    const std::string& bytes = line();
    for (auto _ : state) {
        LineFramer framer(WorkerProcess::kResultLineLimit);
        std::size_t lines = 0;
        for (std::size_t at = 0; at < bytes.size(); at += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, bytes.size() - at);
            framer.feed(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n,
                        [&](std::string l) { lines += l.size(); });
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_MemchrChunks(benchmark::State& state) {
    const std::string& bytes = line();
    for (auto _ : state) {
        std::string buffer;
        std::size_t found = 0;
        for (std::size_t at = 0; at < bytes.size(); at += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, bytes.size() - at);
            buffer.append(bytes.data() + at, n);
            if (std::memchr(bytes.data() + at, '\n', n) != nullptr) found += buffer.size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadAndCheckResult(benchmark::State& state) {
    const std::string body = line().substr(0, line().size() - 1);
    const JSON work = JSON::object({{"job_id", "j"}, {"attempt", 1}, {"token", "t"}});
    for (auto _ : state) {
        JSON message = readWorkerLine(body);
        benchmark::DoNotOptimize(WorkResult::validate(work, message["result"], true));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_PlainParse(benchmark::State& state) {
    const std::string body = line().substr(0, line().size() - 1);
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(body));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_PublishFiveHundredStates(benchmark::State& state) {
    std::vector<FolderState> states;
    for (int i = 0; i < 500; ++i) {
        FolderState s =
            FolderState::of(FolderGrant{"id-" + std::to_string(i), std::nullopt, std::string("c"),
                                        "/home/me/Folder " + std::to_string(i), "Folder " + std::to_string(500 - i)});
        s.phase = FolderState::Reading{i, 1000};
        states.push_back(std::move(s));
    }
    for (auto _ : state) {
        const std::vector<FolderState> sorted = sortedByLabel(states, "en_US");
        JSON page = JSON::array();
        for (const auto& s : sorted) page.append(FolderWorkHost::folderStatesJSON(s));
        benchmark::DoNotOptimize(page);
    }
}

}  // namespace

BENCHMARK(BM_FramerChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndCheckResult)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PublishFiveHundredStates)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
