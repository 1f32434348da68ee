/*
 * Runs the usage model against the fixture's account and backend, to show that a use is stored and
 * sent for the signed-in account and ignored after sign-out.
 */
#include "account/usage/OrvanAccountUsage.h"

#include <gtest/gtest.h>

#include "account/usage/UsageModel.h"
#include "tests/support/account/AccountTestSupport.h"
#include "tests/support/account/UsageFakes.h"

namespace orvan {
namespace {

struct OrvanAccountUsageTest : testing::AccountFixture {};

TEST_F(OrvanAccountUsageTest, CountsGoToTheSignedInAccountUnderItsDeviceToken) {
    signedInAs("acme", "u1", "tok-1", "Dev-1");
    OrvanAccountUsage source(account);
    testing::FakeUsageSettings settings;
    UsageModel usage(source, settings, *defaults, clock, loop, {"UTC", "en_US"});
    usage.record(TimeSaved::Event::clipboardPaste());
    EXPECT_TRUE(defaults->contains("orvan.usage.v2.acme|u1"));
    // The send waits on the fixture's clock, so nothing goes out until the clock is moved past the
    // delay.
    loop.advance(std::chrono::seconds(5));
    settleAccount();
    const auto puts = backend.tokensSentTo("/" + usage.today());
    ASSERT_FALSE(puts.empty());
    EXPECT_EQ(puts.front(), "Bearer tok-1");
    EXPECT_TRUE(backend.transport->requests().back().url.find("/api/v1/me/time-saved") != std::string::npos);

    run(account->signOut());
    const auto stored = defaults->data("orvan.usage.v2.acme|u1");
    usage.record(TimeSaved::Event::clipboardPaste());  // signed out: dropped
    EXPECT_EQ(defaults->data("orvan.usage.v2.acme|u1"), stored);
    // Still 1 because record stops at the missing account key, before it would reload the ledger
    // and so empty it.
    EXPECT_EQ(usage.ledger().counts(usage.today()).at("clipboard_paste"), 1);
}

}  // namespace
}  // namespace orvan
