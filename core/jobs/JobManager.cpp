/*
 * Keeps the jobs of the signed-in account, their budget places and the streams that report them.
 * The asynchronous methods hand the shared core to coroutines that enter the strand first, so its
 * state needs no lock. A change goes to the event observers, then to those of its item, and last
 * into a delayed snapshot for the badge observers. begin must set an account before jobs can be
 * registered, and later updates and claims must bring the epoch it returns. Changing or ending the
 * account clears the jobs and raises the epoch, which shuts out holders of the old one.
 */
#include "core/jobs/JobManager.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/async/Cancellation.h"
#include "base/async/Spawn.h"
#include "base/async/Strand.h"
#include "base/async/TaskScope.h"
#include "core/jobs/ConcurrencyBudgets.h"

namespace orvan {

// The whole state of a manager, held by shared_ptr so that a coroutine still under way keeps it
// alive after the manager is gone.
struct JobManager::Core {
    Core(BudgetLimits limits, Now nowFn, Sleep sleepFn, Executor& target)
        : strand(target), now(std::move(nowFn)), sleep(std::move(sleepFn)), ledger(std::move(limits)) {}

    struct ItemObserver {
        ItemRef item;
        AsyncStream<std::vector<Job>>::Continuation continuation;
    };

    // `tasks` is built from the strand and must stay declared after it. As the last member it is
    // also destroyed first, while the state its tasks use still exists.
    Strand strand;
    Now now;
    Sleep sleep;
    BudgetLedger ledger;
    // The map finds a record by id; `order` keeps the ids in order of first registration, so lists
    // come out in a stable order. During a sweep `order` still names ids already erased, which is
    // why the list builders look each one up and skip the missing.
    std::unordered_map<UUID, Job> registry;
    std::vector<UUID> order;
    std::optional<AccountKey> account;
    // Starts at 0 without an account. A first begin makes it 1, end 2 and the next begin 3; a
    // direct change of account raises it by one, not two.
    std::int64_t epoch = 0;
    std::unordered_map<UUID, AsyncStream<JobEvent>::Continuation> observers;
    std::unordered_map<UUID, ItemObserver> itemObservers;
    std::unordered_map<UUID, AsyncStream<JobGroupsSnapshot>::Continuation> badgeObservers;
    // True from the scheduling of a flush until it runs, so the changes in between share that one
    // flush.
    bool badgeFlushPending = false;
    // The manager's own tasks (badge flushes, observer removals, failed claims): ended with the manager.
    TaskScope tasks{strand};

    // Everything below runs on the strand.

    std::vector<Job> allJobs() const {
        std::vector<Job> out;
        out.reserve(order.size());
        for (const auto& id : order)
            if (auto it = registry.find(id); it != registry.end()) out.push_back(it->second);
        return out;
    }

    std::vector<Job> jobsOf(const ItemRef& item) const {
        std::vector<Job> out;
        for (const auto& id : order) {
            const auto it = registry.find(id);
            if (it != registry.end() && it->second.item && *it->second.item == item) out.push_back(it->second);
        }
        return out;
    }

    // Jobs without an item appear in no group, and an item without jobs has no entry at all.
    JobGroups grouped() const {
        JobGroups groups;
        for (const auto& id : order) {
            const auto it = registry.find(id);
            if (it != registry.end() && it->second.item) groups[*it->second.item].push_back(it->second);
        }
        return groups;
    }

    void publish(const JobEvent& event) {
        for (auto& [token, continuation] : observers) (void)continuation.yield(event);
    }

    // Without an item, each observer gets its list; clear uses this after it has emptied the
    // registry. Call it after the registry has changed, because the list is computed here.
    void notifyItems(const std::optional<ItemRef>& item) {
        // Observers of the same item share one computed list.
        std::optional<ItemRef> lastItem;
        std::vector<Job> lastList;
        for (auto& [token, observer] : itemObservers) {
            if (item && observer.item != *item) continue;
            if (!lastItem || *lastItem != observer.item) {
                lastList = jobsOf(observer.item);
                lastItem = observer.item;
            }
            (void)observer.continuation.yield(lastList);
        }
    }

    void scheduleBadges(const std::shared_ptr<Core>& self);

