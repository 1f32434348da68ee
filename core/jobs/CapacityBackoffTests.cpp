/*
 * Pins the retry waits at the edges of the schedule and the strictness of the JSON decoding, for
 * both the schedule and the bound names.
 */
#include "core/jobs/CapacityBackoff.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/Json.h"

namespace orvan {
namespace {

TEST(CapacityBackoff, StandardSchedule) {
    const auto& standard = CapacityBackoff::standard();
    EXPECT_EQ(standard, (CapacityBackoff{{1, 2, 4, 5}, 5, 15}));
    struct Case {
        long long attempt;
        std::optional<double> retryAfter;
        double wait;
    };
    // Indexes 0 to 3 read the list and 4 onwards the steady 5. A retry-after below the scheduled
    // wait changes nothing: attempt 2 with 0.5 stays at 4.
    const Case cases[] = {
        {0, {}, 1},    {1, {}, 2},   {2, {}, 4},    {3, {}, 5},
        {4, {}, 5},    {100, {}, 5}, {-3, {}, 1},   {0, 3.0, 3},
        {0, 30.0, 15}, {2, 0.5, 4},  {5, 12.0, 12}, {0, std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempt);
        EXPECT_DOUBLE_EQ(standard.delay(c.attempt, c.retryAfter), c.wait);
    }
}

TEST(CapacityBackoff, CapAndEmptyList) {
    // The cap also applies to a list entry: 20 becomes 15.
    EXPECT_DOUBLE_EQ((CapacityBackoff{{20}, 5, 15}).delay(0), 15);
    const CapacityBackoff empty{{}, 7, 10};
    // With no list entries even attempt 0 is past the end, so the steady 7 applies from the start.
    for (long long attempt : {-1LL, 0LL, 3LL}) EXPECT_DOUBLE_EQ(empty.delay(attempt), 7);
    EXPECT_DOUBLE_EQ((CapacityBackoff{{}, 30, 10}).delay(0), 10);
}

TEST(CapacityBackoff, Json) {
    const auto decoded = jsonDecode<CapacityBackoff>(parseJson(R"({"retry_seconds":[1],"then_every":2,"cap":3})"));
    EXPECT_DOUBLE_EQ(decoded.delay(0), 1);
    // Attempt 1 is already beyond the one-entry list.
    EXPECT_DOUBLE_EQ(decoded.delay(1), 2);
    EXPECT_DOUBLE_EQ(decoded.delay(2), 2);
    EXPECT_EQ(jsonDecode<CapacityBackoff>(nlohmann::json(CapacityBackoff::standard())), CapacityBackoff::standard());
    // A missing "cap" is an error, not a default of 0.
    EXPECT_THROW(jsonDecode<CapacityBackoff>(parseJson(R"({"retry_seconds":[1],"then_every":2})")), JsonError);
    // Text is not converted to a number, even inside the list.
    EXPECT_THROW(jsonDecode<CapacityBackoff>(parseJson(R"({"retry_seconds":["1"],"then_every":2,"cap":3})")),
                 JsonError);
}

TEST(CapacityBound, ExactStrings) {
    EXPECT_EQ(parseCapacityBound("account"), CapacityBound::account);
    EXPECT_EQ(parseCapacityBound("platform"), CapacityBound::platform);
    EXPECT_EQ(parseCapacityBound("Account"), std::nullopt);
    EXPECT_EQ(nlohmann::json(CapacityBound::platform), "platform");
    EXPECT_THROW(jsonDecode<CapacityBound>(parseJson(R"("Platform")")), JsonError);
}

}  // namespace
}  // namespace orvan
