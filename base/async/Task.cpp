/*
 * Decides whether a coroutine that starts, finishes or is woken continues directly on this thread
 * or through its executor's queue. startChild and finishTo return the next handle while the
 * transfer count allows it; otherwise scheduleResume posts a resumeHere, which sets the thread's
 * context afresh, or abandons the task if the link refuses.
 */
#include "base/async/Task.h"

namespace orvan::detail {

namespace {
thread_local PromiseBase* tlsCurrentPromise = nullptr;
// Direct (symmetric) transfers since this thread last resumed a task from an executor.
thread_local int tlsDirectTransfers = 0;
constexpr int maxDirectTransfers = 128;

struct PromiseScope {
    explicit PromiseScope(PromiseBase* p) noexcept
        : previous(tlsCurrentPromise), previousTransfers(tlsDirectTransfers) {
        tlsCurrentPromise = p;
        tlsDirectTransfers = 0;
    }
    // Puts back the saved values instead of clearing them, because a resume can nest inside
    // another running task when there is no executor to post to.
    ~PromiseScope() {
        tlsCurrentPromise = previous;
        tlsDirectTransfers = previousTransfers;
    }
    PromiseBase* previous;
    int previousTransfers;
};

[[noreturn]] void postFailed() noexcept {
    // Posting only fails when memory runs out: nothing sane is left but to stop.
    std::terminate();
}
}  // namespace

PromiseBase*& currentPromiseSlot() noexcept { return tlsCurrentPromise; }

void resumeHere(PromiseBase* promise, std::coroutine_handle<> handle) {
    PromiseScope scope(promise);
    handle.resume();  // `promise` may be gone once this returns
}

void scheduleResume(PromiseBase* promise, std::coroutine_handle<> handle) {
    ExecutorLink* link = promise->executor;
    if (link == nullptr) {
        resumeHere(promise, handle);
        return;
    }
    std::function<void()> resume = [promise, handle] { resumeHere(promise, handle); };
    // After a successful post another thread may already have run and freed the coroutine, so
    // promise is used again only if the post was refused.
    if (!link->post(resume)) abandon(promise, handle);
}

void abandon(PromiseBase* promise, std::coroutine_handle<> handle) noexcept {
    reportFault("a task's executor closed while the task waited: the task was abandoned");
    while (promise->parent != nullptr) {
        handle = promise->continuation;
        promise = promise->parent;
    }
    handle.destroy();  // the root frame owns its awaited children: they go with it
}

std::coroutine_handle<> finishTo(PromiseBase& child) noexcept {
    PromiseBase* parent = child.parent;
    std::coroutine_handle<> next = child.continuation;
    if (!next) return std::noop_coroutine();
    // A parent without an executor skips the count, having no queue to go to. Otherwise transfers
    // 1 to 128 are direct and number 129 is posted, which starts the count again at 0.
    if (parent->executor == nullptr ||
        (parent->executor == currentLink() && ++tlsDirectTransfers <= maxDirectTransfers)) {
        tlsCurrentPromise = parent;
        return next;
    }
    try {
        scheduleResume(parent, next);
    } catch (...) {
        postFailed();
    }
    return std::noop_coroutine();
}

std::coroutine_handle<> startChild(PromiseBase& child, std::coroutine_handle<> handle) noexcept {
    if (child.executor == nullptr || ++tlsDirectTransfers <= maxDirectTransfers) {
        tlsCurrentPromise = &child;
        return handle;
    }
    try {
        scheduleResume(&child, handle);
    } catch (...) {
        postFailed();
    }
    return std::noop_coroutine();
}

}  // namespace orvan::detail
