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
    // Threads start with work, up to size_, and end 2 s idle (as the blocking executor's): a program at rest
    // holds none. (A parked thread would save the start and end of one thread per step at rest, but a second
    // thread still starts whenever two hand-offs meet, so it buys little for a thread held for good.)
    startThreads({.minThreads = 0,
                  .maxThreads = size_,
                  .keepAlive = std::chrono::seconds(2),
                  .clock = &systemClock(),
                  .name = "orvan-pool"});
}

ThreadPool::~ThreadPool() { stopThreads(); }

ThreadPool& threadPool() {
    static ThreadPool* pool = new ThreadPool();  // never destroyed: detached work may still run at exit
    return *pool;
}

}  // namespace orvan
