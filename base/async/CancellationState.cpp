#include "base/async/CancellationState.h"

#include <algorithm>

namespace orvan {
namespace detail {

bool OnceSignal::fire() {
    std::vector<std::pair<CallbackId, std::function<void()>>> callbacks;
    {
        std::lock_guard lock(mutex_);
        if (fired_.load(std::memory_order_relaxed)) return false;
        fired_.store(true, std::memory_order_release);
        callbacks.swap(callbacks_);
    }
    for (auto& entry : callbacks) entry.second();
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
    if (id == 0) return;
    std::function<void()> dropped;  // destroyed after the lock is released
    std::lock_guard lock(mutex_);
    auto it = std::find_if(callbacks_.begin(), callbacks_.end(), [id](const auto& c) { return c.first == id; });
    if (it != callbacks_.end()) {
        dropped = std::move(it->second);
        callbacks_.erase(it);
    }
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
    std::weak_ptr<CancellationState> weakChild = child;
    const CallbackId id = parent->addCallback([weakChild] {
        if (auto c = weakChild.lock()) c->cancel();
    });
    if (id != 0) {
        child->parent_ = parent->weak_from_this();
        child->parentCallback_ = id;
    }
    return child;
}

}  // namespace orvan
