/*
 * Starts, paces and stops the loop behind folder work. Public calls enter the strand and change
 * shared state there; the loop reads that state round by round, so a call mostly sets a flag and
 * signals. Each round compares the session's generation with the stored account, checks the
 * account again if needed, and then delivers results, starts queued reads and claims work before
 * it sleeps. The first successful check of a session also opens the index store and restores the
 * attached folders. A sleep ends by its own timer or by a signal without an id.
 */
#include "folders/supervisor/WorkerSupervisor.h"

#include <algorithm>
#include <cmath>

#include "base/Text.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Cancellation.h"
#include "base/async/Offload.h"
#include "base/async/ThreadPool.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

// Set back from the current time for lastScan_ and lastClaim_, so that intervals of up to an hour
// are already due in the first round.
constexpr auto kLongAgo = std::chrono::seconds(3600);
// How much longer an idle round may wait to share its wake-up with another step due then.
constexpr Duration kIdleRoundLeeway = std::chrono::seconds(2);

// "native_progress" of exactly 1 (an integer, or a float that is exactly 1).
bool progressEnabled(const JSON& value) {
    if (value.kind() == JSON::Kind::integer) return value.integer() == 1;
    if (value.kind() == JSON::Kind::floating) return value.number() == 1.0;
    // Other kinds, such as true or the string "1", leave progress off.
    return false;
}

}  // namespace

std::shared_ptr<WorkerSupervisor> WorkerSupervisor::create(NativeClient client, std::shared_ptr<SecretStore> secrets,
                                                           SupervisorConfiguration configuration,
                                                           std::shared_ptr<ProgressStore> progress,
                                                           SupervisorServices services) {
    return std::make_shared<WorkerSupervisor>(std::move(client), std::move(secrets), std::move(configuration),
                                              std::move(progress), std::move(services));
}

// The registry takes the cache and the origin from members initialized before it, so their order
// matters. Sharing the cache lets sessionChangedOn clear what the registry uses.
WorkerSupervisor::WorkerSupervisor(NativeClient client, std::shared_ptr<SecretStore> secrets,
                                   SupervisorConfiguration configuration, std::shared_ptr<ProgressStore> progress,
                                   SupervisorServices services)
    : client_(std::move(client)),
      configuration_(std::move(configuration)),
      progress_(std::move(progress)),
      clock_(services.clock.get()),
      blocking_(services.blocking),
      locale_(std::move(services.locale)),
      probe_(services.probe ? std::move(services.probe)
                            : std::function<Task<int>(WorkerCommand)>(
                                  [](WorkerCommand command) { return WorkerProcess::probe(std::move(command)); })),
      launch_(std::move(services.launch)),
      cache_(std::make_shared<KeychainCache>(services.executor)),
      registry_(std::make_shared<FolderRegistry>(std::move(secrets), cache_, configuration_.origin, services.blocking)),
      steps_(std::make_shared<StepPlaces>(configuration_.steps)),
      lastScan_(clock_.continuousNow() - kLongAgo),
      lastClaim_(clock_.continuousNow() - kLongAgo),
      strand_(services.executor ? *services.executor : threadPool()) {
    if (!launch_) {
        // Captures the clock and not the supervisor, so a copy of the launcher does not depend on
        // the supervisor's lifetime; the clock must outlive it.
        Clock* clock = &clock_;
        launch_ = [clock](const WorkerCommand& command, int protocol) {
            return WorkerProcess::start(command, protocol, *clock);
        };
    }
}

// These wrappers pass a shared_ptr by value into a static coroutine, whose frame then keeps the
// supervisor alive across its awaits. shared_from_this needs an object already owned by a
// shared_ptr, as create() makes it.
Task<bool> WorkerSupervisor::start() { return startOn(shared_from_this()); }
Task<void> WorkerSupervisor::stop() { return stopOn(shared_from_this()); }
Task<void> WorkerSupervisor::end() { return endOn(shared_from_this()); }
Task<void> WorkerSupervisor::wake() { return wakeOn(shared_from_this()); }
Task<void> WorkerSupervisor::sessionChanged() { return sessionChangedOn(shared_from_this()); }
Task<WorkerSupervisor::Load> WorkerSupervisor::load() { return loadOn(shared_from_this()); }
Task<std::optional<WorkerSupervisor::Account>> WorkerSupervisor::account() { return accountOn(shared_from_this()); }

