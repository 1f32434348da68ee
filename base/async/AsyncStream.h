#pragma once

// AsyncStream<T>: values produced by one side (from any threads), consumed by one task.
//
//   auto [stream, continuation] = AsyncStream<int>::make(BufferPolicy::newestOnly(1));
//   continuation.onTermination([](AsyncStream<int>::Termination t) { ... });
//   continuation.yield(1); continuation.finish();
//   while (auto v = co_await stream.next()) use(*v);
//
// The producer side (Continuation) is copyable and thread-safe; when its last copy is destroyed the
// stream finishes. The consumer side is move-only. The stream terminates once: `finished` when the
// producer finishes (values still buffered are delivered first), or `cancelled` when the consumer drops
// the stream or its task is cancelled while waiting (CancellationError). After termination yield()
// returns false. The termination handler runs exactly once, on the terminating thread (right away when
// set after termination).

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/Error.h"
#include "base/async/Task.h"

namespace orvan {

// How values wait for the consumer: all of them, or only the newest `limit`.
struct BufferPolicy {
    enum class Kind { unbounded, newest };
    Kind kind = Kind::unbounded;
    std::size_t limit = 0;

    static const BufferPolicy unbounded;
    static constexpr BufferPolicy newestOnly(std::size_t n) noexcept { return BufferPolicy{Kind::newest, n}; }
    bool operator==(const BufferPolicy&) const = default;
};
inline constexpr BufferPolicy BufferPolicy::unbounded{BufferPolicy::Kind::unbounded, 0};

enum class StreamTermination { finished, cancelled };

namespace detail {

template <class T>
class StreamState {
public:
    struct Wait {
        WaitGate gate;
        CancellationState::CallbackId cancelCallback = 0;
        std::optional<T> value;  // handed over by the producer; empty means "the stream ended"
    };

    explicit StreamState(BufferPolicy policy) : policy_(policy) {}

    bool yield(T value) {
        std::shared_ptr<Wait> waiter;
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            if (waiter_) {
                waiter = std::move(waiter_);
                waiter->value.emplace(std::move(value));
            } else {
                buffer_.push_back(std::move(value));
                if (policy_.kind == BufferPolicy::Kind::newest) {
                    while (buffer_.size() > policy_.limit) buffer_.pop_front();
                }
            }
        }
        if (waiter) waiter->gate.finish(WaitGate::completed);
        return true;
    }

    void finish(std::exception_ptr error) {
        std::shared_ptr<Wait> waiter;
        std::function<void(StreamTermination)> handler;
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            closed_ = true;
            error_ = std::move(error);
            termination_ = StreamTermination::finished;
            handler = std::move(handler_);
            waiter = std::move(waiter_);
        }
        if (waiter) waiter->gate.finish(WaitGate::completed);
        if (handler) handler(StreamTermination::finished);
    }

    // The consumer went away (dropped, or cancelled while waiting).
    void cancelConsumer() {
        std::function<void(StreamTermination)> handler;
        std::deque<T> dropped;
        {
            std::lock_guard lock(mutex_);
            waiter_.reset();
            dropped.swap(buffer_);
            if (termination_) return;
            closed_ = true;
            termination_ = StreamTermination::cancelled;
            handler = std::move(handler_);
        }
        if (handler) handler(StreamTermination::cancelled);
    }

    void onTermination(std::function<void(StreamTermination)> handler) {
        std::optional<StreamTermination> already;
        {
            std::lock_guard lock(mutex_);
            if (termination_) {
                already = termination_;
            } else {
                handler_ = std::move(handler);
            }
        }
        if (already && handler) handler(*already);
    }

    bool isTerminated() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    // Consumer side. Returns: a value was ready (in `out`), the stream ended, or the waiter was queued.
    enum class Take { value, ended, queued };
    Take takeOrQueue(std::optional<T>& out, const std::shared_ptr<Wait>& waiter) {
        std::lock_guard lock(mutex_);
        if (!buffer_.empty()) {
            out.emplace(std::move(buffer_.front()));
            buffer_.pop_front();
            return Take::value;
        }
        if (closed_) return Take::ended;
        waiter_ = waiter;
        return Take::queued;
    }

    // After the end: the finish error once, then nullopt.
    std::optional<T> ended() {
        std::exception_ptr error;
        {
            std::lock_guard lock(mutex_);
            error = std::exchange(error_, nullptr);
        }
        if (error) std::rethrow_exception(error);
        return std::nullopt;
    }

private:
    mutable std::mutex mutex_;
    BufferPolicy policy_;
    std::deque<T> buffer_;
    bool closed_ = false;  // no more values accepted
    std::exception_ptr error_;
    std::optional<StreamTermination> termination_;
    std::function<void(StreamTermination)> handler_;
    std::shared_ptr<Wait> waiter_;
};

