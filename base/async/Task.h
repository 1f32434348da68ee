#pragma once

// Task<T>: the runtime's lazy coroutine type, and the machinery every awaiter shares.
//
//   Task<int> answer() { co_return 42; }
//   Task<void> caller() { int v = co_await answer(); ... }
//
// A Task does nothing until it is awaited (or spawned, see Spawn.h). It is move-only and awaited once.
// A running task has a context: its current executor and its cancellation state. A child awaited by a
// parent starts on the parent's executor with the parent's cancellation state. After any co_await a
// task resumes on its own current executor: when the awaited thing finished elsewhere, the runtime
// posts the task back; when it finished on the same executor, control passes directly (symmetric
// transfer, no queueing). Exceptions escaping a task propagate to its awaiter.
//
// Coroutine rules: take coroutine parameters by value; do not write coroutine lambdas whose captures
// may dangle (a lazy task outlives the full expression that created it).
//
// The tree is built with clang 16, which handles temporaries inside a co_await expression correctly:
// `co_await offload([path] { return read(path); })` and `co_await send(Request{.url = url})` are fine.
// (Older code names such values before awaiting them, a habit from a g++ 12 miscompile; it need not
// be rewritten.)
//
// A task holds its executor through the executor's link (see Executor.h): when the executor is
// destroyed while the task waits, the task is abandoned instead of resumed on freed memory.

#include <atomic>
#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/Error.h"
#include "base/async/CancellationState.h"
#include "base/async/Executor.h"

namespace orvan {

template <class T = void>
class Task;

namespace detail {

// What every coroutine promise of the runtime carries: its context and its awaiting parent.
struct PromiseBase {
    // Where the coroutine runs and is resumed: borrowed from the awaiting parent (which outlives it) or
    // held by heldExecutor (the root of a chain, and a coroutine that moved onto a Strand).
    ExecutorLink* executor = nullptr;
    ExecutorRef heldExecutor;
    CancellationState* token = nullptr;    // owned by whoever started the root (spawn, whenAll, ...)
    std::coroutine_handle<> continuation;  // the awaiting parent, if any
    PromiseBase* parent = nullptr;

    // Moves the coroutine onto `executor` (it will be resumed there from now on).
    void moveTo(ExecutorRef target) noexcept {
        executor = target.link();
        heldExecutor = std::move(target);
    }
};

template <class P>
concept RuntimePromise = std::derived_from<P, PromiseBase>;

// The promise of the task running on this thread right now (nullptr outside tasks).
PromiseBase*& currentPromiseSlot() noexcept;

// Resumes `handle` (whose promise is `promise`) on the promise's executor: always by posting, never
// inline, unless the promise has no executor. When the executor has closed, the task is abandoned.
void scheduleResume(PromiseBase* promise, std::coroutine_handle<> handle);

// Frees the whole chain `handle` belongs to, from its root (a DetachedTask) down, without resuming it,
// and reports the fault: for a task whose executor closed while it waited. The root's guards end its
// handle (ExecutorClosedError).
void abandon(PromiseBase* promise, std::coroutine_handle<> handle) noexcept;

// Resumes inline on this thread with the task context set.
void resumeHere(PromiseBase* promise, std::coroutine_handle<> handle);

// Where a finished child goes next: straight to its parent when the parent's executor is the one
// running now, else the parent is posted to its executor.
std::coroutine_handle<> finishTo(PromiseBase& child) noexcept;

// Starts an awaited child: directly (symmetric transfer) or, after many direct transfers in one
// executor turn, by posting it. Unoptimised builds do not turn symmetric transfer into a tail call, so
// each direct transfer costs stack until the chain suspends; the bound keeps the stack flat.
std::coroutine_handle<> startChild(PromiseBase& child, std::coroutine_handle<> handle) noexcept;

// Reports a misuse that is survivable (a continuation resumed twice) through reportFault().
inline void reportMisuse(const char* what) noexcept { reportFault(what); }

// A suspension with two ways out: the awaited thing completed, or the task was cancelled. The first
// finish() wins; the coroutine is resumed (on its executor) once both a finish and the end of
// await_suspend (arm) have happened, so sources may finish from any thread at any time.
class WaitGate {
public:
    enum Outcome : int { pending = 0, completed = 1, cancelled = 2 };

    void prepare(PromiseBase* promise, std::coroutine_handle<> handle) noexcept {
        promise_ = promise;
        handle_ = handle;
    }
    // Returns whether this call decided the outcome.
    bool finish(Outcome how) noexcept {
        int expected = pending;
        if (!outcome_.compare_exchange_strong(expected, how, std::memory_order_acq_rel)) return false;
        if (gate_.fetch_sub(1, std::memory_order_acq_rel) == 1) scheduleResume(promise_, handle_);
        return true;
    }
    // The last step of await_suspend: returns whether the coroutine stays suspended (false: it was
    // already finished, resume right away).
    bool arm() noexcept { return gate_.fetch_sub(1, std::memory_order_acq_rel) != 1; }
    Outcome outcome() const noexcept { return static_cast<Outcome>(outcome_.load(std::memory_order_acquire)); }

private:
    std::atomic<int> outcome_{pending};
    std::atomic<int> gate_{2};
    PromiseBase* promise_ = nullptr;
    std::coroutine_handle<> handle_;
};

// Awaiting this yields the awaiting coroutine's promise (without really suspending).
struct CurrentPromiseAwaiter {
    PromiseBase* promise = nullptr;
    bool await_ready() const noexcept { return false; }
    template <RuntimePromise P>
    bool await_suspend(std::coroutine_handle<P> h) noexcept {
        promise = &h.promise();
        return false;
    }
    PromiseBase* await_resume() const noexcept { return promise; }
};
inline CurrentPromiseAwaiter currentPromise() noexcept { return {}; }

struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <RuntimePromise P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
        return finishTo(h.promise());
    }
    void await_resume() const noexcept {}
};