Task<bool> WorkerSupervisor::startOn(Self self) {
    co_await self->strand_.enter();
    if (self->loop_) co_return true;
    if (!self->locking_) {
        ++self->lockAttempt_;
        const std::filesystem::path directory = self->configuration_.directory;
        self->locking_.emplace(self->strand_, offload(self->blocking(), [directory] {
                                   return std::shared_ptr<InstanceLock>(InstanceLock::lock(directory));
                               }));
    }
    // A copy, since another start waiting for the same attempt may reset locking_ before this one
    // goes on.
    const SharedTask<std::shared_ptr<InstanceLock>> locking = *self->locking_;
    const std::uint64_t attempt = self->lockAttempt_;
    std::shared_ptr<InstanceLock> lock = co_await locking.value();
    co_await self->strand_.enter();
    // Only the attempt waited for may be cleared. If two starts wait for attempt 1, and the first
    // clears it and a third start begins attempt 2, the second sees 1 != 2 and leaves the newer
    // attempt in place.
    if (attempt == self->lockAttempt_) self->locking_.reset();
    if (self->loop_) co_return true;  // another start took it meanwhile
    if (!lock) {
        log::folders().notice("another process holds the folder work");
        co_return false;
    }
    self->lock_ = std::move(lock);
    self->loop_ = spawn(self->strand_, runLoop(self));
    co_return true;
}

// Requests the end of the work without waiting for it; endOn does the waiting. The final signal
// wakes a sleeping loop so that it reaches checkCancelled at the top of its next round, or makes
// the next sleep return at once.
Task<void> WorkerSupervisor::stopOn(Self self) {
    co_await self->strand_.enter();
    if (self->loop_) self->loop_->cancel();
    self->loop_.reset();
    for (auto& [key, task] : self->questions_) task.cancel();  // their ends remove them
    if (self->outbox_) self->outbox_->cancel();                // its end clears it
    for (auto& [id, run] : self->indexing_) {
        if (run.process) run.process->kill();
        run.task.cancel();
    }
    self->lock_.reset();
    self->signal(std::nullopt);
}

// Collects the handles before stopOn, because stopOn resets loop_ and the tasks remove their own
// entries as they end. Read afterwards, the members could no longer name everything to wait for.
Task<void> WorkerSupervisor::endOn(Self self) {
    co_await self->strand_.enter();
    std::vector<TaskHandle<void>> ending;
    if (self->loop_) ending.push_back(*self->loop_);
    for (const auto& [key, task] : self->questions_) ending.push_back(task);
    if (self->outbox_) ending.push_back(*self->outbox_);
    for (const auto& [id, run] : self->indexing_) ending.push_back(run.task);
    co_await stopOn(self);
    for (const TaskHandle<void>& task : ending) {
        try {
            co_await task.value();
        } catch (...) {
            // Cancelled, or failed as it stopped: either way it has ended.
        }
    }
}

Task<void> WorkerSupervisor::wakeOn(Self self) {
    co_await self->strand_.enter();
    self->claimWanted_ = true;
    self->signal(std::nullopt);
}

Task<void> WorkerSupervisor::sessionChangedOn(Self self) {
    // Cleared before waiting for the strand, so that work queued ahead does not find the old
    // session's cached entries.
    self->cache_->clear();
    co_await self->strand_.enter();
    self->account_.reset();
    // Kills the processes but leaves the entries in indexing_, so these runs still count in busy()
    // and load() until they are removed. A run may not have a process yet.
    for (auto& [id, run] : self->indexing_) {
        self->stopped_.insert(id);
        if (run.process) run.process->kill();
    }
    self->states_.clear();
    self->indexQueue_.clear();
    // Without a store, the next successful account check opens one for the new account and
    // restores its folders.
    self->indexStore_.reset();
    self->publishFolders();
    self->claimWanted_ = true;
    self->signal(std::nullopt);
}

