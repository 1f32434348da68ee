/*
 * Drives JobManager on a single run loop under a manual clock, so that suspended claims, timers
 * and delayed sends happen only when a test advances them. The fixture builds the manager with a
 * clock reader and a sleep function that the tests can count or hook. A typical test signs in,
 * registers jobs, spawns claims or stream collectors, runs the loop until nothing is ready, and
 * then compares what arrived. Calls expected to finish go through runToIdle; a claim expected to
 * wait is spawned, so the test keeps a handle to inspect, cancel or wait on. Collectors share
 * their output vector with the test, which sees new values after each run of the loop.
 */
#include "core/jobs/JobManager.h"

#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

using testing::runToIdle;

// Takes the stream by value, so the stream lives in the coroutine frame and goes away with the
// task. The output is shared because the test reads it while this task is still suspended, and may
// drop its own pointer first.
template <class T>
Task<void> collectInto(AsyncStream<T> stream, std::shared_ptr<std::vector<T>> out) {
    while (true) {
        auto next = stream.next();
        std::optional<T> value = co_await next;
        if (!value) co_return;
        out->push_back(std::move(*value));
    }
}

// The two accounts differ only in their second part, so switching between them works only if the
// whole key is compared.
const AccountKey accountA{"https://id.example", "a"};
const AccountKey accountB{"https://id.example", "b"};

// Member order matters here: the manager's callbacks use the clock, sleeps and onNow, and its
// strand runs on the loop. Those members are therefore declared before the manager, which makes
// them outlive it on destruction.
class JobManagerTest : public ::testing::Test {
protected:
    ManualClock clock;
    RunLoop loop{clock};
    int sleeps = 0;
    std::function<void()> onNow;  // runs inside the manager whenever it reads its clock
    std::shared_ptr<JobManager> manager = JobManager::create(
        BudgetLimits::mac(8),
        [this] {
            // The hook is emptied before it is called, so it runs once, and a later clock reading,
            // even one made from inside the hook, does not run it again.
            if (onNow) std::exchange(onNow, nullptr)();
            return clock.wallNow();
        },
        [this](Duration d) {
            // Counts the delays the manager starts, not those that complete; tests use the count
            // to tell whether a grouped send was scheduled.
            ++sleeps;
            return sleepFor(clock, d);
        },
        loop);
    std::vector<TaskHandle<void>> collectors;

    ~JobManagerTest() override {
        // A test may already have reset the manager, hence the check.
        if (manager) runToIdle(loop, manager->end());  // fails every claim still waiting
        for (auto& c : collectors) c.cancel();
        // One second is well past the 100 ms coalescing delay, so a grouped send still pending
        // runs out here while the loop and clock exist.
        loop.advance(std::chrono::seconds(1));
        loop.runUntilIdle();
    }

    // Opens the stream first and then starts its collector. The final run of the loop delivers
    // whatever the stream holds at once, so for activity() and activities() the returned vector
    // already contains the current view, and tests count from 1 rather than 0.
    template <class T>
    std::shared_ptr<std::vector<T>> collect(Task<AsyncStream<T>> streamTask) {
        auto out = std::make_shared<std::vector<T>>();
        collectors.push_back(spawn(loop, collectInto(runToIdle(loop, std::move(streamTask)), out)));
        loop.runUntilIdle();
        return out;
    }

    std::int64_t signIn(const AccountKey& account = accountA) { return runToIdle(loop, manager->begin(account)); }

    // Runs the registration to its end and rethrows its error, so it can be used inside
    // jobErrorOf. Calling it twice with one id replaces the job.
    Job add(UUID id, std::optional<ItemRef> item = std::nullopt, JobState state = JobState::starting()) {
        return runToIdle(loop, manager->registerJob(std::string(JobKind::chatTurn), std::move(item),
                                                    JobExecutor::platform, std::move(state), JobRemote{}, id));
    }

    // The id has to be registered, because the optional is dereferenced unchecked.
    JobPhase phaseOf(UUID id) { return runToIdle(loop, manager->job(id))->state.phase; }

