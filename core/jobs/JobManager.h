#pragma once

// JobManager: the registry and admission point of every long task of the app. An actor: every call
// enters the manager's strand; only claim() suspends inside it, and other calls run meanwhile.
//
//   auto manager = JobManager::create(BudgetLimits::mac(cores), now, sleep);
//   auto begun = manager->begin(account); std::int64_t epoch = co_await std::move(begun);
//   auto reg = manager->registerJob(kind, item, JobExecutor::platform, JobState::starting(), {}, id);
//   co_await std::move(reg);
//   auto claim = manager->claim(BudgetKey::insert(), id, epoch); co_await std::move(claim);
//   auto done = manager->update(id, epoch, JobState::finished()); co_await std::move(done);  // gives places back

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/UUID.h"
#include "base/async/AsyncStream.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "base/async/ThreadPool.h"
#include "core/jobs/BudgetKey.h"
#include "core/jobs/Job.h"

namespace orvan {

// All jobs that belong to an item, in registration order, by item.
using JobGroups = std::unordered_map<ItemRef, std::vector<Job>>;
// One grouped view, computed once per coalesced send and shared read-only by every activities() observer.
using JobGroupsSnapshot = std::shared_ptr<const JobGroups>;

class JobManager {
public:
    using Now = std::function<TimePoint()>;
    // Suspends the calling task for the duration; may fail (cancellation).
    using Sleep = std::function<Task<void>(Duration)>;

    // How long an ended job stays registered before sweep() may remove it, in seconds.
    static constexpr double terminalRetention = 600;
    // The delay between a change and the grouped send to activities() observers.
    static constexpr Duration coalescing = std::chrono::milliseconds(100);

    // A manager with no account, epoch 0, nothing registered. Its strand runs on `target` (tests pass a
    // RunLoop). The manager is owned by a shared_ptr: the tasks it starts keep it alive.
    static std::shared_ptr<JobManager> create(BudgetLimits limits, Now now, Sleep sleep,
                                              Executor& target = threadPool());
    // Cancels the manager's own tasks (a pending badge flush, ...) and waits for them to end.
    ~JobManager();
    // The same, now: for an owner that ends its work before it is destroyed. Later tasks start cancelled.
    void windDown();
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // The account of the current epoch; absent while signed out.
    Task<std::optional<AccountKey>> account();
    // The current account epoch.
    Task<std::int64_t> epoch();

    // Starts the account's epoch (clearing another account's jobs) and returns the epoch in force. A
    // repeated begin with the account already in force changes nothing.
    Task<std::int64_t> begin(AccountKey account);
    // Ends the current epoch (clearing every job); nothing while signed out.
    Task<void> end();

    // Registers (or replaces) a job of the current account and epoch. Throws JobError notSignedIn.
    Task<Job> registerJob(std::string kind, std::optional<ItemRef> item, JobExecutor executor, JobState state,
                          JobRemote remote, UUID id);
    // Reports a job's new state. False when the job had already ended (nothing changes). A terminal state
    // gives the job's budget places back and fails its waiting claims with JobError ended.
    // Throws JobError staleEpoch, unknownJob.
    Task<bool> update(UUID id, std::int64_t epoch, JobState state);
    // Applies `edit` to the job's server-side identifiers; publishes only when they changed.
    // Throws JobError staleEpoch, unknownJob.
    Task<void> update(UUID id, std::int64_t epoch, std::function<void(JobRemote&)> edit);

    Task<std::optional<Job>> job(UUID id);
    // All jobs, in registration order.
    Task<std::vector<Job>> jobs();
    // The jobs of one item, in registration order.
    Task<std::vector<Job>> jobs(ItemRef item);
    // Removes jobs that ended at least terminalRetention seconds ago.
    Task<void> sweep();

    // Returns once the job holds a place of the key; waits (first come, first served) while none is free.
    // Throws JobError staleEpoch, unknownJob (also for an ended job), ended; CancellationError.
    Task<void> claim(BudgetKey key, UUID id, std::int64_t epoch);
    // Gives the job's place of the key back (nothing when it holds none).
    Task<void> release(BudgetKey key, UUID id);
    // Gives every place the job holds back and fails its waiting claims with JobError ended, whatever its
    // state: for work that is over although its job stays registered in a state that is not terminal.
    Task<void> releaseAll(UUID id);
    Task<std::int64_t> inUse(BudgetKey key);
    Task<std::int64_t> waiting(BudgetKey key);
    Task<bool> budgetsAreEmpty();

    // Every change notice published after the call, all buffered.
    Task<AsyncStream<JobEvent>> events();
    // The item's job list now and after every change of it; only the newest unread list is kept.
    Task<AsyncStream<std::vector<Job>>> activity(ItemRef item);
    // All jobs grouped by item now and at most once per `coalescing` after changes; newest only.
    Task<AsyncStream<JobGroupsSnapshot>> activities();

    // For recovery of jobs handed back after a restart: one registration, as registerJob makes it.
    struct Registration {
        UUID id;
        std::string kind;
        std::optional<ItemRef> item;
        JobExecutor executor = JobExecutor::device;
        JobState state;
        JobRemote remote;
    };
    // In one turn of the manager: when `epoch` is no longer current, nullopt and nothing changes; else
    // each registration in order is registered exactly as registerJob does (skipped while signed out)
    // and the registered jobs are returned in order.
    Task<std::optional<std::vector<Job>>> registerAll(std::int64_t epoch, std::vector<Registration> registrations);

    struct Core;

private:
    explicit JobManager(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core_;
};

}  // namespace orvan