Task<WorkerSupervisor::Load> WorkerSupervisor::loadOn(Self self) {
    co_await self->strand_.enter();
    co_return Load{static_cast<std::int64_t>(self->questions_.size()),
                   static_cast<std::int64_t>(self->indexing_.size()), self->steps_->inUse(), self->mostQuestions_,
                   self->steps_->most()};
}

Task<std::optional<WorkerSupervisor::Account>> WorkerSupervisor::accountOn(Self self) {
    co_await self->strand_.enter();
    co_return self->account_;
}

// Asks the worker program for its protocol version once, before the first round. A round without a
// valid account does no work and goes straight to sleep, and the next round checks again.
Task<void> WorkerSupervisor::runLoop(Self self) {
    self->protocolVersion_ = co_await self->probe_(self->configuration_.command);
    for (;;) {
        co_await checkCancelled();
        const std::uint64_t generation = co_await self->client_.session()->generation();
        // Dropped when the session has changed or the facts have reached their age limit. A failed
        // check therefore leaves no account, rather than an outdated one.
        if (self->account_ && (self->account_->generation != generation ||
                               self->now() - self->account_->at >= self->configuration_.timing.capabilities))
            self->account_.reset();
        if (!self->account_) co_await refreshCapabilities(self, generation);
        if (self->account_ && self->account_->generation == generation) {
            // A copy, because sessionChangedOn may reset account_ while one of the awaits below is
            // suspended.
            const Account account = *self->account_;
            // Skipped while a delivery is still running, so this loop does not start a second one
            // beside it.
            if (self->now() - self->lastScan_ >= self->configuration_.timing.outboxScan && !self->outbox_)
                co_await deliverOutbox(self, account.id, generation, account.progress);
            self->startQueuedIndexes(account.id, generation);
            if (self->claimWanted_ || self->now() - self->lastClaim_ >= self->configuration_.idleClaim)
                co_await claimWork(self, account.id, generation, account.progress);
        }
        co_await sleep(self);
    }
}

// Sets account_ only when every check passes. Other failures return quietly and leave it empty,
// but cancellation is rethrown so that it ends the loop instead of passing for a failed check.
Task<void> WorkerSupervisor::refreshCapabilities(Self self, std::uint64_t generation) {
    JSON capabilities;
    JSON me;
    try {  // two awaits that fail as one: the capabilities, then this device's account
        capabilities = co_await self->client_.call("/api/v1/capabilities");
        if (capabilities["local_execution"] != JSON(true)) co_return;
        me = co_await self->client_.scoped(generation, "/api/v1/me");
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        co_return;
    }
    const std::string* id = me["id"].stringRef();
    // The id becomes a directory name in accountFolder, so only one that parses as a UUID is
    // accepted.
    if (id == nullptr || !UUID::parse(*id)) co_return;
    self->account_ = Account{generation, *id, progressEnabled(capabilities["native_progress"]), self->now()};
    // Later checks in the same session find the store present and refresh only the account facts.
    if (!self->indexStore_) {
        self->ensureIndexStore(*id);
        co_await restoreFolders(self, *id, generation);
    }
}