template <class T>
class TaskPromise : public PromiseBase {
public:
    Task<T> get_return_object() noexcept;
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_value(const T& value) { result_.template emplace<1>(value); }
    void return_value(T&& value) { result_.template emplace<1>(std::move(value)); }
    void unhandled_exception() noexcept { result_.template emplace<2>(std::current_exception()); }

    T take() {
        if (result_.index() == 2) std::rethrow_exception(std::get<2>(result_));
        if (result_.index() != 1) throw Error("task result already taken");
        T value = std::move(std::get<1>(result_));
        result_.template emplace<0>();
        return value;
    }

private:
    std::variant<std::monostate, T, std::exception_ptr> result_;
};

template <>
class TaskPromise<void> : public PromiseBase {
public:
    Task<void> get_return_object() noexcept;
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error_ = std::current_exception(); }
    void take() {
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    std::exception_ptr error_;
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;
    using value_type = T;

    Task() noexcept = default;
    explicit Task(Handle h) noexcept : handle_(h) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    // False for a default-constructed or moved-from task.
    bool valid() const noexcept { return static_cast<bool>(handle_); }

    class Awaiter {
    public:
        explicit Awaiter(Handle h) noexcept : handle_(h) {}
        bool await_ready() const noexcept { return !handle_ || handle_.done(); }
        template <detail::RuntimePromise P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            promise_type& child = handle_.promise();
            detail::PromiseBase& p = parent.promise();
            child.executor = p.executor;
            child.token = p.token;
            child.continuation = parent;
            child.parent = &p;
            return detail::startChild(child, handle_);
        }
        T await_resume() {
            if (!handle_) throw Error("awaited an empty task");
            return handle_.promise().take();
        }

    private:
        Handle handle_;
    };

    Awaiter operator co_await() && noexcept { return Awaiter(handle_); }
    Awaiter operator co_await() & noexcept { return Awaiter(handle_); }

private:
    Handle handle_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

// A fire-and-forget coroutine that frees itself when done: the root of spawned work and of the
// concurrent children of whenAll/whenAny. Its body must catch everything.
class DetachedTask {
public:
    class promise_type : public PromiseBase {
    public:
        DetachedTask get_return_object() noexcept {
            return DetachedTask(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }  // bodies catch everything
    };

    explicit DetachedTask(std::coroutine_handle<promise_type> h) noexcept : handle_(h) {}
    DetachedTask(DetachedTask&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    DetachedTask(const DetachedTask&) = delete;
    DetachedTask& operator=(const DetachedTask&) = delete;
    DetachedTask& operator=(DetachedTask&&) = delete;
    ~DetachedTask() {
        if (handle_) handle_.destroy();  // never started
    }

    PromiseBase* promise() const noexcept { return &handle_.promise(); }

    // Starts the coroutine by posting it to `executor` (inline when it is empty). On a closed
    // executor the coroutine is freed unstarted (its parameters' destructors see that).
    void start(ExecutorRef executor, CancellationState* token) && {
        auto h = std::exchange(handle_, nullptr);
        h.promise().moveTo(std::move(executor));
        h.promise().token = token;
        scheduleResume(&h.promise(), h);
    }

private:
    std::coroutine_handle<promise_type> handle_;
};

// The stored form of a result: void becomes std::monostate.
template <class T>
struct StoredType {
    using type = T;
};
template <>
struct StoredType<void> {
    using type = std::monostate;
};
template <class T>
using Stored = typename StoredType<T>::type;

}  // namespace detail

// co_await yieldNow(): lets other work run; the task is posted to the back of its executor's queue.
struct YieldAwaiter {
    bool await_ready() const noexcept { return false; }
    template <detail::RuntimePromise P>
    void await_suspend(std::coroutine_handle<P> h) {
        detail::scheduleResume(&h.promise(), h);
    }
    void await_resume() const noexcept {}
};
inline YieldAwaiter yieldNow() noexcept { return {}; }

// co_await currentExecutor(): the executor the calling task runs on.
struct CurrentExecutorAwaiter : detail::CurrentPromiseAwaiter {
    Executor* await_resume() const noexcept {
        return promise->executor != nullptr ? promise->executor->target() : nullptr;
    }
};
inline CurrentExecutorAwaiter currentExecutor() noexcept { return {}; }

}  // namespace orvan
