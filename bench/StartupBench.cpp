// Start and idle footprint of the app as it really starts: app/main.cpp's main (the single-copy lock, the
// QApplication, SystemEnvironment, OrvanApp's construction and OrvanApp::launch) up to the Qt event loop's
// first wait for events, then the process at rest. The baseline, in the same run, is bench_startup_minimal: a
// Qt Widgets program with a tray icon and one window, built with the same compiler and flags.
//
// Every start gets a private HOME with its own XDG folders and runtime folder. Under an X display (DISPLAY set,
// e.g. Xvfb in a desktop session with a window manager and a tray host) both programs run on it, with the tray,
// the key grabs and the front-app watch; without one they run on Qt's offscreen platform, which skips those,
// and the output says so. Each program writes what it set up (tray shown, key grabs held, front app watched)
// when it is idle; the counters show it.
//
// Goals: exec to idle within 2x the baseline (signed out and signed in); idle RSS within 1.5x, idle PSS signed in
// within 2x; at most 10 threads at idle; no CPU at idle beyond the app's named timers; at most 0.1 wake-ups a
// second signed in (every thread's voluntary context switches over the idle window, from /proc/PID/task/*/status,
// with the program's windows minimised on a display, so that nothing is shown; the fixture's event streams stay
// quiet, so what is counted is the app's own). ORVAN_BENCH_IDLE_SECONDS sets the
// idle window (default 30; 60 for the wake-up goal). ORVAN_BENCH_APP runs another build of the app instead.
// ORVAN_BENCH_SMAPS_DIR, when set, names a folder where each program's /proc/PID/smaps is copied when its RSS is
// read (as <program>.smaps), for a breakdown by mapping.
//
// BM_IdleFootprint_SignedIn starts the app signed in: the local backend fixture serves on the local
// environment's port (127.0.0.1:8090, which no other run may hold meanwhile), a device is signed in there,
// and its identity and token are written to the session's Secret Service, where the app restores its session
// from (the items are removed afterwards). It needs the fixture (built with the tests or
// ORVAN_BUILD_LOCAL_BACKEND) and a Secret Service, e.g. a desktop session's.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if ORVAN_BENCH_LOCAL_BACKEND
#include "bench/startup/SignedInDevice.h"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path buildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }
// ORVAN_BENCH_APP names another build of the app (e.g. a copy of an earlier one), for before/after runs.
fs::path orvanPath() {
    const char* other = std::getenv("ORVAN_BENCH_APP");
    return other != nullptr && *other != '\0' ? fs::path(other) : buildDir() / "app" / "orvan";
}
fs::path minimalPath() { return buildDir() / "bench" / "bench_startup_minimal"; }

bool onDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

void sayWhere() {
    static bool said = false;
    if (said) return;
    said = true;
    if (onDisplay()) {
        std::printf("StartupBench: on the X display %s (tray, key grabs and front-app watch included)\n",
                    std::getenv("DISPLAY"));
    } else {
        std::printf("StartupBench: no display: offscreen platform (no tray, key grabs or front-app watch)\n");
    }
    std::printf("StartupBench: times app/main.cpp main -> OrvanApp::launch -> the event loop's first idle\n");
}

struct Report {
    bool tray = false;
    int keyGrabs = 0;
    bool frontApp = false;
};

Report parseReport(const std::string& line) {
    Report r;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        const auto eq = word.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        if (key == "tray") r.tray = value == "1";
        if (key == "keygrabs") r.keyGrabs = std::atoi(value.c_str());
        if (key == "frontapp") r.frontApp = value == "1";
    }
    return r;
}