    // A job changed while an activities() observer follows: the grouped send waits out the coalescing delay.
    std::shared_ptr<std::vector<JobGroupsSnapshot>> pendingBadgeFlush() {
        // The job is registered before the observer exists, so that registration schedules
        // nothing. Only the update after collect() starts a delay, which is why exactly one sleep
        // and one timer are expected.
        const auto epoch = signIn();
        const UUID a = UUID::random();
        add(a, ItemRef::chat("1"));
        auto groups = collect(manager->activities());
        runToIdle(loop, manager->update(a, epoch, JobState::running("writing", std::nullopt)));
        EXPECT_EQ(sleeps, 1);
        EXPECT_EQ(clock.pendingTimers(), 1u);
        return groups;
    }
};

// Returns the code of the JobError that the callable throws. Other exception types pass through
// and fail the test by themselves. Without an exception the failure is recorded first, so the code
// returned at the end is only a filler and cannot make a test that expects unknownJob pass.
template <class F>
JobError::Code jobErrorOf(F&& f) {
    try {
        f();
    } catch (const JobError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no JobError";
    return JobError::Code::unknownJob;
}

// Keeps the order of the list, so comparisons check registration order as well as membership.
std::vector<UUID> ids(const std::vector<Job>& jobs) {
    std::vector<UUID> out;
    for (const auto& j : jobs) out.push_back(j.id);
    return out;
}

TEST_F(JobManagerTest, EpochsMoveOnSignInSwitchAndSignOut) {
    auto events = collect(manager->events());
    EXPECT_EQ(runToIdle(loop, manager->epoch()), 0);
    runToIdle(loop, manager->end());  // signed out: nothing happens
    EXPECT_EQ(signIn(), 1);
    EXPECT_EQ(signIn(), 1);  // the same account again
    EXPECT_EQ(runToIdle(loop, manager->account()), accountA);
    // Signing out uses up an epoch of its own: sign-in gives 1, end() gives 2, and the next
    // sign-in gives 3, even for the same account.
    runToIdle(loop, manager->end());
    EXPECT_EQ(runToIdle(loop, manager->account()), std::nullopt);
    EXPECT_EQ(signIn(), 3);
    EXPECT_EQ(*events,
              (std::vector<JobEvent>{JobEvent::epochChanged(1), JobEvent::epochChanged(2), JobEvent::epochChanged(3)}));
}

TEST_F(JobManagerTest, SwitchingAccountsClearsJobsInOrder) {
    const auto epoch = signIn();
    const UUID first = UUID::random(), second = UUID::random();
    add(first, ItemRef::chat("c"));
    add(second);
    runToIdle(loop, manager->claim(BudgetKey::insert(), first, epoch));
    auto waiter = spawn(loop, manager->claim(BudgetKey::insert(), second, epoch));
    auto items = collect(manager->activity(ItemRef::chat("c")));
    // Opened after the second claim has queued, so the stream holds only the notices of the
    // switch. The loop runs inside the collect calls are also what bring the spawned claim to its
    // waiting point.
    auto events = collect(manager->events());
    ASSERT_FALSE(waiter.isDone());

    // A direct switch moves the epoch by one, not by two as end() followed by begin() would. The
    // removals are published in registration order before the notice of the new epoch.
    EXPECT_EQ(signIn(accountB), epoch + 1);
    EXPECT_EQ(*events, (std::vector<JobEvent>{JobEvent::removed(first), JobEvent::removed(second),
                                              JobEvent::epochChanged(epoch + 1)}));
    ASSERT_TRUE(waiter.isDone());
    // An epoch change fails waiting claims with staleEpoch; the code ended is for a job that ends
    // within its epoch.
    EXPECT_EQ(jobErrorOf([&] { waiter.wait(); }), JobError::Code::staleEpoch);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_TRUE(items->back().empty());
    EXPECT_TRUE(runToIdle(loop, manager->jobs()).empty());
    // The place held by the first job went with it, although nobody released it.
    EXPECT_TRUE(runToIdle(loop, manager->budgetsAreEmpty()));
    // Calls with the old epoch are refused, registered id or not.
    EXPECT_EQ(jobErrorOf([&] { runToIdle(loop, manager->update(first, epoch, JobState::running())); }),
              JobError::Code::staleEpoch);
}

TEST_F(JobManagerTest, RegistrationRules) {
    EXPECT_EQ(jobErrorOf([&] { add(UUID::random()); }), JobError::Code::notSignedIn);
    const auto epoch = signIn();
    const UUID a = UUID::random(), b = UUID::random();
    const Job firstA = add(a, ItemRef::chat("1"));
    EXPECT_EQ(firstA.account, accountA);
    EXPECT_EQ(firstA.epoch, epoch);
    EXPECT_EQ(firstA.endedAt, std::nullopt);
    add(b);
    clock.advance(std::chrono::seconds(5));
    // Registering a known id again replaces item, state and times but keeps its position, so a
    // still comes before b. Since the new state is terminal, endedAt is set during registration,
    // and the three times are equal.
    const Job secondA = add(a, ItemRef::canvas("2"), JobState::finished());
    EXPECT_EQ(ids(runToIdle(loop, manager->jobs())), (std::vector<UUID>{a, b}));
    const Job stored = *runToIdle(loop, manager->job(a));
    EXPECT_EQ(stored, secondA);
    EXPECT_EQ(stored.item, ItemRef::canvas("2"));
    EXPECT_GT(stored.startedAt, firstA.startedAt);
    EXPECT_EQ(stored.endedAt, stored.startedAt);
    EXPECT_EQ(stored.updatedAt, stored.startedAt);
    EXPECT_EQ(runToIdle(loop, manager->job(UUID::random())), std::nullopt);
    EXPECT_EQ(ids(runToIdle(loop, manager->jobs(ItemRef::canvas("2")))), std::vector<UUID>{a});
}

TEST_F(JobManagerTest, StateUpdates) {
    const auto epoch = signIn();
    const UUID id = UUID::random();
    add(id, ItemRef::chat("c"));
    EXPECT_EQ(jobErrorOf([&] { runToIdle(loop, manager->update(UUID::random(), epoch, JobState::running())); }),
              JobError::Code::unknownJob);
    // The id is known here and only the epoch is wrong, which separates this refusal from the one
    // before.
    EXPECT_EQ(jobErrorOf([&] { runToIdle(loop, manager->update(id, epoch + 7, JobState::running())); }),
              JobError::Code::staleEpoch);

    auto events = collect(manager->events());
    // True means the job had not ended yet, not that something changed.
    EXPECT_TRUE(runToIdle(loop, manager->update(id, epoch, JobState::starting())));  // same state: nothing published
    EXPECT_TRUE(events->empty());

    clock.advance(std::chrono::seconds(3));
    EXPECT_TRUE(runToIdle(loop, manager->update(id, epoch, JobState::running("reading"))));
    ASSERT_EQ(events->size(), 1u);
    const Job running = *events->back().changedJob();
    EXPECT_EQ(running.state, JobState::running("reading"));
    EXPECT_EQ(running.updatedAt, clock.wallNow());
    EXPECT_EQ(running.endedAt, std::nullopt);

    clock.advance(std::chrono::seconds(3));
    EXPECT_TRUE(runToIdle(loop, manager->update(id, epoch, JobState::failed("limit"))));
    const Job ended = *runToIdle(loop, manager->job(id));
    EXPECT_EQ(ended.endedAt, ended.updatedAt);
    EXPECT_EQ(ended.endedAt, clock.wallNow());

    // The first terminal state is final: neither reopening the job nor ending it differently has
    // an effect, and the event count stays at 2, one for running and one for failed.
    EXPECT_FALSE(runToIdle(loop, manager->update(id, epoch, JobState::running())));
    EXPECT_FALSE(runToIdle(loop, manager->update(id, epoch, JobState::finished())));
    EXPECT_EQ(events->size(), 2u);
    EXPECT_EQ(runToIdle(loop, manager->job(id))->state, JobState::failed("limit"));
}

TEST_F(JobManagerTest, RemoteEdits) {
    const auto epoch = signIn();
    const UUID id = UUID::random();
    // The job is already finished on purpose: unlike state updates, edits of the remote
    // identifiers are still accepted after the end.
    add(id, std::nullopt, JobState::finished());
    auto events = collect(manager->events());
    // The edit runs but leaves the list as empty as it was, so comparing before and after finds no
    // difference and nothing is published.
    runToIdle(loop, manager->update(id, epoch, [](JobRemote& remote) { remote.serverJobIDs = {}; }));
    EXPECT_TRUE(events->empty());

    clock.advance(std::chrono::seconds(2));
    runToIdle(loop, manager->update(id, epoch, [](JobRemote& remote) { remote.cursor = 41; }));
    ASSERT_EQ(events->size(), 1u);
    const Job job = *runToIdle(loop, manager->job(id));
    EXPECT_EQ(job.remote.cursor, 41);
    EXPECT_EQ(job.updatedAt, clock.wallNow());
    // updatedAt moved by the 2 seconds advanced above, so it is now later than the end.
    EXPECT_LT(*job.endedAt, job.updatedAt);  // endedAt is not touched
    EXPECT_EQ(jobErrorOf([&] { runToIdle(loop, manager->update(UUID::random(), epoch, [](JobRemote&) {})); }),
              JobError::Code::unknownJob);
}

TEST_F(JobManagerTest, ClaimsWaitForPlacesFirstComeFirstServed) {
    const auto epoch = signIn();
    const UUID a = UUID::random(), b = UUID::random(), c = UUID::random();
    add(a);
    add(b);
    add(c, std::nullopt, JobState::running("writing"));
    runToIdle(loop, manager->claim(BudgetKey::insert(), a, epoch));
    // If a second claim by the holder asked for another place, it would wait behind itself, since
    // this key has a single place here.
    runToIdle(loop, manager->claim(BudgetKey::insert(), a, epoch));  // held already: counts once
    EXPECT_EQ(runToIdle(loop, manager->inUse(BudgetKey::insert())), 1);

    auto waitB = spawn(loop, manager->claim(BudgetKey::insert(), b, epoch));
    auto waitC = spawn(loop, manager->claim(BudgetKey::insert(), c, epoch));
    loop.runUntilIdle();
    EXPECT_FALSE(waitB.isDone());
    EXPECT_EQ(runToIdle(loop, manager->waiting(BudgetKey::insert())), 2);
    EXPECT_EQ(runToIdle(loop, manager->job(b))->state,
              JobState::queued("slot"));       // starting: shown as queued for a slot
    EXPECT_EQ(phaseOf(c), JobPhase::running);  // other phases keep their state

    // Ending a frees one place, which goes to b as the longest waiting; c stays in the queue.
    EXPECT_TRUE(runToIdle(loop, manager->update(a, epoch, JobState::finished())));  // gives the place back
    ASSERT_TRUE(waitB.isDone());
    // Waiting on a finished handle rethrows the task's error, so this checks that the claim
    // succeeded and did not merely end.
    waitB.wait();
    EXPECT_FALSE(waitC.isDone());
    EXPECT_EQ(phaseOf(b), JobPhase::queued);  // admission does not change the state

    runToIdle(loop, manager->release(BudgetKey::insert(), b));
    ASSERT_TRUE(waitC.isDone());
    waitC.wait();
    runToIdle(loop, manager->release(BudgetKey::insert(), c));
    runToIdle(loop, manager->release(BudgetKey::insert(), c));  // not held: nothing
    EXPECT_TRUE(runToIdle(loop, manager->budgetsAreEmpty()));
}

TEST_F(JobManagerTest, ClaimChecks) {
    const auto epoch = signIn();
    const UUID ended = UUID::random();
    add(ended, std::nullopt, JobState::stopped());
    EXPECT_EQ(jobErrorOf([&] { runToIdle(loop, manager->claim(BudgetKey::insert(), ended, epoch)); }),
              JobError::Code::unknownJob);
    EXPECT_EQ(jobErrorOf([&] { runToIdle(loop, manager->claim(BudgetKey::insert(), UUID::random(), epoch)); }),
              JobError::Code::unknownJob);
    // This job has ended and the epoch is old as well; getting staleEpoch shows that the epoch is
    // checked before the job.
    EXPECT_EQ(jobErrorOf([&] { runToIdle(loop, manager->claim(BudgetKey::insert(), ended, epoch - 1)); }),
              JobError::Code::staleEpoch);
    EXPECT_TRUE(runToIdle(loop, manager->budgetsAreEmpty()));
}

TEST_F(JobManagerTest, EndingAJobFailsItsWaitingClaim) {
    const auto epoch = signIn();
    const UUID a = UUID::random(), b = UUID::random();
    add(a);
    add(b);
    runToIdle(loop, manager->claim(BudgetKey::capture(), a, epoch));
    auto wait = spawn(loop, manager->claim(BudgetKey::capture(), b, epoch));
    loop.runUntilIdle();
    // Job b ends while it is only waiting and holds nothing. Its queue entry goes, and the place
    // held by a stays in use.
    runToIdle(loop, manager->update(b, epoch, JobState::stopped()));
    ASSERT_TRUE(wait.isDone());
    EXPECT_EQ(jobErrorOf([&] { wait.wait(); }), JobError::Code::ended);
    EXPECT_EQ(runToIdle(loop, manager->waiting(BudgetKey::capture())), 0);
    EXPECT_EQ(runToIdle(loop, manager->inUse(BudgetKey::capture())), 1);
}

TEST_F(JobManagerTest, RegisteringAgainAsEndedGivesPlacesBack) {
    const auto epoch = signIn();
    const UUID a = UUID::random(), b = UUID::random();
    add(a);
    add(b);
    runToIdle(loop, manager->claim(BudgetKey::insert(), a, epoch));
    runToIdle(loop, manager->claim(BudgetKey::quickAction(), b, epoch));
    // From here each job holds the place the other one waits for, so neither claim can proceed
    // until one of the jobs ends.
    auto waitA = spawn(loop, manager->claim(BudgetKey::quickAction(), a, epoch));
    auto waitB = spawn(loop, manager->claim(BudgetKey::insert(), b, epoch));
    loop.runUntilIdle();
    ASSERT_FALSE(waitA.isDone());
    ASSERT_FALSE(waitB.isDone());

    // Replacing a job with an ended one has the same effect on budgets as updating it to a
    // terminal state: the insert place passes to b, and the claim that a still had waiting fails,
    // although b keeps the place it was waiting for.
    add(a, std::nullopt, JobState::failed("bug"));
    ASSERT_TRUE(waitB.isDone());
    waitB.wait();
    ASSERT_TRUE(waitA.isDone());
    EXPECT_EQ(jobErrorOf([&] { waitA.wait(); }), JobError::Code::ended);
}

TEST_F(JobManagerTest, CancellingAWaitingClaim) {
    const auto epoch = signIn();
    UUID j[4] = {UUID::random(), UUID::random(), UUID::random(), UUID::random()};
    for (const auto& id : j) add(id);
    runToIdle(loop, manager->claim(BudgetKey::insert(), j[0], epoch));
    std::vector<TaskHandle<void>> waits;
    // The handles are shifted by one against the jobs: waits[0] belongs to j[1], waits[1] to j[2]
    // and waits[2] to j[3].
    for (int i = 1; i < 4; ++i) waits.push_back(spawn(loop, manager->claim(BudgetKey::insert(), j[i], epoch)));
    loop.runUntilIdle();
    EXPECT_EQ(runToIdle(loop, manager->waiting(BudgetKey::insert())), 3);

    // Cancels the middle waiter, so the queue has to close the gap while keeping the order of the
    // others.
    waits[1].cancel();
    loop.runUntilIdle();
    ASSERT_TRUE(waits[1].isDone());
    EXPECT_THROW(waits[1].wait(), CancellationError);
    EXPECT_EQ(runToIdle(loop, manager->waiting(BudgetKey::insert())), 2);
    EXPECT_EQ(runToIdle(loop, manager->inUse(BudgetKey::insert())), 1);  // nobody admitted

    runToIdle(loop, manager->release(BudgetKey::insert(), j[0]));
    ASSERT_TRUE(waits[0].isDone());
    EXPECT_FALSE(waits[2].isDone());
    // The next place goes from j[1] straight to j[3], past the cancelled j[2].
    runToIdle(loop, manager->release(BudgetKey::insert(), j[1]));
    ASSERT_TRUE(waits[2].isDone());
    waits[2].wait();
}

TEST_F(JobManagerTest, AdmissionThatWinsTheRaceWithCancellationKeepsThePlace) {
    const auto epoch = signIn();
    const UUID a = UUID::random(), b = UUID::random(), c = UUID::random();
    add(a);
    add(b);
    add(c);
    runToIdle(loop, manager->claim(BudgetKey::insert(), a, epoch));
    auto wait = spawn(loop, manager->claim(BudgetKey::insert(), b, epoch));
    loop.runUntilIdle();
    // b's task is cancelled inside the manager's turn that ends a and admits b: the cancellation task runs
    // only after the admission.
    onNow = [&wait] { wait.cancel(); };
    // Ending the job reads the clock, which fires the hook in the middle of this turn.
    runToIdle(loop, manager->update(a, epoch, JobState::finished()));
    ASSERT_TRUE(wait.isDone());
    // The task was cancelled, yet the claim returns normally, because a place already granted must
    // stay with a caller that knows it has one.
    EXPECT_NO_THROW(wait.wait());
    EXPECT_EQ(runToIdle(loop, manager->inUse(BudgetKey::insert())), 1);
    // b holds the place: c has to wait until b ends.
    auto waitC = spawn(loop, manager->claim(BudgetKey::insert(), c, epoch));
    loop.runUntilIdle();
    EXPECT_FALSE(waitC.isDone());
    runToIdle(loop, manager->update(b, epoch, JobState::finished()));
    ASSERT_TRUE(waitC.isDone());
    waitC.wait();
}

TEST_F(JobManagerTest, ClaimOfAnAlreadyCancelledTask) {
    const auto epoch = signIn();
    const UUID a = UUID::random(), b = UUID::random();
    add(a);
    add(b);
    auto granted = spawn(loop, manager->claim(BudgetKey::insert(), a, epoch));
    granted.cancel();  // before it runs: a free place is still granted
    loop.runUntilIdle();
    EXPECT_NO_THROW(granted.wait());
    // The place is taken by a this time, so the cancelled task would have to wait, and it fails
    // instead without staying in the queue.
    auto refused = spawn(loop, manager->claim(BudgetKey::insert(), b, epoch));
    refused.cancel();
    loop.runUntilIdle();
    ASSERT_TRUE(refused.isDone());
    EXPECT_THROW(refused.wait(), CancellationError);
    EXPECT_EQ(runToIdle(loop, manager->waiting(BudgetKey::insert())), 0);
}

TEST_F(JobManagerTest, SweepRemovesJobsEndedTenMinutesAgo) {
    const auto epoch = signIn();
    const UUID early = UUID::random(), late = UUID::random(), open = UUID::random(), loose = UUID::random();
    add(open, ItemRef::chat("x"));
    add(early, ItemRef::chat("x"), JobState::finished());
    add(loose, std::nullopt, JobState::stopped());
    clock.advance(std::chrono::seconds(1));
    add(late, ItemRef::chat("x"));
    runToIdle(loop, manager->update(late, epoch, JobState::failed("x")));
    auto itemX = collect(manager->activity(ItemRef::chat("x")));
    auto itemY = collect(manager->activity(ItemRef::chat("y")));
    auto events = collect(manager->events());

    // The clock is now 600 seconds past the end of early and loose, which just reaches the
    // retention limit, but only 599 past the end of late, which therefore stays for one more
    // second.
    clock.advance(std::chrono::seconds(599));
    runToIdle(loop, manager->sweep());
    EXPECT_EQ(*events, (std::vector<JobEvent>{JobEvent::removed(early), JobEvent::removed(loose)}));
    EXPECT_EQ(ids(runToIdle(loop, manager->jobs())), (std::vector<UUID>{open, late}));
    EXPECT_EQ(ids(itemX->back()), (std::vector<UUID>{open, late}));
    EXPECT_EQ(itemY->size(), 2u);  // the job without an item refreshed every item observer

    runToIdle(loop, manager->sweep());  // nothing more is due: no notice
    EXPECT_EQ(events->size(), 2u);
    clock.advance(std::chrono::seconds(1));
    runToIdle(loop, manager->sweep());
    // Late is removed at exactly 600 seconds, while a job that has not ended stays whatever its
    // age.
    EXPECT_EQ(ids(runToIdle(loop, manager->jobs())), std::vector<UUID>{open});
}

TEST_F(JobManagerTest, ItemObserversAreToldAtOnce) {
    const auto epoch = signIn();
    const UUID a = UUID::random(), other = UUID::random();
    add(a, ItemRef::chat("1"));
    auto lists = collect(manager->activity(ItemRef::chat("1")));
    ASSERT_EQ(lists->size(), 1u);
    EXPECT_EQ(ids(lists->front()), std::vector<UUID>{a});
    add(other, ItemRef::chat("2"));
    EXPECT_EQ(lists->size(), 1u);  // another item's change
    runToIdle(loop, manager->update(a, epoch, JobState::running("reading")));
    ASSERT_EQ(lists->size(), 2u);
    // The list arrived without advancing the clock, so item observers do not wait for the
    // coalescing delay that grouped views have.
    EXPECT_EQ(lists->back().front().state, JobState::running("reading"));
}

TEST_F(JobManagerTest, GroupedViewIsCoalesced) {
    const auto epoch = signIn();
    const UUID a = UUID::random(), b = UUID::random();
    add(a, ItemRef::chat("1"));
    add(b);                // no item: left out of the grouped view
    EXPECT_EQ(sleeps, 0);  // no activities() observer: nothing scheduled

    auto groups = collect(manager->activities());
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_EQ(groups->front()->size(), 1u);

    // Ten changes 5 ms apart take 50 ms in all. The first one starts the delay and the others
    // neither restart it nor add a second, so the send is due 100 ms after the first change: 50 +
    // 49 = 99 is still too early, and one more millisecond triggers it.
    for (int i = 0; i < 10; ++i) {
        JobState state = JobState::running("writing", JobProgress{i, 10, "percent"});
        runToIdle(loop, manager->update(a, epoch, state));
        loop.advance(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(sleeps, 1);
    EXPECT_EQ(groups->size(), 1u);
    loop.advance(std::chrono::milliseconds(49));
    EXPECT_EQ(groups->size(), 1u);
    loop.advance(std::chrono::milliseconds(1));  // 0.1 s after the first change
    ASSERT_EQ(groups->size(), 2u);
    const auto& view = *groups->back();
    ASSERT_EQ(view.size(), 1u);
    // The view is built when it is sent, so it shows the last of the ten states, with progress 9,
    // and not the one that started the delay.
    EXPECT_EQ(view.at(ItemRef::chat("1")).front().state.progress, (JobProgress{9, 10, "percent"}));

    loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(groups->size(), 2u);  // nothing more without changes
}

TEST_F(JobManagerTest, DestroyingTheManagerEndsAPendingBadgeFlush) {
    auto groups = pendingBadgeFlush();
    // Checking the timers before the loop runs again shows that destruction itself ended the wait.
    manager.reset();
    EXPECT_EQ(clock.pendingTimers(), 0u);  // ended with the manager: nothing is left to run later
    loop.runUntilIdle();
    EXPECT_EQ(groups->size(), 2u);  // a cancelled wait flushes at once
}

TEST_F(JobManagerTest, WindingDownEndsAPendingBadgeFlushWhileTheManagerLives) {
    auto groups = pendingBadgeFlush();
    manager->windDown();
    EXPECT_EQ(clock.pendingTimers(), 0u);  // ended now, not when the manager goes
    // Running the loop lets the collector take the flushed view, the second after the one sent on
    // subscribing.
    loop.runUntilIdle();
    EXPECT_EQ(groups->size(), 2u);
}

TEST_F(JobManagerTest, EventsStartAfterTheCallAndDroppedObserversAreForgotten) {
    signIn();
    add(UUID::random(), ItemRef::chat("1"));
    auto events = collect(manager->events());
    EXPECT_TRUE(events->empty());

    auto groups = collect(manager->activities());
    // The collector started last is the one for activities(). Cancelling it and running the loop
    // destroys the stream it owns, and that is how the manager loses this observer.
    collectors.back().cancel();  // the consumer goes away
    loop.runUntilIdle();
    const int before = sleeps;
    add(UUID::random(), ItemRef::chat("1"));
    EXPECT_EQ(sleeps, before);  // no badge observer is left to coalesce for
    // Only the second registration is counted: the first came before events() was called, and the
    // stream does not replay it.
    EXPECT_EQ(events->size(), 1u);
}

}  // namespace
}  // namespace orvan
