/*
 * Suspends a coroutine until a Clock timer fires or its task is cancelled. Both events report to
 * one WaitGate, whose recorded outcome decides on resumption between returning and throwing
 * CancellationError. A deadline is turned into a delay and takes the same path.
 */
#include "base/async/Sleep.h"

#include <memory>

#include "base/async/Cancellation.h"

namespace orvan {
namespace {

class SleepAwaiter {
public:
    SleepAwaiter(Clock& clock, Duration d, ClockKind kind, Duration leeway) noexcept
        : clock_(clock), delay_(d), leeway_(leeway), kind_(kind) {}
    bool await_ready() const noexcept { return false; }
    template <detail::RuntimePromise P>
    bool await_suspend(std::coroutine_handle<P> h) {
        return suspend(&h.promise(), h);
    }
    void await_resume() {
        if (token_ != nullptr) token_->removeCallback(wait_->cancelCallback);
        if (wait_->gate.outcome() == detail::WaitGate::cancelled) throw CancellationError();
    }

private:
    // Shared by the awaiter and both callbacks, so a callback that runs late still finds a live
    // gate after the coroutine frame has gone.
    struct Wait {
        detail::WaitGate gate;
        CancellationState::CallbackId cancelCallback = 0;
    };

    bool suspend(detail::PromiseBase* promise, std::coroutine_handle<> h) {
        wait_ = std::make_shared<Wait>();
        wait_->gate.prepare(promise, h);
        std::shared_ptr<Wait> w = wait_;
        auto fire = [w] { w->gate.finish(detail::WaitGate::completed); };
        // Scheduled before the cancel callback is added, because that callback needs the timer's
        // id.
        const TimerId timer = leeway_ > Duration::zero() ? clock_.scheduleWithLeeway(delay_, leeway_, fire, kind_)
                                                         : clock_.schedule(delay_, fire, kind_);
        if (promise->token != nullptr) {
            token_ = promise->token;
            Clock* clock = &clock_;
            wait_->cancelCallback = token_->addCallback([w, clock, timer] {
                if (w->gate.finish(detail::WaitGate::cancelled)) clock->cancelTimer(timer);
            });
        }
        // Comes last: await_resume() reads token_ and cancelCallback, so both must be set first. A
        // false result resumes the coroutine at once.
        return wait_->gate.arm();
    }

    Clock& clock_;
    Duration delay_;
    Duration leeway_;
    ClockKind kind_;
    CancellationState* token_ = nullptr;
    std::shared_ptr<Wait> wait_;
};

}  // namespace

Task<void> sleepFor(Clock& clock, Duration d, ClockKind kind, Duration leeway) {
    if (d <= Duration::zero()) {
        co_await checkCancelled();
        co_return;
    }
    co_await SleepAwaiter(clock, d, kind, leeway);
}

Task<void> sleepUntil(Clock& clock, ContinuousTime deadline) {
    // A deadline already past gives a negative delay: 100 s minus a current 130 s is -30 s, which
    // only checks for cancellation.
    const Duration d = deadline - clock.continuousNow();
    co_await sleepFor(clock, d, ClockKind::continuous);
}

}  // namespace orvan
