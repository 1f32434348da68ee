#include "base/async/RepeatingTimer.h"

#include <mutex>

#include "base/Error.h"

namespace orvan {

struct RepeatingTimer::State : std::enable_shared_from_this<RepeatingTimer::State> {
    State(Executor& e, Clock& c, Duration i, std::function<void()> t)
        : executor(e.ref()), clock(c), interval(i), tick(std::move(t)) {}

    // Called with the mutex held: arms the clock for `deadline`.
    void arm(std::uint64_t generation) {
        std::weak_ptr<State> weak = weak_from_this();
        const Duration delay = deadline - clock.monotonicNow();
        timer = clock.schedule(delay, [weak, generation] {
            if (auto self = weak.lock()) self->fired(generation);
        });
    }

    void fired(std::uint64_t generation) {
        std::lock_guard lock(mutex);
        if (!running || generation != this->generation) return;
        // The next deadline on the grid that is still ahead: deadlines missed while the timer was
        // late are skipped.
        const MonotonicTime now = clock.monotonicNow();
        deadline += interval;
        if (deadline < now) deadline += interval * ((now - deadline) / interval + 1);
        arm(generation);
        if (tickQueued) return;  // the executor has not caught up: merge
        tickQueued = true;
        std::weak_ptr<State> weak = weak_from_this();
        const bool posted = executor.post([weak, generation] {
            if (auto self = weak.lock()) self->runTick(generation);
        });
        // The executor is gone (the post was refused and reported): nothing can tick any more.
        if (!posted) running = false;
    }

    void runTick(std::uint64_t generation) {
        {
            std::lock_guard lock(mutex);
            // A tick queued before a stop (and a restart) belongs to the old schedule: it neither runs
            // nor touches the new schedule's merging.
            if (!running || generation != this->generation) return;
            tickQueued = false;
        }
        tick();
    }

    ExecutorRef executor;  // the timer may outlive its executor: posts then are refused, never dangling
    Clock& clock;
    const Duration interval;
    const std::function<void()> tick;
    mutable std::mutex mutex;
    bool running = false;
    bool tickQueued = false;
    std::uint64_t generation = 0;
    MonotonicTime deadline{};
    TimerId timer = 0;
};

RepeatingTimer::RepeatingTimer(Executor& executor, Clock& clock, Duration interval, std::function<void()> tick) {
    if (interval <= Duration::zero()) throw Error("RepeatingTimer needs a positive interval");
    state_ = std::make_shared<State>(executor, clock, interval, std::move(tick));
}

RepeatingTimer::~RepeatingTimer() { stop(); }

void RepeatingTimer::start() {
    std::lock_guard lock(state_->mutex);
    if (state_->running) return;
    state_->running = true;
    state_->tickQueued = false;
    state_->deadline = state_->clock.monotonicNow() + state_->interval;
    state_->arm(++state_->generation);
}

void RepeatingTimer::stop() {
    std::lock_guard lock(state_->mutex);
    if (!state_->running) return;
    state_->running = false;
    ++state_->generation;
    state_->clock.cancelTimer(state_->timer);
}

bool RepeatingTimer::isRunning() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

}  // namespace orvan
