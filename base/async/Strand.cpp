#include "base/async/Strand.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace orvan {

struct Strand::Core : std::enable_shared_from_this<Strand::Core> {
    Core(Executor& t, Strand* o) : target(t.ref()), owner(o) {}

    // Takes the next piece of work; false (and the strand no longer scheduled when `unschedule`) when
    // none is queued.
    bool take(std::function<void()>& fn, Strand*& current, bool unschedule) {
        std::lock_guard lock(mutex);
        if (queue.empty()) {
            if (unschedule) scheduled = false;
            return false;
        }
        fn = std::move(queue.front());
        queue.pop_front();
        current = owner;
        return true;
    }

    static void runOne(std::function<void()>& fn, Strand* current) { detail::runReporting(fn, current, "a strand"); }

    // Runs a batch of work, then hands the thread back to the target (fairness) if more is queued.
    void drain() {
        constexpr int batch = 64;
        std::function<void()> fn;
        Strand* current = nullptr;
        for (int i = 0; i < batch; ++i) {
            if (!take(fn, current, true)) return;
            runOne(fn, current);
        }
        // When the target has closed the rest cannot run: post reports it.
        target.post([self = shared_from_this()] { self->drain(); });
    }

    ExecutorRef target;
    std::mutex mutex;
    std::condition_variable posted;  // for a helper inside driveWhile
    std::deque<std::function<void()>> queue;
    bool scheduled = false;
    unsigned helpers = 0;
    std::uint64_t wakeups = 0;
    Strand* owner;
};

Strand::Strand(Executor& target) : core_(std::make_shared<Core>(target, this)) {}

Strand::~Strand() {
    close();
    std::lock_guard lock(core_->mutex);
    core_->owner = nullptr;
}

void Strand::post(std::function<void()> fn) {
    bool schedule = false;
    {
        std::lock_guard lock(core_->mutex);
        core_->queue.push_back(std::move(fn));
        schedule = !std::exchange(core_->scheduled, true);
        if (core_->helpers > 0) core_->posted.notify_all();
    }
    if (schedule) core_->target.post([core = core_] { core->drain(); });
}

bool Strand::isCurrent() const { return Executor::current() == this; }

bool Strand::driveWhile(const std::function<bool()>& keepGoing) {
    if (!isCurrent()) {
        Executor* target = core_->target.get();
        return !core_->target.isClosed() && target->driveWhile(keepGoing);
    }
    // Inside the strand's own work: the strand stays scheduled, so what is posted meanwhile waits for
    // this thread.
    Core& core = *core_;
    {
        std::lock_guard lock(core.mutex);
        ++core.helpers;
    }
    std::function<void()> fn;
    Strand* current = nullptr;
    for (;;) {
        std::uint64_t seen = 0;  // read before keepGoing(): a wake-up after it is not missed
        {
            std::lock_guard lock(core.mutex);
            seen = core.wakeups;
        }
        if (!keepGoing()) break;
        if (core.take(fn, current, false)) {
            Core::runOne(fn, current);
            continue;
        }
        std::unique_lock lock(core.mutex);
        core.posted.wait(lock, [&core, seen] { return !core.queue.empty() || core.wakeups != seen; });
    }
    std::lock_guard lock(core.mutex);
    --core.helpers;
    return true;
}

void Strand::wake() {
    {
        std::lock_guard lock(core_->mutex);
        ++core_->wakeups;
        core_->posted.notify_all();
    }
    if (core_->target.link() != nullptr) core_->target.link()->wake();
}

}  // namespace orvan