    void flushBadges() {
        // Reset before the early return: if it stayed set, scheduleBadges would refuse each later
        // flush, even once a new observer has come.
        badgeFlushPending = false;
        if (badgeObservers.empty()) return;
        // One immutable snapshot is shared by all badge observers instead of a copy of the groups
        // for each.
        auto snapshot = std::make_shared<const JobGroups>(grouped());
        for (auto& [token, continuation] : badgeObservers) (void)continuation.yield(snapshot);
    }

    // Must match exactly; an epoch that is too high is refused like an old one.
    void checkEpoch(std::int64_t given) const {
        if (given != epoch) throw JobError::staleEpoch();
    }

    // The reference stays good until this entry is erased; growth of the map does not move its
    // elements.
    Job& registered(const UUID& id) {
        const auto it = registry.find(id);
        if (it == registry.end()) throw JobError::unknownJob();
        return it->second;
    }

    void clear(const std::shared_ptr<Core>& self) {
        // Every waiting claim of the epoch fails before any place is given back: dropping one job's places
        // must not admit the waiting claim of another job that is being cleared too.
        for (const auto& id : order) ledger.failWaiting(id, std::make_exception_ptr(JobError::staleEpoch()));
        for (const auto& id : order) {
            ledger.drop(id, std::make_exception_ptr(JobError::staleEpoch()));
            publish(JobEvent::removed(id));
        }
        // Emptied before the item observers are told, so that they receive empty lists.
        registry.clear();
        order.clear();
        notifyItems(std::nullopt);
        scheduleBadges(self);
    }

    // Registering a known id replaces the whole record, start time and remote ids included, even
    // if the earlier one had ended. It keeps its old place in the lists.
    Job registerNow(const std::shared_ptr<Core>& self, std::string kind, std::optional<ItemRef> item,
                    JobExecutor executor, JobState state, JobRemote remote, const UUID& id) {
        if (!account) throw JobError::notSignedIn();
        // The clock is read once, so start, update and, for a job that arrives already ended, end
        // carry the same time.
        const TimePoint at = now();
        const bool terminal = state.isTerminal();
        Job job{id,
                std::move(kind),
                std::move(item),
                executor,
                *account,
                epoch,
                std::move(state),
                at,
                at,
                std::move(remote),
                terminal ? std::optional<TimePoint>(at) : std::nullopt};
        // Has to come before the insertion, after which the id would be found in any case and
        // never be listed.
        if (!registry.contains(id)) order.push_back(id);
        registry.insert_or_assign(id, job);
        // A job registered again as already ended must not keep the places or the waiting claims of its
        // earlier registration: they would block its budgets until the epoch ends.
        if (terminal) ledger.drop(id, std::make_exception_ptr(JobError::ended()));
        publish(JobEvent::changed(job));
        notifyItems(job.item);
        scheduleBadges(self);
        return job;
    }

    // False means that the job had already ended: a terminal state is final and a late update
    // changes nothing. True also covers an equal state, which leaves updatedAt alone and sends no
    // notice. The epoch is checked first, so a caller from an old epoch gets staleEpoch even when
    // the id is gone.
    bool updateState(const std::shared_ptr<Core>& self, const UUID& id, std::int64_t givenEpoch, JobState state) {
        checkEpoch(givenEpoch);
        Job& job = registered(id);
        if (job.state.isTerminal()) return false;
        if (job.state == state) return true;
        const bool terminal = state.isTerminal();
        job.state = std::move(state);
        job.updatedAt = now();
        if (terminal) job.endedAt = job.updatedAt;
        // Taken after state and times are set, so that all notices below carry the finished
        // record.
        const Job copy = job;
        // An ended job gives back its places here, which can let waiting claims of other jobs in,
        // and its own waiting claims fail with `ended`.
        if (terminal) ledger.drop(id, std::make_exception_ptr(JobError::ended()));
        publish(JobEvent::changed(copy));
        notifyItems(copy.item);
        scheduleBadges(self);
        return true;
    }

