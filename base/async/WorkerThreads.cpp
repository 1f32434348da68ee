#include "base/async/WorkerThreads.h"

#include <pthread.h>

#include <thread>

namespace orvan::detail {
namespace {
// The WorkerThreads whose thread this is.
thread_local const WorkerThreads* tlsOwnThreads = nullptr;

// Every set of threads made, for waitForIdleRuntime (never destroyed: threads may end during exit).
struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<WorkerThreads>> sets;
};
Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}
}  // namespace

std::vector<std::shared_ptr<WorkerThreads>> WorkerThreads::all() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::shared_ptr<WorkerThreads>> alive;
    for (const std::weak_ptr<WorkerThreads>& weak : r.sets) {
        if (auto set = weak.lock()) alive.push_back(std::move(set));
    }
    return alive;
}

std::shared_ptr<WorkerThreads> WorkerThreads::start(Executor* identity, WorkerOptions options) {
    auto threads = std::make_shared<WorkerThreads>(identity, options);
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        std::erase_if(r.sets, [](const std::weak_ptr<WorkerThreads>& weak) { return weak.expired(); });
        r.sets.push_back(threads);
    }
    std::vector<WorkerRef> started;
    {
        std::lock_guard lock(threads->mutex_);
        for (unsigned i = 0; i < options.minThreads; ++i) started.push_back(threads->addWorkerLocked());
    }
    for (const WorkerRef& worker : started) threads->launch(worker);
    return threads;
}

WorkerThreads::WorkerRef WorkerThreads::addWorkerLocked() {
    WorkerRef worker = workers_.emplace_back(std::make_shared<Worker>());
    worker->id = nextWorkerId_++;
    ++threads_;
    ++running_;
    return worker;
}

void WorkerThreads::launch(const WorkerRef& worker) {
    try {
        // Detached: the thread holds the shared state, so it may outlive the owner (see stop()).
        std::thread([self = shared_from_this(), worker] { self->run(worker); }).detach();
    } catch (...) {
        bool none = false;
        {
            std::lock_guard lock(mutex_);
            workers_.remove(worker);
            --threads_;
            --running_;
            none = threads_ == 0;
            ended_.notify_all();
            idled_.notify_all();
        }
        if (none) throw;  // with a thread left, the work waits for it
    }
}

WorkerThreads::WorkerRef WorkerThreads::takeIdleLocked() {
    if (idleStack_.empty()) return nullptr;
    WorkerRef worker = std::move(idleStack_.back());
    idleStack_.pop_back();
    worker->listed = false;
    return worker;
}

void WorkerThreads::unlistLocked(Worker& worker) {
    if (!worker.listed) return;
    std::erase_if(idleStack_, [&worker](const WorkerRef& w) { return w.get() == &worker; });
    worker.listed = false;
}

void WorkerThreads::post(std::function<void()> fn) {
    // The thread to wake is notified, and a new thread started, once the lock is released, so that it does not
    // wake (or start) only to wait for the lock (a second switch for every hand-off); the state is held
    // meanwhile, in case the work ends the owner at once.
    const std::shared_ptr<WorkerThreads> self = shared_from_this();
    bool helpers = false;
    WorkerRef woken;
    WorkerRef started;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
        helpers = helpers_ > 0;
        woken = takeIdleLocked();
        if (queue_.size() > idle_ && threads_ < options_.maxThreads && !stopping_) {
            if (threads_ == 0 || options_.startDelay <= Duration::zero() || options_.clock == nullptr) {
                started = addWorkerLocked();
            } else if (!lateStart_) {
                std::weak_ptr<WorkerThreads> weak = weak_from_this();
                lateStart_ = options_.clock->schedule(options_.startDelay, [weak] {
                    if (auto threads = weak.lock()) threads->lateStart();
                });
            }
        }
    }
    if (started) launch(started);
    if (helpers) ready_.notify_all();
    if (woken) woken->wake.notify_one();
}

void WorkerThreads::lateStart() {
    std::vector<WorkerRef> started;
    {
        std::lock_guard lock(mutex_);
        if (!lateStart_) return;  // cancelled as it fired: the queue emptied meanwhile
        lateStart_.reset();
        for (std::size_t waiting = queue_.size(); waiting > idle_ && threads_ < options_.maxThreads && !stopping_;
             --waiting)
            started.push_back(addWorkerLocked());
    }
    for (const WorkerRef& worker : started) launch(worker);
}

void WorkerThreads::cancelLateStartLocked() {
    if (!lateStart_) return;
    options_.clock->cancelTimer(*lateStart_);
    lateStart_.reset();
}

