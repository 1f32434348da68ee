#include "base/async/RunLoop.h"

#include "base/async/BlockingGuard.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace orvan {

namespace {

std::int64_t steadyNanoseconds(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

}  // namespace

struct RunLoop::Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::function<void()>> queue;  // swapped with the loop's batch buffer: both are reused
    std::atomic<bool> hasWork{false};          // queue is not empty (read without the lock)
    unsigned waiting = 0;                      // threads waiting on `ready`
    std::atomic<std::uint64_t> wakeups{0};     // changed under the lock; read without it while watching
    // Until when (steady clock, nanoseconds since its epoch) the loop's thread watches the queue before it
    // sleeps: the latest window hinted by expectWorkWithin.
    std::atomic<std::int64_t> watchUntil{0};
    std::atomic<std::uint64_t> sleeps{0};    // times the loop's thread went to sleep for want of work
    std::atomic<bool> stopRequested{false};  // changed under the lock; read without it while watching
    // Pending postAfter work by loop id: the clock's timer id and the work.
    std::unordered_map<TimerId, std::pair<TimerId, std::function<void()>>> timers;
    TimerId nextTimer = 1;
    std::atomic<std::thread::id> owner{};
    std::shared_ptr<const std::function<void()>> wakeHandler;
    // The owner thread's guard, set on its first drive (only the owner touches it) and released with the loop.
    std::unique_ptr<detail::LoopThreadMark> guard;

    void push(std::function<void()> fn) {
        std::shared_ptr<const std::function<void()>> wake;
        {
            // Notify under the lock: once the loop sees the work it may finish and be destroyed, so the
            // poster must be done with the condition variable by then.
            std::lock_guard lock(mutex);
            queue.push_back(std::move(fn));
            hasWork.store(true, std::memory_order_relaxed);
            if (waiting > 0) ready.notify_all();
            wake = wakeHandler;
        }
        if (wake) (*wake)();
    }

    void wake() {
        std::lock_guard lock(mutex);
        ++wakeups;
        if (waiting > 0) ready.notify_all();
    }

    // Waits (lock held) until `done`, counting as a waiter.
    template <class Predicate>
    void wait(std::unique_lock<std::mutex>& lock, Predicate done) {
        if (done()) return;
        ++waiting;
        sleeps.fetch_add(1, std::memory_order_relaxed);
        ready.wait(lock, done);
        --waiting;
    }

    // Returns once work is queued, a wake-up other than `seen` or a stop came, or the hinted window has passed,
    // yielding meanwhile; at once without a hint.
    void watch(std::uint64_t seen) const {
        const std::int64_t until = watchUntil.load(std::memory_order_relaxed);
        if (until == 0) return;
        while (!hasWork.load(std::memory_order_acquire) && wakeups.load(std::memory_order_relaxed) == seen &&
               !stopRequested.load(std::memory_order_relaxed) &&
               steadyNanoseconds(std::chrono::steady_clock::now()) < until) {
            std::this_thread::yield();
        }
    }

    void runTimer(TimerId id) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex);
            auto it = timers.find(id);
            if (it == timers.end()) return;  // cancelled after it fell due
            fn = std::move(it->second.second);
            timers.erase(it);
        }
        fn();
    }
};

RunLoop::RunLoop(Clock& clock) : clock_(clock), shared_(std::make_shared<Shared>()) {}

RunLoop::~RunLoop() {
    close();
    shared_->guard.reset();
    std::vector<TimerId> clockTimers;
    {
        std::lock_guard lock(shared_->mutex);
        for (auto& [id, entry] : shared_->timers) clockTimers.push_back(entry.first);
        shared_->timers.clear();
    }
    for (TimerId t : clockTimers) clock_.cancelTimer(t);
}

void RunLoop::post(std::function<void()> fn) { shared_->push(std::move(fn)); }

void RunLoop::wake() { shared_->wake(); }

void RunLoop::expectWorkWithin(std::chrono::microseconds window) {
    if (window <= std::chrono::microseconds::zero()) return;
    const std::int64_t until = steadyNanoseconds(std::chrono::steady_clock::now() + window);
    std::int64_t current = shared_->watchUntil.load(std::memory_order_relaxed);
    while (current < until && !shared_->watchUntil.compare_exchange_weak(current, until, std::memory_order_relaxed)) {}
}

bool RunLoop::watchForWork() {
    shared_->watch(shared_->wakeups.load(std::memory_order_relaxed));
    return shared_->hasWork.load(std::memory_order_acquire);
}

std::uint64_t RunLoop::sleeps() const { return shared_->sleeps.load(std::memory_order_relaxed); }

std::function<void()> RunLoop::wakeUpCallback() const {
    return [weak = std::weak_ptr<Shared>(shared_)] {
        if (auto shared = weak.lock()) shared->wake();
    };
}

bool RunLoop::isCurrent() const { return Executor::current() == this; }

TimerId RunLoop::postAfter(Duration delay, std::function<void()> fn) {
    TimerId id;
    {
        std::lock_guard lock(shared_->mutex);
        id = shared_->nextTimer++;
        shared_->timers.emplace(id, std::make_pair(TimerId{0}, std::move(fn)));
    }
    std::weak_ptr<Shared> weak = shared_;
    const TimerId clockId = clock_.schedule(delay, [weak, id] {
        if (auto shared = weak.lock()) {
            Shared* s = shared.get();
            s->push([s, id] { s->runTimer(id); });
        }
    });
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->timers.find(id);
    if (it != shared_->timers.end()) it->second.first = clockId;
    return id;
}

