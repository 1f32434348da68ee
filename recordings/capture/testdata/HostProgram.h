#pragma once

// What the capture tests' host programs share: their output, one line each, and their waits on the main loop.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

#include "base/async/Clock.h"
#include "base/async/Sleep.h"
#include "base/async/Task.h"

namespace orvan::testing {

inline void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The text of a failure handed over as an exception.
inline std::string whatOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error";
    }
}

// Returns once `done` holds, asking every 50 ms.
inline Task<void> until(std::function<bool()> done) {
    while (!done()) co_await sleepFor(systemClock(), std::chrono::milliseconds(50));
}

// Runs `host` after the line "pid <n>" when at least `arguments` arguments are given, else prints `usage`;
// an error ends it with the line "failed <what>" and 1.
inline int runHost(int argc, char** argv, int arguments, const char* usage,
                   const std::function<int(int, char**)>& host) {
    if (argc < arguments + 1) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    say("pid " + std::to_string(::getpid()));
    try {
        return host(argc, argv);
    } catch (const std::exception& e) {
        say(std::string("failed ") + e.what());
        return 1;
    }
}

}  // namespace orvan::testing

// Each host program is one file that includes this header once.
// OpenSSL keeps per-thread state of the HTTP threads that end with the process; it is not this program's to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcrypto.so\n"; }
