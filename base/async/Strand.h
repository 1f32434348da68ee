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
// Tasks hold the strand through its link: when it is destroyed while a task inside waits, the task is
// abandoned rather than resumed (owners keep their tasks in a TaskScope, or live in a shared_ptr their
// tasks hold, so that this does not happen). Destroying it from work it is running is allowed: what is
// queued still runs, as no executor. Work that throws is reported (reportFault); the strand goes on.
class Strand final : public Executor {
public:
    explicit Strand(Executor& target = threadPool());
    ~Strand() override;

    void post(std::function<void()> fn) override;
    bool isCurrent() const override;
    // Inside the strand's own work: runs its queued work here. Elsewhere: drives the target.
    bool driveWhile(const std::function<bool()>& keepGoing) override;
    void wake() override;

    class EnterAwaiter {
    public:
        explicit EnterAwaiter(Strand& strand) noexcept : strand_(strand) {}
        bool await_ready() const noexcept { return false; }
        template <detail::RuntimePromise P>
        bool await_suspend(std::coroutine_handle<P> h) {
            detail::PromiseBase& p = h.promise();
            if (p.executor == strand_.link() && strand_.isCurrent()) return false;  // already inside
            p.moveTo(strand_.ref());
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
