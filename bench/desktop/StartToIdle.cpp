// start-to-idle: a program's start as a person's desktop sees it, measured from outside on a real X display.
// It starts PROGRAM [ARG...] with ORVAN_READY_FD naming a pipe (the benchmark protocol of orvan and
// bench_startup_minimal: one line once the event loop first waits for events), watches every drawing on the
// screen through the Damage extension (on the root window, so the window manager's and the tray's drawing
// count too) and reads the program's processor time (every thread's, ended ones included, from its process
// clock). It prints one line, tab-separated, in milliseconds from the exec:
//   idle        the first idle report
//   cpu@idle    processor time used by then
//   settled     the last drawing before the quiet period (after the idle report)
//   cpu@settled processor time used by then
//   cpu@N       processor time used by N ms after the exec (--at N, default 200)
//   rested      with --rest MS: the last rise of processor time, after the idle report and the first drawing
//               after it: the first moment from which the program used under 2 ms of processor time over the
//               next MS
//   cpu@rested  processor time used by then
// then ends the program with SIGTERM. A missing figure prints "-".
// Options: --quiet MS (default 300), --timeout MS (longest wait for the idle report, the settled paint and the
// rest, default 5000), --at MS, --rest MS (the processor time is then read every 2 ms).
// Usage: start-to-idle [--quiet MS] [--timeout MS] [--at MS] [--rest MS] PROGRAM [ARG...]

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The processor time of every thread of `pid` so far, in milliseconds.
std::optional<double> processorMs(clockid_t clock) {
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return std::nullopt;
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Reads every event waiting; whether one was a drawing.
bool drainDamage(xcb_connection_t* c, uint8_t damageEvent) {
    bool drew = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if ((event->response_type & 0x7f) == damageEvent) drew = true;
        std::free(event);
    }
    return drew;
}

