#pragma once

// Runs a task to completion on a fresh RunLoop (on the calling thread) and returns its value or rethrows.

#include <utility>

#include "base/async/RunLoop.h"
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

}  // namespace orvan::testing
