/*
 * Gives each executor a reference-counted link that outlives it, so handles can go on posting
 * without touching a destroyed object. A post goes from the handle through the link, which counts
 * it as in flight, to the executor's own queue; closing sets one bit in the same atomic word and
 * waits for that count to drain. Thread-local variables record which executor and link the current
 * work belongs to, and scopes save and restore them, so they nest.
 */
#include "base/async/Executor.h"

#include <cstdio>
#include <exception>
#include <string>
#include <thread>

namespace orvan {
namespace {
thread_local Executor* tlsCurrentExecutor = nullptr;
thread_local detail::ExecutorLink* tlsCurrentLink = nullptr;
thread_local bool tlsRuntimeWorker = false;

void writeToStandardError(const char* what) { std::fprintf(stderr, "orvan async: %s\n", what); }

std::atomic<FaultReporter> faultReporter{&writeToStandardError};
}  // namespace

void setFaultReporter(FaultReporter reporter) noexcept {
    faultReporter.store(reporter != nullptr ? reporter : &writeToStandardError, std::memory_order_release);
}

void reportFault(const char* what) noexcept { faultReporter.load(std::memory_order_acquire)(what); }

namespace detail {

bool ExecutorLink::enter() noexcept {
    // Counting before testing the bit leaves no gap: either close() sees this use and waits, or
    // this use sees the bit. On a closed link 0x80000000 becomes 0x80000001, and leave() takes it
    // back.
    if ((state_.fetch_add(1, std::memory_order_acquire) & closedBit) == 0) return true;
    leave();
    return false;
}

bool ExecutorLink::post(std::function<void()>& fn) {
    return use([&] { target_->post(std::move(fn)); });
}

bool ExecutorLink::wake() {
    return use([&] { target_->wake(); });
}

void ExecutorLink::close() noexcept {
    // Must not be reached from inside a post or wake on this same link, whose own count would keep
    // the loop spinning.
    state_.fetch_or(closedBit, std::memory_order_acq_rel);
    // Posts in flight only queue their work: this wait is short.
    while ((state_.load(std::memory_order_acquire) & ~closedBit) != 0) std::this_thread::yield();
}

ExecutorLink* currentLink() noexcept { return tlsCurrentLink; }

void markRuntimeWorkerThread() noexcept { tlsRuntimeWorker = true; }

void runReporting(std::function<void()>& fn, Executor* executor, const char* where) noexcept {
    CurrentExecutorScope scope(executor);
    try {
        fn();
    } catch (const std::exception& e) {
        reportFault((std::string("work on ") + where + " threw: " + e.what()).c_str());
    } catch (...) {
        reportFault((std::string("work on ") + where + " threw").c_str());
    }
    // Still inside the scope, so destructors of the captures also see this executor as current.
    fn = nullptr;
}

}  // namespace detail

ExecutorRef::ExecutorRef(Executor& executor) noexcept : ExecutorRef(executor.ref()) {}

ExecutorRef ExecutorRef::to(detail::ExecutorLink* link) noexcept {
    ExecutorRef ref;
    ref.link_ = link;
    // The new handle's own count; the count of 1 a link starts with belongs to the executor.
    if (link != nullptr) link->retain();
    return ref;
}

bool ExecutorRef::post(std::function<void()> fn) const {
    if (link_ == nullptr) throw Error("post through an empty executor handle");
    if (link_->post(fn)) return true;
    reportFault("work posted to a closed executor was dropped");
    return false;
}

Executor::Executor() : link_(new detail::ExecutorLink(this)) {}

Executor::~Executor() {
    // Closing comes first because handles may keep the link alive after the release.
    link_->close();
    link_->release();
}

bool Executor::driveWhile(const std::function<bool()>&) { return false; }

void Executor::wake() {
    post([] {});
}

Executor* Executor::current() noexcept { return tlsCurrentExecutor; }

bool Executor::onRuntimeWorkerThread() noexcept { return tlsRuntimeWorker; }

void Executor::refuseBlockingWait(const char* what) {
    if (tlsRuntimeWorker) {
        throw Error(std::string(what) +
                    " called on a runtime worker thread: blocking there can starve the runtime (await instead)");
    }
}

CurrentExecutorScope::CurrentExecutorScope(Executor* executor) noexcept
    : previous_(tlsCurrentExecutor), previousLink_(tlsCurrentLink) {
    tlsCurrentExecutor = executor;
    tlsCurrentLink = executor != nullptr ? executor->link() : nullptr;
}

CurrentExecutorScope::~CurrentExecutorScope() {
    tlsCurrentExecutor = previous_;
    tlsCurrentLink = previousLink_;
}

}  // namespace orvan
