#include "core/platform/Decimal.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

Decimal dec(std::string_view text) {
    auto value = Decimal::parse(text);
    if (!value) throw std::runtime_error("not a decimal: " + std::string(text));
    return *value;
}

TEST(DecimalTest, ParsesAndWritesPlainText) {
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"+7", "7"},
        {"0012.3400", "12.34"},
        {".5", "0.5"},
        {"5.", "5"},
        {"-0.005", "-0.005"},
        {"1.5e3", "1500"},
        {"2E-2", "0.02"},
        {"1200", "1200"},
        {"12e+1", "120"},
        {"-1.000", "-1"},
        {"123456789012345678901234567890.123456789", "123456789012345678901234567890.123456789"},
    };
    for (const auto& [text, written] : cases) {
        const auto value = Decimal::parse(text);
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(value->toString(), written) << text;
    }
    for (const char* bad : {"", "-", ".", "+.", "1,5", " 1", "1 ", "1.2.3", "1e", "1e+", "e5", "NaN", "inf", "0x10",
                            "١٢", "1_000", "1e10001", "12abc"}) {
        EXPECT_FALSE(Decimal::parse(bad)) << bad;
    }
    EXPECT_FALSE(Decimal::parse(std::string(Decimal::kMaxTextLength + 1, '1')));
    EXPECT_EQ(Decimal::fromInteger(std::numeric_limits<std::int64_t>::min()).toString(), "-9223372036854775808");
}

TEST(DecimalTest, ComparesNumerically) {
    EXPECT_EQ(dec("1.50"), dec("1.5"));
    EXPECT_EQ(dec("-0"), Decimal());
    EXPECT_LT(dec("-2"), dec("-1.5"));
    EXPECT_LT(dec("0.0999"), dec("0.1"));
    EXPECT_LT(dec("9.9"), dec("10"));
    EXPECT_GT(dec("100"), dec("99.999999999999999999999"));
    EXPECT_LT(dec("1"), dec("1.0000000000000000000000001"));
    EXPECT_LT(dec("-1.0000000000000000000000001"), dec("-1"));
    EXPECT_EQ(dec("3").sign(), 1);
    EXPECT_EQ(dec("-3").sign(), -1);
}

TEST(DecimalTest, AddsSubtractsAndMultipliesExactly) {
    // Sums that binary floating point gets wrong.
    EXPECT_EQ((dec("0.1") + dec("0.2")).toString(), "0.3");
    EXPECT_EQ((dec("12345678901234567890.12") + dec("0.01")).toString(), "12345678901234567890.13");
    EXPECT_EQ((dec("1") - dec("1.001")).toString(), "-0.001");
    EXPECT_EQ((dec("-5.5") + dec("5.5")).toString(), "0");
    EXPECT_EQ((dec("-5.5") + dec("2")).toString(), "-3.5");
    EXPECT_EQ((dec("999.99") + dec("0.01")).toString(), "1000");
    EXPECT_EQ((dec("1.1") * dec("-1.1")).toString(), "-1.21");
    EXPECT_EQ((dec("0") * dec("-4")).toString(), "0");
    EXPECT_EQ(dec("12.5").scaledByPowerOfTen(-3).toString(), "0.0125");
    EXPECT_EQ(dec("12.5").scaledByPowerOfTen(2).toString(), "1250");
}

TEST(DecimalTest, DividesExactlyOrRoundsToSignificantDigits) {
    EXPECT_EQ(dec("1234").dividedBy(dec("100"))->toString(), "12.34");
    EXPECT_EQ(dec("1").dividedBy(dec("8"))->toString(), "0.125");
    EXPECT_EQ(dec("250").dividedBy(dec("1000"))->toString(), "0.25");
    EXPECT_EQ(dec("123456789012345678901234").dividedBy(dec("100"))->toString(), "1234567890123456789012.34");
    EXPECT_EQ(dec("6").dividedBy(dec("-0.2"))->toString(), "-30");
    EXPECT_EQ(dec("0").dividedBy(dec("7"))->toString(), "0");
    EXPECT_FALSE(dec("1").dividedBy(Decimal()));

    EXPECT_EQ(dec("1").dividedBy(dec("3"))->toString(), "0." + std::string(38, '3'));
    EXPECT_EQ(dec("2").dividedBy(dec("3"))->toString(), "0." + std::string(37, '6') + "7");
    EXPECT_EQ(dec("-2").dividedBy(dec("3"), 4)->toString(), "-0.6667");
    EXPECT_EQ(dec("200").dividedBy(dec("3"), 2)->toString(), "67");
    EXPECT_EQ(dec("99999").dividedBy(dec("1"), 3)->toString(), "100000");
    EXPECT_EQ(dec("99949").dividedBy(dec("1"), 3)->toString(), "99900");
    EXPECT_EQ(dec("1").dividedBy(dec("7000"), 3)->toString(), "0.000143");
}

}  // namespace
}  // namespace orvan
