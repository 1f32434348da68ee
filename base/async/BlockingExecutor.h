#pragma once

// BlockingExecutor: the executor for work that blocks its thread -- curl waits, file I/O, SQLite, the
// keychain, D-Bus calls. Kept apart from threadPool() (compute and Strands), so that however much
// blocking work is in flight, actors and compute still run.
//
//   co_await offload([path] { return readFile(path); });   // runs on blockingExecutor()
//
// It grows on demand: a post that finds no idle thread starts one, up to maxThreads; beyond that work
// waits in FIFO order. A thread that has been idle for keepAlive (on the executor's clock) ends. The app's
// blocking work comes in bursts (its launch, a panel opened, a save) and the app then rests for hours, so the
// default keeps a thread through a burst, not beyond: starting one again costs tens of microseconds, while a
// lingering thread keeps its stack and wakes the process once more when it ends.
// Blocking waits (blockOn, TaskHandle::wait, SerialQueue::sync) throw on its threads as on the pool's.

#include "base/async/Clock.h"
#include "base/async/ThreadPool.h"

namespace orvan {

class BlockingExecutor final : public detail::ThreadsExecutor {
public:
    struct Options {
        unsigned maxThreads = 64;
        Duration keepAlive = std::chrono::seconds(2);
        // Threads that, once started, stay parked instead of retiring.
        unsigned parked = 0;
        // How long work waits for a busy thread before another starts (zero: at once).
        Duration startDelay = Duration::zero();
    };

    // keepAlive is measured on `clock` (tests pass a ManualClock).
    BlockingExecutor(Clock& clock, Options options);
    explicit BlockingExecutor(Clock& clock = systemClock()) : BlockingExecutor(clock, Options{}) {}
    // Runs the work still queued, then ends the threads (waiting for them unless called from one).
    ~BlockingExecutor() override;

    unsigned maxThreads() const noexcept { return maxThreads_; }
    // Threads running or idle (not yet retired).
    unsigned threadCount() const;
    unsigned idleThreadCount() const;

private:
    unsigned maxThreads_;
};

// The process-wide executor for blocking work (never destroyed). offload() uses it.
BlockingExecutor& blockingExecutor();

}  // namespace orvan