// Builds a state for each grant from the stored facts. With grants A and B and facts for A alone,
// A is shown as indexed without a new read, and B is queued, for startQueuedIndexes to see later
// in the same round.
Task<void> WorkerSupervisor::restoreFolders(Self self, std::string account, std::uint64_t generation) {
    std::vector<FolderGrant> grants;
    try {
        grants = co_await self->registry_->grants(account, generation);
    } catch (const NativeFailure& failure) {
        log::folders().notice("the attached folders could not be read: %{public}s", failure.code);
        co_return;
    }
    std::shared_ptr<FolderIndexStore> store = self->indexStore_;
    // The session may have changed while the grants were read, which drops the store; these grants
    // then belong to the old session.
    if (!store) co_return;
    const std::optional<FolderIndexStore::Map> facts =
        co_await offload(self->blocking(), [store] { return store->load(); });
    for (const FolderGrant& grant : grants) {
        // A state that already exists is kept, as it may be newer than the stored facts.
        if (self->states_.contains(grant.id)) continue;
        FolderState state = FolderState::of(grant);
        const FolderIndexInfo* info = nullptr;
        if (facts) {
            if (auto found = facts->find(grant.id); found != facts->end()) info = &found->second;
        }
        if (info) {
            state.phase = FolderState::Indexed{};
            state.info = *info;
        } else if (std::find(self->indexQueue_.begin(), self->indexQueue_.end(), grant.id) == self->indexQueue_.end()) {
            self->indexQueue_.push_back(grant.id);
        }
        self->states_.emplace(grant.id, std::move(state));
    }
    self->publishFolders();
}

std::filesystem::path WorkerSupervisor::accountFolder(const std::string& account) const {
    // Lowercased so that the same id in a different letter case leads to the same directory.
    return configuration_.directory / text::asciiLowercased(account);
}

void WorkerSupervisor::ensureIndexStore(const std::string& account) {
    // An existing store is kept whatever account is passed, so it must be reset before the account
    // changes.
    if (!indexStore_) indexStore_ = std::make_shared<FolderIndexStore>(accountFolder(account) / "folders.json");
}

Executor& WorkerSupervisor::blocking() const { return blocking_ ? *blocking_ : blockingExecutor(); }

bool WorkerSupervisor::busy() const { return !questions_.empty() || !indexing_.empty() || outbox_.has_value(); }

Task<void> WorkerSupervisor::sleep(Self self) {
    // Uses up a wake-up that came while no sleep was waiting. Several such wake-ups set one flag
    // and skip one sleep.
    if (self->wakePending_) {
        self->wakePending_ = false;
        co_return;
    }
    const UUID id = UUID::random();
    // The idle interval is never shorter than the scan interval: with a scan of 3 s, an idleClaim
    // of 1 s still gives 3 s, and one of 30 s gives 30 s.
    const Duration interval = self->busy() ? self->configuration_.timing.scan
                                           : std::max(self->configuration_.timing.scan, self->configuration_.idleClaim);
    // The idle round may wait a little longer, to share its wake-up with another step due then (the launcher's
    // access check runs every 30 s too): at rest the app then wakes once for both. A busy round keeps its pace.
    const Duration leeway = self->busy() ? Duration::zero() : kIdleRoundLeeway;
    // The timer is not cancelled when a sleep ends early, so it holds a weak reference and does
    // not keep the supervisor alive. It posts to the strand because signal touches strand state.
    std::weak_ptr<WorkerSupervisor> weak = self;
    self->clock_.scheduleWithLeeway(
        interval, leeway,
        [weak, id] {
            if (auto supervisor = weak.lock()) {
                supervisor->strand_.post([weak, id] {
                    if (auto alive = weak.lock()) alive->signal(id);
                });
            }
        },
        ClockKind::continuous);
    co_await withContinuation<void>(
        [&](Continuation<void> resume) { self->wakeWaiter_.emplace(id, std::move(resume)); });
}

void WorkerSupervisor::signal(std::optional<UUID> id) {
    if (wakeWaiter_) {
        // The id tells the current timer from older ones. If a 30 s sleep is woken after 5 s, its
        // timer still fires later, but its id does not match the next waiter and it is ignored.
        if (!id || *id == wakeWaiter_->first) {
            Continuation<void> resume = std::move(wakeWaiter_->second);
            // Emptied before resuming, so that a loop that runs on to its next sleep finds the
            // place free.
            wakeWaiter_.reset();
            resume.resume();
        }
        return;
    }
    // Only a real wake-up is remembered; a late timer with no waiter must not cut the next sleep
    // short.
    if (!id) wakePending_ = true;
}

}  // namespace orvan