// One started program in a private HOME, reporting on a pipe when it is idle.
class Started {
public:
    explicit Started(const fs::path& program) {
        char folderTemplate[] = "/tmp/orvan-startup-XXXXXX";
        if (mkdtemp(folderTemplate) == nullptr) return;
        root_ = folderTemplate;
        const fs::path home = root_ / "home";
        fs::create_directories(home);
        for (const char* sub : {".config", ".local/share", ".cache", ".local/state"})
            fs::create_directories(home / sub);
        fs::create_directories(root_ / "run");
        fs::permissions(root_ / "run", fs::perms::owner_all);

        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            bool skip = false;
            for (const char* name : {"HOME=", "XDG_", "ORVAN_EXIT_AT=", "ORVAN_READY_FD=", "QT_QPA_PLATFORM="})
                skip = skip || entry.rfind(name, 0) == 0;
            if (!skip) env.push_back(entry);
        }
        env.push_back("HOME=" + home.string());
        env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
        env.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
        env.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
        env.push_back("XDG_STATE_HOME=" + (home / ".local/state").string());
        env.push_back("XDG_RUNTIME_DIR=" + (root_ / "run").string());
        env.push_back("ORVAN_READY_FD=3");
        if (!onDisplay()) env.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        const std::string path = program.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        const std::string log = (root_ / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        start_ = Clock::now();
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        ready_ = fds[0];
    }
    ~Started() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (ready_ >= 0) close(ready_);
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    // Waits for the idle report; the seconds from the start to it, or nothing when the program ended first.
    std::optional<double> waitIdle() {
        if (pid_ <= 0) return std::nullopt;
        std::string line;
        for (;;) {
            pollfd p{ready_, POLLIN, 0};
            if (poll(&p, 1, 60'000) <= 0) return std::nullopt;
            char buffer[256];
            const ssize_t n = read(ready_, buffer, sizeof buffer);
            if (n <= 0) return std::nullopt;
            line.append(buffer, static_cast<std::size_t>(n));
            if (line.find('\n') != std::string::npos) break;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        report_ = parseReport(line);
        return seconds;
    }

    // SIGTERM; true when the program then ends with status 0.
    bool terminate() {
        if (pid_ <= 0) return false;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!clean) {
            std::ifstream in(root_ / "stderr.txt");
            std::stringstream text;
            text << in.rdbuf();
            std::fprintf(stderr, "StartupBench: unclean end (status %d); its output:\n%s\n", status,
                         text.str().c_str());
        }
        return clean;
    }

    // From /proc/PID/status.
    long statusField(const std::string& name) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
        }
        return -1;
    }
    // User plus system CPU time so far, in milliseconds.
    double cpuMs() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) return -1;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; fields >> field; ++i) {
            if (i == 14) utime = std::atol(field.c_str());
            if (i == 15) {
                stime = std::atol(field.c_str());
                break;
            }
        }
        return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    // The names of its threads now (/proc/PID/task/*/comm), sorted.
    std::vector<std::string> threadNames() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
            std::ifstream in(task.path() / "comm");
            std::string name;
            if (std::getline(in, name)) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Each thread's voluntary context switches so far (it went to sleep and was woken again), by thread id.
    struct ThreadWakes {
        std::string name;
        long wakes = 0;
    };
    std::map<std::string, ThreadWakes> wakesByThread() const {
        std::map<std::string, ThreadWakes> out;
        std::error_code error;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
            ThreadWakes t;
            std::ifstream comm(task.path() / "comm");
            std::getline(comm, t.name);
            std::ifstream status(task.path() / "status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.wakes = std::atol(line.c_str() + 24);
            }
            out[task.path().filename().string()] = t;
        }
        return out;
    }

    const Report& report() const { return report_; }
    pid_t pid() const { return pid_; }

private:
    fs::path root_;
    pid_t pid_ = -1;
    int ready_ = -1;
    Clock::time_point start_;
    Report report_;
};

void setReportCounters(benchmark::State& state, const Report& r) {
    state.counters["tray"] = r.tray ? 1 : 0;
    state.counters["key_grabs"] = r.keyGrabs;
    state.counters["front_app_watch"] = r.frontApp ? 1 : 0;
}

