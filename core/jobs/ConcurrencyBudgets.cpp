/*
 * Keeps count of which jobs hold places in each budget and which wait for one, in order of
 * arrival. A job tries to claim; if refused it can be queued with a continuation, which later runs
 * with nullptr once a place is given to it or with an error if its wait is ended. Giving a place
 * back through release or drop admits waiters from the front of the queue. Keys with no holders or
 * no waiters are removed from their maps, and the claim logic relies on that.
 */
#include "core/jobs/ConcurrencyBudgets.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/HashCombine.h"

namespace orvan {

std::string toString(const BudgetKey& key) {
    if (!key.scope) return key.name;
    return key.name + ":" + *key.scope;
}

std::int64_t BudgetLimits::limit(const BudgetKey& key) const {
    const auto it = places.find(key.name);
    return it == places.end() ? 1 : it->second;
}

// The cpu share rounds down: 8 cores give 4, 5 give 2, and 3 or fewer still give 2.
BudgetLimits BudgetLimits::mac(long long cores) {
    BudgetLimits limits;
    limits.places = {
        {"capture", 1},      {"streams", 32},
        {"uploads", 4},      {"cpu", cores > 3 ? static_cast<std::int64_t>(cores / 2) : 2},
        {"workers", 4},      {"insert", 1},
        {"quick_action", 1}, {"turn", 1},
    };
    return limits;
}

bool BudgetLedger::hasFreePlace(const BudgetKey& key) const {
    const auto it = held_.find(key);
    const std::int64_t count = it == held_.end() ? 0 : static_cast<std::int64_t>(it->second.size());
    return count < limits_.limit(key);
}

bool BudgetLedger::tryClaim(const BudgetKey& key, const UUID& job) {
    // A job holds at most one place per key through this call: claiming again succeeds without
    // taking another, even when the budget is full.
    if (const auto it = held_.find(key); it != held_.end()) {
        if (std::find(it->second.begin(), it->second.end(), job) != it->second.end()) return true;
    }
    if (!hasFreePlace(key)) return false;
    // An entry in waiting_ means at least one waiter, because emptied queues are erased.
    if (waiting_.contains(key)) return false;  // a new claim never overtakes waiting ones
    held_[key].push_back(job);
    return true;
}

// Only queues the job. Even if a place is free, the continuation does not run until admit is
// called for this key.
void BudgetLedger::enqueue(const BudgetKey& key, const UUID& job, Continuation continuation) {
    waiting_[key].push_back(Waiter{job, std::move(continuation)});
}

void BudgetLedger::fail(const BudgetKey& key, const UUID& job, std::exception_ptr error) {
    const auto it = waiting_.find(key);
    if (it == waiting_.end()) return;
    auto& queue = it->second;
    const auto waiter = std::find_if(queue.begin(), queue.end(), [&](const Waiter& w) { return w.job == job; });
    if (waiter == queue.end()) return;
    // The continuation is taken out and the queue tidied before it is called, so it may call back
    // into the ledger without disturbing an iterator still in use.
    Continuation continuation = std::move(waiter->continuation);
    queue.erase(waiter);
    if (queue.empty()) waiting_.erase(it);
    if (continuation) continuation(std::move(error));
}

// Fills free places in arrival order. The queue is looked up afresh on each round because a
// continuation may have changed it.
std::vector<UUID> BudgetLedger::admit(const BudgetKey& key) {
    std::vector<UUID> admitted;
    while (hasFreePlace(key)) {
        const auto it = waiting_.find(key);
        if (it == waiting_.end()) break;
        Waiter waiter = std::move(it->second.front());
        it->second.pop_front();
        if (it->second.empty()) waiting_.erase(it);
        held_[key].push_back(waiter.job);
        admitted.push_back(waiter.job);
        // Called after the place is recorded, so a claim by the same job from inside the
        // continuation finds it already held.
        if (waiter.continuation) waiter.continuation(nullptr);
    }
    return admitted;
}

// Releasing a place the job does not hold changes nothing and admits nobody, so a repeated release
// cannot free another job's place.
std::vector<UUID> BudgetLedger::release(const BudgetKey& key, const UUID& job) {
    const auto it = held_.find(key);
    if (it == held_.end()) return {};
    auto& holders = it->second;
    const auto place = std::find(holders.begin(), holders.end(), job);
    if (place == holders.end()) return {};
    holders.erase(place);
    if (holders.empty()) held_.erase(it);
    return admit(key);
}

// Takes the job out of its held places and its waits first, and admits others only afterwards, so
// a freed place is not handed back to the job being dropped. The result lists the jobs admitted
// across the affected keys.
std::vector<UUID> BudgetLedger::drop(const UUID& job, std::exception_ptr error) {
    std::vector<BudgetKey> touched;
    for (auto it = held_.begin(); it != held_.end();) {
        auto& holders = it->second;
        const auto before = holders.size();
        std::erase(holders, job);
        if (holders.size() != before) touched.push_back(it->first);
        if (holders.empty()) it = held_.erase(it);
        else ++it;
    }
    // The keys are a separate copy, since fail may erase entries from waiting_ during the loop.
    for (const auto& key : keysWaitedOnBy(job)) {
        fail(key, job, error);
        if (std::find(touched.begin(), touched.end(), key) == touched.end()) touched.push_back(key);
    }
    std::vector<UUID> admitted;
    for (const auto& key : touched) {
        auto more = admit(key);
        admitted.insert(admitted.end(), more.begin(), more.end());
    }
    return admitted;
}

std::vector<BudgetKey> BudgetLedger::keysWaitedOnBy(const UUID& job) const {
    std::vector<BudgetKey> keys;
    for (const auto& [key, queue] : waiting_) {
        if (std::any_of(queue.begin(), queue.end(), [&](const Waiter& w) { return w.job == job; })) keys.push_back(key);
    }
    return keys;
}

// Ends the job's waits but leaves the places it holds, and admits nobody.
void BudgetLedger::failWaiting(const UUID& job, std::exception_ptr error) {
    for (const auto& key : keysWaitedOnBy(job)) fail(key, job, error);
}

std::int64_t BudgetLedger::heldCount(const BudgetKey& key) const {
    const auto it = held_.find(key);
    return it == held_.end() ? 0 : static_cast<std::int64_t>(it->second.size());
}

std::int64_t BudgetLedger::waitingCount(const BudgetKey& key) const {
    const auto it = waiting_.find(key);
    return it == waiting_.end() ? 0 : static_cast<std::int64_t>(it->second.size());
}

std::vector<UUID> BudgetLedger::holders(const BudgetKey& key) const {
    const auto it = held_.find(key);
    return it == held_.end() ? std::vector<UUID>{} : it->second;
}

}  // namespace orvan

std::size_t std::hash<orvan::BudgetKey>::operator()(const orvan::BudgetKey& key) const noexcept {
    std::size_t seed = std::hash<std::string>{}(key.name);
    // The 1 added keeps a scope that hashes to 0 from looking like no scope. Keys that still
    // collide are told apart by operator==.
    seed = orvan::hashCombine(seed, key.scope ? std::hash<std::string>{}(*key.scope) + 1 : 0);
    return seed;
}
