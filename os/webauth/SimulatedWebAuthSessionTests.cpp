/*
 * Drives simulated sessions through a provider and checks that the completion runs exactly once
 * for a started session and not at all for one whose start was refused. Each test pairs a session
 * with a record that its completion fills in.
 */
#include "os/webauth/SimulatedWebAuthSession.h"

#include <thread>

#include <gtest/gtest.h>

namespace orvan {
namespace {

// What the completion delivered. The count tells a completion that never ran from one that ran
// with neither value, and reveals a second run.
struct Ending {
    int calls = 0;
    std::optional<std::string> url;
    std::optional<WebAuthError> error;
};

// The completion holds `ending` by reference, so the record must still exist whenever the session
// is ended. The session is fetched from the provider because makeSession returns the base type,
// which lacks the methods that drive it.
std::shared_ptr<SimulatedWebAuthSession> make(SimulatedWebAuthSessionProvider& provider, Ending& ending) {
    provider.makeSession({*URL::parse("https://example.com/auth/device/x"), "orvan", true, std::nullopt},
                         [&ending](std::optional<std::string> url, std::optional<WebAuthError> error) {
                             ++ending.calls;
                             ending.url = std::move(url);
                             ending.error = std::move(error);
                         });
    return provider.lastSession();
}

TEST(SimulatedWebAuthSessionTest, CompletesOnceAfterStart) {
    SimulatedWebAuthSessionProvider provider;
    Ending ending;
    auto session = make(provider, ending);
    EXPECT_EQ(session->request().callbackScheme, "orvan");
    EXPECT_TRUE(session->request().ephemeral);

    // A callback that comes too early must not use up the completion: the session still starts and
    // completes below.
    EXPECT_FALSE(session->callBack("orvan://auth/callback")) << "not started yet";
    EXPECT_TRUE(session->start());
    EXPECT_FALSE(session->start()) << "starts once";
    EXPECT_TRUE(session->isRunning());

    std::thread other([&] { EXPECT_TRUE(session->callBack("orvan://auth/callback?x=1")); });
    // Joining first makes the other thread's writes to `ending` visible to the checks that follow.
    other.join();
    EXPECT_FALSE(session->cancelByUser());
    session->cancel();
    EXPECT_EQ(ending.calls, 1);
    EXPECT_EQ(ending.url, "orvan://auth/callback?x=1");
    EXPECT_FALSE(ending.error);
    EXPECT_TRUE(session->hasEnded());
}

TEST(SimulatedWebAuthSessionTest, CancelFailureAndStartRefusal) {
    SimulatedWebAuthSessionProvider provider;
    Ending cancelled;
    auto first = make(provider, cancelled);
    ASSERT_TRUE(first->start());
    first->cancel();
    // Must stop the test when it fails, since the next line dereferences the error.
    ASSERT_TRUE(cancelled.error);
    EXPECT_EQ(cancelled.error->code(), WebAuthError::Code::canceledLogin);

    Ending failed;
    auto second = make(provider, failed);
    ASSERT_TRUE(second->start());
    EXPECT_TRUE(second->fail(WebAuthError(WebAuthError::Code::presentationContextInvalid)));
    EXPECT_EQ(failed.error->code(), WebAuthError::Code::presentationContextInvalid);

    // Affects only the third session; the two before it were made while starting succeeded.
    provider.setStartSucceeds(false);
    Ending never;
    auto third = make(provider, never);
    EXPECT_FALSE(third->start());
    EXPECT_FALSE(third->cancelByUser());
    EXPECT_EQ(never.calls, 0);
    // A session that refused to start is listed as well.
    EXPECT_EQ(provider.sessions().size(), 3u);
}

}  // namespace
}  // namespace orvan
