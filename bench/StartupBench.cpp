// Start-up of the app: the time from starting the orvan process until its tray item is shown, the launch
// sequence has run and the main loop has gone idle (the process then quits at once; ORVAN_EXIT_AT=ready),
// against the same process ending as soon as main() runs, with every library loaded (ORVAN_EXIT_AT=entry).
// Goal: ready minus entry under 150 ms. Counters: after_libraries_ms and ratio_to_entry (ready ÷ entry).
// Each run gets a runtime folder of its own, so the single-copy lock never meets another run.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path executable() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "orvan";
}

// Starts orvan with ORVAN_EXIT_AT=point and waits for it; returns the wall time in seconds.
double runOnce(const std::string& point) {
    char folderTemplate[] = "/tmp/orvan-bench-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (folder == nullptr) return -1;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("ORVAN_EXIT_AT=", 0) == 0 ||
            entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back(std::string("XDG_RUNTIME_DIR=") + folder);
    env.push_back("ORVAN_EXIT_AT=" + point);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string path = executable().string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::remove_all(folder);
    return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BM_StartToTrayAndIdle(benchmark::State& state) {
    double ready = 0, entry = 0;
    for (auto _ : state) {
        const double r = runOnce("ready");
        state.PauseTiming();
        const double e = runOnce("entry");
        state.ResumeTiming();
        if (r < 0 || e < 0) {
            state.SkipWithError("orvan did not start and quit cleanly");
            return;
        }
        ready += r;
        entry += e;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["after_libraries_ms"] = (ready - entry) / n * 1000;
    state.counters["ratio_to_entry"] = ready / entry;
}
BENCHMARK(BM_StartToTrayAndIdle)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
