#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvan {
namespace detail {

// A one-shot event with callbacks: fire() runs every registered callback exactly once, on the firing
// thread; callbacks added after firing run at once. Thread-safe.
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

    // Unregisters a callback. Does not wait for one that is running on another thread: callbacks hold
    // what they touch (shared_ptr), never a frame that may end.
    void remove(CallbackId id);

private:
    std::atomic<bool> fired_{false};
    std::mutex mutex_;
    std::vector<std::pair<CallbackId, std::function<void()>>> callbacks_;
    CallbackId nextId_ = 1;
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
    // calling thread and returns 0. Callbacks must not throw and must own what they touch.
    CallbackId addCallback(std::function<void()> callback) { return signal_.add(std::move(callback)); }

    // Unregisters a callback (without waiting for one running on another thread).
    void removeCallback(CallbackId id) { signal_.remove(id); }

private:
    detail::OnceSignal signal_;
    std::weak_ptr<CancellationState> parent_;
    CallbackId parentCallback_ = 0;
};

}  // namespace orvan
