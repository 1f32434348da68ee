/*
 * Hands out a fixed number of places to coroutines and turns exceptions into reportable code
 * strings. A caller that finds no free place parks a ticket in a queue; a release grants the front
 * ticket and resumes its waiter, or raises the free count when nobody waits. The free count, the
 * queue and the tickets' grants change only under the state's mutex.
 */
#include "folders/work/RunPrimitives.h"

#include <algorithm>
#include <optional>

#include "base/async/Cancellation.h"
#include "base/async/Continuation.h"
#include "folders/native/NativeClient.h"
#include "folders/work/LocalPreview.h"
#include "folders/work/WorkerProcess.h"

namespace orvan {

// One parked acquirer: granted is set (under the pool's mutex) when a place passes to it.
struct StepPlaces::Ticket {
    bool granted = false;
    std::optional<Continuation<void>> wake;
};

StepPlaces::StepPlaces(std::int64_t count) : count_(count), state_(std::make_shared<State>()) { state_->free = count; }

Task<void> StepPlaces::acquire() { return acquireFrom(state_, count_); }

// Static, with the state passed by value, so the coroutine's own reference keeps mutex and queue
// alive while it waits.
Task<void> StepPlaces::acquireFrom(std::shared_ptr<State> state, std::int64_t count) {
    {
        std::lock_guard lock(state->mutex);
        if (state->free >= 1) {
            --state->free;
            state->most = std::max(state->most, count - state->free);
            co_return;
        }
    }
    co_await checkCancelled();  // a caller cancelled before it parks is not queued
    // Shared between queue and coroutine: after a release has popped the ticket, the waiter can
    // still read `granted` from it.
    auto ticket = std::make_shared<Ticket>();
    bool cancelled = false;
    try {  // a catch of its own: a cancelled wait gives its turn back below
        co_await withContinuation<void>([&](Continuation<void> wake) {
            std::lock_guard lock(state->mutex);
            ticket->wake.emplace(std::move(wake));
            state->waiters.push_back(ticket);
        });
    } catch (const CancellationError&) {
        cancelled = true;
    }
    if (!cancelled) co_return;
    bool granted;
    {
        std::lock_guard lock(state->mutex);
        // Cancellation and a grant can cross, so the mutex decides: an ungranted ticket is still
        // queued and is removed, a granted one has already left the queue and its place must be
        // passed on, or the pool would shrink by one.
        granted = ticket->granted;
        if (!granted) std::erase(state->waiters, ticket);
    }
    // A place that reached this waiter as it was cancelled goes on to the next one.
    if (granted) releaseTo(*state, count);
    throw CancellationError();
}

void StepPlaces::release() { releaseTo(*state_, count_); }

void StepPlaces::releaseTo(State& state, std::int64_t count) {
    std::optional<Continuation<void>> wake;
    {
        std::lock_guard lock(state.mutex);
        if (!state.waiters.empty()) {
            std::shared_ptr<Ticket> next = std::move(state.waiters.front());
            state.waiters.pop_front();
            // The place changes hands without touching `free`: with 2 places both taken, inUse()
            // stays 2 through the handover, and a newcomer cannot slip in ahead of the waiter.
            next->granted = true;
            wake = std::move(next->wake);
        } else {
            ++state.free;
        }
        state.most = std::max(state.most, count - state.free);
    }
    // Resumed after the lock is dropped, since the woken code may take the same non-recursive
    // mutex.
    if (wake) wake->resume();
}

std::int64_t StepPlaces::inUse() const {
    std::lock_guard lock(state_->mutex);
    return count_ - state_->free;
}

std::int64_t StepPlaces::most() const {
    std::lock_guard lock(state_->mutex);
    return state_->most;
}

std::string failureCode(const std::exception& failure) {
    if (const auto* native = dynamic_cast<const NativeFailure*>(&failure)) return native->code;
    if (const auto* work = dynamic_cast<const WorkError*>(&failure)) return work->code;
    if (const auto* invalid = dynamic_cast<const LocalPreview::Invalid*>(&failure)) return invalid->code;
    if (const auto* worker = dynamic_cast<const WorkerProcess::Failure*>(&failure)) {
        switch (worker->kind) {
            case WorkerProcess::Failure::Kind::unavailable: return "WORKER_UNAVAILABLE";
            case WorkerProcess::Failure::Kind::closed: return "WORKER_CLOSED";
            case WorkerProcess::Failure::Kind::invalidPacket: return "INVALID_WORKER_PACKET";
        }
    }
    if (dynamic_cast<const CancellationError*>(&failure)) return "WORK_REVOKED";
    return "LOCAL_WORK_NEEDS_ATTENTION";
}

// A null pointer and a thrown value that is no std::exception both end at the general code.
std::string failureCode(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return failureCode(error);
    } catch (...) {}
    return "LOCAL_WORK_NEEDS_ATTENTION";
}

}  // namespace orvan
