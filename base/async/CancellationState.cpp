/*
 * Fires a signal once and passes cancellation from parent to child. fire() takes callbacks off the
 * queue and runs them with the mutex released, while running_ and firingThread_ let remove()
 * decide whether to drop a callback, wait for it or return at once. A child registers an ordinary
 * callback on its parent and removes it in its destructor.
 */
#include "base/async/CancellationState.h"

#include <algorithm>

namespace orvan {
namespace detail {

bool OnceSignal::fire() {
    std::unique_lock lock(mutex_);
    if (fired_.load(std::memory_order_relaxed)) return false;
    fired_.store(true, std::memory_order_release);
    firingThread_ = std::this_thread::get_id();
    // One at a time, so that remove() can tell a callback that has not started from the running one.
    while (!callbacks_.empty()) {
        auto [id, callback] = std::move(callbacks_.front());
        callbacks_.pop_front();
        running_ = id;
        lock.unlock();
        // Unlocked, so the callback may call add() or remove() on this same signal.
        callback();
        callback = nullptr;  // what it holds goes before a remover is let through
        lock.lock();
        running_ = 0;
        callbackEnded_.notify_all();
    }
    firingThread_ = std::thread::id();
    return true;
}

OnceSignal::CallbackId OnceSignal::add(std::function<void()> callback) {
    {
        std::lock_guard lock(mutex_);
        if (!fired_.load(std::memory_order_relaxed)) {
            const CallbackId id = nextId_++;
            callbacks_.emplace_back(id, std::move(callback));
            return id;
        }
    }
    callback();
    return 0;
}

void OnceSignal::remove(CallbackId id) {
    // 0 is what add() returns for a callback it ran at once, so there is nothing to remove.
    if (id == 0) return;
    std::function<void()> dropped;  // destroyed after the lock is released
    std::unique_lock lock(mutex_);
    auto it = std::find_if(callbacks_.begin(), callbacks_.end(), [id](const auto& c) { return c.first == id; });
    if (it != callbacks_.end()) {
        dropped = std::move(it->second);
        callbacks_.erase(it);
        lock.unlock();
        return;
    }
    if (firingThread_ == std::this_thread::get_id()) return;  // from inside the callback
    callbackEnded_.wait(lock, [&] { return running_ != id; });
}

}  // namespace detail

CancellationState::~CancellationState() {
    if (parentCallback_ != 0) {
        if (auto parent = parent_.lock()) parent->removeCallback(parentCallback_);
    }
}

std::shared_ptr<CancellationState> CancellationState::makeChild(CancellationState* parent) {
    auto child = std::make_shared<CancellationState>();
    if (parent == nullptr) return child;
    // Weak, so the parent's queue does not keep a finished child alive.
    std::weak_ptr<CancellationState> weakChild = child;
    const CallbackId id = parent->addCallback([weakChild] {
        if (auto c = weakChild.lock()) c->cancel();
    });
    // An id of 0 means the parent had already fired and the child is cancelled by now.
    if (id != 0) {
        child->parent_ = parent->weak_from_this();
        child->parentCallback_ = id;
    }
    return child;
}

}  // namespace orvan
