#pragma once

// Bridges callback-style code into a task.
//
//   int v = co_await withContinuation<int>([&](Continuation<int> c) {
//       legacy.fetch([c](int result) mutable { c.resume(result); });
//   });
//
// The function runs right away (when the await starts). The continuation is resumed exactly once, from
// any thread; the awaiting task then resumes on its own executor. A second resume is ignored (and
// reported in debug builds). If every copy of the continuation is destroyed without a resume, the
// awaiting task gets orvan::Error("continuation dropped") instead of hanging. If the awaiting task is
// cancelled it stops waiting with CancellationError; a later resume is then ignored.

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include "base/Error.h"
#include "base/async/Task.h"

namespace orvan {

namespace detail {

// One await's state, shared by the awaiter and every copy of its Continuation (one allocation).
template <class T>
struct ContinuationState {
    WaitGate gate;
    CancellationState::CallbackId cancelCallback = 0;
    std::atomic<bool> resumed{false};
    std::atomic<long> copies{0};  // Continuation copies alive: when the last goes unresumed, the await fails
    std::optional<Stored<T>> value;
    std::exception_ptr error;

    // Returns whether the caller was first (later resumes are ignored, and reported when `report`).
    bool claim(bool report) noexcept {
        if (!resumed.exchange(true, std::memory_order_acq_rel)) return true;
        if (report) reportMisuse("continuation resumed more than once");
        return false;
    }
    bool deliverValue(Stored<T>&& v, bool report) {
        if (!claim(report)) return false;
        value.emplace(std::move(v));
        gate.finish(WaitGate::completed);
        return true;
    }
    bool deliverError(std::exception_ptr e, bool report) {
        if (!claim(report)) return false;
        error = std::move(e);
        gate.finish(WaitGate::completed);
        return true;
    }
    void copyGone() noexcept {
        if (copies.fetch_sub(1, std::memory_order_acq_rel) == 1 && !resumed.load(std::memory_order_acquire)) {
            deliverError(std::make_exception_ptr(Error("continuation dropped")), false);
        }
    }
};

}  // namespace detail

template <class T>
class Continuation {
public:
    explicit Continuation(std::shared_ptr<detail::ContinuationState<T>> state) : state_(std::move(state)) {
        state_->copies.fetch_add(1, std::memory_order_relaxed);
    }
    Continuation(const Continuation& other) : state_(other.state_) {
        if (state_) state_->copies.fetch_add(1, std::memory_order_relaxed);
    }
    Continuation(Continuation&& other) noexcept : state_(std::move(other.state_)) {}
    Continuation& operator=(Continuation other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Continuation() {
        if (state_) state_->copyGone();
    }

    // Returns false (and changes nothing) when already resumed.
    template <class U = T>
    requires(!std::is_void_v<U>) bool resume(U value) const {
        return state().deliverValue(detail::Stored<T>(std::move(value)), true);
    }
    template <class U = T>
    requires std::is_void_v<U>
    bool resume() const { return state().deliverValue(std::monostate{}, true); }
    bool resumeThrowing(std::exception_ptr error) const {
        if (!error) error = std::make_exception_ptr(Error("continuation resumed with an empty error"));
        return state().deliverError(std::move(error), true);
    }
    template <class E>
    requires std::is_base_of_v<std::exception, std::decay_t<E>>
    bool resumeThrowing(E&& error) const { return resumeThrowing(std::make_exception_ptr(std::forward<E>(error))); }

private:
    detail::ContinuationState<T>& state() const {
        if (!state_) throw Error("moved-from continuation");
        return *state_;
    }
    std::shared_ptr<detail::ContinuationState<T>> state_;
};

namespace detail {

template <class T, class F>
class ContinuationAwaiter {
public:
    explicit ContinuationAwaiter(F fn) : fn_(std::move(fn)) {}
    bool await_ready() const noexcept { return false; }
    template <RuntimePromise P>
    bool await_suspend(std::coroutine_handle<P> h) {
        state_ = std::make_shared<ContinuationState<T>>();
        state_->gate.prepare(&h.promise(), h);
        {
            Continuation<T> keep(state_);
            try {
                fn_(keep);
            } catch (...) {
                keep.resumeThrowing(std::current_exception());
            }
        }
        // Only a wait that is still open needs to hear of cancellation (a continuation resumed at once
        // costs no callback).
        if (h.promise().token != nullptr && !state_->resumed.load(std::memory_order_acquire)) {
            token_ = h.promise().token;
            std::shared_ptr<ContinuationState<T>> s = state_;
            state_->cancelCallback = token_->addCallback([s] { s->gate.finish(WaitGate::cancelled); });
        }
        return state_->gate.arm();
    }
    T await_resume() {
        if (token_ != nullptr) token_->removeCallback(state_->cancelCallback);
        if (state_->gate.outcome() == WaitGate::cancelled) throw CancellationError();
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
    }

private:
    F fn_;
    CancellationState* token_ = nullptr;
    std::shared_ptr<ContinuationState<T>> state_;
};

}  // namespace detail

// co_await withContinuation<T>(fn): runs fn(Continuation<T>) and waits for the continuation's resume.
template <class T, class F>
detail::ContinuationAwaiter<T, F> withContinuation(F fn) {
    return detail::ContinuationAwaiter<T, F>(std::move(fn));
}

}  // namespace orvan
