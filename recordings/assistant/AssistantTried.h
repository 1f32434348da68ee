#pragma once

// A request's outcome as a value, for the assistant's steps that decide on a failure after an await (a
// coroutine cannot await inside a catch block).

#include <exception>
#include <optional>
#include <utility>

#include "base/async/Task.h"

namespace orvan::assistant_detail {

template <class T>
struct Tried {
    std::optional<T> value;
    std::exception_ptr failure;

    bool succeeded() const { return !failure; }
};

template <class T>
Task<Tried<T>> tried(Task<T> task) {
    Tried<T> out;
    try {
        out.value.emplace(co_await std::move(task));
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}

}  // namespace orvan::assistant_detail

namespace orvan::assistant_detail {

// The failure of a task without a value, or null.
inline Task<std::exception_ptr> failed(Task<void> task) {
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return failure;
}

}  // namespace orvan::assistant_detail