// Finishes the stream when the last producer copy is destroyed.
template <class T>
struct StreamProducer {
    explicit StreamProducer(std::shared_ptr<StreamState<T>> s) : state(std::move(s)) {}
    StreamProducer(const StreamProducer&) = delete;
    StreamProducer& operator=(const StreamProducer&) = delete;
    ~StreamProducer() { state->finish(nullptr); }
    std::shared_ptr<StreamState<T>> state;
};

template <class T>
class StreamNextAwaiter {
public:
    using State = StreamState<T>;
    explicit StreamNextAwaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool await_ready() const noexcept { return false; }
    template <RuntimePromise P>
    bool await_suspend(std::coroutine_handle<P> h) {
        CancellationState* token = h.promise().token;
        if (token != nullptr && token->isCancelled()) {
            outcome_ = Outcome::cancelled;
            state_->cancelConsumer();
            return false;
        }
        wait_ = std::make_shared<typename State::Wait>();
        wait_->gate.prepare(&h.promise(), h);
        switch (state_->takeOrQueue(ready_, wait_)) {
            case State::Take::value: outcome_ = Outcome::ready; return false;
            case State::Take::ended: outcome_ = Outcome::ended; return false;
            case State::Take::queued: break;
        }
        outcome_ = Outcome::waited;
        if (token != nullptr) {
            token_ = token;
            std::shared_ptr<typename State::Wait> w = wait_;
            std::shared_ptr<State> s = state_;
            wait_->cancelCallback = token->addCallback([w, s] {
                if (w->gate.finish(WaitGate::cancelled)) s->cancelConsumer();
            });
        }
        return wait_->gate.arm();
    }

    std::optional<T> await_resume() {
        switch (outcome_) {
            case Outcome::ready: return std::move(ready_);
            case Outcome::ended: return state_->ended();
            case Outcome::cancelled: throw CancellationError();
            case Outcome::waited: break;
        }
        if (token_ != nullptr) token_->removeCallback(wait_->cancelCallback);
        if (wait_->gate.outcome() == WaitGate::cancelled) throw CancellationError();
        if (wait_->value) return std::move(wait_->value);
        return state_->ended();
    }

private:
    enum class Outcome { ready, ended, cancelled, waited };
    std::shared_ptr<State> state_;
    std::shared_ptr<typename State::Wait> wait_;
    std::optional<T> ready_;
    CancellationState* token_ = nullptr;
    Outcome outcome_ = Outcome::ended;
};

}  // namespace detail

template <class T>
class AsyncStream {
public:
    using Termination = StreamTermination;

    // The producer side. Copyable, thread-safe.
    class Continuation {
    public:
        // Returns whether the value was accepted (false once the stream has terminated).
        bool yield(T value) const { return producer_->state->yield(std::move(value)); }
        // Ends the stream: the consumer gets the buffered values, then nullopt.
        void finish() const { producer_->state->finish(nullptr); }
        // Ends the stream with an error: the consumer gets the buffered values, then the error.
        void finish(std::exception_ptr error) const { producer_->state->finish(std::move(error)); }
        template <class E>
            requires std::is_base_of_v<std::exception, std::decay_t<E>>
        void finish(E&& error) const {
            finish(std::make_exception_ptr(std::forward<E>(error)));
        }
        void onTermination(std::function<void(Termination)> handler) const {
            producer_->state->onTermination(std::move(handler));
        }
        bool isTerminated() const { return producer_->state->isTerminated(); }

    private:
        friend class AsyncStream;
        explicit Continuation(std::shared_ptr<detail::StreamProducer<T>> p) : producer_(std::move(p)) {}
        std::shared_ptr<detail::StreamProducer<T>> producer_;
    };

    static std::pair<AsyncStream, Continuation> make(BufferPolicy policy = BufferPolicy::unbounded) {
        auto state = std::make_shared<detail::StreamState<T>>(policy);
        return {AsyncStream(state), Continuation(std::make_shared<detail::StreamProducer<T>>(state))};
    }

    AsyncStream(AsyncStream&& other) noexcept = default;
    AsyncStream& operator=(AsyncStream&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    AsyncStream(const AsyncStream&) = delete;
    AsyncStream& operator=(const AsyncStream&) = delete;
    ~AsyncStream() { release(); }

    // co_await stream.next(): the next value; nullopt once finished (after rethrowing the finish error,
    // if any, once). CancellationError when the consuming task is cancelled, which also terminates the
    // stream as cancelled.
    detail::StreamNextAwaiter<T> next() {
        if (!state_) throw Error("next() on a moved-from AsyncStream");
        return detail::StreamNextAwaiter<T>(state_);
    }

private:
    explicit AsyncStream(std::shared_ptr<detail::StreamState<T>> state) : state_(std::move(state)) {}
    void release() {
        if (state_) std::exchange(state_, nullptr)->cancelConsumer();
    }
    std::shared_ptr<detail::StreamState<T>> state_;
};

}  // namespace orvan
