#pragma once

#include <functional>
#include <memory>

#include "base/async/Executor.h"

namespace orvan {

namespace detail {
class WorkerThreads;
struct WorkerOptions;

// An executor made of worker threads sharing one FIFO queue (ThreadPool, SerialQueue,
// BlockingExecutor). Work that throws is reported (reportFault) and the threads go on.
class ThreadsExecutor : public Executor {
public:
    void post(std::function<void()> fn) override;
    // True on work these threads run directly (not inside a Strand running on them).
    bool isCurrent() const override;
    // On one of the threads: runs queued work here (see Executor::driveWhile).
    bool driveWhile(const std::function<bool()>& keepGoing) override;
    void wake() override;

protected:
    ThreadsExecutor() = default;
    ~ThreadsExecutor() override;
    // Starts the threads: the derived constructor's one step.
    void startThreads(const WorkerOptions& options);
    // Closes the executor, runs the work still queued and ends the threads (waiting for them unless
    // called from one of them): the derived destructor's one step.
    void stopThreads() noexcept;

    std::shared_ptr<WorkerThreads> threads_;
};

}  // namespace detail

// A fixed set of worker threads sharing one FIFO queue: the executor for compute and for Strands
// (actors). Work here must not block: blocking work (curl waits, files, SQLite, keychain, D-Bus) goes
// to blockingExecutor() through offload() (Offload.h), and blocking waits (blockOn, TaskHandle::wait,
// SerialQueue::sync) throw here.
class ThreadPool final : public detail::ThreadsExecutor {
public:
    // threads == 0 picks hardware_concurrency clamped to 2..8.
    explicit ThreadPool(unsigned threads = 0);
    // Runs the work still queued, then ends the threads (waiting for them unless called from one).
    ~ThreadPool() override;

    unsigned size() const noexcept { return size_; }

private:
    unsigned size_;
};

// The process-wide pool for compute and Strands (never destroyed).
ThreadPool& threadPool();

}  // namespace orvan
