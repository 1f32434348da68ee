/*
 * Tests the provider's model, credit and limits calls against a fake transport with queued replies
 * and a manual clock. Replies are used up in the order they were queued, so each test queues them
 * in the order in which the provider sends its requests. The assertions look at the results as
 * well as at the URLs and the number of requests, which shows when the cache or an early refusal
 * kept a call from going out.
 */
#include "launcher/gateway/GatewayModels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/launcher/GatewayTestSupport.h"

namespace orvan {
namespace {

using testing::accessJSON;
using testing::GatewayTest;
using testing::runTask;

const char* const kModel = R"({"id":"m.1","display_name":"M","kind":"chat","callable":true,"hidden":false,)"
                           R"("capabilities":["vision"],"max_input_bytes":100,"max_output_tokens":10})";

class GatewayModelsTest : public GatewayTest {
protected:
    // Loads the access snapshot with one request, which later request counts include. The space in
    // "acc 1" makes the escaping visible in the account paths as "acc%201".
    void signInWith(const std::string& plan, const std::string& kind, const std::string& flags = "") {
        attach();
        const std::string accountFlags = flags.empty() ? std::string(R"("can_view":true,"can_spend":true)") : flags;
        transport->fake.reply(200, accessJSON(validFor(3600), plan, "acc 1", kind, accountFlags));
        runTask(loop, provider->refreshAccess(false));
    }
};

TEST_F(GatewayModelsTest, ModelListIsCachedForFiveMinutesUnlessForced) {
    // No session is attached yet, so the call fails without a reply having been queued for it.
    EXPECT_EQ(platformErrorOf(provider->listModels(false)).code(), "auth_required");
    attach();
    transport->fake.reply(200, std::string("[") + kModel + "]");
    const auto first = runTask(loop, provider->listModels(false));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].id, "m.1");
    EXPECT_EQ(transport->fake.lastRequest().url, "https://platform.test/base/v1/models");

    // One second short of the 300 for which a list is reused, so the count below stays at one
    // request.
    clock.advance(std::chrono::seconds(299));
    EXPECT_EQ(runTask(loop, provider->listModels(false)), first);
    EXPECT_EQ(transport->fake.requestCount(), 1u);

    // Forced while the cached list is still fresh. This reply uses the object form with "items",
    // while the first one was a bare array.
    transport->fake.reply(200, std::string(R"({"items":[)") + kModel + "," + kModel + "]}");
    EXPECT_EQ(runTask(loop, provider->listModels(true)).size(), 2u);
    EXPECT_EQ(provider->cached().size(), 2u);
}

TEST_F(GatewayModelsTest, UndecodableModelListFailsAndLeavesTheCache) {
    attach();
    transport->fake.reply(200, std::string("[") + kModel + "]");
    runTask(loop, provider->listModels(false));
    const TimePoint cachedAt = provider->cacheDate();
    // An object without "items" is decoded as if it were the list itself, which throws and must
    // leave both the list and its date as they were.
    transport->fake.reply(200, R"({"models":[]})");
    auto handle = start(provider->listModels(true));
    EXPECT_THROW(handle.wait(), JsonError);
    EXPECT_EQ(provider->cached().size(), 1u);
    EXPECT_EQ(provider->cacheDate(), cachedAt);
}

TEST_F(GatewayModelsTest, VisibilityEncodesTheIdAsOneSegmentAndDropsTheCacheDate) {
    attach();
    transport->fake.reply(200, std::string("[") + kModel + "]");
    runTask(loop, provider->listModels(false));
    transport->fake.reply(200, "");
    // The id contains a dash, a dot, a slash and an underscore, and each of them must come out
    // escaped within a single segment.
    runTask(loop, provider->setVisibility("gpt-4.1/x_y", true));
    const HTTPRequest request = transport->fake.lastRequest();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.url, "https://platform.test/base/v1/models/gpt%2D4%2E1%2Fx%5Fy/visibility");
    EXPECT_EQ(nlohmann::json::parse(toString(request.body)), (nlohmann::json{{"hidden", true}}));
    EXPECT_FALSE(request.headers.contains("Idempotency-Key"));
    EXPECT_EQ(provider->cacheDate(), kDistantPast);
    // Only the date was reset; the list itself is still there to read.
    EXPECT_EQ(provider->cached().size(), 1u);
    // The accented letter is two bytes in UTF-8, and each byte is escaped separately.
    EXPECT_EQ(encodeModelIDForPath("caf\xC3\xA9"), "caf%C3%A9");
}

