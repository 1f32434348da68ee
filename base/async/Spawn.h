#pragma once

// spawn(): starts a task as independent ("detached") work and returns a TaskHandle to it.
//
//   TaskHandle<int> h = spawn(loop, compute());
//   h.cancel();                       // cancels the task (its waits end with CancellationError)
//   int v = co_await h.value();       // waits for it from another task; does not cancel it
//
// Dropping every handle does not cancel the task: it runs to its end.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/Error.h"
#include "base/async/CancellationState.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"

namespace orvan {

class TaskScope;

namespace detail {

// Waits for a OnceSignal to fire. When `cancellable`, the awaiting task's cancellation ends the wait
// early with CancellationError (the signal's owner is not affected).
class SignalAwaiter {
public:
    SignalAwaiter(OnceSignal& signal, bool cancellable) noexcept : signal_(signal), cancellable_(cancellable) {}
    bool await_ready() const noexcept { return signal_.fired(); }
    template <RuntimePromise P>
    bool await_suspend(std::coroutine_handle<P> h) {
        return suspend(&h.promise(), h);
    }
    void await_resume();

private:
    struct Wait {
        WaitGate gate;
        OnceSignal::CallbackId signalCallback = 0;
        CancellationState::CallbackId cancelCallback = 0;
    };
    bool suspend(PromiseBase* promise, std::coroutine_handle<> h);

    OnceSignal& signal_;
    bool cancellable_;
    CancellationState* token_ = nullptr;
    std::shared_ptr<Wait> wait_;
};

class SpawnStateBase {
public:
    explicit SpawnStateBase(ExecutorRef executor) : executor_(std::move(executor)) {}

    CancellationState& token() noexcept { return *token_; }
    OnceSignal& doneSignal() noexcept { return done_; }
    bool isDone() const noexcept { return doneFlag_.load(std::memory_order_acquire); }
    // Blocks until done. Throws orvan::Error on a runtime worker thread or on the task's own executor.
    void waitBlocking();
    const ExecutorRef& executor() const noexcept { return executor_; }
    // The root coroutine's promise while the task runs (for TaskScope: which task is running here).
    PromiseBase* root = nullptr;

protected:
    // Called once the result is stored.
    void markDone();

private:
    ExecutorRef executor_;
    std::shared_ptr<CancellationState> token_ = std::make_shared<CancellationState>();
    std::mutex mutex_;
    std::condition_variable doneCondition_;
    std::atomic<bool> doneFlag_{false};
    OnceSignal done_;
};

template <class T>
class SpawnState : public SpawnStateBase {
public:
    using SpawnStateBase::SpawnStateBase;

    void setValue(Stored<T> v) {
        value_.emplace(std::move(v));
        markDone();
    }
    void setError(std::exception_ptr e) {
        error_ = std::move(e);
        markDone();
    }
    // Only after isDone(). A copy of the value; a move-only value is moved out (take it once).
    T result() {
        if (error_) std::rethrow_exception(error_);
        if constexpr (std::is_copy_constructible_v<T>) {
            return *value_;
        } else if constexpr (!std::is_void_v<T>) {
            if (!value_) throw Error("task result already taken");
            T value = std::move(*value_);
            value_.reset();
            return value;
        }
    }

private:
    std::optional<Stored<T>> value_;
    std::exception_ptr error_;
};

// The spawned coroutine's hold on its state: when the coroutine is freed without having finished (its
// executor closed), the handle ends with ExecutorClosedError.
template <class T>
struct SpawnedResult {
    explicit SpawnedResult(std::shared_ptr<SpawnState<T>> s) noexcept : state(std::move(s)) {}
    SpawnedResult(SpawnedResult&&) noexcept = default;
    SpawnedResult& operator=(SpawnedResult&&) = delete;
    ~SpawnedResult() {
        if (state && !state->isDone()) state->setError(std::make_exception_ptr(ExecutorClosedError()));
    }
    std::shared_ptr<SpawnState<T>> state;
};

template <class T>
DetachedTask runSpawned(SpawnedResult<T> result, Task<T> task) {
    SpawnState<T>* state = result.state.get();
    std::exception_ptr error;
    std::optional<Stored<T>> value;
    {
        Task<T> body = std::move(task);  // its frame ends before the handle reports done
        try {  // the runtime beneath attempt(): a spawned task keeps how it ended for its handle
            if constexpr (std::is_void_v<T>) {
                co_await body;
                value.emplace();
            } else {
                T v = co_await body;
                value.emplace(std::move(v));
            }
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (error) {
        state->setError(std::move(error));
    } else {
        state->setValue(std::move(*value));
    }
}

template <class T>
Task<T> awaitSpawned(std::shared_ptr<SpawnState<T>> state) {
    co_await SignalAwaiter(state->doneSignal(), true);
    co_return state->result();
}

}  // namespace detail

// A one-shot event that tasks can wait for: fire() once from any thread.
using OnceSignal = detail::OnceSignal;

// Waits until `signal` has fired. The awaiting task's cancellation ends the wait early with
// CancellationError; the signal's owner is not affected.
inline detail::SignalAwaiter waitFor(OnceSignal& signal) noexcept { return detail::SignalAwaiter(signal, true); }

// Waits until `signal` has fired, even when the awaiting task is cancelled meanwhile: for work that must be
// seen to its end (a shared fetch whose result every caller takes, a browser session only the user can end).
inline detail::SignalAwaiter waitIgnoringCancellation(OnceSignal& signal) noexcept {
    return detail::SignalAwaiter(signal, false);
}

// A shared reference to spawned work. Copyable; all copies refer to the same task.
template <class T = void>
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::SpawnState<T>> state) : state_(std::move(state)) {}

