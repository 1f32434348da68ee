/*
 * Checks how the account records decode from JSON and the values worked out from them: the paying
 * account, the wallet amount, whether an entitlement is on and whether a model belongs in the
 * picker. Decoding tests start from a good fixture or a short literal, then remove or spoil one
 * key and expect JsonError. The derived values are checked with tables of cases built directly
 * from the structs, so those do not depend on decoding.
 */
#include "core/platform/PlatformAccount.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <orvan/BuildInfo.h>

#include "base/Files.h"
#include "base/Json.h"

namespace orvan::PlatformAccount {
namespace {

// Fixtures are read from the source tree named by ORVAN_SOURCE_DIR, so the tests need that tree at
// run time. Each call parses the file anew, and a test may change the result freely.
nlohmann::json accountFixture(const std::string& name) {
    return parseJson(
        readFile(std::string(ORVAN_SOURCE_DIR) + "/core/platform/testdata/platform-account/" + name, 1 << 20));
}

// Parses first and decodes second, so a bare value such as "true" or "5" works as a whole
// document.
template <class T>
T decode(std::string_view text) {
    return jsonDecode<T>(parseJson(text));
}

TEST(PlatformAccountTest, DecodesAccessIgnoringUnknownKeys) {
    const auto access = jsonDecode<Access>(accountFixture("access.json"));
    EXPECT_EQ(access.plan, "team");
    EXPECT_EQ(access.accountID, "acc-org");
    ASSERT_EQ(access.accounts.size(), 2u);
    EXPECT_EQ(access.accounts[0],
              (Access::Account{"acc-org", "personal", std::nullopt, "owner", std::nullopt, true, true}));
    const auto& org = access.accounts[1];
    EXPECT_EQ(org.name, "Acme");
    EXPECT_EQ(org.role, "admin");
    EXPECT_FALSE(org.canSpend);
    ASSERT_TRUE(org.plan);
    EXPECT_EQ(org.plan->status, "active");
    // The quarter second must survive decoding.
    EXPECT_EQ(org.plan->coveredUntil, parseRFC3339("2025-03-01T11:00:00.25Z"));

    // Required keys, at either level.
    auto json = accountFixture("access.json");
    // Each fault is put into a freshly loaded fixture, so a throw can come only from that one
    // change.
    json.erase("accounts");
    EXPECT_THROW(jsonDecode<Access>(json), JsonError);
    json = accountFixture("access.json");
    json["accounts"][1].erase("can_view");
    EXPECT_THROW(jsonDecode<Access>(json), JsonError);
    json = accountFixture("access.json");
    // An account may have no plan, but a plan that is present must be sound: a date without a time
    // fails the whole record.
    json["accounts"][1]["plan"]["covered_until"] = "2025-03-01";
    EXPECT_THROW(jsonDecode<Access>(json), JsonError);
}

TEST(PlatformAccountTest, PayerFollowsPlanAndAccount) {
    // A personal and an organization account share the id "A", so the id alone cannot select the
    // payer; the kind has to match too.
    const Access::Account personalA{"A", "personal", std::nullopt, "owner", std::nullopt, true, true};
    const Access::Account orgA{"A", "organization", std::nullopt, "member", std::nullopt, true, false};
    const Access::Account orgA2{"A", "organization", "second", "member", std::nullopt, true, true};
    const Access::Account personalB{"B", "personal", std::nullopt, "owner", std::nullopt, true, true};
    // Plan "team" selects the organization account with the given id and any other plan the
    // personal one. "Team" with a capital picks the personal account, so the comparison is
    // case-sensitive. When two organizations match, the first in the list wins. When the kind or
    // the id has no match the result is empty; there is no fallback to another account.
    struct Case {
        Access access;
        std::optional<Access::Account> payer;
    } cases[] = {
        {{"team", "A", {personalA, orgA}}, orgA},
        {{"Team", "A", {personalA, orgA}}, personalA},
        {{"pro", "A", {orgA, personalB, personalA}}, personalA},
        {{"team", "A", {orgA, orgA2}}, orgA},
        {{"team", "A", {personalA}}, std::nullopt},
        {{"free", "C", {personalA, personalB}}, std::nullopt},
        {{"free", "A", {}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.access.payer(), c.payer) << c.access.plan << " " << c.access.accountID;
}

TEST(PlatformAccountTest, WalletAvailableIsExactDecimal) {
    const auto wallet = jsonDecode<Wallet>(accountFixture("wallet.json"));
    // The amount has 24 digits, more than a 64-bit integer can hold, so it is kept as text.
    EXPECT_EQ(wallet.availableUnits, "123456789012345678901234");
    EXPECT_EQ(wallet.currency, "EUR");
    // Dividing by 100 must keep all 24 digits; a double would lose the lower ones.
    EXPECT_EQ(wallet.available()->toString(), "1234567890123456789012.34");

    // -250 at scale 100 gives -2.5 without a trailing zero, and 1 at scale 3 stops after 38
    // decimals. A scale of zero, a negative scale or text that is not a number gives no amount
    // instead of throwing.
    const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
        {"1234", "100", "12.34"}, {"5", "1", "5"},
        {"-250", "100", "-2.5"},  {"1", "3", "0." + std::string(38, '3')},
        {"1234", "0", {}},        {"1234", "-100", {}},
        {"12,34", "100", {}},     {"1234", "abc", {}},
        {"", "100", {}},
    };
    for (const auto& [units, scale, expected] : cases) {
        const auto available = Wallet{units, scale, "EUR"}.available();
        EXPECT_EQ(available ? std::optional(available->toString()) : std::nullopt, expected) << units << "/" << scale;
    }
    // Units sent as a JSON number are refused even though the value would fit.
    EXPECT_THROW(decode<Wallet>(R"({"available_units": 1234, "scale": "100", "currency": "EUR"})"), JsonError);
}

TEST(PlatformAccountTest, EntitlementIsFlagOrCount) {
    // A JSON boolean becomes a flag and an integer a count.
    EXPECT_EQ(decode<Entitlement>("true"), Entitlement::flag(true));
    EXPECT_TRUE(decode<Entitlement>("true").isOn());
    EXPECT_FALSE(decode<Entitlement>("false").isOn());
    // A count is on only when it is above zero: 0 and -3 are off, 5 is on.
    EXPECT_EQ(decode<Entitlement>("0"), Entitlement::count(0));
    EXPECT_FALSE(decode<Entitlement>("0").isOn());
    EXPECT_FALSE(decode<Entitlement>("-3").isOn());
    EXPECT_TRUE(decode<Entitlement>("5").isOn());
    // Both are on, yet they differ, because equality also compares the kind of entitlement.
    EXPECT_NE(Entitlement::flag(true), Entitlement::count(1));
    // A quoted number, a fraction, null and a list are neither flag nor count, and none is
    // converted.
    for (const char* bad : {R"("5")", "1.5", "null", "[]"}) EXPECT_THROW(decode<Entitlement>(bad), JsonError) << bad;
}

TEST(PlatformAccountTest, DecodesModelsAndTheirPickerPlace) {
    const auto page = jsonDecode<PlatformAccount::Page<Model>>(accountFixture("models-page.json"));
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.nextCursor, "c2");
    // The structs are filled by position, so adding or reordering fields of Model changes what
    // these values mean.
    EXPECT_EQ(page.items[0], (Model{"orvan/fast-1",
                                    "Fast One",
                                    "fast",
                                    "chat",
                                    true,
                                    false,
                                    {"effort", "vision"},
                                    std::nullopt,
                                    true,
                                    "2025-01-10",
                                    200000}));
    // Optional fields without a value decode as nullopt instead of failing, while the capabilities
    // are an empty list.
    EXPECT_EQ(page.items[1], (Model{"embed-2",
                                    "Embed",
                                    std::nullopt,
                                    "embedding",
                                    false,
                                    true,
                                    {},
                                    std::nullopt,
                                    std::nullopt,
                                    std::nullopt,
                                    std::nullopt}));

    auto json = accountFixture("models-page.json");
    // An empty capability list is fine, but a missing one is an error.
    json["items"][0].erase("capabilities");
    EXPECT_THROW(jsonDecode<PlatformAccount::Page<Model>>(json), JsonError);
    json = accountFixture("models-page.json");
    // Being optional does not loosen the type: a string where a boolean belongs fails the page.
    json["items"][1]["shown"] = "yes";
    EXPECT_THROW(jsonDecode<PlatformAccount::Page<Model>>(json), JsonError);

    // A model that is not callable stays out whatever the rest says. Otherwise an explicit shown
    // value decides, even against hidden, as in the third case. Without one, the model is in the
    // picker exactly when it is not hidden.
    struct Case {
        bool callable, hidden;
        std::optional<bool> shown;
        bool inPicker;
    } cases[] = {
        {false, false, true, false},       {true, false, false, false},       {true, true, true, true},
        {true, true, std::nullopt, false}, {true, false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        Model model{"m", "M",     std::nullopt, "chat",       c.callable,  c.hidden,
                    {},  c.shown, std::nullopt, std::nullopt, std::nullopt};
        EXPECT_EQ(model.inPicker(), c.inPicker) << c.callable << c.hidden << c.shown.value_or(false);
    }
}

TEST(PlatformAccountTest, DecodesDevicesAndPages) {
    const auto page = jsonDecode<PlatformAccount::Page<Device>>(accountFixture("devices-page.json"));
    EXPECT_FALSE(page.nextCursor);
    ASSERT_EQ(page.items.size(), 2u);
    // Six decimals of a second are read in full.
    EXPECT_EQ(page.items[0].createdAt, parseRFC3339("2024-11-02T08:15:30.123456Z"));
    EXPECT_EQ(page.items[0].lastSeenAt, parseRFC3339("2025-01-20T10:00:00Z"));
    EXPECT_EQ(page.items[1], (Device{"d2", "ios", "Phone", std::nullopt, std::nullopt}));

    // Refused are a date alone, a space in place of the T, a time without a zone and plain epoch
    // seconds.
    for (const char* date : {"2024-11-02", "2024-11-02 08:15:30Z", "2024-11-02T08:15:30", "1730535330"}) {
        auto json = accountFixture("devices-page.json");
        // The fault goes into the second device, which shows that one bad item fails the whole
        // page.
        json["items"][1]["created_at"] = date;
        EXPECT_THROW(jsonDecode<PlatformAccount::Page<Device>>(json), JsonError) << date;
    }

    // A null cursor reads the same as a missing one, so both mean that no page follows.
    EXPECT_FALSE(decode<PlatformAccount::Page<Device>>(R"({"items": [], "next_cursor": null})").nextCursor);
    EXPECT_EQ(decode<PlatformAccount::Page<Device>>(R"({"items": [], "next_cursor": ""})").nextCursor, "");
    EXPECT_THROW(decode<PlatformAccount::Page<Device>>(R"({"next_cursor": "x"})"), JsonError);
}

}  // namespace
}  // namespace orvan::PlatformAccount
