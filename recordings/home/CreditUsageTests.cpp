/*
 * Runs the credit store against a fake transport whose requests wait until they are answered by
 * hand, which lets the cases choose what arrives and when. The first two cases cover a refresh
 * from request to observed values, with failures, overlapping refreshes and changes of session in
 * between. The last one checks the near-limit rule and the euro texts without a store.
 */
#include <gtest/gtest.h>

#include "recordings/home/CreditUsage.h"
#include "recordings/home/testdata/HomeTesting.h"

namespace orvan {
namespace {

using testing::HomeHarness;

const std::string balanceJSON = R"({"payer_label":"Team","available_eur":"12.5","payment_hold":false})";
// 70 used and 10 in progress of 100 sit exactly on the 80 per cent mark, so this limit counts as
// near.
const std::string limitsJSON =
    R"({"period_end":"2025-04-01","limits":[{"usage_type":"transcription","limit_units":"100","used_units":"70",
        "in_progress_units":"10","over_units":"0","remaining_units":null}]})";
const std::string reportJSON =
    R"({"scope":"workspace","total_eur":"3.20","operations":4,"rows":[{"model":"m","eur":"3.20","operations":4}]})";

// Starts each case with an activated store and a counter for the revocation callback. The harness
// is declared before the store because the store is constructed from its client.
struct Credit : ::testing::Test {
    HomeHarness h;
    CreditUsage store{h.client};
    int revoked = 0;

    Credit() {
        store.onAccessRevoked() = [this] { ++revoked; };
        store.activate(h.grant(), "tok");
    }
    // Answers one refresh, taking a status and a body for each request. The limits go first
    // because "/credit" is also part of the limits address.
    void answer(int balance, const std::string& b, int limits, const std::string& l, int report, const std::string& r) {
        h.answerTo("/credit/limits", limits, l);
        h.answerTo("/credit", balance, b);
        h.answerTo("/usage/report", report, r);
    }
};

TEST_F(Credit, ThreeRequestsAppliedTogether) {
    // A store that was never activated has no token, so its refresh ends before sending anything.
    CreditUsage idle(h.client);
    h.start(idle.refresh("model", "UTC"));
    EXPECT_TRUE(h.transport->requests().empty());

    h.start(store.refresh("model", "Europe/Berlin"));
    // Three are waiting before any answer is given, so the requests are not sent one after
    // another.
    ASSERT_EQ(h.transport->waiting(), 3u);
    std::set<std::string> urls;
    for (const HTTPRequest& r : h.transport->requests()) urls.insert(r.url);
    EXPECT_EQ(urls,
              (std::set<std::string>{"https://svc.example/api/v1/credit", "https://svc.example/api/v1/credit/limits",
                                     "https://svc.example/api/v1/usage/report?group_by=model&tz=Europe/Berlin"}));
    h.answerTo("/credit/limits", 200, limitsJSON);
    EXPECT_EQ(store.limits().get(), std::nullopt);  // nothing before all three are in
    h.answerTo("/credit", 200, "");                 // an empty body: every field absent
    h.answerTo("/usage/report", 200, reportJSON);
    EXPECT_EQ(store.balance().get(), CreditBalance());
    EXPECT_TRUE(store.limits().get()->limits.at(0).nearLimit());
    EXPECT_EQ(store.report().get()->rows.at(0).model, "m");
    EXPECT_FALSE(store.loading().get());

    // A 403 on the limits alone.
    h.start(store.refresh("model", "UTC"));
    // The old report goes as soon as a refresh starts, unlike the balance, which stays until the
    // answers are applied.
    EXPECT_EQ(store.report().get(), std::nullopt);
    answer(200, balanceJSON, 403, R"({"detail":{"code":"forbidden"}})", 200, reportJSON);
    EXPECT_TRUE(store.balance().get());
    EXPECT_TRUE(store.report().get());
    EXPECT_EQ(store.limits().get(), std::nullopt);
    // The refusal is reported for the limits alone; the text shared by the balance and the report
    // stays empty.
    EXPECT_EQ(store.error().get(), std::nullopt);
    EXPECT_EQ(store.limitsError().get(), std::string(CreditUsage::roleText));

    // A 403 on the balance and a 500 on the report: the report's text stays.
    h.start(store.refresh("model", "UTC"));
    // The balance failure first sets the role text, then the report failure replaces it with the
    // connection text.
    answer(403, "{}", 200, limitsJSON, 500, "{}");
    EXPECT_EQ(store.balance().get(), std::nullopt);
    EXPECT_EQ(store.error().get(), std::string(CreditUsage::connectionText));
    EXPECT_EQ(store.limitsError().get(), std::nullopt);
}

