#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orvan {
namespace detail {

// A one-shot event with callbacks: fire() runs every registered callback exactly once, in the order they
// were added, on the firing thread; callbacks added after firing run at once. Thread-safe.
class OnceSignal {
public:
    using CallbackId = std::uint64_t;

    OnceSignal() = default;
    OnceSignal(const OnceSignal&) = delete;
    OnceSignal& operator=(const OnceSignal&) = delete;

    bool fired() const noexcept { return fired_.load(std::memory_order_acquire); }

    // Returns false when it had already fired.
    bool fire();

    // Registers a callback. When already fired, runs it right away on the calling thread and returns 0.
    // Callbacks must not throw.
    CallbackId add(std::function<void()> callback);

    // Unregisters a callback. A callback that has not started will not run. One that is running on
    // another thread is waited for, so once remove() returns the callback is neither running nor going
    // to run and may refer to things that end right after (as std::stop_callback does). Called from
    // inside the callback itself (or from anything it runs on the firing thread), it returns at once.
    void remove(CallbackId id);

private:
    std::atomic<bool> fired_{false};
    std::mutex mutex_;
    std::condition_variable callbackEnded_;
    std::deque<std::pair<CallbackId, std::function<void()>>> callbacks_;
    CallbackId nextId_ = 1;
    CallbackId running_ = 0;        // the callback fire() is running now
    std::thread::id firingThread_;  // the thread running fire()
};

}  // namespace detail

// The cancellation flag a task carries (its stop token). A task awaited by a parent shares the
// parent's state; a spawned task gets its own; concurrent children (whenAll, whenAny, withDeadline)
// get a child state, cancelled with its parent but also cancellable alone.
//
// cancel() is sticky and runs each registered callback exactly once, on the cancelling thread.
// Thread-safe. Always owned by a shared_ptr.
class CancellationState : public std::enable_shared_from_this<CancellationState> {
public:
    using CallbackId = detail::OnceSignal::CallbackId;

    CancellationState() = default;
    ~CancellationState();
    CancellationState(const CancellationState&) = delete;
    CancellationState& operator=(const CancellationState&) = delete;

    // A state that is cancelled whenever `parent` is (immediately if it already is). parent may be null.
    static std::shared_ptr<CancellationState> makeChild(CancellationState* parent);

    bool isCancelled() const noexcept { return signal_.fired(); }

    // Cancels and runs the callbacks. Later calls do nothing.
    void cancel() { signal_.fire(); }

    // Registers a callback to run on cancellation; when already cancelled, runs it right away on the
    // calling thread and returns 0. Callbacks must not throw; they may refer to things that live until
    // removeCallback() returns.
    CallbackId addCallback(std::function<void()> callback) { return signal_.add(std::move(callback)); }

    // Unregisters a callback, waiting for it when it is running on another thread (see OnceSignal).
    void removeCallback(CallbackId id) { signal_.remove(id); }

private:
    detail::OnceSignal signal_;
    std::weak_ptr<CancellationState> parent_;
    CallbackId parentCallback_ = 0;
};

}  // namespace orvan
