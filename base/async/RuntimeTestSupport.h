#pragma once

// Helpers for the async runtime's own tests.

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/async/Executor.h"

namespace orvan::testing {

// Collects what the runtime reports through reportFault() while it exists.
class FaultCapture {
public:
    FaultCapture() {
        std::lock_guard lock(mutex());
        lines().clear();
        setFaultReporter(&record);
    }
    ~FaultCapture() { setFaultReporter(nullptr); }
    FaultCapture(const FaultCapture&) = delete;
    FaultCapture& operator=(const FaultCapture&) = delete;

    std::vector<std::string> faults() const {
        std::lock_guard lock(mutex());
        return lines();
    }
    bool contains(std::string_view part) const {
        std::lock_guard lock(mutex());
        return std::any_of(lines().begin(), lines().end(),
                           [part](const std::string& line) { return line.find(part) != std::string::npos; });
    }

private:
    static void record(const char* what) {
        std::lock_guard lock(mutex());
        lines().emplace_back(what);
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
};

// Waits for something other threads bring about, yielding the thread meanwhile. Gives up after `bound`
// (so that a fault fails the test instead of hanging it) and returns whether it happened.
inline bool eventually(const std::function<bool()>& happened, std::chrono::seconds bound = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!happened()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace orvan::testing
