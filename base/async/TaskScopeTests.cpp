#include "base/async/TaskScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/async/RunLoop.h"
#include "base/async/RuntimeTestSupport.h"
#include "base/async/Sleep.h"
#include "base/async/Strand.h"

namespace orvan {
namespace {

using testing::eventually;

// An owner whose tasks use `this` after every wait: its scope must end them before it goes.
class Owner {
public:
    Owner(Executor& executor, Clock& clock, std::vector<std::string>* log)
        : clock_(clock), log_(log), tasks_(executor) {}
    ~Owner() { log_->push_back("destroyed"); }  // then tasks_ ends the tasks while the other members live

    void start(std::string name) { tasks_.spawn(work(std::move(name))); }
    TaskScope& tasks() { return tasks_; }
    std::vector<std::string>& log() { return *log_; }

private:
    Task<void> work(std::string name) {
        try {
            co_await sleepFor(clock_, seconds(10));
            log_->push_back(name + " woke");
        } catch (const CancellationError&) {
            log_->push_back(name + " cancelled");  // touches the owner while it unwinds
        }
    }

    Clock& clock_;
    std::vector<std::string>* log_;
    TaskScope tasks_;  // the last member
};

TEST(TaskScopeTest, DestroyingTheOwnerCancelsItsTasksAndWaitsForThem) {
    ManualClock clock;
    RunLoop loop(clock);
    std::vector<std::string> log;
    {
        Owner owner(loop, clock, &log);
        owner.start("a");
        owner.start("b");
        loop.runUntilIdle();
        EXPECT_EQ(owner.tasks().size(), 2u);
    }  // the scope drives the loop (nobody else does) until both have ended
    EXPECT_EQ(log, (std::vector<std::string>{"destroyed", "a cancelled", "b cancelled"}));
    EXPECT_EQ(clock.pendingTimers(), 0u);
    loop.advance(seconds(10));
    EXPECT_EQ(log.size(), 3u);
}

TEST(TaskScopeTest, ClosingFromTheLoopsOwnWorkRunsTheLoopNested) {
    ManualClock clock;
    RunLoop loop(clock);
    std::vector<std::string> log;
    auto owner = std::make_unique<Owner>(loop, clock, &log);
    owner->start("a");
    loop.runUntilIdle();
    loop.post([&] { owner.reset(); });  // a main-thread model dropped by main-thread work
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"destroyed", "a cancelled"}));

    std::vector<std::string> late;  // spawning into a closed scope starts the task cancelled
    Owner lateOwner(loop, clock, &late);
    lateOwner.tasks().close();
    lateOwner.start("c");
    loop.runUntilIdle();
    EXPECT_EQ(late, (std::vector<std::string>{"c cancelled"}));
}

// An owner dropped by one of its own tasks: the scope does not wait for that task.
Task<void> dropOwner(std::shared_ptr<Owner>* holder, Clock* clock) {
    co_await sleepFor(*clock, seconds(1));
    holder->reset();
}

TEST(TaskScopeTest, ATaskOfTheScopeMayDropItsOwner) {
    ManualClock clock;
    RunLoop loop(clock);
    std::vector<std::string> log;
    auto owner = std::make_shared<Owner>(loop, clock, &log);
    owner->start("a");
    TaskHandle<void> dropper = owner->tasks().spawn(dropOwner(&owner, &clock));
    loop.advance(seconds(1));
    EXPECT_EQ(owner, nullptr);
    EXPECT_TRUE(dropper.isDone());
    EXPECT_EQ(log, (std::vector<std::string>{"destroyed", "a cancelled"}));
}

struct StrandOwner {
    explicit StrandOwner(Clock& clock, std::vector<std::string>* log) : owner(strand, clock, log) {}
    Strand strand;  // on the pool
    Owner owner;
};

TEST(TaskScopeTest, TasksOnThePoolAreWaitedForFromOutsideAndFromInsideTheirStrand) {
    ManualClock clock;
    std::vector<std::string> log;
    {
        StrandOwner actor(clock, &log);
        actor.owner.start("a");
        ASSERT_TRUE(eventually([&] { return clock.pendingTimers() == 1; }));
    }  // blocks until "a" has unwound on the pool
    EXPECT_EQ(log, (std::vector<std::string>{"destroyed", "a cancelled"}));

    // Dropped from work on its own strand: the tasks need that strand, so the scope runs it there.
    log.clear();
    auto actor = std::make_unique<StrandOwner>(clock, &log);
    actor->owner.start("b");
    ASSERT_TRUE(eventually([&] { return clock.pendingTimers() == 1; }));
    std::atomic<bool> dropped{false};
    actor->strand.post([&] {
        actor->owner.tasks().close();
        dropped = true;
    });
    ASSERT_TRUE(eventually([&] { return dropped.load(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"b cancelled"}));
    actor.reset();
}

}  // namespace
}  // namespace orvan
