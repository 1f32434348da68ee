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
    std::lock_guard lock(threads->mutex_);
    for (unsigned i = 0; i < options.minThreads; ++i) threads->startThread();
    return threads;
}

void WorkerThreads::startThread() {
    Worker& worker = workers_.emplace_back();
    worker.id = nextWorkerId_++;
    ++threads_;
    ++running_;
    try {
        // Detached: the thread holds the shared state, so it may outlive the owner (see stop()).
        std::thread([self = shared_from_this(), me = &worker] { self->run(me); }).detach();
    } catch (...) {
        workers_.pop_back();
        --threads_;
        --running_;
        if (threads_ == 0) throw;  // with a thread left, the work waits for it
    }
}

void WorkerThreads::post(std::function<void()> fn) {
    // Notified once the lock is released, so that the woken thread does not wake only to wait for the lock (a
    // second switch for every hand-off); the state is held meanwhile, in case the work ends the owner at once.
    const std::shared_ptr<WorkerThreads> self = shared_from_this();
    bool all = false;
    bool one = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
        all = helpers_ > 0;
        one = !all && idle_ > 0;
        if (queue_.size() > idle_ && threads_ < options_.maxThreads && !stopping_) startThread();
    }
    if (all) {
        ready_.notify_all();
    } else if (one) {
        ready_.notify_one();
    }
}

void WorkerThreads::stop() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    ready_.notify_all();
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
    Executor* identity = identity_;
    lock.unlock();
    runReporting(fn, identity, "a runtime thread");
    lock.lock();
    return true;
}

void WorkerThreads::run(Worker* me) {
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
            }
            runNext(lock);
            continue;
        }
        if (stopping_) break;
        if (!me->idle) {  // a wake-up without work does not start a new idle stretch
            me->idle = true;
            ++idle_;
            scheduleRetirement(*me);
            idled_.notify_all();
        }
        ready_.wait(lock);
    }
    if (me->idle) --idle_;
    if (!me->retire) --threads_;
    --running_;
    workers_.remove_if([me](const Worker& w) { return &w == me; });
    ended_.notify_all();
    idled_.notify_all();
}

bool WorkerThreads::waitIdle(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // Threads told to retire no longer count in threads_.
    return idled_.wait_until(lock, deadline, [this] { return running_ == 0 || (queue_.empty() && idle_ == threads_); });
}

void WorkerThreads::scheduleRetirement(Worker& worker) {
    if (options_.clock == nullptr || options_.keepAlive == Duration::max() || threads_ <= keptThreads()) return;
    worker.idleSince = options_.clock->monotonicNow();
    if (worker.timerPending) return;
    worker.timerPending = true;
    std::weak_ptr<WorkerThreads> weak = weak_from_this();
    options_.clock->schedule(options_.keepAlive, [weak, id = worker.id] {
        if (auto self = weak.lock()) self->retirementDue(id);
    });
}

void WorkerThreads::retirementDue(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    Worker* worker = nullptr;
    for (Worker& w : workers_)
        if (w.id == id) worker = &w;
    if (worker == nullptr) return;
    worker->timerPending = false;
    // Busy now: its next idle stretch schedules again.
    if (!worker->idle || stopping_ || threads_ <= keptThreads() || !queue_.empty()) return;
    const Duration idleFor = options_.clock->monotonicNow() - worker->idleSince;
    if (idleFor < options_.keepAlive) {
        worker->timerPending = true;
        std::weak_ptr<WorkerThreads> weak = weak_from_this();
        options_.clock->schedule(options_.keepAlive - idleFor, [weak, id] {
            if (auto self = weak.lock()) self->retirementDue(id);
        });
        return;
    }
    worker->retire = true;
    worker->idle = false;
    --idle_;
    --threads_;
    ready_.notify_all();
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
