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
#include <optional>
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
    // How long work posted while every thread is busy waits for one of them before another thread starts, on
    // `clock` (zero: it starts at once). The work a busy thread runs is mostly a moment's (a task's next step), so
    // it often takes the new work itself, and no thread starts only to end again 2 s later.
    Duration startDelay = Duration::zero();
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
        bool listed = false;  // in idleStack_: a post may hand it work
        bool retire = false;  // told to end
        bool timerPending = false;
        MonotonicTime idleSince{};
        // Each thread waits on its own, so that a post, a retirement or a stop wakes only the thread it is for.
        std::condition_variable wake;
    };
    using WorkerRef = std::shared_ptr<Worker>;  // held by a notifier past the lock: the thread may end meanwhile

    // Called with the lock held: a thread's bookkeeping, before launch() starts it with the lock released (so that
    // the new thread does not start by waiting for the lock the starter still holds).
    WorkerRef addWorkerLocked();
    void launch(const WorkerRef& worker);
    void scheduleRetirementLocked(Worker& worker);
    // Threads that never retire: those started at once, or the parked ones.
    unsigned keptThreads() const { return std::max(options_.minThreads, options_.parked); }
    // How much later than keepAlive a retirement may come (and how much sooner one already due may be taken), so
    // that threads going idle close together, in this set or another, end on one wake-up of the clock.
    Duration retirementLeeway() const { return options_.keepAlive / 4; }
    void retirementDue(std::uint64_t id);
    // The start delay ran out: threads start for the work still queued.
    void lateStart();
    void cancelLateStartLocked();
    // With the lock held: takes the most recently idle thread off the idle list, to be woken for work.
    WorkerRef takeIdleLocked();
    void unlistLocked(Worker& worker);
    void run(WorkerRef me);
    // Runs the next queued work with the lock released; false when none is queued.
    bool runNext(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable ready_;  // for helpers: work, a stop or a wake-up
    std::condition_variable ended_;  // a thread ended
    std::condition_variable idled_;  // a thread went idle or ended
    std::deque<std::function<void()>> queue_;
    Executor* identity_;
    const WorkerOptions options_;
    std::list<WorkerRef> workers_;
    std::vector<WorkerRef> idleStack_;  // idle threads a post may wake, the most recently idle last
    std::uint64_t nextWorkerId_ = 1;
    unsigned threads_ = 0;  // threads not told to end
    unsigned running_ = 0;  // threads whose loop has not ended
    unsigned idle_ = 0;     // threads waiting for work
    unsigned helpers_ = 0;  // threads inside help()
    std::uint64_t wakeups_ = 0;
    std::optional<TimerId> lateStart_;  // the start delay's timer, while work waits for a busy thread
    bool stopping_ = false;
};

}  // namespace orvan::detail
