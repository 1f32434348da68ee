#include "base/async/Strand.h"

#include <deque>
#include <mutex>

namespace orvan {

struct Strand::Core : std::enable_shared_from_this<Strand::Core> {
    explicit Core(Executor& t, Strand* o) : target(t), owner(o) {}

    // Runs a batch of work, then hands the thread back to the target (fairness) if more is queued.
    void drain() {
        constexpr int batch = 64;
        for (int i = 0; i < batch; ++i) {
            std::function<void()> fn;
            Strand* current;
            {
                std::lock_guard lock(mutex);
                if (queue.empty()) {
                    scheduled = false;
                    return;
                }
                fn = std::move(queue.front());
                queue.pop_front();
                current = owner;
            }
            CurrentExecutorScope scope(current);
            fn();
        }
        target.post([self = shared_from_this()] { self->drain(); });
    }

    Executor& target;
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    bool scheduled = false;
    Strand* owner;
};

Strand::Strand(Executor& target) : core_(std::make_shared<Core>(target, this)) {}

Strand::~Strand() {
    std::lock_guard lock(core_->mutex);
    core_->owner = nullptr;
}

void Strand::post(std::function<void()> fn) {
    bool schedule = false;
    {
        std::lock_guard lock(core_->mutex);
        core_->queue.push_back(std::move(fn));
        schedule = !std::exchange(core_->scheduled, true);
    }
    if (schedule) core_->target.post([core = core_] { core->drain(); });
}

bool Strand::isCurrent() const { return Executor::current() == this; }

}  // namespace orvan