// Exec to the first idle of orvan and of the baseline, alternately; each is ended with SIGTERM at once (a
// start-and-terminate that must end cleanly).
void execToIdle(benchmark::State& state) {
    sayWhere();
    double app = 0, minimal = 0;
    int unclean = 0;
    Report report;
    for (auto _ : state) {
        std::optional<double> a, m;
        {
            Started orvan(orvanPath());
            a = orvan.waitIdle();
            report = orvan.report();
            if (a && !orvan.terminate()) ++unclean;
        }
        {
            Started baseline(minimalPath());
            m = baseline.waitIdle();
            baseline.terminate();
        }
        if (!a || !m) {
            state.SkipWithError("a program did not reach its idle report");
            return;
        }
        app += *a;
        minimal += *m;
        state.SetIterationTime(*a);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["orvan_ms"] = app / n * 1000;
    state.counters["minimal_ms"] = minimal / n * 1000;
    state.counters["ratio"] = app / minimal;  // goal <= 2
    state.counters["unclean_ends"] = unclean;
    setReportCounters(state, report);
}

void BM_ExecToIdle(benchmark::State& state) {
    state.SetLabel("orvan's main (app/main.cpp) to the event loop's first wait; baseline: bench_startup_minimal");
    execToIdle(state);
}
BENCHMARK(BM_ExecToIdle)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

double idleSeconds() {
    const char* text = std::getenv("ORVAN_BENCH_IDLE_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 30;
    return seconds > 0 ? seconds : 30;
}

// The process at rest: 4 s after its idle report (the launch's deferred steps have run), its memory; then the
// CPU it takes over the idle window, and its threads and RSS at the window's end (pools shrink when idle).
struct Footprint {
    double rssMb = 0;           // VmRSS 4 s after the idle report
    double anonMb = 0;          // of it, anonymous memory (heap, stacks, arenas): the rest is pages of files
    double rssEndMb = 0;        // VmRSS at the idle window's end
    long threads = 0;           // at the window's end
    double cpuMsPer30s = 0;     // over the window
    double pssMb = 0;           // proportional set size 4 s after the idle report (shared pages split among users)
    double wakesPerSecond = 0;  // voluntary context switches of all its threads over the window, a second
    Report report;
    bool clean = false;
};

// A field of /proc/PID/smaps_rollup, in kB; -1 when absent.
long rollupField(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    }
    return -1;
}

// Minimises every shown window of the process through xdotool (as a desktop-session has it).
void minimiseWindowsOf(pid_t pid) {
    const std::string script =
        "command -v xdotool >/dev/null || { echo 'StartupBench: no xdotool: the windows stay "
        "shown' >&2; exit 0; }; for w in $(xdotool search --pid " +
        std::to_string(pid) + " --onlyvisible 2>/dev/null); do xdotool windowminimize $w; done";
    char shell[] = "sh", dash[] = "-c";
    char* argv[] = {shell, dash, const_cast<char*>(script.c_str()), nullptr};
    pid_t child = -1;
    if (posix_spawnp(&child, "sh", nullptr, nullptr, argv, environ) == 0) waitpid(child, nullptr, 0);
}

std::optional<Footprint> footprintOf(const fs::path& program) {
    Started started(program);
    if (!started.waitIdle()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::seconds(4));
    Footprint f;
    f.report = started.report();
    f.rssMb = static_cast<double>(started.statusField("VmRSS")) / 1024.0;
    f.anonMb = static_cast<double>(rollupField(started.pid(), "Anonymous")) / 1024.0;
    f.pssMb = static_cast<double>(rollupField(started.pid(), "Pss")) / 1024.0;
    if (const char* dir = std::getenv("ORVAN_BENCH_SMAPS_DIR"); dir != nullptr && *dir != '\0') {
        // /proc files report no size, so they are streamed rather than copied.
        std::ifstream in("/proc/" + std::to_string(started.pid()) + "/smaps");
        std::ofstream out(fs::path(dir) / (program.filename().string() + ".smaps"));
        out << in.rdbuf();
        if (!out) std::fprintf(stderr, "StartupBench: %s's smaps were not written to %s\n", program.c_str(), dir);
    }
    // At rest nothing is shown: on a display the program's windows are minimised first (a shown and active
    // window may move, as the new-chat character does), and what is counted is what wakes with nothing to show.
    if (onDisplay()) {
        minimiseWindowsOf(started.pid());
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    const double window = idleSeconds();
    const double before = started.cpuMs();
    // The threads are read every 100 ms through the window, so that one started and ended in it (a runtime
    // thread that retires 2 s after its work, an HTTP engine thread) counts too: all its switches, and its end.
    // A thread that lives less than 100 ms may still be missed.
    struct Seen {
        std::string name;
        long first = 0;
        long last = 0;
        bool alive = true;
    };
    std::map<std::string, Seen> seen;
    for (const auto& [id, t] : started.wakesByThread()) seen[id] = Seen{t.name, t.wakes, t.wakes, true};
    const auto windowEnd =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(window));
    for (;;) {
        const bool last = Clock::now() >= windowEnd;
        if (!last)
            std::this_thread::sleep_for(
                std::min<Clock::duration>(std::chrono::milliseconds(100), windowEnd - Clock::now()));
        const auto now = started.wakesByThread();
        for (auto& [id, s] : seen) s.alive = now.count(id) != 0;
        for (const auto& [id, t] : now) {
            auto [it, added] = seen.try_emplace(id, Seen{t.name, 0, t.wakes, true});
            it->second.last = t.wakes;
        }
        if (last) break;
    }
    f.cpuMsPer30s = (started.cpuMs() - before) * 30.0 / window;
    long wakes = 0;
    std::map<std::string, std::pair<long, int>> byName;  // wakes and threads, by thread name
    for (const auto& [id, s] : seen) {
        const long n = s.last - s.first + (s.alive ? 0 : 1);
        if (n <= 0) continue;
        wakes += n;
        auto& [count, threads] = byName[s.name + (s.alive ? "" : " (ended)")];
        count += n;
        ++threads;
    }
    std::string byThread;
    for (const auto& [name, c] : byName) {
        byThread += (byThread.empty() ? "" : ", ") + name + " " + std::to_string(c.first);
        if (c.second > 1) byThread += " in " + std::to_string(c.second) + " threads";
    }
    f.wakesPerSecond = static_cast<double>(wakes) / window;
    std::printf("StartupBench: %s wakes over %.0f s: %ld (%s)\n", program.filename().c_str(), window, wakes,
                byThread.c_str());
    f.rssEndMb = static_cast<double>(started.statusField("VmRSS")) / 1024.0;
    f.threads = started.statusField("Threads");
    std::string names;
    for (const std::string& name : started.threadNames()) names += (names.empty() ? "" : ", ") + name;
    std::printf("StartupBench: %s at rest: %ld threads: %s\n", program.filename().c_str(), f.threads, names.c_str());
    f.clean = started.terminate();
    return f;
}

void idleFootprint(benchmark::State& state, const std::function<void(benchmark::State&)>& afterApp = {}) {
    sayWhere();
    for (auto _ : state) {
        const auto app = footprintOf(orvanPath());
        if (app && afterApp) afterApp(state);
        const auto minimal = footprintOf(minimalPath());
        if (!app || !minimal) {
            state.SkipWithError("a program did not reach its idle report");
            return;
        }
        state.counters["orvan_rss_mb"] = app->rssMb;
        state.counters["orvan_anon_mb"] = app->anonMb;
        state.counters["orvan_rss_end_mb"] = app->rssEndMb;
        state.counters["minimal_rss_mb"] = minimal->rssMb;
        state.counters["minimal_anon_mb"] = minimal->anonMb;
        state.counters["rss_ratio"] = app->rssMb / minimal->rssMb;  // goal <= 1.5
        state.counters["orvan_pss_mb"] = app->pssMb;
        state.counters["minimal_pss_mb"] = minimal->pssMb;
        state.counters["pss_ratio"] = app->pssMb / minimal->pssMb;  // goal <= 2 signed in
        state.counters["orvan_wakes_per_s"] = app->wakesPerSecond;  // goal <= 0.1 signed in
        state.counters["minimal_wakes_per_s"] = minimal->wakesPerSecond;
        state.counters["orvan_threads"] = static_cast<double>(app->threads);  // goal <= 10
        state.counters["minimal_threads"] = static_cast<double>(minimal->threads);
        state.counters["orvan_cpu_ms_per_30s"] = app->cpuMsPer30s;
        state.counters["minimal_cpu_ms_per_30s"] = minimal->cpuMsPer30s;
        state.counters["unclean_ends"] = app->clean ? 0 : 1;
        setReportCounters(state, app->report);
    }
}

void BM_IdleFootprint_SignedOut(benchmark::State& state) {
    state.SetLabel("orvan at rest after its launch, signed out");
    idleFootprint(state);
}
BENCHMARK(BM_IdleFootprint_SignedOut)->Unit(benchmark::kMillisecond)->Iterations(1);

#if ORVAN_BENCH_LOCAL_BACKEND
void BM_IdleFootprint_SignedIn(benchmark::State& state) {
    orvan::bench::SignedInDevice device;
    if (const std::string failure = device.signIn(); !failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    state.SetLabel("orvan at rest after its launch, signed in at the local backend");
    idleFootprint(state, [&device](benchmark::State& s) {
        s.counters["session_reads"] = static_cast<double>(device.sessionReads());
        s.counters["account_streams"] = static_cast<double>(device.accountStreams());
        if (device.sessionReads() == 0) std::fprintf(stderr, "StartupBench: the app did not read its session\n");
    });
}
BENCHMARK(BM_IdleFootprint_SignedIn)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExecToIdle_SignedIn(benchmark::State& state) {
    orvan::bench::SignedInDevice device;
    if (const std::string failure = device.signIn(); !failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    state.SetLabel("as BM_ExecToIdle, signed in at the local backend");
    execToIdle(state);
    state.counters["session_reads"] = static_cast<double>(device.sessionReads());
}
BENCHMARK(BM_ExecToIdle_SignedIn)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
#endif

}  // namespace

BENCHMARK_MAIN();
