/*
 * Runs recover() against a real JobManager and scripted sources, then compares the jobs it returns
 * with what the manager itself holds. The fixture owns a manual clock, a run loop and the manager,
 * and each coroutine is driven through runToIdle on that one loop. A test signs an account in with
 * begin(), fills FakeSource objects, calls recoverFrom() and reads the results. Signing in has to
 * come before recovery, because without an account recover() returns before it asks a source.
 */
#include "core/jobs/JobRecovery.h"

#include <gtest/gtest.h>

#include "base/Error.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "base/async/Spawn.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

using testing::runToIdle;

const AccountKey recoveryAccountA{"https://id.example", "a"};
const AccountKey recoveryAccountB{"https://id.example", "b"};

// Answers with fixed jobs, or fails; may sign another account in while it works.
class FakeSource : public JobSource {
public:
    std::vector<RecoveredJob> jobs;
    bool fails = false;
    std::shared_ptr<JobManager> switchTo;  // begins recoveryAccountB while working
    std::vector<AccountKey> askedFor;

    // The order of steps matters: the account is noted first, so a source that goes on to fail
    // still shows that it was asked. The switch of account finishes before the answer is given, so
    // the answer arrives under a newer epoch. Returning the member copies it, which leaves `jobs`
    // intact for later expectations.
    Task<std::vector<RecoveredJob>> recoverJobs(AccountKey account) override {
        askedFor.push_back(account);
        if (switchTo) {
            auto begun = switchTo->begin(recoveryAccountB);
            co_await std::move(begun);
        }
        if (fails) throw Error("source broke");
        co_return jobs;
    }
};

// The executor is `platform` because RecoveredJob defaults to `device`; a value lost on the way
// would therefore show up in the expectations.
RecoveredJob handedBack(UUID id, std::optional<ItemRef> item = std::nullopt) {
    JobRemote remote;
    remote.operationID = "op-" + id.lowercase().substr(0, 4);
    return RecoveredJob{id, std::string(JobKind::chatTurn), std::move(item), JobExecutor::platform, remote};
}

// Member order counts: the loop is built on the clock, and the manager uses both, so the manager
// is declared last and destroyed first.
class JobRecoveryTest : public ::testing::Test {
protected:
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<JobManager> manager = JobManager::create(
        BudgetLimits::mac(8), [this] { return clock.wallNow(); }, [this](Duration d) { return sleepFor(clock, d); },
        loop);

    // Ends the manager while the loop and clock still exist, then moves on one second and drains
    // the loop again before the members go away.
    ~JobRecoveryTest() override {
        runToIdle(loop, manager->end());
        loop.advance(std::chrono::seconds(1));
        loop.runUntilIdle();
    }

    std::vector<Job> recoverFrom(std::vector<std::shared_ptr<JobSource>> sources) {
        return runToIdle(loop, recover(manager, std::move(sources)));
    }

    // Keeps order and duplicates, so comparing the result also checks the order of registration.
    static std::vector<UUID> ids(const std::vector<Job>& jobs) {
        std::vector<UUID> out;
        for (const auto& j : jobs) out.push_back(j.id);
        return out;
    }
};

TEST_F(JobRecoveryTest, NothingWhileSignedOutOrWithoutSources) {
    auto source = std::make_shared<FakeSource>();
    source->jobs = {handedBack(UUID::random())};
    EXPECT_TRUE(recoverFrom({source}).empty());
    EXPECT_TRUE(source->askedFor.empty());
    runToIdle(loop, manager->begin(recoveryAccountA));
    EXPECT_TRUE(recoverFrom({}).empty());
    EXPECT_TRUE(runToIdle(loop, manager->jobs()).empty());
}

