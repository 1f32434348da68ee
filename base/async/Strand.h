#pragma once

#include <coroutine>
#include <functional>
#include <memory>

#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/ThreadPool.h"

namespace orvan {

// Runs posted work one piece at a time, in order, on top of another executor (the thread pool by
// default): the serial executor of an actor-like class.
//
//   class Store {
//       Strand strand_;
//       Task<int> count() { co_await strand_.enter(); ... }  // runs on the strand from here on
//   };
//
// `co_await strand.enter()` moves the calling task onto the strand: the task's current executor is the
// strand until that coroutine returns; its awaiting parent then resumes on its own executor. Like an
// actor, the strand is re-entrant at awaits: while a task inside it is suspended, other work runs.
//
// The strand must outlive the tasks that entered it (owners of a Strand live in a shared_ptr that their
// tasks hold). Destroying it from work it is running is allowed.
class Strand final : public Executor {
public:
    explicit Strand(Executor& target = threadPool());
    ~Strand() override;
    Strand(const Strand&) = delete;
    Strand& operator=(const Strand&) = delete;

    void post(std::function<void()> fn) override;
    bool isCurrent() const override;

    class EnterAwaiter {
    public:
        explicit EnterAwaiter(Strand& strand) noexcept : strand_(strand) {}
        bool await_ready() const noexcept { return false; }
        template <detail::RuntimePromise P>
        bool await_suspend(std::coroutine_handle<P> h) {
            detail::PromiseBase& p = h.promise();
            if (p.executor == &strand_ && strand_.isCurrent()) return false;  // already inside
            p.executor = &strand_;
            detail::scheduleResume(&p, h);
            return true;
        }
        void await_resume() const noexcept {}

    private:
        Strand& strand_;
    };

    // co_await strand.enter(): continue the calling task on this strand.
    EnterAwaiter enter() noexcept { return EnterAwaiter(*this); }

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace orvan
