#pragma once

// AsyncStream<T>: values produced by one side (from any threads), consumed by one task.
//
//   auto [stream, continuation] = AsyncStream<int>::make(BufferPolicy::newestOnly(1));
//   continuation.onTermination([](AsyncStream<int>::Termination t) { ... });
//   continuation.yield(1); continuation.finish();
//   while (auto v = co_await stream.next()) use(*v);
//
// A bounded stream holds at most `limit` values; its producer waits for room:
//
//   auto [stream, continuation] = AsyncStream<Bytes>::make(BufferPolicy::bounded(16));
//   if (!co_await continuation.send(chunk)) return;             // a producing task: suspends while full
//   switch (continuation.tryYield(std::move(chunk))) { ... }    // a callback: told that it is full...
//   continuation.whenReady([] { resumeProducing(); });          // ...and when there is room again
//
// The producer side (Continuation) is copyable and thread-safe; when its last copy is destroyed the
// stream finishes. The consumer side is move-only. The stream terminates once: `finished` when the
// producer finishes (values still buffered are delivered first), or `cancelled` when the consumer drops
// the stream or its task is cancelled while waiting (CancellationError). After termination yield()
// returns false. The termination handler runs exactly once, on the terminating thread (right away when
// set after termination).

#include <algorithm>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "base/async/Task.h"

namespace orvan {

// How values wait for the consumer: all of them; only the newest `limit` (older ones are dropped); or at most
// `limit` (at least 1), the producer waiting for room (send, tryYield, whenReady) instead of dropping any.
struct BufferPolicy {
    enum class Kind { unbounded, newest, bounded };
    Kind kind = Kind::unbounded;
    std::size_t limit = 0;

    static const BufferPolicy unbounded;
    static constexpr BufferPolicy newestOnly(std::size_t n) noexcept { return BufferPolicy{Kind::newest, n}; }
    static constexpr BufferPolicy bounded(std::size_t n) noexcept { return BufferPolicy{Kind::bounded, n < 1 ? 1 : n}; }
    bool operator==(const BufferPolicy&) const = default;
};
inline constexpr BufferPolicy BufferPolicy::unbounded{BufferPolicy::Kind::unbounded, 0};

enum class StreamTermination { finished, cancelled };

// What tryYield() did with a value.
enum class StreamYield {
    enqueued,    // taken
    full,        // a bounded stream with no room: the value stays with the caller
    terminated,  // the stream has ended: the value stays with the caller
};

namespace detail {

// A suspended side of a stream: its gate and its hook into the awaiting task's cancellation.
struct StreamWait {
    WaitGate gate;
    CancellationState::CallbackId cancelCallback = 0;

    // The last step of await_suspend: hooks onCancel to the task's cancellation (when it has one) and arms
    // the gate; returns whether the task stays suspended.
    template <class F>
    bool arm(CancellationState* token, F onCancel) {
        if (token != nullptr) cancelCallback = token->addCallback(std::move(onCancel));
        return gate.arm();
    }
    // The first step of await_resume: unhooks; true when the wait ended by cancellation.
    bool end(CancellationState* token) {
        if (token != nullptr) token->removeCallback(cancelCallback);
        return gate.outcome() == WaitGate::cancelled;
    }
};

template <class T>
class StreamState {
public:
    // The consumer waiting in next().
    struct Wait : StreamWait {
        std::optional<T> value;  // handed over by the producer; empty means "the stream ended"
    };
    // A producer suspended in send() until there is room.
    struct Send : StreamWait {
        std::optional<T> value;
        bool accepted = false;  // set before the gate completes
    };

    explicit StreamState(BufferPolicy policy) : policy_(policy) {}

    bool yield(T value) {
        std::unique_lock lock(mutex_);
        if (closed_) return false;
        put(lock, value);
        return true;
    }

    StreamYield tryYield(T& value) {
        std::unique_lock lock(mutex_);
        if (closed_) return StreamYield::terminated;
        if (!waiter_ && isFull()) return StreamYield::full;
        put(lock, value);
        return StreamYield::enqueued;
    }

    // send(): the value is taken (enqueued), the stream has ended (ended), or the sender waits (queued).
    enum class Offer { enqueued, ended, queued };
    Offer sendOrQueue(const std::shared_ptr<Send>& send) {
        std::unique_lock lock(mutex_);
        if (closed_) return Offer::ended;
        if (!waiter_ && isFull()) {
            senders_.push_back(send);
            return Offer::queued;
        }
        put(lock, *send->value);
        send->value.reset();
        return Offer::enqueued;
    }

