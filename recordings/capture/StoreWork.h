#pragma once

// The result of store work queued on the capture engine's storage queue: empty until the work has run, then
// its value or its error, the same for every reader. Readers wait without blocking a thread and resume on their
// own executor, in the order in which they began to wait.

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/async/Continuation.h"
#include "base/async/Task.h"

namespace orvan {

template <class T>
class StoreWork : public std::enable_shared_from_this<StoreWork<T>> {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // The work's value, or its error; at once when the work has run.
    Task<T> value() { return read(this->shared_from_this()); }

    // Called once, where the work ran.
    void complete(std::variant<Value, std::exception_ptr> result) {
        std::vector<Continuation<T>> waiters;
        {
            std::lock_guard lock(lock_);
            result_.emplace(std::move(result));
            waiters.swap(waiting_);
        }
        for (const Continuation<T>& waiter : waiters) resume(waiter);
    }

private:
    static Task<T> read(std::shared_ptr<StoreWork> work) {
        co_return co_await withContinuation<T>([&work](Continuation<T> waiter) {
            std::unique_lock lock(work->lock_);
            if (work->result_) {
                lock.unlock();
                work->resume(waiter);
            } else {
                work->waiting_.push_back(std::move(waiter));
            }
        });
    }

    // Only once result_ is set; it never changes after.
    void resume(const Continuation<T>& waiter) const {
        if (const auto* error = std::get_if<std::exception_ptr>(&*result_)) {
            waiter.resumeThrowing(*error);
        } else if constexpr (std::is_void_v<T>) {
            waiter.resume();
        } else {
            waiter.resume(std::get<Value>(*result_));
        }
    }

    std::mutex lock_;
    std::optional<std::variant<Value, std::exception_ptr>> result_;
    std::vector<Continuation<T>> waiting_;
};

}  // namespace orvan