TEST_F(GatewayModelsTest, IdsStayInTheirOwnPathSegment) {
    // An account id from the access reply: encoded as one segment, or refused before anything is sent.
    for (const auto& [id, segment] : std::vector<std::pair<std::string, std::string>>{
             {"/", "%2F"}, {"%2F", "%252F"}, {"?", "%3F"}, {"..", ""}, {".", ""}}) {
        SCOPED_TRACE(id);
        // Detaching and attaching again drops the snapshot of the previous id, which is valid for
        // an hour and would otherwise spare the refresh a request.
        provider->detach();
        attach();
        transport->fake.reply(200, accessJSON(validFor(3600), "personal", id, "personal"));
        runTask(loop, provider->refreshAccess(false));
        // Counted after the refresh, so the refused calls must add nothing to it.
        const std::size_t before = transport->fake.requestCount();
        if (segment.empty()) {
            EXPECT_EQ(platformErrorOf(provider->usageLimits()).code(), "invalid_request");
            EXPECT_EQ(platformErrorOf(provider->credit()).code(), "invalid_request");
            EXPECT_EQ(transport->fake.requestCount(), before);
            continue;
        }
        // The reply has no "limits" and gives an empty result; only the requested URL matters
        // here.
        transport->fake.reply(200, R"({"other":1})");
        runTask(loop, provider->usageLimits());
        EXPECT_EQ(transport->fake.lastRequest().url, "https://platform.test/base/v1/accounts/" + segment + "/limits");
    }
    // A model id: every character but letters and digits is escaped, dots included.
    for (const auto& [id, segment] : std::vector<std::pair<std::string, std::string>>{
             {"..", "%2E%2E"}, {".", "%2E"}, {"/", "%2F"}, {"%2F", "%252F"}, {"?", "%3F"}}) {
        EXPECT_EQ(encodeModelIDForPath(id), segment);
    }
}

TEST_F(GatewayModelsTest, PersonalCreditReadsWalletAndTwentyNineDaysOfUsage) {
    // A fixed date makes the query predictable: 31 March less 29 days is 2 March.
    clock.setWall(parseRFC3339("2025-03-31T10:00:00Z"));
    signInWith("personal", "personal");
    // The first reply answers the wallet call and lacks "available_units", so the balance is that
    // of "0". The second answers the usage call.
    transport->fake.reply(200, R"({"other":"1"})");
    transport->fake.reply(200, R"({"total_units":"230400000"})");
    const auto [balance, usage] = runTask(loop, provider->credit());
    EXPECT_EQ(balance, PlatformProvider::euros("0"));
    EXPECT_EQ(usage, PlatformProvider::euros("230400000"));
    const auto requests = transport->fake.requests();
    // Access, wallet and usage, in that order.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].url, "https://platform.test/base/v1/accounts/acc%201/wallet");
    EXPECT_EQ(
        requests[2].url,
        "https://platform.test/base/v1/accounts/acc%201/usage?from=2025-03-02&to=2025-03-31&tz=UTC&interval=total");
}

TEST_F(GatewayModelsTest, TeamCreditNamesThePayerAndNeverAsksForTheWallet) {
    signInWith("team", "organization");
    // An array is not an object, so the amount spent falls back to "0".
    transport->fake.reply(200, "[]");
    const auto [balance, usage] = runTask(loop, provider->credit());
    EXPECT_EQ(balance, "Paid by Team");
    EXPECT_EQ(usage, PlatformProvider::euros("0"));
    // The access refresh and the usage call; a wallet request would make it three.
    EXPECT_EQ(transport->fake.requestCount(), 2u);
    EXPECT_THAT(transport->fake.lastRequest().url, ::testing::HasSubstr("/usage?"));
}

