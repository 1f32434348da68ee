/*
 * Checks the holder alone, after its own destruction, under concurrent use and as the credential
 * provider of a real PlatformTokenBroker. Single steps run to completion through runTask, while
 * the concurrent test spawns its loops on the thread pool and waits for them.
 */
#include "account/session/DeviceTokenHolder.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/ThreadPool.h"
#include "core/service/BackendSession.h"
#include "core/service/InjectedTime.h"
#include "core/service/PlatformTokenBroker.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::runTask;

// Reads alternate between token and deviceToken, which must both report the same held value.
TEST(DeviceTokenHolderTest, HoldsTheLatestToken) {
    DeviceTokenHolder holder;
    EXPECT_EQ(runTask(holder.token()), std::nullopt);
    EXPECT_EQ(runTask(holder.deviceToken()), std::nullopt);
    runTask(holder.setToken("first"));
    EXPECT_EQ(runTask(holder.deviceToken()), "first");
    runTask(holder.setToken("second"));
    EXPECT_EQ(runTask(holder.token()), "second");
    runTask(holder.setToken(std::nullopt));
    EXPECT_EQ(runTask(holder.deviceToken()), std::nullopt);
}

TEST(DeviceTokenHolderTest, ATaskRunsAfterItsHolderIsGone) {
    // Tasks are lazy: one taken from a holder may start after the holder went.
    auto holder = std::make_unique<DeviceTokenHolder>();
    Task<void> write = holder->setToken("late");
    Task<std::optional<std::string>> read = holder->token();
    // Neither task has started yet. Both must work from the state they share, and the read sees
    // "late" because the write is run first.
    holder.reset();
    runTask(std::move(write));
    EXPECT_EQ(runTask(std::move(read)), "late");
}

// Awaits each write before the next, so one writer's tokens land in order: from 1000 they run from
// "token-1000" to "token-1199".
Task<void> writeMany(DeviceTokenHolder* holder, int from) {
    for (int i = 0; i < 200; ++i) co_await holder->setToken("token-" + std::to_string(from + i));
}

Task<int> readMany(DeviceTokenHolder* holder) {
    int seen = 0;
    for (int i = 0; i < 200; ++i) {
        auto token = co_await holder->deviceToken();
        // The reader may get in before the first write, so an absent token is allowed and simply
        // not counted.
        if (token) {
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(token->rfind("token-", 0), 0u);
            ++seen;
        }
    }
    co_return seen;
}

TEST(DeviceTokenHolderTest, ReadersAndWritersOnManyThreads) {
    DeviceTokenHolder holder(threadPool());
    auto a = spawn(threadPool(), writeMany(&holder, 0));
    auto b = spawn(threadPool(), writeMany(&holder, 1000));
    auto r = spawn(threadPool(), readMany(&holder));
    // The spawned loops use a raw pointer to the local holder, so all of them must finish before
    // the function returns. The writers must also be done before the final token is read.
    a.wait();
    b.wait();
    r.wait();
    const auto last = blockOn(threadPool(), holder.token());
    // Each writer ends on its own 200th token, but which of the two finishes last is up to the
    // scheduling.
    EXPECT_TRUE(last == "token-199" || last == "token-1199");
}

// The holder serves the broker as its credential provider: a sign-out in the holder makes the broker
// refuse with signedOut before anything is sent.
TEST(DeviceTokenHolderTest, ServesTheBroker) {
    auto holder = std::make_shared<DeviceTokenHolder>();
    auto transport = std::make_shared<testing::FakeHTTPTransport>();
    PlatformTokenBroker broker(OrvanBackend("https://api.example.com", transport), holder, wallNowOn(systemClock()),
                               pauseOn(systemClock()));
    runTask(holder->setToken("device-1"));
    transport->reply(200, R"({"access_token":"at","token_type":"Bearer","expires_at":"2200-01-01T00:00:00Z",
        "client_id":"c","issuer":"i","subject":"s"})");
    EXPECT_EQ(runTask(broker.accessToken(60)), "at");
    EXPECT_EQ(transport->lastRequest().headers.value("Authorization"), "Bearer device-1");

    // Clearing the token and then resetting the broker follows the order used by
    // OrvanAccount::clearLocalSession.
    runTask(holder->setToken(std::nullopt));
    runTask(broker.reset());
    try {
        runTask(broker.token(60));
        ADD_FAILURE() << "nothing thrown";
    } catch (const PlatformTokenBroker::Failure& failure) {
        EXPECT_EQ(failure, PlatformTokenBroker::Failure::signedOut());
    }
    // The one request is the earlier successful exchange; the refusal added none.
    EXPECT_EQ(transport->requestCount(), 1u);
}

}  // namespace
}  // namespace orvan
