#include "base/async/ThreadPool.h"

#include <algorithm>
#include <thread>

#include "base/async/WorkerThreads.h"

namespace orvan {
namespace detail {

ThreadsExecutor::~ThreadsExecutor() = default;

void ThreadsExecutor::startThreads(const WorkerOptions& options) { threads_ = WorkerThreads::start(this, options); }

void ThreadsExecutor::stopThreads() noexcept {
    close();
    threads_->stop();
}

void ThreadsExecutor::post(std::function<void()> fn) { threads_->post(std::move(fn)); }

bool ThreadsExecutor::isCurrent() const { return Executor::current() == this; }

bool ThreadsExecutor::driveWhile(const std::function<bool()>& keepGoing) {
    if (!isCurrent()) return false;
    threads_->help(keepGoing);
    return true;
}

void ThreadsExecutor::wake() { threads_->wake(); }

}  // namespace detail

ThreadPool::ThreadPool(unsigned threads)
    : size_(threads != 0 ? threads : std::clamp(std::thread::hardware_concurrency(), 2u, 8u)) {
    // Threads start with work, up to size_, and end 2 s idle (as the blocking executor's), but one: the app's steps
    // at rest (the access check, folder work's idle round) hop through the pool every 30 s, and a thread started
    // and ended for each costs two wake-ups more than one that waits for them (its end, and the clock's and its
    // own wake-up to end it).
    startThreads({.minThreads = 0,
                  .maxThreads = size_,
                  .keepAlive = std::chrono::seconds(2),
                  .parked = 1,
                  // When two hand-offs meet (a step's timer and the loop's work at once), the second waits for the
                  // busy thread up to 1 ms instead of starting one that ends 2 s later.
                  .startDelay = std::chrono::milliseconds(1),
                  .clock = &systemClock(),
                  .name = "orvan-pool"});
}

ThreadPool::~ThreadPool() { stopThreads(); }

ThreadPool& threadPool() {
    static ThreadPool* pool = new ThreadPool();  // never destroyed: detached work may still run at exit
    return *pool;
}

}  // namespace orvan