TEST_F(GatewayModelsTest, CreditAndLimitsNeedACurrentSnapshot) {
    attach();
    // The snapshot expired a second ago when it arrives. Each of the two calls therefore refreshes
    // once and stops there, which makes two requests in all.
    transport->fake.reply(200, accessJSON(validFor(-1)));
    EXPECT_EQ(platformErrorOf(provider->credit()).code(), "platform_unavailable");
    transport->fake.reply(200, accessJSON(validFor(-1)));
    EXPECT_EQ(platformErrorOf(provider->usageLimits()).code(), "platform_unavailable");
    EXPECT_EQ(transport->fake.requestCount(), 2u);
}

TEST_F(GatewayModelsTest, CreditEndsCancelledWhenTheIdentityChangedMeanwhile) {
    signInWith("personal", "personal");
    transport->fake.reply(200, R"({"available_units":"1"})");
    transport->fake.reply(200, R"({"total_units":"1"})");
    // With the transport held, credit() stays suspended while another subject is attached. The
    // replies released afterwards belong to the old identity and must not become its result.
    transport->hold();
    auto late = start(provider->credit());
    EXPECT_FALSE(late.isDone());
    attach("subject-2");
    transport->release();
    loop.runUntilIdle();
    ASSERT_TRUE(late.isDone());
    EXPECT_THROW(late.wait(), CancellationError);
    // The late replies must not bring back the accounts of the first subject.
    EXPECT_TRUE(provider->accounts().empty());
}

TEST_F(GatewayModelsTest, LimitsOfAPersonalAccountAndNoneForATeam) {
    signInWith("personal", "personal");
    // The limit is "0" although 5 units are reported as remaining, and the label must still be
    // "Off".
    transport->fake.reply(200, R"({"limits":[{"usage_type":"text","limit_units":"0","used_units":"0",)"
                               R"("in_progress_units":"0","remaining_units":"5","over_units":"0"}]})");
    const auto limits = runTask(loop, provider->usageLimits());
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_EQ(limits[0].remainingLabel(), "Off");
    EXPECT_EQ(transport->fake.lastRequest().url, "https://platform.test/base/v1/accounts/acc%201/limits");

    transport->fake.reply(200, R"({"other":1})");
    EXPECT_TRUE(runTask(loop, provider->usageLimits()).empty());
    // The entry lacks amounts such as "used_units" that the decode requires, so the whole call
    // fails.
    transport->fake.reply(200, R"({"limits":[{"usage_type":"text"}]})");
    auto bad = start(provider->usageLimits());
    EXPECT_THROW(bad.wait(), JsonError);

    provider->detach();
    signInWith("team", "organization");
    // Taken after the sign-in, so an unchanged count shows that no limits were requested for the
    // team.
    const std::size_t before = transport->fake.requestCount();
    EXPECT_TRUE(runTask(loop, provider->usageLimits()).empty());
    EXPECT_EQ(transport->fake.requestCount(), before);
}

TEST(PlatformUsageLimitTest, RemainingLabel) {
    PlatformUsageLimit limit;
    limit.limit_units = "0";
    limit.remaining_units = "230400000";
    EXPECT_EQ(limit.remainingLabel(), "Off");
    limit.limit_units = "5";
    limit.remaining_units.reset();
    EXPECT_EQ(limit.remainingLabel(), "No monthly limit");
    limit.remaining_units = "230400000";
    EXPECT_EQ(limit.remainingLabel("en_US"), euros("230400000", "en_US") + " remaining");
    // 230,400,000 units are one euro. The literal is split after the euro sign because a
    // hexadecimal escape would otherwise take in the "1" that follows it.
    EXPECT_EQ(limit.remainingLabel("en_US"),
              "\xE2\x82\xAC"
              "1.00 remaining");
    // An amount that is not a number gives the text "Unavailable" rather than an error.
    limit.remaining_units = "lots";
    EXPECT_EQ(limit.remainingLabel(), "Unavailable remaining");
}

}  // namespace
}  // namespace orvan