bool RunLoop::cancel(TimerId id) {
    TimerId clockId = 0;
    std::function<void()> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        auto it = shared_->timers.find(id);
        if (it == shared_->timers.end()) return false;
        clockId = it->second.first;
        dropped = std::move(it->second.second);
        shared_->timers.erase(it);
    }
    if (clockId != 0) clock_.cancelTimer(clockId);
    return true;
}

void RunLoop::claim() const {
    if (shared_->owner.load(std::memory_order_relaxed) == std::thread::id{}) {
        std::thread::id none{};
        shared_->owner.compare_exchange_strong(none, std::this_thread::get_id());
    }
    // From its first drive on, the owner's thread refuses blocking calls (base/async/BlockingGuard.h).
    if (shared_->guard == nullptr && shared_->owner.load(std::memory_order_relaxed) == std::this_thread::get_id())
        shared_->guard = detail::markLoopThread();
}

std::size_t RunLoop::runBatch() {
    if (next_ == batch_.size()) {
        if (!shared_->hasWork.load(std::memory_order_acquire)) return 0;
        batch_.clear();
        next_ = 0;
        std::lock_guard lock(shared_->mutex);
        batch_.swap(shared_->queue);
        shared_->hasWork.store(false, std::memory_order_relaxed);
    }
    std::size_t count = 0;
    while (next_ < batch_.size()) {
        // Moved out first: work may drive the loop again (nested), which goes on with this batch.
        std::function<void()> fn = std::move(batch_[next_++]);
        fn();  // when it throws, the rest of the batch stays first in line
        ++count;
    }
    return count;
}

std::size_t RunLoop::runUntilIdle() {
    claim();
    CurrentExecutorScope scope(this);
    std::size_t count = 0;
    while (const std::size_t ran = runBatch()) count += ran;
    return count;
}

void RunLoop::runWhile(const std::function<bool()>& keepGoing) {
    claim();
    CurrentExecutorScope scope(this);
    for (;;) {
        std::uint64_t seen = 0;  // read before keepGoing(): a wake-up after it is not missed
        {
            std::lock_guard lock(shared_->mutex);
            seen = shared_->wakeups;
        }
        runBatch();
        if (!keepGoing()) return;
        if (next_ < batch_.size()) continue;
        shared_->watch(seen);
        std::unique_lock lock(shared_->mutex);
        shared_->wait(lock, [this, seen] { return !shared_->queue.empty() || shared_->wakeups != seen; });
    }
}

bool RunLoop::driveWhile(const std::function<bool()>& keepGoing) {
    const std::thread::id owner = shared_->owner.load(std::memory_order_relaxed);
    if (owner != std::thread::id{} && owner != std::this_thread::get_id()) return false;
    runWhile(keepGoing);
    return true;
}

void RunLoop::run() {
    claim();
    CurrentExecutorScope scope(this);
    for (;;) {
        if (next_ == batch_.size()) {
            shared_->watch(shared_->wakeups.load(std::memory_order_relaxed));
            std::unique_lock lock(shared_->mutex);
            shared_->wait(lock, [this] { return shared_->stopRequested || !shared_->queue.empty(); });
            if (shared_->stopRequested) {
                shared_->stopRequested = false;
                return;
            }
        }
        runBatch();
    }
}

void RunLoop::stop() {
    std::lock_guard lock(shared_->mutex);
    shared_->stopRequested = true;
    shared_->ready.notify_all();
}

void RunLoop::setWakeHandler(std::function<void()> onWork) {
    std::thread::id none{};
    shared_->owner.compare_exchange_strong(none, std::this_thread::get_id());
    std::shared_ptr<const std::function<void()>> handler;
    if (onWork) handler = std::make_shared<const std::function<void()>>(std::move(onWork));
    std::lock_guard lock(shared_->mutex);
    shared_->wakeHandler = std::move(handler);
}

std::size_t RunLoop::advance(Duration d) {
    auto* manual = dynamic_cast<ManualClock*>(&clock_);
    if (manual == nullptr) throw Error("RunLoop::advance needs a ManualClock");
    std::size_t count = runUntilIdle();
    Duration left = std::max(d, Duration::zero());
    for (;;) {
        const auto next = manual->nextDue();
        if (!next || *next > left) {
            manual->advance(left);
            return count + runUntilIdle();
        }
        manual->advance(*next);
        left -= *next;
        count += runUntilIdle();
    }
}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();  // never destroyed: work may be posted to it until exit
    return *loop;
}

bool RunLoop::isMainThread() {
    RunLoop& loop = main();
    if (loop.isCurrent()) return true;
    const std::thread::id owner = loop.shared_->owner.load();
    return owner == std::thread::id{} || owner == std::this_thread::get_id();
}

void RunLoop::assertOnMain() {
#ifndef NDEBUG
    if (!isMainThread()) throw Error("used off the main thread");
#endif
}

}  // namespace orvan