std::string figure(std::optional<double> ms) {
    if (!ms) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *ms);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int quietMs = 300;
    int timeoutMs = 5000;
    int atMs = 200;
    int restMs = 0;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        int* option = arg == "--quiet"     ? &quietMs
                      : arg == "--timeout" ? &timeoutMs
                      : arg == "--at"      ? &atMs
                      : arg == "--rest"    ? &restMs
                                           : nullptr;
        if (!option) break;
        if (i + 1 >= argc || (*option = std::atoi(argv[++i])) <= 0) {
            std::fprintf(stderr, "start-to-idle: %s needs a positive number of milliseconds\n", arg.data());
            return 2;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: start-to-idle [--quiet MS] [--timeout MS] [--at MS] [--rest MS] PROGRAM [ARG...]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "start-to-idle: cannot open the display (is DISPLAY set?)\n");
        return 1;
    }
    const xcb_query_extension_reply_t* damageExt = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damageExt || !damageExt->present) {
        std::fprintf(stderr, "start-to-idle: the display lacks the Damage extension\n");
        return 1;
    }
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_damage_damage_t damage = xcb_generate_id(c);
    xcb_damage_create(c, damage, root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(c);
    const auto damageEvent = static_cast<uint8_t>(damageExt->first_event + XCB_DAMAGE_NOTIFY);
    // Whatever was drawn before the start is not the program's.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    drainDamage(c, damageEvent);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "ORVAN_READY_FD=", 15) != 0) env.emplace_back(*e);
    }
    env.emplace_back("ORVAN_READY_FD=3");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    pid_t pid = -1;
    const Clock::time_point started = Clock::now();
    if (posix_spawn(&pid, argv[i], &actions, nullptr, argv + i, envp.data()) != 0) {
        std::fprintf(stderr, "start-to-idle: cannot start %s\n", argv[i]);
        return 1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    clockid_t clock{};
    const bool clocked = clock_getcpuclockid(pid, &clock) == 0;
    auto used = [&]() -> std::optional<double> { return clocked ? processorMs(clock) : std::nullopt; };

    std::optional<double> idle, cpuAtIdle, cpuAt, settled, cpuAtSettled, rested, cpuAtRested, firstDrawn;
    std::optional<Clock::time_point> idleAt, last;
    // The processor time read every 2 ms (with --rest), oldest first, as (ms since the exec, processor ms).
    std::vector<std::pair<double, double>> samples;
    constexpr double restCpuMs = 2;
    const auto sampleGap = std::chrono::milliseconds(2);
    Clock::time_point nextSample = started;
    const Clock::time_point deadline = started + std::chrono::milliseconds(timeoutMs);
    const Clock::time_point at = started + std::chrono::milliseconds(atMs);
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {ready[0], POLLIN, 0}};
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (!cpuAt && now >= at) cpuAt = used();
        if (restMs > 0 && now >= nextSample) {
            if (const std::optional<double> cpu = used()) samples.emplace_back(msSince(started, now), *cpu);
            nextSample = now + sampleGap;
            // Rested at the first moment, once the idle report came and the window was first drawn after it,
            // from which the processor time rose by less than restCpuMs over the next restMs.
            if (!rested && idle && firstDrawn && samples.size() > 1) {
                const double from = samples.back().first - restMs;
                if (from >= std::max(*idle, *firstDrawn)) {
                    std::size_t start = samples.size() - 1;
                    while (start > 0 && samples[start - 1].first >= from) --start;
                    if (samples.back().second - samples[start].second < restCpuMs) {
                        rested = samples[start].first;
                        cpuAtRested = samples[start].second;
                    }
                }
            }
        }
        if (settled && (restMs == 0 || rested || now >= deadline)) break;
        Clock::time_point until = deadline;
        if (idleAt && !settled) {
            until = std::min(until, std::max(last.value_or(*idleAt), *idleAt) + std::chrono::milliseconds(quietMs));
        }
        if (!cpuAt) until = std::min(until, at);
        if (restMs > 0) until = std::min(until, nextSample);
        if (now >= until && !settled && idle && idleAt &&
            now >= std::max(last.value_or(*idleAt), *idleAt) + std::chrono::milliseconds(quietMs)) {
            settled = last ? std::optional(msSince(started, *last)) : idle;
            if (restMs == 0) break;
            continue;
        }
        if (now >= deadline) break;
        fds[0].revents = fds[1].revents = 0;
        ::poll(fds, idle ? 1 : 2, std::max(0, static_cast<int>(msSince(now, until))) + (restMs > 0 ? 0 : 1));
        if (drainDamage(c, damageEvent) && !settled) {
            last = Clock::now();
            if (idle) cpuAtSettled = used();
            if (idle && !firstDrawn) firstDrawn = msSince(started, *last);
        }
        xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
        xcb_flush(c);
        if (!idle && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buffer[256];
            if (read(ready[0], buffer, sizeof buffer) <= 0) break;  // ended before it was idle
            idleAt = Clock::now();
            idle = msSince(started, *idleAt);
            cpuAtIdle = used();
            if (!cpuAtSettled) cpuAtSettled = cpuAtIdle;
        }
    }
    if (settled && last && msSince(started, *last) < *idle) {
        settled = idle;
        cpuAtSettled = cpuAtIdle;
    }
    if (!cpuAt) cpuAt = used();
    std::printf("%s\t%s\t%s\t%s\t%s", figure(idle).c_str(), figure(cpuAtIdle).c_str(), figure(settled).c_str(),
                figure(cpuAtSettled).c_str(), figure(cpuAt).c_str());
    if (restMs > 0) std::printf("\t%s\t%s", figure(rested).c_str(), figure(cpuAtRested).c_str());
    std::printf("\n");
    std::fflush(stdout);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    xcb_damage_destroy(c, damage);
    xcb_disconnect(c);
    return idle && settled && (restMs == 0 || rested) ? 0 : 1;
}
