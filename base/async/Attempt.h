#pragma once

// How an awaited task ended, as a value: so that a retry loop or a store decides on the value or the failure
// outside a catch block.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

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

// Awaits `task` and hands back how it ended rather than throwing its failure.
template <class T>
Task<Attempt<T>> attempt(Task<T> task) {
    Attempt<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            outcome.value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

}  // namespace orvan
