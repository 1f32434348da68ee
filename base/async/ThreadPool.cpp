#include "base/async/ThreadPool.h"

#include <algorithm>

namespace orvan {

ThreadPool::ThreadPool(unsigned threads) {
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { worker(); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
}

void ThreadPool::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);  // notify under the lock: see RunLoop
    queue_.push_back(std::move(fn));
    ready_.notify_one();
}

bool ThreadPool::isCurrent() const { return Executor::current() == this; }

void ThreadPool::worker() {
    CurrentExecutorScope scope(this);
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping and drained
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        fn();
        fn = nullptr;
        lock.lock();
    }
}

ThreadPool& threadPool() {
    static ThreadPool* pool = new ThreadPool();  // never destroyed: detached work may still run at exit
    return *pool;
}

}  // namespace orvan
