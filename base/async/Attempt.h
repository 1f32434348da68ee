#pragma once

// How an awaited task ended, as a value: so that a retry loop or a store decides on the value or the failure
// outside a catch block.

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/Error.h"
#include "base/async/Task.h"

namespace orvan {

// The task's value, or the failure it ended with (cancellation included).
template <class T>
struct Attempt {
    std::optional<T> value;
    std::exception_ptr failure;
    bool succeeded() const noexcept { return !failure; }
};
template <>
struct Attempt<void> {
    std::exception_ptr failure;
    bool succeeded() const noexcept { return !failure; }
};

namespace detail {
template <bool KeepCancellation, class T>
Task<Attempt<T>> attemptKeeping(Task<T> task) {
    Attempt<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            outcome.value.emplace(co_await std::move(task));
        }
    } catch (const CancellationError&) {
        if constexpr (!KeepCancellation) throw;
        outcome.failure = std::current_exception();
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}
}  // namespace detail

// Awaits `task` and hands back how it ended rather than throwing its failure.
template <class T>
Task<Attempt<T>> attempt(Task<T> task) {
    return detail::attemptKeeping<true>(std::move(task));
}

// As attempt(), but a cancellation still ends the awaiting task: for the caller that keeps a failure as a value
// and stops when it is stopped.
template <class T>
Task<Attempt<T>> attemptUnlessCancelled(Task<T> task) {
    return detail::attemptKeeping<false>(std::move(task));
}

// Awaits `task` for its effect only: its value or failure is dropped, a cancellation still ends the awaiting task.
template <class T>
Task<void> failureDropped(Task<T> task) {
    (void)co_await attemptUnlessCancelled(std::move(task));
}

// Whether a kept failure is an `E` (or one of its kind).
template <class E>
bool failureIs(const std::exception_ptr& failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Whether a kept failure is a cancellation: the awaited task was stopped, nothing went wrong.
inline bool isCancellation(const std::exception_ptr& failure) { return failureIs<CancellationError>(failure); }

// A kept failure's description for the log (its what(), which never holds a secret).
inline std::string failureText(const std::exception_ptr& failure) {
    if (!failure) return "no failure";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an unknown failure";
    }
}

}  // namespace orvan
