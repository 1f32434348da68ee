#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

#include "base/Error.h"
#include "base/async/Executor.h"

namespace orvan {

// A serial queue with its own thread: post(fn) runs fn later, in order; sync(fn) runs fn on the queue
// and waits for its result (rethrowing what fn threw). The destructor runs what is still queued.
class SerialQueue final : public Executor {
public:
    SerialQueue();
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> fn) override;
    bool isCurrent() const override;

    // Blocks until fn has run on the queue. Throws orvan::Error when called from the queue's own
    // thread (it would wait for itself forever).
    template <class F>
    std::invoke_result_t<F&> sync(F fn) {
        using R = std::invoke_result_t<F&>;
        if (std::this_thread::get_id() == threadId_) throw Error("SerialQueue::sync called on its own queue");
        auto job = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        std::future<R> result = job->get_future();
        post([job] { (*job)(); });
        return result.get();
    }

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace orvan
