#pragma once

// A published field of a controller: a value whose observers are told of every assignment, also of an equal
// value (views re-read what they show). Main thread only.

#include <cstddef>
#include <functional>
#include <utility>

#include "base/Observable.h"

namespace orvan {

template <class T>
class PublishedValue {
public:
    PublishedValue() = default;
    explicit PublishedValue(T value) : value_(std::move(value)) {}

    const T& get() const { return value_; }
    const T* operator->() const { return &value_; }
    const T& operator*() const { return value_; }

    // Assigns and tells every observer, whether or not the value changed.
    void set(T value) {
        value_ = std::move(value);
        changed_.notify();
    }
    // Changes the value in place and tells every observer once.
    template <class F>
    void change(F&& edit) {
        std::forward<F>(edit)(value_);
        changed_.notify();
    }

    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) {
        return changed_.observe(std::move(callback));
    }
    std::size_t observerCount() const { return changed_.observerCount(); }

private:
    T value_{};
    Observable changed_;
};

}  // namespace orvan
