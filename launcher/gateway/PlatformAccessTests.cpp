/*
 * Checks the access records by themselves, then the provider's refresh, account check and portal
 * addresses against a scripted transport. The provider tests attach an identity, queue a reply and
 * then start the refresh. Holding the transport keeps a fetch in flight while further callers or a
 * new identity arrive, and advancing the clock by hand shows when a snapshot goes stale. Request
 * counts tell a shared or skipped fetch from a new one.
 */
#include "launcher/gateway/PlatformAccess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/launcher/GatewayTestSupport.h"

namespace orvan {
namespace {

using testing::accessJSON;
using testing::GatewayTest;
using testing::runTask;

// A baseline with both rights, no reasons and no plan, so a test states only what it changes. The
// id is the same for every kind, which leaves the kind to decide in the plan tests.
PlatformAccessAccount account(std::string kind, std::optional<std::string> name = std::nullopt) {
    PlatformAccessAccount a;
    a.account_id = "a";
    a.kind = std::move(kind);
    a.name = std::move(name);
    a.role = "member";
    a.can_view = true;
    a.can_spend = true;
    return a;
}

TEST(PlatformAccessRecordsTest, LabelRefusalAndTeamFeatures) {
    EXPECT_EQ(account("personal", "Named").label(), "Personal");
    EXPECT_EQ(account("organization").label(), "Team");
    EXPECT_EQ(account("organization", "Studio").label(), "Studio");

    // Both rights start denied with different reasons. Granting them one by one uncovers first the
    // spending reason, then none.
    PlatformAccessAccount refused = account("organization");
    refused.can_view = false;
    refused.view_reason = "team_plan_required";
    refused.can_spend = false;
    refused.spending_reason = "insufficient_credit";
    EXPECT_EQ(refused.refusal(), "team_plan_required");
    refused.can_view = true;
    EXPECT_EQ(refused.refusal(), "insufficient_credit");
    refused.can_spend = true;
    EXPECT_EQ(refused.refusal(), std::nullopt);

    const TimePoint at = parseRFC3339("2025-03-01T00:00:00Z");
    PlatformAccessAccount team = account("organization");
    // Coverage ends half a second after `at`: a reader that dropped the fraction would make the
    // two equal, and the strict comparison would then give false.
    team.plan = PlatformAccessAccount::Plan{"active", "2025-03-01T00:00:00.500Z"};
    EXPECT_TRUE(team.teamFeaturesEnabled(at));
    struct Case {
        const char* label;
        std::function<void(PlatformAccessAccount&)> change;
    };
    // Each case breaks one condition of the passing team account, so a false result can be put
    // down to that condition.
    const std::vector<Case> cases = {
        {"personal", [](auto& a) { a.kind = "personal"; }},
        {"ended", [](auto& a) { a.plan->status = "ended"; }},
        {"none", [](auto& a) { a.plan->status = "none"; }},
        {"no coverage", [](auto& a) { a.plan->covered_until.reset(); }},
        {"covered until exactly now", [](auto& a) { a.plan->covered_until = "2025-03-01T00:00:00Z"; }},
        {"unreadable coverage", [](auto& a) { a.plan->covered_until = "soon"; }},
        {"cannot view", [](auto& a) { a.can_view = false; }},
        {"no plan", [](auto& a) { a.plan.reset(); }},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps one change from leaking into the next.
        PlatformAccessAccount changed = team;
        c.change(changed);
        EXPECT_FALSE(changed.teamFeaturesEnabled(at)) << c.label;
    }
}

TEST(PlatformAccessRecordsTest, ExpiryIsAtMostSixtySecondsAndNeverBeyondValidity) {
    const TimePoint received = parseRFC3339("2025-01-31T12:00:00Z");
    PlatformAccessSnapshot snapshot;
    snapshot.valid_until = "2025-01-31T12:00:10.250Z";
    // 10.25 s lies under the 60 s cap, so the validity wins with its fraction kept; an hour of
    // validity below is cut to the cap.
    EXPECT_EQ(snapshot.expiry(received), received + std::chrono::milliseconds(10'250));
    snapshot.valid_until = "2025-01-31T13:00:00Z";
    EXPECT_EQ(snapshot.expiry(received), received + std::chrono::seconds(60));
    snapshot.valid_until = "tomorrow";
    EXPECT_EQ(snapshot.expiry(received), kDistantPast);
}

TEST(PlatformAccessRecordsTest, PlanAccountNeedsTheKindThatFitsThePlan) {
    PlatformAccessSnapshot snapshot;
    snapshot.account_id = "a";
    snapshot.accounts = {account("personal")};
    snapshot.plan = "personal";
    EXPECT_TRUE(snapshot.planAccount());
    snapshot.plan = "team";
    EXPECT_FALSE(snapshot.planAccount());
    // Both accounts now share the id "a" and the personal one comes first, so the search must pass
    // over it by kind.
    snapshot.accounts.push_back(account("organization"));
    EXPECT_EQ(snapshot.planAccount()->kind, "organization");
    // The id still matches two accounts, but an unknown plan selects none of them.
    snapshot.plan = "enterprise";
    EXPECT_FALSE(snapshot.planAccount());
}

TEST(PlatformAccessRecordsTest, JSONRoundTripLeavesAbsentOptionalsOut) {
    PlatformAccessAccount a = account("organization", "Studio");
    a.plan = PlatformAccessAccount::Plan{"active", std::nullopt};
    const nlohmann::json written = a;
    EXPECT_FALSE(written.contains("view_reason"));
    EXPECT_FALSE(written["plan"].contains("covered_until"));
    EXPECT_EQ(written.get<PlatformAccessAccount>(), a);
    nlohmann::json missing = written;
    // can_spend defaults to false in the struct, yet its absence in the JSON must throw and not
    // fall back to that default.
    missing.erase("can_spend");
    EXPECT_THROW(missing.get<PlatformAccessAccount>(), JsonError);
}

class AccessTest : public GatewayTest {};

TEST_F(AccessTest, RefreshAppliesTheSnapshotAndTrustsItUntilItsExpiry) {
    attach();
    int changes = 0;
    provider->onAccountsChanged = [&] { ++changes; };
    transport->fake.reply(200, accessJSON(validFor(10)));
    runTask(loop, provider->refreshAccess(false));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(provider->account(), "acc-personal");
    EXPECT_EQ(provider->userID(), "user-1");
    EXPECT_EQ(provider->selectedAccount()->label(), "Personal");
    EXPECT_EQ(provider->accessExpiry(), now() + std::chrono::seconds(10));
    EXPECT_EQ(transport->fake.lastRequest().url, "https://platform.test/base/v1/me/access");

    // One second before the expiry the refresh returns without a request. The next second lands
    // exactly on the expiry, which already counts as stale and brings the second request.
    clock.advance(std::chrono::seconds(9));
    runTask(loop, provider->refreshAccess(false));
    EXPECT_EQ(transport->fake.requestCount(), 1u);
    clock.advance(std::chrono::seconds(1));
    transport->fake.reply(200, accessJSON(validFor(3600)));
    runTask(loop, provider->refreshAccess(false));
    EXPECT_EQ(transport->fake.requestCount(), 2u);
    // The reply is valid for an hour, but the snapshot is trusted for 60 s at most.
    EXPECT_EQ(provider->accessExpiry(), now() + std::chrono::seconds(60));
}

TEST_F(AccessTest, ConcurrentRefreshesShareOneFetchEvenWhenForced) {
    attach();
    // The held reply keeps the first fetch running, so the later two calls find it and join, the
    // forced one included.
    transport->hold();
    transport->fake.reply(200, accessJSON(validFor(3600)));
    auto a = start(provider->refreshAccess(false));
    auto b = start(provider->refreshAccess(false));
    auto c = start(provider->refreshAccess(true));
    EXPECT_TRUE(provider->accessFetchInFlight());
    transport->release();
    loop.runUntilIdle();
    for (auto* handle : {&a, &b, &c}) {
        ASSERT_TRUE(handle->isDone());
        EXPECT_NO_THROW(handle->wait());
    }
    EXPECT_EQ(transport->fake.requestCount(), 1u);
    // The finished fetch has cleared its handle; otherwise later refreshes would join a task that
    // is already done.
    EXPECT_FALSE(provider->accessFetchInFlight());
}

TEST_F(AccessTest, AFetchOfAFormerIdentityEndsCancelledForEveryWaiterAndAppliesNothing) {
    attach();
    transport->hold();
    transport->fake.reply(200, accessJSON(validFor(3600)));
    auto first = start(provider->refreshAccess(false));
    // The identity changes while the fetch is held. The next refresh still joins that fetch, and
    // loadAccess then finds another generation, so both callers end cancelled and no account is
    // stored.
    attach("subject-2");
    auto joined = start(provider->refreshAccess(false));
    transport->release();
    loop.runUntilIdle();
    EXPECT_THROW(first.wait(), CancellationError);
    EXPECT_THROW(joined.wait(), CancellationError);
    EXPECT_TRUE(provider->accounts().empty());

    transport->hold();  // a fresh gate stays open for the next fetch once released
    transport->release();
    transport->fake.reply(200, accessJSON(validFor(3600)));
    runTask(loop, provider->refreshAccess(false));
    // Two requests in all: the joined caller sent none, and the cancelled fetch did not block this
    // new one.
    EXPECT_EQ(transport->fake.requestCount(), 2u);
    EXPECT_EQ(provider->account(), "acc-personal");
}

TEST_F(AccessTest, RefusedSnapshotsFailAndKeepTheFormerAccounts) {
    attach();
    transport->fake.reply(200, accessJSON(validFor(3600)));
    runTask(loop, provider->refreshAccess(false));
    int changes = 0;
    provider->onAccountsChanged = [&] { ++changes; };

    struct Case {
        std::string reply;
        std::string code;
    };
    // In order: a schema version below 2, a foreign app id, a team plan whose account is personal,
    // and an error reply from the platform.
    const std::vector<Case> cases = {
        {accessJSON(validFor(3600), "personal", "acc-personal", "personal", R"("can_view":true,"can_spend":true)", 1),
         "invalid_response"},
        {accessJSON(validFor(3600), "personal", "acc-personal", "personal", R"("can_view":true,"can_spend":true)", 2,
                    "other"),
         "invalid_response"},
        {accessJSON(validFor(3600), "team", "acc-personal", "personal"), "invalid_response"},
        {R"({"error":{"code":"platform_unavailable"}})", "platform_unavailable"},
    };
    for (const Case& c : cases) {
        changes = 0;
        transport->fake.reply(c.code == "platform_unavailable" ? 503 : 200, c.reply);
        // Forced, because the good snapshot loaded above is still fresh and an unforced refresh
        // would return without a request.
        EXPECT_EQ(platformErrorOf(provider->refreshAccess(true)).code(), c.code) << c.reply;
        // The one call comes from the failure path of runAccessFetch, as loadAccess throws before
        // it reaches its own.
        EXPECT_EQ(changes, 1);
        // The expiry is reset but the account stays: a failed refresh makes the data stale without
        // emptying it.
        EXPECT_EQ(provider->accessExpiry(), kDistantPast);
        EXPECT_EQ(provider->account(), "acc-personal");
        EXPECT_EQ(provider->accounts().size(), 1u);
    }

    // Most required keys are missing, so decoding fails before the version and app checks, and the
    // JsonError reaches the caller unchanged.
    transport->fake.reply(200, R"({"plan":"personal"})");
    auto undecodable = start(provider->refreshAccess(true));
    EXPECT_THROW(undecodable.wait(), JsonError);

    // Version 3 is accepted, since the check sets a lower bound and not an exact version.
    transport->fake.reply(200, accessJSON(validFor(3600), "personal", "acc-personal", "personal",
                                          R"("can_view":true,"can_spend":true)", 3));
    EXPECT_NO_THROW(runTask(loop, provider->refreshAccess(true)));
}

TEST_F(AccessTest, CheckAccountUsesTheViewRightOnly) {
    attach();
    struct Case {
        std::string extras;
        std::optional<std::string> code;
    };
    // A denied view fails with its reason, or with entitlement_required when none was sent. Denied
    // spending alone passes.
    const std::vector<Case> cases = {
        {R"("can_view":false,"can_spend":true,"view_reason":"team_plan_required")", "team_plan_required"},
        {R"("can_view":false,"can_spend":true)", "entitlement_required"},
        {R"("can_view":true,"can_spend":false,"spending_reason":"insufficient_credit")", std::nullopt},
    };
    for (const Case& c : cases) {
        transport->fake.reply(200, accessJSON(validFor(3600), "personal", "acc-personal", "personal", c.extras));
        // Forced so that each case reads its own reply: the refresh itself succeeds even when the
        // check fails, which leaves a fresh snapshot behind.
        auto handle = start(provider->checkAccount(true));
        if (c.code) {
            EXPECT_EQ(platformErrorOf(handle).code(), *c.code) << c.extras;
        } else {
            EXPECT_NO_THROW(handle.wait());
        }
    }
}

TEST_F(AccessTest, PortalAddressesFollowTheSessionAndTheError) {
    // Without a session the address comes from the environment; after attach the session's own
    // address takes over.
    EXPECT_EQ(provider->portal(), OrvanEnvironment(OrvanEnvironment::staging).portal());
    provider->attach(testing::GatewayTest::session("subject-1", "https://portal.test/"));
    EXPECT_EQ(provider->portalPage("usage").str(), "https://portal.test/#/usage");
    // The flag chooses between the team's and the person's apps page for this code.
    // team_plan_required leads to the team's billing tab even with the flag false.
    EXPECT_EQ(provider->portalURL(PlatformError("entitlement_required"), true).str(),
              "https://portal.test/#/team?tab=apps");
    EXPECT_EQ(provider->portalURL(PlatformError("entitlement_required"), false).str(), "https://portal.test/#/apps");
    EXPECT_EQ(provider->portalURL(PlatformError("team_plan_required"), false).str(),
              "https://portal.test/#/team?tab=billing");
}

}  // namespace
}  // namespace orvan
