// The account module through the app: its wind-down (the job manager's own tasks end while every module lives) and
// a sign-in's page keyed for the local backend.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account/views/AccountViewSource.h"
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

// The local backend's key is read off the loop as each sign-in starts: a sign-in cancelled while the read still runs
// opens no page in the browser once the read ends, and ends once, as cancelled.
struct AccountSignInTest : testing::OrvanAppFixture {};

TEST_F(AccountSignInTest, ACancelWhileTheBackendKeyIsReadOpensNoPage) {
    // The read, held until released; the app may keep the reader longer than this test's body.
    struct Read {
        std::atomic<bool> reading{false}, release{false}, answered{false};
    };
    auto read = std::make_shared<Read>();
    std::atomic<bool>& reading = read->reading;
    std::atomic<bool>& release = read->release;
    std::atomic<bool>& answered = read->answered;
    OrvanApp::Options o = options();
    o.localBackendKey = [read]() -> std::optional<std::string> {
        read->reading = true;
        while (!read->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        struct Answered {
            std::atomic<bool>& flag;
            ~Answered() { flag = true; }
        } answering{read->answered};
        return "k3y";
    };
    app = std::make_unique<OrvanApp>(o);
    app->launch();
    settle();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedOut);
    int ended = 0;  // times the sign-in ended
    AccountPhase was = AccountPhase::signedOut;
    auto watch = app->account().account()->observe([&] {
        const AccountPhase now = app->account().account()->phase();
        if (was == AccountPhase::signingIn && now != AccountPhase::signingIn) ++ended;
        was = now;
    });

    app->account().views().beginSignIn(false);
    ASSERT_TRUE(settleUntil([&] { return reading.load(); })) << "the key was never read";
    app->account().views().cancelSignIn();
    release = true;
    ASSERT_TRUE(settleUntil([&] { return answered.load(); }));
    const TaskHandle<void>& signIn = app->account().account()->signInTask();
    ASSERT_TRUE(settleUntil([&] { return signIn.isDone(); }));
    loop.runUntilIdle();

    EXPECT_EQ(opened, std::vector<std::string>{}) << "a page went to the browser after the cancel";
    EXPECT_EQ(app->account().account()->phase(), AccountPhase::signedOut);
    EXPECT_EQ(app->account().account()->failure(), SignInFailure::cancelled());
    EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace orvan
