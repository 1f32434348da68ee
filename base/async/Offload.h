#pragma once

// co_await offload(fn): runs blocking work on blockingExecutor() and resumes the calling task on its own
// executor with fn's result (or exception). If the calling task is cancelled before fn starts, fn is
// skipped and CancellationError is thrown; once fn has started the task waits for it to end (fn may
// use the caller's locals). Either way fn and its captures are destroyed before the task resumes.
//
// Which executor for what:
//   blockingExecutor()  work that blocks a thread: curl waits, file I/O, SQLite, keychain, D-Bus. Reach
//                       it through offload(fn); it grows on demand, so blocking work never starves the
//                       pool.
//   threadPool()        compute and the Strands of actors. Never block there (blocking waits throw).
//   a Strand            an actor's state: `co_await strand.enter()` at every entry point.
//   RunLoop::main()     main-thread state (models, views).
//   a SerialQueue       a thread of its own for work that must stay on one thread, in order.

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include "base/Error.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Task.h"

namespace orvan {

namespace detail {

template <class F>
struct OffloadJob {
    using R = std::invoke_result_t<F&>;
    explicit OffloadJob(F f) : fn(std::move(f)) {}

    enum Phase : int { idle = 0, started = 1, skipped = 2 };

    void run() {
        int expected = idle;
        if (!phase.compare_exchange_strong(expected, started, std::memory_order_acq_rel)) return;
        try {  // a function run on a thread, not a task to await
            if constexpr (std::is_void_v<R>) {
                (*fn)();
                value.emplace();
            } else {
                value.emplace((*fn)());
            }
        } catch (...) {
            error = std::current_exception();
        }
        fn.reset();  // the captures go before the caller resumes (they may refer to its locals)
        gate.finish(WaitGate::completed);
    }

    // From the cancellation callback: true when fn had not started (it never will; it is destroyed).
    bool skip() {
        int expected = idle;
        if (!phase.compare_exchange_strong(expected, skipped, std::memory_order_acq_rel)) return false;
        fn.reset();
        return true;
    }

    std::optional<F> fn;
    WaitGate gate;
    std::atomic<int> phase{idle};
    CancellationState::CallbackId cancelCallback = 0;
    std::optional<Stored<R>> value;
    std::exception_ptr error;
};

template <class F>
class OffloadAwaiter {
public:
    using Job = OffloadJob<F>;
    using R = typename Job::R;

    OffloadAwaiter(Executor& target, F fn) : target_(target), job_(std::make_shared<Job>(std::move(fn))) {}

    bool await_ready() const noexcept { return false; }
    template <RuntimePromise P>
    bool await_suspend(std::coroutine_handle<P> h) {
        job_->gate.prepare(&h.promise(), h);
        if (h.promise().token != nullptr) {
            token_ = h.promise().token;
            std::shared_ptr<Job> job = job_;
            job_->cancelCallback = token_->addCallback([job] {
                if (job->skip()) job->gate.finish(WaitGate::cancelled);
            });
        }
        if (job_->phase.load(std::memory_order_acquire) == Job::idle) {
            std::shared_ptr<Job> job = job_;
            target_.post([job] { job->run(); });
        }
        return job_->gate.arm();
    }
    R await_resume() {
        if (token_ != nullptr) token_->removeCallback(job_->cancelCallback);
        if (job_->gate.outcome() == WaitGate::cancelled) throw CancellationError();
        if (job_->error) std::rethrow_exception(job_->error);
        if constexpr (!std::is_void_v<R>) return std::move(*job_->value);
    }

private:
    Executor& target_;
    std::shared_ptr<Job> job_;
    CancellationState* token_ = nullptr;
};

}  // namespace detail

// Runs fn on `executor` (a pool or queue, not the caller's own) and resumes on the caller's executor.
template <class F>
Task<std::invoke_result_t<F&>> offload(Executor& executor, F fn) {
    co_return co_await detail::OffloadAwaiter<F>(executor, std::move(fn));
}

// Runs fn on blockingExecutor() and resumes on the caller's executor.
template <class F>
Task<std::invoke_result_t<F&>> offload(F fn) {
    return offload<F>(blockingExecutor(), std::move(fn));
}

}  // namespace orvan
