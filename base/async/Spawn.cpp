/*
 * Lets coroutines and blocked threads wait for an event. A coroutine waits through a gate finished
 * by the signal or by cancellation; a thread waits on a condition variable. markDone() releases
 * both kinds.
 */
#include "base/async/Spawn.h"

namespace orvan::detail {

bool SignalAwaiter::suspend(PromiseBase* promise, std::coroutine_handle<> h) {
    wait_ = std::make_shared<Wait>();
    wait_->gate.prepare(promise, h);
    std::shared_ptr<Wait> w = wait_;
    wait_->signalCallback = signal_.add([w] { w->gate.finish(WaitGate::completed); });
    if (cancellable_ && promise->token != nullptr) {
        token_ = promise->token;
        wait_->cancelCallback = token_->addCallback([w] { w->gate.finish(WaitGate::cancelled); });
    }
    return wait_->gate.arm();
}

void SignalAwaiter::await_resume() {
    if (!wait_) return;  // was ready
    if (token_ != nullptr) token_->removeCallback(wait_->cancelCallback);
    if (wait_->gate.outcome() == WaitGate::cancelled) {
        // The signal may outlive this wait, so its callback is taken off.
        signal_.remove(wait_->signalCallback);
        throw CancellationError();
    }
}

void SpawnStateBase::markDone() {
    {
        // Storing the flag under the lock keeps a waiter from missing the notification between its
        // check and its sleep.
        std::lock_guard lock(mutex_);
        doneFlag_.store(true, std::memory_order_release);
        doneCondition_.notify_all();
    }
    // Fired after unlocking, so callbacks run without mutex_ held.
    done_.fire();
}

void SpawnStateBase::waitBlocking() {
    Executor::refuseBlockingWait("TaskHandle::wait");
    if (executor_.isCurrent()) throw Error("TaskHandle::wait called on the task's own executor");
    std::unique_lock lock(mutex_);
    doneCondition_.wait(lock, [this] { return doneFlag_.load(std::memory_order_acquire); });
}

}  // namespace orvan::detail
