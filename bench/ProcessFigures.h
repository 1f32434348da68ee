#pragma once

// The process's own figures for benchmarks: its resident memory and processor time, read from the system.

#include <sys/resource.h>
#include <time.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace orvan::bench {

// One of the resident figures of /proc/self/status in MB: all of it (VmRSS), its anonymous memory (RssAnon: the
// heap, stacks) or its file pages (RssFile: code and fonts read in, which the system may drop and read again).
inline double residentMb(const std::string& key = "VmRSS:") {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return static_cast<double>(std::atol(line.c_str() + key.size())) / 1024.0;
    }
    return 0;
}

// The process's threads now.
inline int threadCount() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    }
    return 0;
}

// Processor time of the whole process (every thread), user and system, in seconds.
inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor time of the calling thread, in seconds.
inline double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace orvan::bench
