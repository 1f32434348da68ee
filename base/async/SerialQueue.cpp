#include "base/async/SerialQueue.h"

namespace orvan {

SerialQueue::SerialQueue() {
    thread_ = std::thread([this] { loop(); });
    threadId_ = thread_.get_id();
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    thread_.join();
}

void SerialQueue::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);  // notify under the lock: see RunLoop
    queue_.push_back(std::move(fn));
    ready_.notify_one();
}

bool SerialQueue::isCurrent() const { return Executor::current() == this; }

void SerialQueue::loop() {
    CurrentExecutorScope scope(this);
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        fn();
        fn = nullptr;
        lock.lock();
    }
}

}  // namespace orvan
