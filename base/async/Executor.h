#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "base/Error.h"

namespace orvan {

class Executor;

// The error a task's handle ends with when the task could not go on because its executor had closed
// (it was destroyed while the task waited): the task's frames are freed without running further.
class ExecutorClosedError : public Error {
public:
    ExecutorClosedError() : Error("executor closed") {}
};

// Where the runtime reports survivable faults: work posted to a closed executor, work on a Strand that
// threw, a continuation resumed twice. The default writes a line to standard error; the app routes it
// to its log. Thread-safe; the reporter must be callable from any thread.
using FaultReporter = void (*)(const char* what);
void setFaultReporter(FaultReporter reporter) noexcept;
void reportFault(const char* what) noexcept;

namespace detail {

// The part of an executor that outlives it: tasks and handles point here, never at the executor.
// Once closed it refuses work. Reference-counted (see ExecutorRef).
class ExecutorLink {
public:
    explicit ExecutorLink(Executor* target) noexcept : target_(target) {}
    ExecutorLink(const ExecutorLink&) = delete;
    ExecutorLink& operator=(const ExecutorLink&) = delete;

    // Posts fn to the executor; false (fn untouched) once closed.
    bool post(std::function<void()>& fn);
    // Calls the executor's wake(); false once closed.
    bool wake();
    // Refuses all later posts and waits for posts in flight to end. Idempotent.
    void close() noexcept;
    bool closed() const noexcept { return (state_.load(std::memory_order_acquire) & closedBit) != 0; }
    // For identity only: the executor may be gone once the link is closed.
    Executor* target() const noexcept { return target_; }

    void retain() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

private:
    // Counts a use of the executor in flight; false when closed.
    bool enter() noexcept;
    void leave() noexcept { state_.fetch_sub(1, std::memory_order_release); }
    // Runs f while the executor cannot finish closing; false (f not run) once closed.
    template <class F>
    bool use(F&& f) {
        if (!enter()) return false;
        struct Leave {
            ExecutorLink* link;
            ~Leave() { link->leave(); }
        } leave{this};
        f();
        return true;
    }

    static constexpr std::uint32_t closedBit = 1u << 31;
    Executor* const target_;
    std::atomic<std::uint32_t> state_{0};  // closedBit | posts in flight
    std::atomic<std::uint32_t> refs_{1};
};

// The link of the executor running the calling thread's current piece of work, or nullptr.
ExecutorLink* currentLink() noexcept;

// Marks the calling thread as one of the runtime's own worker threads (pools, serial queues, the
// blocking executor) for its lifetime.
void markRuntimeWorkerThread() noexcept;

// Runs fn with `executor` as the current executor, then clears fn. What fn throws is reported
// ("work on <where> threw: ...") and goes no further: an executor goes on with its next work.
void runReporting(std::function<void()>& fn, Executor* executor, const char* where) noexcept;

}  // namespace detail

// A shared handle to an executor. It stays valid after the executor is destroyed: from then on post()
// refuses the work (drops it, reports it and returns false). Copyable, thread-safe.
//
//   ExecutorRef loop = runLoop.ref();
//   if (!loop.post([] { ... })) { /* the loop is gone */ }
class ExecutorRef {
public:
    ExecutorRef() noexcept = default;
    explicit ExecutorRef(Executor& executor) noexcept;
    ExecutorRef(const ExecutorRef& other) noexcept : link_(other.link_) {
        if (link_ != nullptr) link_->retain();
    }
    ExecutorRef(ExecutorRef&& other) noexcept : link_(other.link_) { other.link_ = nullptr; }
    ExecutorRef& operator=(ExecutorRef other) noexcept {
        std::swap(link_, other.link_);
        return *this;
    }
    ~ExecutorRef() {
        if (link_ != nullptr) link_->release();
    }

    // Posts fn to the executor. Returns false, dropping fn and reporting the fault, once it has closed.
    bool post(std::function<void()> fn) const;
    // Whether the executor has closed (been destroyed). False for an empty handle.
    bool isClosed() const noexcept { return link_ != nullptr && link_->closed(); }
    // True when called from work the executor is running right now.
    bool isCurrent() const noexcept { return link_ != nullptr && detail::currentLink() == link_; }
    explicit operator bool() const noexcept { return link_ != nullptr; }
    bool operator==(const ExecutorRef& other) const noexcept { return link_ == other.link_; }

    // The executor itself, for identity; it may be gone once isClosed().
    Executor* get() const noexcept { return link_ != nullptr ? link_->target() : nullptr; }
    detail::ExecutorLink* link() const noexcept { return link_; }
    // Takes a reference of its own to `link` (null gives an empty handle).
    static ExecutorRef to(detail::ExecutorLink* link) noexcept;

private:
    detail::ExecutorLink* link_ = nullptr;
};

// Somewhere to run work: a run loop, the thread pool, the blocking executor, a strand, a serial queue.
//
// While an executor runs a piece of work it is the thread's "current executor" (Executor::current()).
// Tasks hold their executor through its link (ExecutorRef), never by a raw pointer, and are always
// resumed there after a co_await. When an executor is destroyed its link closes: a task that would
// resume on it afterwards is abandoned (its frames freed, its handle ended with ExecutorClosedError)
// and the fault reported.
class Executor {
public:
    Executor();
    virtual ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Queues fn to run later on this executor. Thread-safe. Never runs fn inline.
    virtual void post(std::function<void()> fn) = 0;

    // True when called from work this executor is running right now.
    virtual bool isCurrent() const = 0;

    // For a thread that has to wait for tasks that may need this executor (TaskScope's destructor):
    // runs this executor's queued work on the calling thread while keepGoing() holds, waiting for more
    // when none is queued; a wake() makes it look at keepGoing() again. Returns false at once, running
    // nothing, when this thread cannot run the executor's work (another thread drives it).
    virtual bool driveWhile(const std::function<bool()>& keepGoing);
    // Wakes a driveWhile waiting for work (posting a no-op is enough; that is the default).
    virtual void wake();

    // A hint from work that has just handed something to another thread whose answer will likely be posted
    // here within `window` (a request to a server that answered the last one that fast): an executor whose
    // thread would otherwise go to sleep may watch its queue until then instead, so the answer costs no
    // wake-up. It never watches past the window, and without hints it never watches. Default: ignored.
    virtual void expectWorkWithin(std::chrono::microseconds window) { (void)window; }

    // A shared handle to this executor (it outlives the executor).
    ExecutorRef ref() const noexcept { return ExecutorRef::to(link_); }
    detail::ExecutorLink* link() const noexcept { return link_; }

    // The executor running the calling thread's current piece of work, or nullptr.
    static Executor* current() noexcept;
    // True on the runtime's own worker threads (pools, serial queues, the blocking executor), where
    // blocking waits are refused.
    static bool onRuntimeWorkerThread() noexcept;
    // Throws orvan::Error naming `what` when called on a runtime worker thread (see above).
    static void refuseBlockingWait(const char* what);

protected:
    // Closes the link: later posts through handles are refused; posts in flight are waited for. The
    // first thing a concrete executor's destructor does (the base destructor is too late: the
    // executor's queue is gone by then).
    void close() noexcept { link_->close(); }

private:
    detail::ExecutorLink* link_;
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
    detail::ExecutorLink* previousLink_;
};

}  // namespace orvan
