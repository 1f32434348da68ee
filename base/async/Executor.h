#pragma once

#include <functional>

namespace orvan {

// Somewhere to run work: a run loop, the thread pool, a strand, a serial queue.
//
// While an executor runs a piece of work it is the thread's "current executor" (Executor::current()).
// Tasks remember the executor they run on and are always resumed there after a co_await.
class Executor {
public:
    virtual ~Executor() = default;

    // Queues fn to run later on this executor. Thread-safe. Never runs fn inline.
    virtual void post(std::function<void()> fn) = 0;

    // True when called from work this executor is running right now.
    virtual bool isCurrent() const = 0;

    // The executor running the calling thread's current piece of work, or nullptr.
    static Executor* current() noexcept;
};

// Marks `executor` as the thread's current executor for the scope's lifetime (used by executors
// while they run work; restores the previous one on exit).
class CurrentExecutorScope {
public:
    explicit CurrentExecutorScope(Executor* executor) noexcept;
    ~CurrentExecutorScope();
    CurrentExecutorScope(const CurrentExecutorScope&) = delete;
    CurrentExecutorScope& operator=(const CurrentExecutorScope&) = delete;

private:
    Executor* previous_;
};

}  // namespace orvan
