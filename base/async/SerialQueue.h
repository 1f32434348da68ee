#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "base/Error.h"
#include "base/async/Executor.h"
#include "base/async/ThreadPool.h"

namespace orvan {

// A serial queue with its own thread: post(fn) runs fn later, in order; sync(fn) runs fn on the queue
// and waits for its result (rethrowing what fn threw). The destructor runs what is still queued.
class SerialQueue final : public Executor {
public:
    SerialQueue() = default;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> fn) override;
    bool isCurrent() const override;

    // Blocks until fn has run on the queue. Throws orvan::Error when called from the queue's own
    // thread (it would wait for itself forever).
    template <class F>
    std::invoke_result_t<F&> sync(F fn) {
        using R = std::invoke_result_t<F&>;
        if (worker_.isCurrent()) throw Error("SerialQueue::sync called on its own queue");
        auto job = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        std::future<R> result = job->get_future();
        post([job] { (*job)(); });
        return result.get();
    }

private:
    // One worker thread keeps the jobs in order; its destructor runs what is still queued.
    ThreadPool worker_{1};
};

}  // namespace orvan
