#include "base/async/RunLoop.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace orvan {

struct RunLoop::Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> queue;
    bool stopRequested = false;
    // Pending postAfter work by loop id: the clock's timer id and the work.
    std::unordered_map<TimerId, std::pair<TimerId, std::function<void()>>> timers;
    TimerId nextTimer = 1;
    std::atomic<std::thread::id> owner{};
    std::shared_ptr<const std::function<void()>> wakeHandler;

    void push(std::function<void()> fn) {
        std::shared_ptr<const std::function<void()>> wake;
        {
            // Notify under the lock: once the loop sees the work it may finish and be destroyed, so the
            // poster must be done with the condition variable by then.
            std::lock_guard lock(mutex);
            queue.push_back(std::move(fn));
            ready.notify_one();
            wake = wakeHandler;
        }
        if (wake) (*wake)();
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
    std::vector<TimerId> clockTimers;
    {
        std::lock_guard lock(shared_->mutex);
        for (auto& [id, entry] : shared_->timers) clockTimers.push_back(entry.first);
        shared_->timers.clear();
    }
    for (TimerId t : clockTimers) clock_.cancelTimer(t);
}

void RunLoop::post(std::function<void()> fn) { shared_->push(std::move(fn)); }

std::function<void()> RunLoop::wakeUpCallback() const {
    return [weak = std::weak_ptr<Shared>(shared_)] {
        if (auto shared = weak.lock()) shared->push([] {});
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

std::size_t RunLoop::runBatch(bool& ranSomething) {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(shared_->mutex);
        batch.swap(shared_->queue);
    }
    ranSomething = !batch.empty();
    std::size_t count = 0;
    while (!batch.empty()) {
        auto fn = std::move(batch.front());
        batch.pop_front();
        try {
            fn();
        } catch (...) {
            // Keep the rest of the batch, in order, ahead of work posted since.
            std::lock_guard lock(shared_->mutex);
            while (!batch.empty()) {
                shared_->queue.push_front(std::move(batch.back()));
                batch.pop_back();
            }
            throw;
        }
        ++count;
    }
    return count;
}

std::size_t RunLoop::runUntilIdle() {
    CurrentExecutorScope scope(this);
    std::size_t count = 0;
    for (bool ran = true; ran;) count += runBatch(ran);
    return count;
}

void RunLoop::runWhile(const std::function<bool()>& keepGoing) {
    CurrentExecutorScope scope(this);
    for (;;) {
        bool ran = false;
        runBatch(ran);
        if (!keepGoing()) return;
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait(lock, [this] { return !shared_->queue.empty(); });
    }
}

void RunLoop::run() {
    std::thread::id none{};
    shared_->owner.compare_exchange_strong(none, std::this_thread::get_id());
    CurrentExecutorScope scope(this);
    for (;;) {
        {
            std::unique_lock lock(shared_->mutex);
            shared_->ready.wait(lock, [this] { return shared_->stopRequested || !shared_->queue.empty(); });
            if (shared_->stopRequested) {
                shared_->stopRequested = false;
                return;
            }
        }
        bool ran = false;
        runBatch(ran);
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
