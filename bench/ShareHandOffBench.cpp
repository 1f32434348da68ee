// Sharing three large files with orvan-share's hand-off (copied into the app group's share folder), against `cp`
// of the same three files into a folder (goal: within 1.1×; ratio_to_cp). Each file is 1 GiB, or
// ORVAN_BENCH_SHARE_MIB mebibytes when set; the files are read from the page cache by both, and each side
// starts after a sync, so neither pays for the other's write-back. The disk's speed moves a lot between runs
// (other programs write too), so the two run in pairs, one right after the other, taking turns going first, and
// the ratio is each pair's: the median of the pairs (ratio_to_cp) and the lowest and highest.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "os/paths/AppPaths.h"
#include "share/ShareHandOff.h"

extern char** environ;

namespace {

using namespace orvan;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

void BM_ShareThreeFiles(benchmark::State& state) {
    const char* configured = std::getenv("ORVAN_BENCH_SHARE_MIB");
    const std::size_t mebibytes = configured ? std::strtoul(configured, nullptr, 10) : 1024;
    char pattern[] = "/tmp/orvan-share-bench-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    std::vector<std::string> sources;
    std::vector<char> block(1 << 20, 'x');
    for (int i = 0; i < 3; ++i) {
        sources.push_back((root / ("file" + std::to_string(i) + ".bin")).string());
        std::ofstream out(sources.back(), std::ios::binary);
        for (std::size_t m = 0; m < mebibytes; ++m) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    AppPaths paths(root / "group");

    // One side's run, in milliseconds.
    auto share = [&] {
        ShareHandOffOptions options;
        options.appGroup = "group.bench";
        options.paths = &paths;
        options.newID = [] { return std::string("6f1c0d6e-3c1a-4b7e-9a55-0d4cbb1d7a10"); };
        std::vector<ShareItem> items;
        for (const auto& source : sources) items.push_back({ShareItem::Kind::operand, source});
        ::sync();  // each side starts with nothing left to write back
        const auto start = Steady::now();
        const auto result = ShareHandOff(options).run(items);
        const double ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
        if (result.copied != 3) state.SkipWithError("the files were not copied");
        fs::remove_all(paths.appGroupContainer("group.bench") / "Share");
        return ms;
    };
    auto copy = [&] {
        const fs::path target = root / "cp";
        fs::create_directories(target);
        std::vector<std::string> arguments = {"cp", "--"};
        arguments.insert(arguments.end(), sources.begin(), sources.end());
        arguments.push_back(target.string());
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::sync();
        const auto start = Steady::now();
        pid_t pid = 0;
        int status = 0;
        if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0 || ::waitpid(pid, &status, 0) < 0)
            state.SkipWithError("cp could not run");
        const double ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
        fs::remove_all(target);
        return ms;
    };

    double ours = 0, cps = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const bool shareFirst = ratios.size() % 2 == 0;
        double a = 0, b = 0;
        if (shareFirst) {
            a = share();
            b = copy();
        } else {
            b = copy();
            a = share();
        }
        ours += a;
        cps += b;
        ratios.push_back(a / b);
    }
    fs::remove_all(root);
    const double runs = static_cast<double>(ratios.size());
    std::sort(ratios.begin(), ratios.end());
    state.counters["ms"] = ours / runs;
    state.counters["cp_ms"] = cps / runs;
    state.counters["ratio_to_cp"] = ratios[ratios.size() / 2];  // goal <= 1.1
    state.counters["lowest_pair_ratio"] = ratios.front();
    state.counters["highest_pair_ratio"] = ratios.back();
}
BENCHMARK(BM_ShareThreeFiles)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
