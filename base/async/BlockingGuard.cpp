/*
 * Decides whether the calling thread may block and reports the call when it may not. The decision
 * rests on thread-local state: a counter of live loop marks, the nesting depth of AllowBlocking
 * and a flag that ends the guard for good. A refused call goes to a process-wide handler kept
 * under a mutex, or to the default report when none is set.
 */
#include "base/async/BlockingGuard.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVAN_SANITIZER_STACKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVAN_SANITIZER_STACKS 1
#endif
#ifdef ORVAN_SANITIZER_STACKS
#include <sanitizer/common_interface_defs.h>
#endif

namespace orvan {

namespace {

// How many live loops guard this thread; shared with their marks, which may be released elsewhere.
thread_local std::shared_ptr<std::atomic<int>> tlsGuardingLoops;
thread_local int tlsAllowDepth = 0;
thread_local bool tlsGuardEnded = false;

std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}

BlockingFaultHandler& handlerSlot() {
    static BlockingFaultHandler handler;
    return handler;
}

void printStack() {
#ifdef ORVAN_SANITIZER_STACKS
    __sanitizer_print_stack_trace();
#else
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
#endif
}

void defaultFault(const char* what) {
    std::fprintf(stderr,
                 "blocking call on a loop's thread: %s (offload it; hold an AllowBlocking only where the "
                 "thread may block)\n",
                 what);
    printStack();
    std::fflush(stderr);
    const char* mode = std::getenv("ORVAN_BLOCKING_GUARD");
    if (mode != nullptr && std::strcmp(mode, "report") == 0) return;
    std::abort();
}

class CountedMark final : public detail::LoopThreadMark {
public:
    explicit CountedMark(std::shared_ptr<std::atomic<int>> count) : count_(std::move(count)) {
        count_->fetch_add(1, std::memory_order_relaxed);
    }
    ~CountedMark() override { count_->fetch_sub(1, std::memory_order_relaxed); }

private:
    // Shared ownership keeps the counter valid when the mark outlives the marked thread, whose own
    // pointer goes away with it.
    std::shared_ptr<std::atomic<int>> count_;
};

}  // namespace

bool blockingAllowed() noexcept {
    if constexpr (!kBlockingGuardEnabled) return true;
    if (tlsAllowDepth > 0 || tlsGuardEnded) return true;
    // Null means no loop ever marked this thread; zero means that the loops which did have
    // released their marks.
    return tlsGuardingLoops == nullptr || tlsGuardingLoops->load(std::memory_order_relaxed) == 0;
}

void assertBlockingAllowed(const char* what) {
    if (blockingAllowed()) return;
    BlockingFaultHandler handler;
    {
        std::lock_guard lock(handlerMutex());
        // Copied under the lock and called after its release, so a handler may itself call
        // setBlockingFaultHandler() without deadlocking.
        handler = handlerSlot();
    }
    if (handler) {
        handler(what);
    } else {
        defaultFault(what);
    }
}

void endBlockingGuardOnThisThread() noexcept { tlsGuardEnded = true; }

AllowBlocking::AllowBlocking() noexcept { ++tlsAllowDepth; }

AllowBlocking::~AllowBlocking() { --tlsAllowDepth; }

BlockingFaultHandler setBlockingFaultHandler(BlockingFaultHandler handler) {
    std::lock_guard lock(handlerMutex());
    return std::exchange(handlerSlot(), std::move(handler));
}

std::unique_ptr<detail::LoopThreadMark> detail::markLoopThread() {
    // One counter per thread, reused by later loops: with two loops on a thread it reads 2, and
    // destroying one leaves 1, so the thread stays guarded.
    if (tlsGuardingLoops == nullptr) tlsGuardingLoops = std::make_shared<std::atomic<int>>(0);
    return std::make_unique<CountedMark>(tlsGuardingLoops);
}

}  // namespace orvan
