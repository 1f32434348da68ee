#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "base/Error.h"
#include "base/async/Clock.h"
#include "base/async/ThreadPool.h"

namespace orvan {

// A serial queue with its own thread: post(fn) runs fn later, in order; sync(fn) runs fn on the queue
// and waits for its result (rethrowing what fn threw). While its work runs the queue is the current
// executor, so a task on it resumes directly after an awaited child that finished on it. Work that
// throws is reported (reportFault) and the queue goes on.
//
// The destructor runs what is still queued and waits for it; destroyed from its own work, it lets the
// thread finish the queue on its own instead (like a Strand).
class SerialQueue final : public detail::ThreadsExecutor {
public:
    SerialQueue();
    // A queue whose thread tools show as `name` (at most 15 bytes; a literal, kept by the queue).
    explicit SerialQueue(const char* name);
    // A queue whose thread ends after `keepAlive` without work (on `clock`) and comes back with the next
    // work: for queues that are seldom busy. Work still runs one at a time and in order, though not always
    // on the same thread.
    SerialQueue(Duration keepAlive, Clock& clock);
    ~SerialQueue() override;

    // The queue's threads now: 0 or 1.
    unsigned threadCount() const;

    // Blocks until fn has run on the queue. Throws orvan::Error, running nothing, when called from the
    // queue's own thread (it would wait for itself forever) or from another runtime worker thread.
    template <class F>
    std::invoke_result_t<F&> sync(F fn) {
        using R = std::invoke_result_t<F&>;
        if (isCurrent()) throw Error("SerialQueue::sync called on its own queue");
        Executor::refuseBlockingWait("SerialQueue::sync");
        auto job = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        std::future<R> result = job->get_future();
        post([job] { (*job)(); });
        return result.get();
    }
};

}  // namespace orvan
