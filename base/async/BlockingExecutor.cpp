/*
 * Configures worker threads for blocking work, starts them in the constructor and stops them in
 * the destructor; the thread counts are read from threads_.
 */
#include "base/async/BlockingExecutor.h"

#include <algorithm>

#include "base/async/WorkerThreads.h"

namespace orvan {

// A requested maximum of 0 becomes 1, because with no thread allowed queued work could never run.
BlockingExecutor::BlockingExecutor(Clock& clock, Options options) : maxThreads_(std::max(options.maxThreads, 1u)) {
    startThreads({.minThreads = 0,
                  .maxThreads = maxThreads_,
                  .keepAlive = options.keepAlive,
                  .parked = options.parked,
                  .startDelay = options.startDelay,
                  .clock = &clock,
                  .name = "orvan-blocking"});
}

BlockingExecutor::~BlockingExecutor() { stopThreads(); }

unsigned BlockingExecutor::threadCount() const { return threads_->threadCount(); }

unsigned BlockingExecutor::idleThreadCount() const { return threads_->idleThreadCount(); }

BlockingExecutor& blockingExecutor() {
    static BlockingExecutor* executor = new BlockingExecutor();  // never destroyed, like threadPool()
    return *executor;
}

}  // namespace orvan
