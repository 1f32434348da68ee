#include "account/streams/PersonStream.h"

#include <gtest/gtest.h>

#include "account/streams/testdata/StreamFixture.h"
#include "base/async/Sleep.h"
#include "core/jobs/JobManager.h"
#include "core/platform/PersonEvent.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

using testing::runToIdle;
using testing::sessionOf;
using Strings = std::vector<std::string>;

class PersonStreamTest : public testing::StreamFixture {
protected:
    PersonStreamTest() {
        account->manager = JobManager::create(
            BudgetLimits::mac(8), [this] { return clock.wallNow(); }, [this](Duration d) { return sleepFor(clock, d); },
            loop);
        runToIdle(loop, account->manager->begin(AccountKey{"https://id.test", "u1"}));
    }
    ~PersonStreamTest() override {
        stream.stop();
        loop.runUntilIdle();
        runToIdle(loop, account->manager->end());
        loop.advance(std::chrono::seconds(1));
    }

    void start() {
        stream.start();
        loop.runUntilIdle();
    }

    std::optional<Job> job(const UUID& id) { return runToIdle(loop, account->manager->job(id)); }
    JobPhase phase(const UUID& id) {
        std::optional<Job> found = job(id);
        if (!found) throw Error("no such job");
        return found->state.phase;
    }

    const std::string key = "orvan.personStream.cursor.v1.";
    testing::FakePersonNeighbours neighbours;
    PersonStream stream{account, neighbours.all(), setup()};
};

TEST_F(PersonStreamTest, StartsUnderAPlatformTokenAndReportsItsJob) {
    defaults->set(key + "https://id.test|u1", std::int64_t{30});
    stream.start();
    const UUID id = *stream.jobID();
    stream.start();
    loop.runUntilIdle();

    ASSERT_EQ(transport->requests.size(), 1u);
    const HTTPRequest& request = transport->requests[0];
    EXPECT_EQ(request.url, "https://platform.test/api/v1/me/events");
    EXPECT_EQ(request.headers.value("Authorization"), "Bearer tok-1");
    EXPECT_EQ(request.headers.value("Last-Event-ID"), "30");
    EXPECT_FALSE(request.headers.contains("X-Orvan-Device"));
    EXPECT_EQ(account->tokens->asked, std::vector<double>{240});

    const std::optional<Job> registered = job(id);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->kind, "account_stream");
    EXPECT_EQ(registered->executor, JobExecutor::platform);
    EXPECT_EQ(registered->item, std::nullopt);
    EXPECT_EQ(registered->state, JobState::running());

    transport->last().close();
    loop.runUntilIdle();
    EXPECT_EQ(job(id)->state, JobState::waiting(JobState::Reason::network));
    loop.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(transport->requests.size(), 2u);
    EXPECT_EQ(phase(id), JobPhase::running);
}

TEST_F(PersonStreamTest, StopReportsTheJobStoppedAndAStartRegistersANewOne) {
    start();
    const UUID first = *stream.jobID();
    stream.stop();
    EXPECT_FALSE(stream.running());
    EXPECT_EQ(stream.jobID(), std::nullopt);
    loop.runUntilIdle();
    EXPECT_EQ(phase(first), JobPhase::stopped);
    EXPECT_TRUE(transport->connections[0]->terminated());

    start();
    ASSERT_TRUE(stream.jobID());
    EXPECT_NE(*stream.jobID(), first);
    EXPECT_EQ(phase(*stream.jobID()), JobPhase::running);
    EXPECT_EQ(transport->requests.size(), 2u);
}