    // A cancelled sender gives up its place; false when its value was already taken (or refused).
    bool withdraw(const std::shared_ptr<Send>& send) {
        std::lock_guard lock(mutex_);
        auto it = std::find(senders_.begin(), senders_.end(), send);
        if (it == senders_.end()) return false;
        senders_.erase(it);
        return true;
    }

    void whenReady(std::function<void()> ready) {
        {
            std::lock_guard lock(mutex_);
            if (!closed_ && isFull()) {
                readyCallbacks_.push_back(std::move(ready));
                return;
            }
        }
        ready();
    }

    void finish(std::exception_ptr error) {
        std::shared_ptr<Wait> waiter;
        std::function<void(StreamTermination)> handler;
        Released released;
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            closed_ = true;
            error_ = std::move(error);
            termination_ = StreamTermination::finished;
            handler = std::move(handler_);
            waiter = std::move(waiter_);
            releaseAll(released);
        }
        if (waiter) waiter->gate.finish(WaitGate::completed);
        released.run();
        if (handler) handler(StreamTermination::finished);
    }

    // The consumer went away (dropped, or cancelled while waiting).
    void cancelConsumer() {
        std::function<void(StreamTermination)> handler;
        std::deque<T> dropped;
        Released released;
        {
            std::lock_guard lock(mutex_);
            waiter_.reset();
            dropped.swap(buffer_);
            releaseAll(released);
            if (!termination_) {
                closed_ = true;
                termination_ = StreamTermination::cancelled;
                handler = std::move(handler_);
            }
        }
        released.run();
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
        Released released;
        {
            std::lock_guard lock(mutex_);
            if (buffer_.empty()) {
                if (closed_) return Take::ended;
                waiter_ = waiter;
                return Take::queued;
            }
            out.emplace(std::move(buffer_.front()));
            buffer_.pop_front();
            // Room again: waiting senders fill it in order, then whoever waits for room hears of it.
            while (!senders_.empty() && !isFull()) {
                std::shared_ptr<Send> send = std::move(senders_.front());
                senders_.pop_front();
                buffer_.push_back(std::move(*send->value));
                send->value.reset();
                send->accepted = true;
                released.senders.push_back(std::move(send));
            }
            if (!isFull()) released.ready.swap(readyCallbacks_);
        }
        released.run();
        return Take::value;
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
    // Producers to wake once the lock is released.
    struct Released {
        std::vector<std::shared_ptr<Send>> senders;
        std::vector<std::function<void()>> ready;
        void run() {
            for (auto& send : senders) send->gate.finish(WaitGate::completed);
            for (auto& callback : ready) callback();
        }
    };

    bool isFull() const { return policy_.kind == BufferPolicy::Kind::bounded && buffer_.size() >= policy_.limit; }

    // Hands the value to the waiting consumer or buffers it. Called with the lock held; releases it when
    // it wakes the consumer.
    void put(std::unique_lock<std::mutex>& lock, T& value) {
        if (waiter_) {
            std::shared_ptr<Wait> waiter = std::move(waiter_);
            waiter->value.emplace(std::move(value));
            lock.unlock();
            waiter->gate.finish(WaitGate::completed);
            return;
        }
        buffer_.push_back(std::move(value));
        if (policy_.kind == BufferPolicy::Kind::newest) {
            while (buffer_.size() > policy_.limit) buffer_.pop_front();
        }
    }

    // On termination every waiting producer hears of it: senders are refused, ready callbacks run.
    void releaseAll(Released& released) {
        for (auto& send : senders_) released.senders.push_back(std::move(send));
        senders_.clear();
        released.ready.swap(readyCallbacks_);
    }

    mutable std::mutex mutex_;
    BufferPolicy policy_;
    std::deque<T> buffer_;
    bool closed_ = false;  // no more values accepted
    std::exception_ptr error_;
    std::optional<StreamTermination> termination_;
    std::function<void(StreamTermination)> handler_;
    std::shared_ptr<Wait> waiter_;
    std::deque<std::shared_ptr<Send>> senders_;
    std::vector<std::function<void()>> readyCallbacks_;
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
        token_ = token;
        return wait_->arm(token, [w = wait_, s = state_] {
            if (w->gate.finish(WaitGate::cancelled)) s->cancelConsumer();
        });
    }

