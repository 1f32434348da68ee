#include "base/async/BlockingExecutor.h"

#include <algorithm>

#include "base/async/WorkerThreads.h"

namespace orvan {

BlockingExecutor::BlockingExecutor(Clock& clock, Options options) : maxThreads_(std::max(options.maxThreads, 1u)) {
    startThreads({.minThreads = 0,
                  .maxThreads = maxThreads_,
                  .keepAlive = options.keepAlive,
                  .parked = options.parked,
                  .clock = &clock,
                  .name = "orvan-blocking"});
}

BlockingExecutor::~BlockingExecutor() { stopThreads(); }

unsigned BlockingExecutor::threadCount() const { return threads_->threadCount(); }

unsigned BlockingExecutor::idleThreadCount() const { return threads_->idleThreadCount(); }

BlockingExecutor& blockingExecutor() {
    // Never destroyed, like threadPool(). One thread stays parked once started, as the pool's does: the app's steps
    // at rest (a file looked at every 30 s) then find it awake instead of starting one and ending it again.
    static BlockingExecutor* executor = new BlockingExecutor(systemClock(), {.parked = 1});
    return *executor;
}

}  // namespace orvan
