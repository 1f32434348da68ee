#include "base/async/TaskScope.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace orvan {

struct TaskScope::State {
    mutable std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::shared_ptr<detail::SpawnStateBase>> running;
    bool closing = false;
    ExecutorRef helped;  // the executor close() runs while it waits: woken when a task ends

    // Whether a task other than `self` (the root of the task calling, or null) is running. Lock held.
    bool othersRunning(const detail::PromiseBase* self) const {
        return std::any_of(running.begin(), running.end(), [self](const auto& task) { return task->root != self; });
    }

    void taskEnded(const detail::SpawnStateBase* task) {
        ExecutorRef wake;
        {
            std::lock_guard lock(mutex);
            std::erase_if(running, [task](const auto& t) { return t.get() == task; });
            ended.notify_all();
            wake = helped;
        }
        if (wake) wake.link()->wake();
    }
};

namespace {

// The root promise of the task running on this thread, or null outside tasks.
const detail::PromiseBase* currentRoot() noexcept {
    const detail::PromiseBase* p = detail::currentPromiseSlot();
    while (p != nullptr && p->parent != nullptr) p = p->parent;
    return p;
}

}  // namespace

TaskScope::TaskScope(Executor& executor) : executor_(executor.ref()), state_(std::make_shared<State>()) {}

TaskScope::~TaskScope() { close(); }

void TaskScope::adopt(std::shared_ptr<detail::SpawnStateBase> task) {
    bool closing = false;
    {
        std::lock_guard lock(state_->mutex);
        closing = state_->closing;
        state_->running.push_back(task);
    }
    if (closing) task->token().cancel();
    std::weak_ptr<State> weak = state_;
    detail::SpawnStateBase* raw = task.get();
    task->doneSignal().add([weak, raw] {
        if (auto state = weak.lock()) state->taskEnded(raw);
    });
}

void TaskScope::cancelAll() {
    std::vector<std::shared_ptr<detail::SpawnStateBase>> running;
    {
        std::lock_guard lock(state_->mutex);
        running = state_->running;
    }
    for (auto& task : running) task->token().cancel();
}

void TaskScope::close() {
    {
        std::lock_guard lock(state_->mutex);
        state_->closing = true;
    }
    cancelAll();

    State& state = *state_;
    const detail::PromiseBase* self = currentRoot();
    auto othersRunning = [&state, self] {
        std::lock_guard lock(state.mutex);
        return state.othersRunning(self);
    };
    if (!othersRunning()) return;

    // Run the work the tasks need where only this thread can run it; else block.
    Executor* here = Executor::current();
    ExecutorRef drive = here != nullptr ? here->ref() : executor_;
    {
        std::lock_guard lock(state.mutex);
        state.helped = drive;
    }
    const bool drove = !drive.isClosed() && drive.get()->driveWhile(othersRunning);
    std::unique_lock lock(state.mutex);
    state.helped = ExecutorRef();
    if (!drove) state.ended.wait(lock, [&state, self] { return !state.othersRunning(self); });
}

std::size_t TaskScope::size() const {
    std::lock_guard lock(state_->mutex);
    return state_->running.size();
}

}  // namespace orvan
