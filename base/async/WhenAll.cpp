/*
 * Runs a vector of tasks at once as detached children sharing one Group, and resumes the caller
 * when the last has ended. A child reports an error through fail() and its end through
 * childEnded(); the count reaching zero fires the signal that runAll() awaits. Only then is the
 * first error rethrown.
 */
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
        // The lock is released first, because a child that unwinds from this cancel calls fail()
        // too and takes the same mutex.
        token->cancel();
    }
    void childEnded() {
        if (remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) allEnded.fire();
    }
};

// A child's hold on its group: a child freed without having ended (its executor closed) fails the
// group with ExecutorClosedError and counts as ended, so the group still completes.
struct ChildOfGroup {
    explicit ChildOfGroup(std::shared_ptr<Group> g) noexcept : group(std::move(g)) {}
    ChildOfGroup(ChildOfGroup&&) noexcept = default;
    ChildOfGroup& operator=(ChildOfGroup&&) = delete;
    ~ChildOfGroup() {
        if (!group || ended) return;
        group->fail(std::make_exception_ptr(ExecutorClosedError()));
        group->childEnded();
    }
    std::shared_ptr<Group> group;
    bool ended = false;
};

DetachedTask runChild(ChildOfGroup child, Task<void> task) {
    {
        // The inner scope destroys the task before childEnded(), so its locals are gone when the
        // caller resumes.
        Task<void> body = std::move(task);
        try {
            co_await body;
        } catch (...) {
            child.group->fail(std::current_exception());
        }
    }
    child.ended = true;
    child.group->childEnded();
}

}  // namespace

Task<void> runAll(std::vector<Task<void>> tasks, std::shared_ptr<CancellationState> token) {
    if (tasks.empty()) co_return;
    PromiseBase* self = co_await currentPromise();
    auto group = std::make_shared<Group>();
    group->token = token ? std::move(token) : CancellationState::makeChild(self->token);
    // The full count is stored before the first start, so a child that ends at once cannot bring
    // it to zero early.
    group->remaining.store(tasks.size(), std::memory_order_relaxed);
    for (auto& t : tasks) {
        runChild(ChildOfGroup(group), std::move(t)).start(ExecutorRef::to(self->executor), group->token.get());
    }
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
