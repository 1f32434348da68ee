#include "base/async/WhenAll.h"

namespace orvan::detail {
namespace {

struct Group {
    std::shared_ptr<CancellationState> token;
    std::atomic<std::size_t> remaining{0};
    OnceSignal allEnded;
    std::mutex mutex;
    std::exception_ptr firstError;

    void fail(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex);
            if (!firstError) firstError = std::move(error);
        }
        token->cancel();
    }
    void childEnded() {
        if (remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) allEnded.fire();
    }
};

DetachedTask runChild(std::shared_ptr<Group> group, Task<void> task) {
    {
        Task<void> body = std::move(task);
        try {
            co_await body;
        } catch (...) {
            group->fail(std::current_exception());
        }
    }
    group->childEnded();
}

}  // namespace

Task<void> runAll(std::vector<Task<void>> tasks, std::shared_ptr<CancellationState> token) {
    if (tasks.empty()) co_return;
    PromiseBase* self = co_await currentPromise();
    auto group = std::make_shared<Group>();
    group->token = token ? std::move(token) : CancellationState::makeChild(self->token);
    group->remaining.store(tasks.size(), std::memory_order_relaxed);
    for (auto& t : tasks) runChild(group, std::move(t)).start(self->executor, group->token.get());
    tasks.clear();
    co_await SignalAwaiter(group->allEnded, false);
    std::exception_ptr error;
    {
        std::lock_guard lock(group->mutex);
        error = group->firstError;
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace orvan::detail
