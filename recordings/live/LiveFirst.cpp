#include "recordings/live/LiveFirst.h"

#include <coroutine>

#include "base/async/Cancellation.h"

namespace orvan {

namespace {

// Moves the awaiting coroutine onto `target` (a no-op when it already runs there).
class EnterExecutor {
public:
    explicit EnterExecutor(ExecutorRef target) noexcept : target_(std::move(target)) {}
    bool await_ready() const noexcept { return target_.isCurrent(); }
    template <detail::RuntimePromise P>
    void await_suspend(std::coroutine_handle<P> h) {
        detail::PromiseBase& p = h.promise();
        p.moveTo(target_);
        detail::scheduleResume(&p, h);
    }
    void await_resume() const noexcept {}

private:
    ExecutorRef target_;
};

}  // namespace

LiveFirst::LiveFirst(Executor& loop) : state_(std::make_shared<State>(loop)) {}

bool LiveFirst::holds(std::string_view state) { return state == "connecting" || state == "behind"; }

bool LiveFirst::State::isOpen() const {
    for (const auto& [recording, state] : lanes)
        if (holds(state)) return false;
    return true;
}

bool LiveFirst::isOpen() const { return state_->isOpen(); }

std::size_t LiveFirst::parked() const { return state_->waiters.size(); }

void LiveFirst::update(const UUID& recording, std::optional<std::string> state) {
    const bool wasOpen = state_->isOpen();
    if (state) {
        state_->lanes[recording] = std::move(*state);
    } else {
        state_->lanes.erase(recording);
    }
    if (wasOpen || !state_->isOpen()) return;
    std::map<std::uint64_t, Continuation<void>> woken;
    woken.swap(state_->waiters);
    for (auto& [token, waiter] : woken) waiter.resume();
    // An observer may register another; the list is walked by index so that it sees the one it had.
    const std::size_t count = state_->observers.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::function<void()> observer = state_->observers[i];
        observer();
    }
}

void LiveFirst::observe(std::function<void()> observer) { state_->observers.push_back(std::move(observer)); }

Task<void> LiveFirst::turn() { return waitForTurn(state_); }

Task<void> LiveFirst::waitForTurn(std::shared_ptr<State> state) {
    co_await EnterExecutor(state->loop);
    for (;;) {
        if (state->isOpen() || co_await isCancelled()) co_return;
        const std::uint64_t token = ++state->lastToken;
        try {  // a catch of its own: a wait ended early takes its token out of the waiters
            // The gate cannot change between the check above and the park: both run on its loop.
            co_await withContinuation<void>([&](Continuation<void> c) { state->waiters.emplace(token, std::move(c)); });
        } catch (const CancellationError&) {
            // The wait ended early, here on the gate's loop: the token leaves the waiters with it.
            state->waiters.erase(token);
            co_return;
        }
    }
}

}  // namespace orvan
