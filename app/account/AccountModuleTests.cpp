// The account module's wind-down through the app: the job manager's own tasks end while every module lives.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/account/AccountModule.h"
#include "base/UUID.h"
#include "core/jobs/JobManager.h"
#include "tests/support/app/OrvanAppWorld.h"

namespace orvan {
namespace {

Task<void> collectGroups(AsyncStream<JobGroupsSnapshot> stream, std::shared_ptr<std::vector<JobGroupsSnapshot>> out) {
    while (true) {
        auto next = stream.next();
        std::optional<JobGroupsSnapshot> value = co_await next;
        if (!value) co_return;
        out->push_back(std::move(*value));
    }
}

struct AccountModuleTest : testing::OrvanAppFixture {
    std::shared_ptr<JobManager> jobs;
    std::shared_ptr<std::vector<JobGroupsSnapshot>> groups = std::make_shared<std::vector<JobGroupsSnapshot>>();
    TaskHandle<void> collector;
    std::int64_t epoch = 0;

    void TearDown() override {
        collector.cancel();
        OrvanAppFixture::TearDown();
    }

    void follow() {
        jobs = app->account().account()->jobs();
        ASSERT_NE(jobs, nullptr);
        epoch = loop.runUntilDone(jobs->epoch());
        collector = spawn(loop, collectGroups(loop.runUntilDone(jobs->activities()), groups));
        ASSERT_TRUE(settleUntil([&] { return !groups->empty(); }));
    }
    // A change of a job: its grouped send to the activities' observers waits out the coalescing delay.
    void change(const UUID& id, JobState state) { loop.runUntilDone(jobs->update(id, epoch, std::move(state))); }
};

// The clock never moves here: a grouped send that comes anyway came from a wait that was cancelled.
TEST_F(AccountModuleTest, WindingDownEndsAPendingBadgeFlushAndLaterOnesStartCancelled) {
    saveDeviceToken("token-a");
    launch();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    follow();
    const UUID id = UUID::random();
    loop.runUntilDone(jobs->registerJob(std::string(JobKind::chatTurn), ItemRef::chat("1"), JobExecutor::platform,
                                        JobState::starting(), JobRemote{}, id));
    ASSERT_TRUE(settleUntil([&] { return groups->size() >= 1; }));
    loop.advance(JobManager::coalescing);  // the registration's own send
    ASSERT_TRUE(settleUntil([&] { return groups->size() == 2; }));

    change(id, JobState::running("writing", std::nullopt));
    EXPECT_FALSE(settleUntil([&] { return groups->size() > 2; }, std::chrono::milliseconds(200)))
        << "the send waits for its delay while the module works";

    app->account().windDown();
    EXPECT_TRUE(settleUntil([&] { return groups->size() == 3; })) << "the pending send did not end";

    change(id, JobState::running("reading", std::nullopt));
    EXPECT_TRUE(settleUntil([&] { return groups->size() == 4; })) << "a later send waited for its delay";
}

}  // namespace
}  // namespace orvan
