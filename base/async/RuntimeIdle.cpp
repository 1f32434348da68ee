#include "base/async/RuntimeIdle.h"

#include <chrono>

#include "base/async/WorkerThreads.h"

namespace orvan {

bool waitForIdleRuntime(Duration bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Work that finishes may post more (a task resuming on the pool, an offload's continuation): go round
    // until one pass finds every set idle.
    for (;;) {
        bool allIdle = true;
        for (const auto& threads : detail::WorkerThreads::all()) {
            if (threads->waitIdle(std::chrono::steady_clock::now())) continue;
            allIdle = false;
            if (!threads->waitIdle(deadline)) return false;
        }
        if (allIdle) return true;
    }
}

}  // namespace orvan