void WorkerThreads::stop() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    cancelLateStartLocked();
    ready_.notify_all();
    for (const WorkerRef& worker : workers_) worker->wake.notify_all();
    const bool fromOwnThread = tlsOwnThreads == this;
    // From one of the threads the owner is gone once this returns: what still runs, runs as no executor.
    if (fromOwnThread) identity_ = nullptr;
    ended_.wait(lock, [this, fromOwnThread] { return running_ == (fromOwnThread ? 1u : 0u); });
    identity_ = nullptr;
}

bool WorkerThreads::runNext(std::unique_lock<std::mutex>& lock) {
    if (queue_.empty()) return false;
    std::function<void()> fn = std::move(queue_.front());
    queue_.pop_front();
    if (queue_.empty()) cancelLateStartLocked();  // a busy thread took it: no other starts
    Executor* identity = identity_;
    lock.unlock();
    runReporting(fn, identity, "a runtime thread");
    lock.lock();
    return true;
}

void WorkerThreads::run(WorkerRef me) {
    pthread_setname_np(pthread_self(), options_.name);
    markRuntimeWorkerThread();
    tlsOwnThreads = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (me->retire) break;
        if (!queue_.empty()) {
            if (me->idle) {
                me->idle = false;
                --idle_;
                unlistLocked(*me);
            }
            runNext(lock);
            continue;
        }
        if (stopping_) break;
        if (!me->idle) {  // a wake-up without work does not start a new idle stretch
            me->idle = true;
            ++idle_;
            scheduleRetirementLocked(*me);
            idled_.notify_all();
        }
        if (!me->listed) {  // idle again, or woken for work another thread took: posts may hand it work
            me->listed = true;
            idleStack_.push_back(me);
        }
        me->wake.wait(lock);
    }
    if (me->idle) --idle_;
    unlistLocked(*me);
    if (!me->retire) --threads_;
    --running_;
    workers_.remove(me);
    ended_.notify_all();
    idled_.notify_all();
}

bool WorkerThreads::waitIdle(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // Threads told to retire no longer count in threads_.
    return idled_.wait_until(lock, deadline, [this] { return running_ == 0 || (queue_.empty() && idle_ == threads_); });
}

void WorkerThreads::scheduleRetirementLocked(Worker& worker) {
    if (options_.clock == nullptr || options_.keepAlive == Duration::max() || threads_ <= keptThreads()) return;
    worker.idleSince = options_.clock->monotonicNow();
    if (worker.timerPending) return;
    worker.timerPending = true;
    std::weak_ptr<WorkerThreads> weak = weak_from_this();
    options_.clock->scheduleWithLeeway(options_.keepAlive, retirementLeeway(), [weak, id = worker.id] {
        if (auto self = weak.lock()) self->retirementDue(id);
    });
}

void WorkerThreads::retirementDue(std::uint64_t id) {
    WorkerRef worker;
    {
        std::lock_guard lock(mutex_);
        for (const WorkerRef& w : workers_)
            if (w->id == id) worker = w;
        if (!worker) return;
        worker->timerPending = false;
        // Busy now: its next idle stretch schedules again.
        if (!worker->idle || stopping_ || threads_ <= keptThreads() || !queue_.empty()) return;
        // A thread that was busy for a moment after its timer was set has been idle a little less than keepAlive:
        // within the leeway it ends now, on this wake-up, rather than on one of its own a moment later.
        const Duration idleFor = options_.clock->monotonicNow() - worker->idleSince;
        if (idleFor + retirementLeeway() < options_.keepAlive) {
            worker->timerPending = true;
            std::weak_ptr<WorkerThreads> weak = weak_from_this();
            options_.clock->scheduleWithLeeway(options_.keepAlive - idleFor, retirementLeeway(), [weak, id] {
                if (auto self = weak.lock()) self->retirementDue(id);
            });
            return;
        }
        worker->retire = true;
        worker->idle = false;
        --idle_;
        --threads_;
        unlistLocked(*worker);
    }
    worker->wake.notify_one();  // after the lock: the thread wakes to end, not to wait for the lock first
}

void WorkerThreads::help(const std::function<bool()>& keepGoing) {
    std::unique_lock lock(mutex_);
    ++helpers_;
    for (;;) {
        const std::uint64_t seen = wakeups_;  // read before keepGoing(): a wake-up after it is not missed
        lock.unlock();
        const bool go = keepGoing();
        lock.lock();
        if (!go) break;
        if (runNext(lock)) continue;
        ready_.wait(lock, [this, seen] { return !queue_.empty() || wakeups_ != seen; });
    }
    --helpers_;
}

void WorkerThreads::wake() {
    std::lock_guard lock(mutex_);
    ++wakeups_;
    if (helpers_ > 0) ready_.notify_all();
}

unsigned WorkerThreads::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

unsigned WorkerThreads::idleThreadCount() const {
    std::lock_guard lock(mutex_);
    return idle_;
}

}  // namespace orvan::detail