// The failing source stands between two good ones, so `c` in the result proves that the loop went
// on after the exception.
TEST_F(JobRecoveryTest, RegistersHandedBackJobsAsRecoveringAndPassesOverFailingSources) {
    std::int64_t epoch = runToIdle(loop, manager->begin(recoveryAccountA));
    UUID a = UUID::random(), b = UUID::random(), c = UUID::random();
    auto first = std::make_shared<FakeSource>();
    first->jobs = {handedBack(a, ItemRef::chat("42")), handedBack(b)};
    auto broken = std::make_shared<FakeSource>();
    broken->fails = true;
    auto third = std::make_shared<FakeSource>();
    third->jobs = {handedBack(c)};

    auto recovered = recoverFrom({first, broken, third});
    EXPECT_EQ(ids(recovered), (std::vector<UUID>{a, b, c}));
    EXPECT_EQ(broken->askedFor, std::vector<AccountKey>{recoveryAccountA});
    const Job& job = recovered[0];
    EXPECT_EQ(job.state.phase, JobPhase::recovering);
    EXPECT_EQ(job.state.flags, std::vector<std::string>{"recovered"});
    EXPECT_EQ(job.item, ItemRef::chat("42"));
    EXPECT_EQ(job.executor, JobExecutor::platform);
    EXPECT_EQ(job.remote, first->jobs[0].remote);
    EXPECT_EQ(job.account, recoveryAccountA);
    EXPECT_EQ(job.epoch, epoch);
    EXPECT_EQ(job.startedAt, job.updatedAt);
    EXPECT_EQ(job.endedAt, std::nullopt);
    EXPECT_EQ(ids(runToIdle(loop, manager->jobs())), (std::vector<UUID>{a, b, c}));
    // Recovery claims no budget.
    EXPECT_TRUE(runToIdle(loop, manager->budgetsAreEmpty()));
}

// Two jobs are registered and three handed back, one id twice. The returned list has an entry for
// each handed-back job, while the manager still holds three: `existing` is replaced where it stood
// and `twice` is appended once.
TEST_F(JobRecoveryTest, SameIdReplacesAndKeepsItsPlace) {
    runToIdle(loop, manager->begin(recoveryAccountA));
    UUID existing = UUID::random(), other = UUID::random(), twice = UUID::random();
    runToIdle(loop, manager->registerJob(std::string(JobKind::insert), std::nullopt, JobExecutor::device,
                                         JobState::running(), JobRemote{}, existing));
    runToIdle(loop, manager->registerJob(std::string(JobKind::insert), std::nullopt, JobExecutor::device,
                                         JobState::running(), JobRemote{}, other));
    auto source = std::make_shared<FakeSource>();
    source->jobs = {handedBack(twice), handedBack(existing), handedBack(twice)};

    auto recovered = recoverFrom({source});
    EXPECT_EQ(ids(recovered), (std::vector<UUID>{twice, existing, twice}));
    EXPECT_EQ(ids(runToIdle(loop, manager->jobs())), (std::vector<UUID>{existing, other, twice}));
    auto replaced = runToIdle(loop, manager->job(existing));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->state.phase, JobPhase::recovering);
    EXPECT_EQ(replaced->state.flags, std::vector<std::string>{"recovered"});
    EXPECT_EQ(replaced->kind, JobKind::chatTurn);
}

// recover() reads the epoch once, before the first source, so the batch from `switching` carries
// an outdated epoch and is turned down. The job from `first` stays in the returned list although
// the manager, now on the second account, no longer lists it.
TEST_F(JobRecoveryTest, AnAccountChangeWhileASourceWorksEndsRecovery) {
    runToIdle(loop, manager->begin(recoveryAccountA));
    auto first = std::make_shared<FakeSource>();
    first->jobs = {handedBack(UUID::random())};
    auto switching = std::make_shared<FakeSource>();
    switching->jobs = {handedBack(UUID::random())};
    switching->switchTo = manager;
    auto last = std::make_shared<FakeSource>();
    last->jobs = {handedBack(UUID::random())};

    auto recovered = recoverFrom({first, switching, last});
    EXPECT_EQ(ids(recovered), (std::vector<UUID>{first->jobs[0].id}));
    EXPECT_TRUE(last->askedFor.empty());
    // The new account's registry holds none of the handed-back jobs.
    EXPECT_EQ(runToIdle(loop, manager->account()), recoveryAccountB);
    EXPECT_TRUE(runToIdle(loop, manager->jobs()).empty());
}

}  // namespace
}  // namespace orvan