    // A token is in just one of the three maps; erasing it from the others does nothing.
    void removeObserver(const UUID& token) {
        observers.erase(token);
        itemObservers.erase(token);
        badgeObservers.erase(token);
    }
};

namespace {

using Core = JobManager::Core;

// Waits out the coalescing time and then sends the groups as they are at that moment, so a burst
// of changes reaches the badge observers as one snapshot.
Task<void> flushBadgesAfterDelay(std::shared_ptr<Core> core) {
    // Calling sleep and awaiting its result can both throw, so both stand inside the try.
    try {
        auto pause = core->sleep(JobManager::coalescing);
        co_await std::move(pause);
    } catch (...) {
        // A failed sleep flushes at once: the send is never lost.
    }
    co_await core->strand.enter();
    core->flushBadges();
}

Task<void> removeObserverTask(std::shared_ptr<Core> core, UUID token) {
    co_await core->strand.enter();
    core->removeObserver(token);
}

// Wired to a stream's termination: a task enters the manager and forgets the observer.
std::function<void(StreamTermination)> observerRemoval(const std::shared_ptr<Core>& core, UUID token) {
    // Weak because the core holds the continuation that this callback is attached to; a strong
    // pointer could keep the core alive through itself. The removal runs as a task so that the
    // maps change on the strand and not in the middle of a loop that is yielding to them.
    std::weak_ptr<Core> weak = core;
    return [weak, token](StreamTermination) {
        if (auto strong = weak.lock()) strong->tasks.spawn(removeObserverTask(strong, token));
    };
}

// The cancellation handler may run away from the strand, so the ledger is touched only after
// entering it.
Task<void> failCancelledClaim(std::shared_ptr<Core> core, BudgetKey key, UUID id) {
    co_await core->strand.enter();
    core->ledger.fail(key, id, std::make_exception_ptr(CancellationError()));
}

// The suspension of a waiting claim. The ledger resumes it exactly once; the task's own cancellation
// does not end it (the cancellation handler fails it through the ledger instead), so an admission
// that wins the race keeps its place and the claim returns normally.
struct ClaimWait {
    detail::WaitGate gate;
    std::exception_ptr error;
};

class ClaimAwaiter {
public:
    // Key and id are kept by reference and must outlive the wait; claimOn passes its own
    // parameters, which live in its coroutine frame.
    ClaimAwaiter(Core& core, const BudgetKey& key, const UUID& id) : core_(core), key_(key), id_(id) {}
    bool await_ready() const noexcept { return false; }
    template <detail::RuntimePromise P>
    bool await_suspend(std::coroutine_handle<P> h) {
        // Shared with the ledger's callback, so the gate and the error exist for as long as either
        // side may use them.
        wait_ = std::make_shared<ClaimWait>();
        // The gate must know the coroutine before the ledger gets the callback, which may be
        // called as soon as it is queued.
        wait_->gate.prepare(&h.promise(), h);
        std::shared_ptr<ClaimWait> wait = wait_;
        core_.ledger.enqueue(key_, id_, [wait](std::exception_ptr error) {
            // Stored before the gate is finished, because finishing can resume the claim, which
            // then reads the error at once.
            wait->error = std::move(error);
            wait->gate.finish(detail::WaitGate::completed);
        });
        // By the rules of coroutines, false here means that the claim goes on without suspending.
        return wait_->gate.arm();
    }
    void await_resume() const {
        // No error means that the place was granted; otherwise the reason arrives as the exception
        // of claim.
        if (wait_->error) std::rethrow_exception(wait_->error);
    }

private:
    Core& core_;
    const BudgetKey& key_;
    const UUID& id_;
    std::shared_ptr<ClaimWait> wait_;
};

// Like the coroutines below, takes its arguments by value: a reference could dangle once the
// coroutine has suspended to enter the strand.
Task<std::optional<AccountKey>> accountOn(std::shared_ptr<Core> core) {
    co_await core->strand.enter();
    co_return core->account;
}

Task<std::int64_t> epochOn(std::shared_ptr<Core> core) {
    co_await core->strand.enter();
    co_return core->epoch;
}

Task<std::int64_t> beginOn(std::shared_ptr<Core> core, AccountKey account) {
    co_await core->strand.enter();
    // Beginning again with the same account is harmless: the jobs stay and the current epoch is
    // returned.
    if (core->account && *core->account == account) co_return core->epoch;
    // Cleared while the old epoch still holds, so observers see the removals before the notice of
    // the new epoch.
    if (core->account) core->clear(core);
    core->account = std::move(account);
    core->epoch += 1;
    core->publish(JobEvent::epochChanged(core->epoch));
    co_return core->epoch;
}

Task<void> endOn(std::shared_ptr<Core> core) {
    co_await core->strand.enter();
    // Ending twice does not raise the epoch a second time and sends no notice.
    if (!core->account) co_return;
    core->clear(core);
    core->account.reset();
    core->epoch += 1;
    core->publish(JobEvent::epochChanged(core->epoch));
}

Task<Job> registerOn(std::shared_ptr<Core> core, std::string kind, std::optional<ItemRef> item, JobExecutor executor,
                     JobState state, JobRemote remote, UUID id) {
    co_await core->strand.enter();
    co_return core->registerNow(core, std::move(kind), std::move(item), executor, std::move(state), std::move(remote),
                                id);
}

Task<bool> updateStateOn(std::shared_ptr<Core> core, UUID id, std::int64_t epoch, JobState state) {
    co_await core->strand.enter();
    co_return core->updateState(core, id, epoch, std::move(state));
}

// Unlike a change of state, this is also accepted for a job that has ended, so late server ids can
// still be recorded.
Task<void> updateRemoteOn(std::shared_ptr<Core> core, UUID id, std::int64_t epoch,
                          std::function<void(JobRemote&)> edit) {
    co_await core->strand.enter();
    core->checkEpoch(epoch);
    Job& job = core->registered(id);
    // The edit works on a copy. If it throws, the record is untouched, and if it changes nothing,
    // as with an empty function, no notice goes out and updatedAt stays.
    JobRemote edited = job.remote;
    if (edit) edit(edited);
    if (edited == job.remote) co_return;
    job.remote = std::move(edited);
    job.updatedAt = core->now();
    const Job copy = job;
    core->publish(JobEvent::changed(copy));
    core->notifyItems(copy.item);
    core->scheduleBadges(core);
}

Task<std::optional<Job>> jobOn(std::shared_ptr<Core> core, UUID id) {
    co_await core->strand.enter();
    const auto it = core->registry.find(id);
    if (it == core->registry.end()) co_return std::nullopt;
    co_return it->second;
}

Task<std::vector<Job>> jobsOn(std::shared_ptr<Core> core) {
    co_await core->strand.enter();
    co_return core->allJobs();
}

Task<std::vector<Job>> jobsForOn(std::shared_ptr<Core> core, ItemRef item) {
    co_await core->strand.enter();
    co_return core->jobsOf(item);
}

// Forgets jobs that ended at least terminalRetention ago; running ones have no endedAt and are
// passed over. Budgets need no care here, as a job loses its places when it ends.
Task<void> sweepOn(std::shared_ptr<Core> core) {
    co_await core->strand.enter();
    // Were the retention 60 seconds, a job that ended at 12:00:00 would stay at 12:00:59 and go at
    // 12:01:00, since the cutoff itself counts as old enough.
    const TimePoint cutoff = core->now() - std::chrono::duration_cast<TimePoint::duration>(
                                               std::chrono::duration<double>(JobManager::terminalRetention));
    // Collected first and erased afterwards, so that the walk over `order` reads an unchanged
    // registry.
    std::vector<UUID> collected;
    for (const auto& id : core->order) {
        const auto it = core->registry.find(id);
        if (it != core->registry.end() && it->second.endedAt && *it->second.endedAt <= cutoff) collected.push_back(id);
    }
    if (collected.empty()) co_return;
    for (const auto& id : collected) {
        const auto it = core->registry.find(id);
        // Copied out before the erase, which destroys the record that the item observers are then
        // told about.
        const std::optional<ItemRef> item = it->second.item;
        core->registry.erase(it);
        core->publish(JobEvent::removed(id));
        core->notifyItems(item);
    }
    // One pass at the end drops all collected ids from `order`, instead of a search through it for
    // each.
    std::erase_if(core->order, [&core](const UUID& id) { return !core->registry.contains(id); });
    core->scheduleBadges(core);
}

// Returns once the job holds a place in the budget, at once if one is free. Otherwise it waits
// until the ledger admits it or fails it because the job ended, the epoch ended or the task was
// cancelled.
Task<void> claimOn(std::shared_ptr<Core> core, BudgetKey key, UUID id, std::int64_t epoch) {
    co_await core->strand.enter();
    core->checkEpoch(epoch);
    const Job& job = core->registered(id);
    // An ended job would never give the place back by ending, so it is turned away like an unknown
    // one.
    if (job.state.isTerminal()) throw JobError::unknownJob();
    if (core->ledger.tryClaim(key, id)) co_return;

    // A job that has not got going shows that it waits for a slot. In other phases, such as
    // running, it keeps its state while it waits for a further budget. After admission the state
    // is not set back here; that is left to the caller.
    const JobPhase phase = job.state.phase;
    if (phase == JobPhase::queued || phase == JobPhase::starting || phase == JobPhase::recovering) {
        try {
            core->updateState(core, id, epoch, JobState::queued(JobState::Reason::slot));
        } catch (const std::exception&) {
            // Only the epoch and registry checks can throw, and both passed above.
        }
    }

    detail::PromiseBase* self = co_await detail::currentPromise();
    std::weak_ptr<Core> weak = core;
    // Holds the core weakly, so a registered handler does not prolong its life, and copies key and
    // id because it may run at any time.
    auto handler = [weak, key, id] {
        if (auto strong = weak.lock()) strong->tasks.spawn(failCancelledClaim(strong, key, id));
    };
    // Registered before the claim is queued, so a cancellation in between is not missed. The task
    // it spawns must enter the strand, which this coroutine holds until it suspends with the claim
    // in the ledger.
    detail::CallbackRegistration registration(self->token, detail::registerOnCancel(self->token, handler));
    ClaimAwaiter wait(*core, key, id);
    co_await wait;
}

// Asks for no epoch and does not look at the registry, so clean-up code can call it after the job
// is gone.
Task<void> releaseOn(std::shared_ptr<Core> core, BudgetKey key, UUID id) {
    co_await core->strand.enter();
    core->ledger.release(key, id);
}

Task<void> releaseAllOn(std::shared_ptr<Core> core, UUID id) {
    co_await core->strand.enter();
    // Also fails the job's waiting claims with `ended`, although the job itself keeps its state.
    core->ledger.drop(id, std::make_exception_ptr(JobError::ended()));
}

Task<std::int64_t> inUseOn(std::shared_ptr<Core> core, BudgetKey key) {
    co_await core->strand.enter();
    co_return core->ledger.heldCount(key);
}

Task<std::int64_t> waitingOn(std::shared_ptr<Core> core, BudgetKey key) {
    co_await core->strand.enter();
    co_return core->ledger.waitingCount(key);
}

Task<bool> budgetsAreEmptyOn(std::shared_ptr<Core> core) {
    co_await core->strand.enter();
    co_return core->ledger.isEmpty();
}

// Sends only what changes from now on. Nothing may be dropped from this stream, since each event
// is a single step and a lost one would leave the reader with a wrong picture; hence the unbounded
// buffer.
Task<AsyncStream<JobEvent>> eventsOn(std::shared_ptr<Core> core) {
    co_await core->strand.enter();
    auto [stream, continuation] = AsyncStream<JobEvent>::make(BufferPolicy::unbounded);
    const UUID token = UUID::random();
    core->observers.emplace(token, continuation);
    continuation.onTermination(observerRemoval(core, token));
    co_return std::move(stream);
}

Task<AsyncStream<std::vector<Job>>> activityOn(std::shared_ptr<Core> core, ItemRef item) {
    co_await core->strand.enter();
    // Each element is the full list, so a slow reader loses nothing by getting just the newest.
    auto [stream, continuation] = AsyncStream<std::vector<Job>>::make(BufferPolicy::newestOnly(1));
    const UUID token = UUID::random();
    // Registration and first list happen in one stay on the strand, so no change can fall between
    // them.
    core->itemObservers.emplace(token, Core::ItemObserver{item, continuation});
    continuation.onTermination(observerRemoval(core, token));
    (void)continuation.yield(core->jobsOf(item));
    co_return std::move(stream);
}

// The first snapshot is sent at once; later ones come through the delayed flush.
Task<AsyncStream<JobGroupsSnapshot>> activitiesOn(std::shared_ptr<Core> core) {
    co_await core->strand.enter();
    auto [stream, continuation] = AsyncStream<JobGroupsSnapshot>::make(BufferPolicy::newestOnly(1));
    const UUID token = UUID::random();
    core->badgeObservers.emplace(token, continuation);
    continuation.onTermination(observerRemoval(core, token));
    (void)continuation.yield(std::make_shared<const JobGroups>(core->grouped()));
    co_return std::move(stream);
}

// The epoch is checked once and the strand is not left between entries, so the whole batch belongs
// to one epoch. A wrong epoch gives nullopt and registers nothing.
Task<std::optional<std::vector<Job>>> registerAllOn(std::shared_ptr<Core> core, std::int64_t epoch,
                                                    std::vector<JobManager::Registration> registrations) {
    co_await core->strand.enter();
    if (epoch != core->epoch) co_return std::nullopt;
    std::vector<Job> registered;
    for (auto& r : registrations) {
        // After end the epoch is current but there is no account: the result is then an empty
        // list, where a single registration would throw notSignedIn.
        if (!core->account) continue;
        registered.push_back(core->registerNow(core, std::move(r.kind), std::move(r.item), r.executor,
                                               std::move(r.state), std::move(r.remote), r.id));
    }
    co_return registered;
}

}  // namespace

// Defined down here because it spawns a coroutine that itself needs the complete Core.
void JobManager::Core::scheduleBadges(const std::shared_ptr<Core>& self) {
    // Without badge observers no timer is started; a new observer gets its first snapshot from
    // activitiesOn.
    if (badgeObservers.empty() || badgeFlushPending) return;
    badgeFlushPending = true;
    tasks.spawn(flushBadgesAfterDelay(self));
}

std::shared_ptr<JobManager> JobManager::create(BudgetLimits limits, Now now, Sleep sleep, Executor& target) {
    auto core = std::make_shared<Core>(std::move(limits), std::move(now), std::move(sleep), target);
    return std::shared_ptr<JobManager>(new JobManager(std::move(core)));
}

JobManager::JobManager(std::shared_ptr<Core> core) : core_(std::move(core)) {}
// The tasks hold the core: they are ended here, with the manager, not whenever they would end.
JobManager::~JobManager() { core_->tasks.close(); }

// Ends the manager's own tasks early, among them a pending badge flush, while registry and ledger
// stay as they are.
void JobManager::windDown() { core_->tasks.close(); }

// These methods are plain functions that pass on the core, so a returned Task does not depend on
// the manager object itself.
Task<std::optional<AccountKey>> JobManager::account() { return accountOn(core_); }
Task<std::int64_t> JobManager::epoch() { return epochOn(core_); }
Task<std::int64_t> JobManager::begin(AccountKey account) { return beginOn(core_, std::move(account)); }
Task<void> JobManager::end() { return endOn(core_); }

Task<Job> JobManager::registerJob(std::string kind, std::optional<ItemRef> item, JobExecutor executor, JobState state,
                                  JobRemote remote, UUID id) {
    return registerOn(core_, std::move(kind), std::move(item), executor, std::move(state), std::move(remote), id);
}

Task<bool> JobManager::update(UUID id, std::int64_t epoch, JobState state) {
    return updateStateOn(core_, id, epoch, std::move(state));
}

Task<void> JobManager::update(UUID id, std::int64_t epoch, std::function<void(JobRemote&)> edit) {
    return updateRemoteOn(core_, id, epoch, std::move(edit));
}

Task<std::optional<Job>> JobManager::job(UUID id) { return jobOn(core_, id); }
Task<std::vector<Job>> JobManager::jobs() { return jobsOn(core_); }
Task<std::vector<Job>> JobManager::jobs(ItemRef item) { return jobsForOn(core_, std::move(item)); }
Task<void> JobManager::sweep() { return sweepOn(core_); }

Task<void> JobManager::claim(BudgetKey key, UUID id, std::int64_t epoch) {
    return claimOn(core_, std::move(key), id, epoch);
}

Task<void> JobManager::release(BudgetKey key, UUID id) { return releaseOn(core_, std::move(key), id); }
Task<void> JobManager::releaseAll(UUID id) { return releaseAllOn(core_, id); }
Task<std::int64_t> JobManager::inUse(BudgetKey key) { return inUseOn(core_, std::move(key)); }
Task<std::int64_t> JobManager::waiting(BudgetKey key) { return waitingOn(core_, std::move(key)); }
Task<bool> JobManager::budgetsAreEmpty() { return budgetsAreEmptyOn(core_); }

Task<AsyncStream<JobEvent>> JobManager::events() { return eventsOn(core_); }
Task<AsyncStream<std::vector<Job>>> JobManager::activity(ItemRef item) { return activityOn(core_, std::move(item)); }
Task<AsyncStream<JobGroupsSnapshot>> JobManager::activities() { return activitiesOn(core_); }

Task<std::optional<std::vector<Job>>> JobManager::registerAll(std::int64_t epoch,
                                                              std::vector<Registration> registrations) {
    return registerAllOn(core_, epoch, std::move(registrations));
}

}  // namespace orvan
