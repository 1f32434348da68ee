#pragma once

// Runs a task to completion on a RunLoop (on the calling thread) and returns its value or rethrows.

#include <utility>

#include "base/Error.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"

namespace orvan::testing {

template <class T>
T runTask(Task<T> task) {
    RunLoop loop;
    return loop.runUntilDone(std::move(task));
}

template <class T>
T runTask(RunLoop& loop, Task<T> task) {
    return loop.runUntilDone(std::move(task));
}

// Runs `loop` until it is idle; the task must have finished by then (without the clock moving or another
// thread answering), else orvan::Error.
template <class T>
T runToIdle(RunLoop& loop, Task<T> task) {
    TaskHandle<T> handle = spawn(loop, std::move(task));
    loop.runUntilIdle();
    if (!handle.isDone()) throw Error("task did not finish");
    return handle.wait();
}

}  // namespace orvan::testing
