#pragma once

// TaskScope: the tasks an owner (a window model, a store, an actor) starts, ended with the owner.
//
//   class ChatModel {
//       ...
//       void refresh() { tasks_.spawn(reload()); }   // reload() may use `this`
//       TaskScope tasks_{RunLoop::main()};           // the last member: destroyed first
//   };
//
// Destroying the scope (or close()) cancels every task still running in it and waits until they have
// all ended, so that none resumes against a dead owner. While it waits it runs the work those tasks
// need when that work could otherwise not run: the executor whose work called close() (the main
// RunLoop, the owner's Strand, a pool thread), or else the scope's executor when it is a RunLoop no
// other thread drives (a test's loop). It does not wait for the task that is itself closing the scope
// (an owner dropped by its own task). Elsewhere it blocks until the tasks have ended.

#include <cstddef>
#include <memory>

#include "base/async/Executor.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"

namespace orvan {

class TaskScope {
public:
    // Tasks spawned without an executor run on `executor`.
    explicit TaskScope(Executor& executor);
    // close()
    ~TaskScope();
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

    // Starts task in this scope (on the scope's executor, or on `executor`). A task spawned while the
    // scope closes, or after, starts cancelled. The handle works as spawn()'s does.
    template <class T>
    TaskHandle<T> spawn(Task<T> task) {
        return spawn(executor_, std::move(task));
    }
    template <class T>
    TaskHandle<T> spawn(Executor& executor, Task<T> task) {
        return spawn(executor.ref(), std::move(task));
    }
    template <class T>
    TaskHandle<T> spawn(ExecutorRef executor, Task<T> task) {
        TaskHandle<T> handle = orvan::spawn(std::move(executor), std::move(task));
        adopt(handle.shared());
        return handle;
    }

    // Cancels every task running in the scope; the scope stays open.
    void cancelAll();
    // Cancels every task, then waits until all have ended (see above). Later spawns start cancelled.
    void close();
    // How many tasks of the scope are still running.
    std::size_t size() const;

private:
    struct State;
    void adopt(std::shared_ptr<detail::SpawnStateBase> task);

    ExecutorRef executor_;
    std::shared_ptr<State> state_;
};

}  // namespace orvan
