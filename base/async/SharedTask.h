#pragma once

// SharedTask<T>: one piece of work, many waiters (one fetch in flight).
//
//   SharedTask<Config> load(threadPool(), fetchConfig());
//   Config c = co_await load.value();   // the first await starts the work; all get the same result
//
// A waiter whose task is cancelled stops waiting (CancellationError); the work goes on. cancel()
// cancels the work itself. Copies share the same work.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/async/Spawn.h"
#include "base/async/Task.h"

namespace orvan {

template <class T>
class SharedTask {
public:
    SharedTask(Executor& executor, Task<T> task) : state_(std::make_shared<State>(executor)) {
        state_->task.emplace(std::move(task));
    }
    SharedTask(Executor& executor, std::function<Task<T>()> factory) : state_(std::make_shared<State>(executor)) {
        state_->factory = std::move(factory);
    }

    // Awaitable result; starts the work on the first await.
    Task<T> value() const { return awaitShared(state_); }

    // Cancels the work (or, when it has not started, makes it start cancelled).
    void cancel() const {
        std::lock_guard lock(state_->mutex);
        state_->cancelRequested = true;
        if (state_->handle.valid()) state_->handle.cancel();
    }
    bool isStarted() const {
        std::lock_guard lock(state_->mutex);
        return state_->handle.valid();
    }
    bool isDone() const {
        std::lock_guard lock(state_->mutex);
        return state_->handle.valid() && state_->handle.isDone();
    }

private:
    struct State {
        explicit State(Executor& e) : executor(e) {}
        Executor& executor;
        std::mutex mutex;
        std::optional<Task<T>> task;
        std::function<Task<T>()> factory;
        TaskHandle<T> handle;
        bool cancelRequested = false;

        TaskHandle<T> start() {
            std::lock_guard lock(mutex);
            if (!handle.valid()) {
                Task<T> work = task ? std::move(*task) : factory();
                task.reset();
                factory = nullptr;
                handle = spawn(executor, std::move(work));
                if (cancelRequested) handle.cancel();
            }
            return handle;
        }
    };

    static Task<T> awaitShared(std::shared_ptr<State> state) {
        TaskHandle<T> handle = state->start();
        if constexpr (std::is_void_v<T>) {
            co_await handle.value();
        } else {
            T value = co_await handle.value();
            co_return value;
        }
    }

    std::shared_ptr<State> state_;
};

}  // namespace orvan
