#pragma once

// Cancellation inside tasks.
//
//   co_await checkCancelled();          // throws CancellationError when the task is cancelled
//   if (co_await isCancelled()) ...     // the same question as a bool
//   currentTaskIsCancelled()            // synchronous form, for plain functions called from a task
//
//   Connection connection = open();                       // a local of the calling task
//   Task<Bytes> body = connection.download();
//   Bytes bytes = co_await onCancel([&connection] { connection.abort(); }, std::move(body));
//
// The handler runs at most once, on the cancelling thread, and may capture the caller's locals by
// reference: onCancel does not return while the handler is running elsewhere.

#include <functional>
#include <memory>
#include <mutex>

#include "base/Error.h"
#include "base/async/CancellationState.h"
#include "base/async/Task.h"

namespace orvan {

struct IsCancelledAwaiter : detail::CurrentPromiseAwaiter {
    bool await_resume() const noexcept { return promise->token != nullptr && promise->token->isCancelled(); }
};
struct CheckCancelledAwaiter : detail::CurrentPromiseAwaiter {
    void await_resume() const {
        if (promise->token != nullptr && promise->token->isCancelled()) throw CancellationError();
    }
};

// co_await isCancelled(): whether the calling task is cancelled.
inline IsCancelledAwaiter isCancelled() noexcept { return {}; }
// co_await checkCancelled(): throws CancellationError when the calling task is cancelled.
inline CheckCancelledAwaiter checkCancelled() noexcept { return {}; }

// Whether the task running on this thread is cancelled (false outside tasks).
bool currentTaskIsCancelled() noexcept;

namespace detail {

// Runs a cancellation handler at most once.
class OnceHandler {
public:
    explicit OnceHandler(std::function<void()> handler) : handler_(std::move(handler)) {}
    void run() {
        std::call_once(once_, [this] {
            if (handler_) handler_();
        });
    }

private:
    std::once_flag once_;
    std::function<void()> handler_;
};

// Unregisters a cancellation callback when the coroutine frame that owns it ends.
struct CallbackRegistration {
    CancellationState* token = nullptr;
    CancellationState::CallbackId id = 0;
    CallbackRegistration(CancellationState* t, CancellationState::CallbackId i) noexcept : token(t), id(i) {}
    CallbackRegistration(const CallbackRegistration&) = delete;
    CallbackRegistration& operator=(const CallbackRegistration&) = delete;
    ~CallbackRegistration() {
        if (token != nullptr) token->removeCallback(id);
    }
};

CancellationState::CallbackId registerOnCancel(CancellationState* token, std::function<void()> handler);

}  // namespace detail

// Runs task; if the calling task is cancelled while task runs (or already is), handler runs exactly
// once, right away, on the cancelling thread (any thread). When task ends while the handler is running
// on another thread, onCancel waits for the handler before it returns, so the handler may touch what
// the caller owns. task's result or error passes through.
template <class T>
Task<T> onCancel(std::function<void()> handler, Task<T> task) {
    detail::PromiseBase* self = co_await detail::currentPromise();
    detail::CallbackRegistration registration(self->token, detail::registerOnCancel(self->token, std::move(handler)));
    if constexpr (std::is_void_v<T>) {
        co_await task;
    } else {
        T value = co_await task;
        co_return value;
    }
}

}  // namespace orvan
