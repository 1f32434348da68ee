#pragma once

// The threads behind ThreadPool, SerialQueue and BlockingExecutor (internal to the runtime).

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/Executor.h"

namespace orvan::detail {

struct WorkerOptions {
    unsigned minThreads = 1;  // started at once; they never retire
    unsigned maxThreads = 1;  // more start on demand, up to this many
    // How long a thread above minThreads may stay idle before it ends, on `clock` (none: never).
    Duration keepAlive = Duration::max();
    // Threads that, once started, stay parked on an untimed wait instead of retiring (the next work finds them
    // awake without a timer waking anything meanwhile).
    unsigned parked = 0;
    Clock* clock = nullptr;
    // The threads' name as tools show it (at most 15 bytes).
    const char* name = "orvan-worker";
};

// Threads sharing one FIFO queue; while a thread runs work, `identity` is its current executor. The
// state is shared with the threads, so the owning executor may be destroyed from one of them.
class WorkerThreads : public std::enable_shared_from_this<WorkerThreads> {
public:
    static std::shared_ptr<WorkerThreads> start(Executor* identity, WorkerOptions options);

    WorkerThreads(Executor* identity, WorkerOptions options) : identity_(identity), options_(options) {}
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    void post(std::function<void()> fn);
    // The owner is going away: the threads run what is queued, then end. Waits for them, except for
    // the calling thread when it is one of them (it ends once its current work returns).
    void stop();

    // For Executor::driveWhile on one of the threads: runs queued work here while keepGoing() holds.
    void help(const std::function<bool()>& keepGoing);
    void wake();

    unsigned threadCount() const;
    unsigned idleThreadCount() const;

    // Waits until no work is queued or running here, or `deadline` passes (false then). A stopped set counts
    // as idle.
    bool waitIdle(std::chrono::steady_clock::time_point deadline);
    // Every set of threads alive in the process.
    static std::vector<std::shared_ptr<WorkerThreads>> all();

private:
    struct Worker {
        std::uint64_t id = 0;
        bool idle = false;    // counted in idle_
        bool retire = false;  // told to end
        bool timerPending = false;
        MonotonicTime idleSince{};
    };

    // Called with the lock held.
    void startThread();
    void scheduleRetirement(Worker& worker);
    // Threads that never retire: those started at once, or the parked ones.
    unsigned keptThreads() const { return std::max(options_.minThreads, options_.parked); }
    void retirementDue(std::uint64_t id);
    void run(Worker* me);
    // Runs the next queued work with the lock released; false when none is queued.
    bool runNext(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable ready_;  // work, a stop, a retirement or a wake-up
    std::condition_variable ended_;  // a thread ended
    std::condition_variable idled_;  // a thread went idle or ended
    std::deque<std::function<void()>> queue_;
    Executor* identity_;
    const WorkerOptions options_;
    std::list<Worker> workers_;
    std::uint64_t nextWorkerId_ = 1;
    unsigned threads_ = 0;  // threads not told to end
    unsigned running_ = 0;  // threads whose loop has not ended
    unsigned idle_ = 0;     // threads waiting for work
    unsigned helpers_ = 0;  // threads inside help()
    std::uint64_t wakeups_ = 0;
    bool stopping_ = false;
};

}  // namespace orvan::detail