    bool valid() const noexcept { return static_cast<bool>(state_); }

    // Cancels the task: its checkCancelled() throws and its waits end with CancellationError.
    void cancel() const { state().token().cancel(); }
    bool isCancelled() const { return state().token().isCancelled(); }
    bool isDone() const { return state().isDone(); }

    // Awaitable result (a copy of the value, or the task's error; a move-only value can be taken once). If the awaiting
    // task is cancelled it stops waiting with CancellationError; the spawned task goes on.
    Task<T> value() const { return detail::awaitSpawned(shared()); }

    // Blocks the calling thread until the task ends: for tests and threads outside the runtime only.
    // Throws orvan::Error (without waiting) when called on a runtime worker thread (pool, strand, serial
    // queue, blocking executor) or on the task's own executor: it could starve or never finish.
    T wait() const {
        auto& s = state();
        if (!s.isDone()) s.waitBlocking();
        return s.result();
    }

    // Calls callback once the task has ended (right away when it already has), on the thread that
    // finished it.
    void onDone(std::function<void()> callback) const { state().doneSignal().add(std::move(callback)); }

private:
    friend class TaskScope;

    detail::SpawnState<T>& state() const {
        if (!state_) throw Error("empty TaskHandle");
        return *state_;
    }
    std::shared_ptr<detail::SpawnState<T>> shared() const {
        if (!state_) throw Error("empty TaskHandle");
        return state_;
    }
    std::shared_ptr<detail::SpawnState<T>> state_;
};

// Starts task on executor (posted, it does not run inline) with a fresh cancellation state. On a closed
// executor the handle ends at once with ExecutorClosedError.
template <class T>
TaskHandle<T> spawn(ExecutorRef executor, Task<T> task) {
    if (!executor) throw Error("spawn on an empty executor handle");
    auto state = std::make_shared<detail::SpawnState<T>>(executor);
    detail::DetachedTask root = detail::runSpawned<T>(detail::SpawnedResult<T>(state), std::move(task));
    state->root = root.promise();
    std::move(root).start(std::move(executor), &state->token());
    return TaskHandle<T>(std::move(state));
}

template <class T>
TaskHandle<T> spawn(Executor& executor, Task<T> task) {
    return spawn(executor.ref(), std::move(task));
}

// Runs task on executor and blocks the calling thread for its result: for main() and tests. Throws
// orvan::Error, starting nothing, on a runtime worker thread (see TaskHandle::wait).
template <class T>
T blockOn(Executor& executor, Task<T> task) {
    Executor::refuseBlockingWait("blockOn");
    return spawn(executor, std::move(task)).wait();
}

}  // namespace orvan