TEST_F(Credit, RevocationAndSupersededRefreshes) {
    h.start(store.refresh("model", "UTC"));
    h.start(store.refresh("person", "UTC"));  // supersedes the first
    // The later refresh does not cancel the earlier one's requests: two times three are waiting.
    EXPECT_EQ(h.transport->waiting(), 6u);
    answer(200, balanceJSON, 200, limitsJSON, 200, reportJSON);  // the first one's: dropped
    EXPECT_EQ(store.balance().get(), std::nullopt);
    // The dropped refresh must leave the flag up, because the second one is still loading.
    EXPECT_TRUE(store.loading().get());
    answer(200, balanceJSON, 200, limitsJSON, 200, reportJSON);
    EXPECT_TRUE(store.balance().get());
    EXPECT_FALSE(store.loading().get());

    store.activate(h.grant(), "tok");  // same identity and token: kept
    EXPECT_TRUE(store.balance().get());

    h.start(store.refresh("model", "UTC"));
    // The balance is applied first, then the 401 on the limits clears the store. The refresh stops
    // there, so the report's body is not looked at and the callback runs once.
    answer(200, balanceJSON, 401, "{}", 200, R"({"detail":{"code":"access_revoked"}})");
    EXPECT_EQ(revoked, 1);
    EXPECT_EQ(store.balance().get(), std::nullopt);
    EXPECT_EQ(store.limits().get(), std::nullopt);
    EXPECT_FALSE(store.loading().get());
    h.start(store.refresh("model", "UTC"));
    EXPECT_EQ(h.transport->waiting(), 0u);  // the token is gone

    store.activate(h.grant(), "tok");
    h.start(store.refresh("model", "UTC"));
    // The change comes while three requests are waiting. Their answers below belong to the old
    // token and must not fill the new session, and the loading flag falls at once.
    store.activate(h.grant(), "tok2");  // another token: cleared
    EXPECT_FALSE(store.loading().get());
    answer(200, balanceJSON, 200, limitsJSON, 200, reportJSON);
    EXPECT_EQ(store.balance().get(), std::nullopt);
}

TEST(CreditTexts, NearLimitAndEuros) {
    // Fills in the three amounts that nearLimit() reads; the other fields are placeholders.
    auto limit = [](std::optional<std::string> cap, std::string used, std::string running) {
        return MonthlyUsageLimits::Limit{"t", std::move(cap), std::move(used), std::move(running), std::nullopt, "0"};
    };
    EXPECT_TRUE(limit("100", "70", "10").nearLimit());
    // 79.99 is just short of 80, which together with the line above fixes the boundary.
    EXPECT_FALSE(limit("100", "70", "9.99").nearLimit());
    EXPECT_FALSE(limit("0", "70", "10").nearLimit());
    EXPECT_FALSE(limit(std::nullopt, "70", "10").nearLimit());
    // A trailing space makes the cap unreadable, and an unreadable amount is not near.
    EXPECT_FALSE(limit("100 ", "70", "10").nearLimit());
    EXPECT_FALSE(limit("100", "70x", "10").nearLimit());

    // One text is read in two ways: as euros and as units. 12.5 is €12.50 as euros but far below a
    // cent as units. A negative amount keeps its sign even when it rounds to zero.
    struct Case {
        std::optional<std::string> text;
        const char* locale;
        const char* euros;
        const char* unitEuros;
    };
    const Case cases[] = {
        {"12.5", "en_US", "\u20AC12.50", "\u20AC0.00"},
        {"12.5", "de_DE", "12,50\u00A0\u20AC", "0,00\u00A0\u20AC"},
        {"230400000", "en_US", "\u20AC230,400,000.00", "\u20AC1.00"},
        {"115200000", "en_US", "\u20AC115,200,000.00", "\u20AC0.50"},
        {"-3", "en_US", "-\u20AC3.00", "-\u20AC0.00"},
        {std::nullopt, "en_US", "Unavailable", "No limit"},
        {"lots", "en_US", "Unavailable", "No limit"},
        {"1e3", "en_US", "Unavailable", "No limit"},
        {"123456789012345678901234567890123456789", "en_US", "Unavailable", "No limit"},  // 39 digits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(creditEuros(c.text, c.locale), c.euros) << c.text.value_or("(absent)");
        EXPECT_EQ(creditUnitsEuros(c.text, c.locale), c.unitEuros) << c.text.value_or("(absent)");
    }
    // 38 significant digits divide exactly: one unit short of a euro rounds to it.
    EXPECT_EQ(creditUnitsEuros("230399999", "en_US"), "\u20AC1.00");
    // The quotient has 29 digits before the point, more than a double can hold, so this would fail
    // if the amount passed through floating point on its way to the display.
    EXPECT_EQ(creditUnitsEuros("12345678901234567890123456789012345678", "en_US"),
              "\u20AC53,583,675,786,608,367,578,660,836,757.87");
}

}  // namespace
}  // namespace orvan