    std::optional<T> await_resume() {
        switch (outcome_) {
            case Outcome::ready: return std::move(ready_);
            case Outcome::ended: return state_->ended();
            case Outcome::cancelled: throw CancellationError();
            case Outcome::waited: break;
        }
        if (wait_->end(token_)) throw CancellationError();
        // A value handed over while the consumer waited, whose task was cancelled before it resumed: the
        // task ends here as from any other wait, and does not go on to act on the value for an owner that
        // cancelled it (and may be gone).
        if (token_ != nullptr && token_->isCancelled()) {
            state_->cancelConsumer();
            throw CancellationError();
        }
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

template <class T>
class StreamSendAwaiter {
public:
    using State = StreamState<T>;
    StreamSendAwaiter(std::shared_ptr<State> state, T value) : state_(std::move(state)), value_(std::move(value)) {}

    bool await_ready() const noexcept { return false; }
    template <RuntimePromise P>
    bool await_suspend(std::coroutine_handle<P> h) {
        CancellationState* token = h.promise().token;
        if (token != nullptr && token->isCancelled()) {
            outcome_ = Outcome::cancelled;
            return false;
        }
        send_ = std::make_shared<typename State::Send>();
        send_->value.emplace(std::move(value_));
        send_->gate.prepare(&h.promise(), h);
        switch (state_->sendOrQueue(send_)) {
            case State::Offer::enqueued: outcome_ = Outcome::accepted; return false;
            case State::Offer::ended: outcome_ = Outcome::refused; return false;
            case State::Offer::queued: break;
        }
        outcome_ = Outcome::waited;
        token_ = token;
        return send_->arm(token, [w = send_, s = state_] {
            if (s->withdraw(w)) w->gate.finish(WaitGate::cancelled);
        });
    }

    bool await_resume() {
        switch (outcome_) {
            case Outcome::accepted: return true;
            case Outcome::refused: return false;
            case Outcome::cancelled: throw CancellationError();
            case Outcome::waited: break;
        }
        if (send_->end(token_)) throw CancellationError();
        return send_->accepted;
    }

private:
    enum class Outcome { accepted, refused, cancelled, waited };
    std::shared_ptr<State> state_;
    T value_;
    std::shared_ptr<typename State::Send> send_;
    CancellationState* token_ = nullptr;
    Outcome outcome_ = Outcome::refused;
};

}  // namespace detail

template <class T>
class AsyncStream {
public:
    using Termination = StreamTermination;

    // The producer side. Copyable, thread-safe.
    class Continuation {
    public:
        // Returns whether the value was accepted (false once the stream has terminated). A bounded stream
        // takes it even when full (past its bound): producers that keep to the bound use the calls below.
        bool yield(T value) const { return producer_->state->yield(std::move(value)); }

        // Takes the value only when there is room (always, unless the stream is bounded); otherwise leaves
        // `value` as it was and says why.
        StreamYield tryYield(T&& value) const { return producer_->state->tryYield(value); }

        // co_await send(v): hands v over once there is room, suspending the producing task while a bounded
        // stream is full. true when taken, false when the stream has ended (before or while waiting);
        // CancellationError (v dropped) when the producing task is cancelled while waiting.
        detail::StreamSendAwaiter<T> send(T value) const {
            return detail::StreamSendAwaiter<T>(producer_->state, std::move(value));
        }

        // Runs `ready` once, when a bounded stream has room again or the stream has ended: right away on
        // this thread when that is so now, else on the thread that makes room (the consumer's) or ends it.
        // Keep it short.
        void whenReady(std::function<void()> ready) const { producer_->state->whenReady(std::move(ready)); }
        // Ends the stream: the consumer gets the buffered values, then nullopt.
        void finish() const { producer_->state->finish(nullptr); }
        // Ends the stream with an error: the consumer gets the buffered values, then the error.
        void finish(std::exception_ptr error) const { producer_->state->finish(std::move(error)); }
        template <class E>
        requires std::is_base_of_v<std::exception, std::decay_t<E>>
        void finish(E&& error) const { finish(std::make_exception_ptr(std::forward<E>(error))); }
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