TEST_F(PersonStreamTest, EventsReachTheirStoresInOrder) {
    start();
    struct Case {
        std::string frame;
        Strings log;
    };
    const Case cases[] = {
        {"event: session.created\ndata: {\"session_id\":\"s1\",\"revision\":2}\n\n", {"session changed s1"}},
        {"event: session.deleted\ndata: {\"session_id\":\"s2\"}\n\n", {"session changed s2"}},
        // This machine's own item (compared exactly) changes nothing.
        {"event: clipboard.item_added\ndata: {\"item_id\":\"i1\",\"device_id\":\"Dev-1\"}\n\n", {}},
        {"event: clipboard.item_added\ndata: {\"item_id\":\"i1\",\"device_id\":\"dev-1\"}\n\n", {"clipboard refresh"}},
        {"event: clipboard.item_added\ndata: {\"item_id\":\"i2\"}\n\n", {"clipboard refresh"}},
        {"event: clipboard.item_removed\ndata: {\"item_id\":\"i1\"}\n\n", {"clipboard remove i1"}},
        {"event: clipboard.cleared\ndata: {}\n\n", {"clipboard clear -"}},
        {"event: clipboard.cleared\ndata: {\"device_id\":\"d9\"}\n\n", {"clipboard clear d9"}},
        {"event: models.changed\ndata: {\"model\":\"m1\"}\n\n", {"model picker", "launcher models"}},
        {"event: something.else\ndata: {}\n\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        neighbours.log.clear();
        send(c.frame);
        EXPECT_EQ(neighbours.log, c.log);
    }
}

TEST_F(PersonStreamTest, DeviceRemovedGoesToTheAccountAndIdsMoveTheCursor) {
    start();
    send("id: 4\nevent: device.removed\ndata: {\"device_id\":\"DEV-1\"}\n\n");
    EXPECT_EQ(account->removedDevices, Strings{"DEV-1"});
    EXPECT_EQ(saved(key), 4);
    send("event: session.updated\ndata: {\"session_id\":\"s1\"}\n\n");
    EXPECT_EQ(saved(key), 4);
    EXPECT_EQ(neighbours.log, Strings{"session changed s1"});
}

TEST_F(PersonStreamTest, ResyncSnapshotReloadsChatsAndClipboard) {
    start();
    send("event: snapshot\ndata: {\"head\":9,\"resync\":false}\n\n");
    EXPECT_TRUE(neighbours.log.empty());
    EXPECT_EQ(saved(key), std::nullopt);

    neighbours.reloadFails = true;  // a failed reload still publishes the change
    send("event: snapshot\ndata: {\"head\":9,\"resync\":true}\n\n");
    EXPECT_EQ(neighbours.log, (Strings{"chats reload", "chats changed -", "clipboard refresh"}));
    EXPECT_EQ(saved(key), 9);
}

TEST_F(PersonStreamTest, RevokedSessionIsVerifiedAndTheJobStops) {
    transport->answer(401, R"({"error":{"code":"session_revoked"}})");
    start();
    EXPECT_EQ(account->verified, std::vector{PlatformTokenBroker::EndReason::revoked});
    EXPECT_FALSE(stream.running());
    EXPECT_EQ(stream.jobID(), std::nullopt);
    ASSERT_EQ(runToIdle(loop, account->manager->jobs()).size(), 1u);
    EXPECT_EQ(runToIdle(loop, account->manager->jobs())[0].state.phase, JobPhase::stopped);
}

TEST_F(PersonStreamTest, AuthRequiredFrameReconnectsWithAFreshToken) {
    start();
    send("event: error\ndata: {\"code\":\"auth_required\"}\n\n");
    ASSERT_EQ(transport->requests.size(), 2u);
    EXPECT_EQ(account->tokens->invalidated, 1);
    EXPECT_EQ(transport->requests[1].headers.value("Authorization"), "Bearer tok-2");
}

TEST_F(PersonStreamTest, AnEndedSessionEndsTheStreamWhileAnUnavailableTokenIsRetried) {
    account->tokens->failWith(PlatformTokenBroker::Failure::unavailable("network"));
    start();
    EXPECT_TRUE(stream.running());
    account->tokens->succeed();
    loop.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(transport->requests.size(), 1u);

    stream.stop();
    account->tokens->failWith(PlatformTokenBroker::Failure::sessionEnded(PlatformTokenBroker::EndReason::idle));
    start();
    EXPECT_FALSE(stream.running());
    EXPECT_EQ(transport->requests.size(), 1u);
}

TEST_F(PersonStreamTest, NoSessionNoStream) {
    account->signedIn.reset();
    start();
    EXPECT_FALSE(stream.running());
    EXPECT_EQ(stream.cursorKey(), std::nullopt);
    account->signedIn = sessionOf("a|b");
    EXPECT_EQ(stream.cursorKey(), "orvan.personStream.cursor.v1.https://id.test|a%7Cb");
    EXPECT_TRUE(transport->requests.empty());
}

TEST(PersonStreamAddressTest, TrimsSlashesBeforeThePath) {
    EXPECT_EQ(PersonStream::address("https://p.test/api/"), "https://p.test/api/v1/me/events");
    EXPECT_EQ(PersonStream::address("https://p.test"), "https://p.test/v1/me/events");
    EXPECT_EQ(PersonStream::address("https://p.test//"), "https://p.test/v1/me/events");
}

}  // namespace
}  // namespace orvan
