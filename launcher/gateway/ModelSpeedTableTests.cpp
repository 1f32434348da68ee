/*
 * Checks how the speed table decodes and how the provider's modelSpeed() guards and fetches it.
 * Replies are queued on a fake transport in the order the provider will ask for them: first the
 * access snapshot, then the table or a refusal, then possibly a second access reply. The tests
 * judge the control flow by counting the requests that were made.
 */
#include "launcher/gateway/ModelSpeedTable.h"

#include <gtest/gtest.h>

#include "tests/support/launcher/GatewayTestSupport.h"

namespace orvan {
namespace {

using testing::accessJSON;
using testing::GatewayTest;
using testing::runTask;

TEST(PlatformModelSpeedTest, DecodesOptionalMeasurementsAndRefusesMissingRequiredKeys) {
    // The first item has every measurement and an unknown key, which is ignored. The second gives
    // first_token_ms as null and leaves the other measurements out; both forms must read as unset.
    const auto table = nlohmann::json::parse(R"({"series":"s1","items":[
        {"model":"m","test":"short","reasoning":false,"status":"ok","measured_at":"x","first_token_ms":120,
         "total_ms":900,"tokens_per_second":55.5,"unknown":1},
        {"model":"m","test":"long","reasoning":true,"status":"timeout","reason":"slow","measured_at":"y",
         "first_token_ms":null}]})")
                           .get<PlatformModelSpeed>();
    ASSERT_EQ(table.items.size(), 2u);
    EXPECT_FALSE(table.tested_at);
    EXPECT_EQ(table.items[0].tokens_per_second, 55.5);
    EXPECT_FALSE(table.items[1].first_token_ms);
    EXPECT_FALSE(table.items[1].total_ms);
    EXPECT_FALSE(table.items[1].tokens_per_second);
    EXPECT_EQ(table.items[0].id(), "m:short");
    // The model alone is not enough to identify an item; here both items share "m" and differ only
    // by test.
    EXPECT_NE(table.items[0].id(), table.items[1].id());

    EXPECT_TRUE(nlohmann::json::parse(R"({"series":"s","items":[]})").get<PlatformModelSpeed>().items.empty());
    // measured_at is left out here, and one incomplete item makes the whole table fail.
    EXPECT_THROW(nlohmann::json::parse(R"({"series":"s","items":[{"model":"m","test":"t","reasoning":false,)"
                                       R"("status":"ok"}]})")
                     .get<PlatformModelSpeed>(),
                 JsonError);
}

class ModelSpeedTest : public GatewayTest {
protected:
    // Gives members without enclosing braces, because the text is spliced into the object that
    // accessJSON builds.
    static std::string teamFlags(const std::string& coveredUntil) {
        return R"("can_view":true,"can_spend":true,"plan":{"status":"active","covered_until":")" + coveredUntil +
               R"("})";
    }
    // Only queues the access reply; the fetch happens inside modelSpeed(). A test must therefore
    // queue the table's reply after this call.
    void signInToTeam() {
        attach();
        transport->fake.reply(200,
                              accessJSON(validFor(3600), "team", "team-1", "organization", teamFlags(validFor(86400))));
    }
    // Counts over all requests recorded so far, so a test with several rounds has to compare
    // against an earlier count.
    int accessRequests() const {
        int count = 0;
        for (const HTTPRequest& request : transport->fake.requests()) {
            if (request.url.ends_with("/v1/me/access")) ++count;
        }
        return count;
    }
};

TEST_F(ModelSpeedTest, TeamWithAnActivePlanReadsTheTable) {
    signInToTeam();
    transport->fake.reply(200, R"({"series":"weekly","tested_at":"2025-01-01","items":[]})");
    const PlatformModelSpeed table = runTask(loop, provider->modelSpeed());
    EXPECT_EQ(table.series, "weekly");
    EXPECT_EQ(table.tested_at, "2025-01-01");
    EXPECT_EQ(transport->fake.lastRequest().url, "https://platform.test/base/v1/models/speed");
}

TEST_F(ModelSpeedTest, AccountsWithoutActiveTeamFeaturesAreRefusedWithoutARequest) {
    attach();
    // Each reply fails one condition: the first snapshot expired 5 seconds ago although its plan
    // still runs, the second has no team, and the third is current but its plan ended 60 seconds
    // ago.
    const std::vector<std::pair<std::string, std::string>> replies = {
        {"expired snapshot", accessJSON(validFor(-5), "team", "team-1", "organization", teamFlags(validFor(86400)))},
        {"personal", accessJSON(validFor(3600))},
        {"plan ended", accessJSON(validFor(3600), "team", "team-1", "organization", teamFlags(validFor(-60)))},
    };
    for (const auto& [label, reply] : replies) {
        transport->fake.reply(200, reply);
        const std::size_t before = transport->fake.requestCount();
        EXPECT_EQ(platformErrorOf(provider->modelSpeed()), PlatformError("team_account_required")) << label;
        EXPECT_EQ(transport->fake.requestCount(), before + 1) << label;  // the access fetch only
        // Every case expects an access fetch of its own, even after the personal snapshot with its
        // 3600 seconds, so the clock moves on between them.
        clock.advance(std::chrono::seconds(61));
    }
}

TEST_F(ModelSpeedTest, TeamRightRefusalsRefreshAccessOnceAndOthersDoNot) {
    // The number is the count of forced refreshes after the refusal. The sign-in code is matched
    // through PlatformError::teamSignInCodes(), not by a literal in the provider.
    const std::vector<std::pair<std::string, int>> cases = {
        {"team_plan_required", 1}, {"organization_sso_required", 1}, {"rate_limited", 0}};
    for (const auto& [code, forcedRefreshes] : cases) {
        // Detaching first makes each round start with its own access fetch, which is the 1 in the
        // sum below.
        provider->detach();
        signInToTeam();
        transport->fake.reply(403, R"({"error":{"code":")" + code + R"("}})");
        // The forced refresh may fail: the caller still gets the platform's refusal.
        if (forcedRefreshes > 0) transport->fake.reply(500, "");
        const int before = accessRequests();
        EXPECT_EQ(platformErrorOf(provider->modelSpeed()).code(), code);
        EXPECT_EQ(accessRequests() - before, 1 + forcedRefreshes) << code;
    }
}

TEST_F(ModelSpeedTest, UndecodableTableIsADecodingErrorWithoutRefresh) {
    signInToTeam();
    // The required "series" is missing, so decoding throws after a successful reply. That is no
    // platform refusal, and the single access request is the one made before the table was asked
    // for.
    transport->fake.reply(200, R"({"items":[]})");
    auto handle = start(provider->modelSpeed());
    EXPECT_THROW(handle.wait(), JsonError);
    EXPECT_EQ(accessRequests(), 1);
}

}  // namespace
}  // namespace orvan
