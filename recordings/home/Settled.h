#pragma once

#include <exception>
#include <optional>
#include <utility>

#include "base/async/Task.h"

namespace orvan {

// A request's reply or its failure, so that a store can inspect both after the await.
template <class T>
struct Settled {
    std::optional<T> value;
    std::exception_ptr failure;
};

template <class T>
Task<Settled<T>> settled(Task<T> request) {
    Settled<T> out;
    try {
        out.value = co_await std::move(request);
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}

}  // namespace orvan
