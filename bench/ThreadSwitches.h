#pragma once

// Every thread's voluntary context switches and time on and waiting for a processor in this process, read from
// /proc/self/task: each voluntary switch is a time the thread went to sleep and had to be woken. Comparing two
// readings around a round of requests tells how many hand-offs between threads each request costs, on which
// threads, and where the processor time goes.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

namespace orvan::bench {

struct ThreadSwitches {
    struct Thread {
        std::string name;  // "(main)" for the process's first thread
        long switches = 0;
        double runMicroseconds = 0;   // on a processor
        double waitMicroseconds = 0;  // runnable, waiting for a processor
    };
    std::map<std::string, Thread> byThread;  // by thread id

    static ThreadSwitches now() {
        ThreadSwitches reading;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            Thread t;
            const std::string id = task.path().filename().string();
            std::ifstream(task.path() / "comm") >> t.name;
            if (id == std::to_string(::getpid())) t.name = "(main)";
            std::ifstream status(task.path() / "status");
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.switches = std::atol(line.c_str() + 24);
            }
            double run = 0, wait = 0;
            std::ifstream(task.path() / "schedstat") >> run >> wait;
            t.runMicroseconds = run / 1000;
            t.waitMicroseconds = wait / 1000;
            reading.byThread[id] = t;
        }
        return reading;
    }

    // What happened since `before`, by thread name (threads of one name summed; a thread new since then counts
    // whole), each divided by `rounds`.
    std::map<std::string, Thread> since(const ThreadSwitches& before, double rounds) const {
        std::map<std::string, Thread> out;
        for (const auto& [id, t] : byThread) {
            const auto earlier = before.byThread.find(id);
            const Thread base = earlier == before.byThread.end() ? Thread{} : earlier->second;
            Thread& sum = out[t.name];
            sum.name = t.name;
            sum.switches += t.switches - base.switches;
            sum.runMicroseconds += (t.runMicroseconds - base.runMicroseconds) / rounds;
            sum.waitMicroseconds += (t.waitMicroseconds - base.waitMicroseconds) / rounds;
        }
        return out;
    }

    // The voluntary switches per round over all threads, the figures of each thread written to standard error
    // when ORVAN_BENCH_THREADS is set.
    double switchesSince(const ThreadSwitches& before, double rounds, const char* what) const {
        double total = 0;
        const bool print = std::getenv("ORVAN_BENCH_THREADS") != nullptr;
        for (const auto& [name, t] : since(before, rounds)) {
            total += static_cast<double>(t.switches) / rounds;
            if (print)
                std::fprintf(stderr, "%s: %-16s %6.2f switches %8.1f us run %8.1f us waiting\n", what, name.c_str(),
                             static_cast<double>(t.switches) / rounds, t.runMicroseconds, t.waitMicroseconds);
        }
        return total;
    }
};

}  // namespace orvan::bench
