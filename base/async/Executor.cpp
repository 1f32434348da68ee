#include "base/async/Executor.h"

namespace orvan {
namespace {
thread_local Executor* tlsCurrentExecutor = nullptr;
}

Executor* Executor::current() noexcept { return tlsCurrentExecutor; }

CurrentExecutorScope::CurrentExecutorScope(Executor* executor) noexcept : previous_(tlsCurrentExecutor) {
    tlsCurrentExecutor = executor;
}

CurrentExecutorScope::~CurrentExecutorScope() { tlsCurrentExecutor = previous_; }

}  // namespace orvan
