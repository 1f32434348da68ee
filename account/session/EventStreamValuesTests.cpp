/*
 * Checks that account keys cannot collide, that the reconnect factor stays within its closed
 * range, and that only JSON objects pass as event payloads. Fixed inputs pin the exact results,
 * and a run of real random draws covers the bounds and the average.
 */
#include "account/session/EventStreamValues.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/session/CachedSession.h"
#include "base/Json.h"

namespace orvan {
namespace {

CachedSession session(std::string issuer, std::string subject) {
    return CachedSession{.issuer = std::move(issuer),
                         .subject = std::move(subject),
                         .platformAPI = *URL::parse("https://platform.example")};
}

TEST(EventStreamValuesTest, CursorKeyNamesTheAccountUnambiguously) {
    EXPECT_EQ(eventCursorKey(std::nullopt), std::nullopt);
    EXPECT_EQ(eventCursorKey(session("acme", "u42")), "orvan.events.cursor.v1.acme|u42");
    EXPECT_EQ(eventCursorKey(session("https://id.example", "a.b")), "orvan.events.cursor.v1.https://id.example|a.b");
    // Two accounts that would join to the same text keep apart.
    EXPECT_NE(eventCursorKey(session("a|b", "c")), eventCursorKey(session("a", "b|c")));
    // The separator between the parts stays bare while the one inside the subject becomes "%7C",
    // so the first bare "|" marks where the issuer ends.
    EXPECT_EQ(eventCursorKey(session("acme", "u|1")), "orvan.events.cursor.v1.acme|u%7C1");
    // The left side gives "a%257C|b" and the right side "a%7C|b", so text that already looks
    // escaped stays distinct.
    EXPECT_NE(escapedAccountKeyText("a%7C", "b"), escapedAccountKeyText("a|", "b"));
    EXPECT_NE(eventCursorKey(session("one", "u42")), eventCursorKey(session("two", "u42")));
    EXPECT_EQ(perAccountKey("orvan.usage.v2.", session("acme", "u42")), "orvan.usage.v2.acme|u42");
}

TEST(EventStreamValuesTest, JitterCoversTheClosedRange) {
    EXPECT_EQ(jitterFromRandom(0), 0.9);
    EXPECT_EQ(jitterFromRandom((std::uint64_t{1} << 53) - 1), 1.1);
    // 2^52 divided by 2^53 - 1 is a hair over one half, hence a tolerance instead of equality.
    EXPECT_NEAR(jitterFromRandom(std::uint64_t{1} << 52), 1.0, 1e-12);
    double sum = 0;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) {
        const double factor = reconnectJitter();
        ASSERT_GE(factor, 0.9);
        ASSERT_LE(factor, 1.1);
        sum += factor;
    }
    // A uniform draw from this range deviates by about 0.058, so the mean of 20000 draws deviates
    // by about 0.0004; the tolerance is some twelve times that, and chance failures are
    // negligible.
    EXPECT_NEAR(sum / draws, 1.0, 0.005);
}

TEST(EventStreamValuesTest, PayloadIsAnObjectOrNothing) {
    ASSERT_TRUE(decodeEventPayload("{}").has_value());
    EXPECT_TRUE(decodeEventPayload("{}")->empty());
    for (const char* text : {"[1,2]", "42", "\"text\"", "null", "true", "", "{", "{\"a\":1} x"}) {
        EXPECT_EQ(decodeEventPayload(text), std::nullopt) << text;
    }
    // Nesting: as deep as the guarded reader takes, and one level more.
    const auto nested = [](int levels) {
        // The object itself is the first level and arrays make up the rest: nested(3) gives
        // {"a":[[]]}.
        return "{\"a\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    EXPECT_TRUE(decodeEventPayload(nested(kMaxJsonDepth)).has_value());
    EXPECT_EQ(decodeEventPayload(nested(kMaxJsonDepth + 1)), std::nullopt);
    const auto payload = decodeEventPayload(R"({"title":"Grüße ✓","n":[1,{"x":null}]})");
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->at("title"), "Grüße ✓");
    EXPECT_TRUE(payload->at("n")[1].at("x").is_null());
}

}  // namespace
}  // namespace orvan
