#pragma once

// The budget ledger: which jobs hold places of which budget, and which claims wait, first come first
// served per key. A plain value with no lock: it lives inside the job manager and is touched only on the
// manager's strand.

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <unordered_map>
#include <vector>

#include "base/UUID.h"
#include "core/jobs/BudgetKey.h"

namespace orvan {

class BudgetLedger {
public:
    // One-shot resumption of a suspended claim: called with nullptr to let the claim return (its place is
    // already recorded in `held`), or with an error to make the claim throw it. The ledger calls it
    // exactly once, after taking the waiter out of its queue.
    using Continuation = std::function<void(std::exception_ptr)>;

    struct Waiter {
        UUID job;
        Continuation continuation;
    };

    explicit BudgetLedger(BudgetLimits limits = {}) : limits_(std::move(limits)) {}

    const BudgetLimits& limits() const noexcept { return limits_; }

    // Grants a place at once (also when the job already holds one of the key, which counts once), or
    // refuses without changing anything: when no place is free, or when claims already wait for the key.
    bool tryClaim(const BudgetKey& key, const UUID& job);
    // Adds a waiting claim at the end of the key's queue.
    void enqueue(const BudgetKey& key, const UUID& job, Continuation continuation);
    // Takes the job's oldest waiting claim off the key's queue and makes it throw `error`. Admits nobody.
    void fail(const BudgetKey& key, const UUID& job, std::exception_ptr error);
    // Gives free places of the key to waiting claims, oldest first; returns the admitted jobs in order.
    std::vector<UUID> admit(const BudgetKey& key);
    // Gives back the job's (oldest) place of the key and admits waiters. Nothing when it holds none.
    std::vector<UUID> release(const BudgetKey& key, const UUID& job);
    // Removes the job from every key: its places are freed and each of its waiting claims throws `error`.
    // Then admits waiters of every key touched.
    std::vector<UUID> drop(const UUID& job, std::exception_ptr error);
    // Fails the job's oldest waiting claim under every key with `error`, as fail() does. Admits nobody and
    // leaves the job's places held. (The manager ends an epoch by failing every waiting claim first, so
    // that dropping one job's places cannot admit another job of the ending epoch.)
    void failWaiting(const UUID& job, std::exception_ptr error);

    std::int64_t heldCount(const BudgetKey& key) const;
    std::int64_t waitingCount(const BudgetKey& key) const;
    bool isEmpty() const noexcept { return held_.empty() && waiting_.empty(); }

    // The holders of a key in the order they got their place (empty when none).
    std::vector<UUID> holders(const BudgetKey& key) const;

private:
    bool hasFreePlace(const BudgetKey& key) const;
    std::vector<BudgetKey> keysWaitedOnBy(const UUID& job) const;

    BudgetLimits limits_;
    std::unordered_map<BudgetKey, std::vector<UUID>> held_;
    std::unordered_map<BudgetKey, std::deque<Waiter>> waiting_;
};

}  // namespace orvan
