/*
 * Pins how the JSON value behaves: how numbers divide into integer and floating, what the parser
 * refuses, what look-ups on the wrong type give, and which text is written. Each test builds its
 * own values, so nothing is shared and their order does not matter. Many expectations get their
 * values from parse, and the round-trip test feeds text() back into it, so a change to reading or
 * writing can show up in several tests at once.
 */
#include "folders/native/JSON.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/Json.h"

namespace orvan {
namespace {

TEST(JSON, NumbersFollowOneRule) {
    struct Case {
        const char* text;
        JSON::Kind kind;
        std::optional<std::int64_t> integer;
    };
    // The kind follows the value, not the spelling: 2.0 and 1e3 are whole and become integers. At
    // 2^53 (9007199254740992.0) a number written with a fraction stays floating, yet integer()
    // still gives its whole value. 18446744073709551615 is above the signed 64-bit maximum, so it
    // is floating and has no integer.
    const Case cases[] = {
        {"2", JSON::Kind::integer, 2},
        {"2.0", JSON::Kind::integer, 2},
        {"1e3", JSON::Kind::integer, 1000},
        {"-0.0", JSON::Kind::integer, 0},
        {"1.5", JSON::Kind::floating, std::nullopt},
        {"9007199254740992.0", JSON::Kind::floating, 9007199254740992},
        {"9223372036854775807", JSON::Kind::integer, 9223372036854775807},
        {"18446744073709551615", JSON::Kind::floating, std::nullopt},
        {"true", JSON::Kind::boolean, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JSON value = JSON::parse(std::string_view(c.text));
        EXPECT_EQ(value.kind(), c.kind);
        EXPECT_EQ(value.integer(), c.integer);
    }
    EXPECT_EQ(JSON::floating(3.0).integer(), 3);
    EXPECT_EQ(JSON::floating(3.5).integer(), std::nullopt);
    EXPECT_EQ(JSON(3).number(), 3.0);
    // A double built with floating() keeps its kind even when it is whole, and equality takes the
    // kind into account.
    EXPECT_NE(JSON(1), JSON::floating(1.0));
    EXPECT_EQ(JSON(true).integer(), std::nullopt);
}

TEST(JSON, ReadsTopLevelScalarsAndRefusesWhatIsNotJSON) {
    EXPECT_EQ(JSON::parse(std::string_view("\"a\"")), JSON("a"));
    EXPECT_TRUE(JSON::parse(std::string_view("null")).isNull());
    EXPECT_EQ(JSON::parse(std::string_view(" 7 ")), JSON(7));
    // Besides cut-off text, the list has complete values with something after them (1 2, {} x) and
    // the byte 0xff, which valid UTF-8 never contains.
    for (const char* bad : {"", "{", "{\"a\":1", "[1,]", "1 2", "{} x", "nul", "\"\xff\""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(JSON::parse(std::string_view(bad)), JSON::Invalid);
    }
    // Nesting as deep as the general reader takes, and deeper: 150,000 arrays would be released level by level.
    const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    EXPECT_TRUE(JSON::parse(nested(kMaxJsonDepth)).isArray());
    EXPECT_THROW(JSON::parse(nested(kMaxJsonDepth + 1)), JSON::Invalid);
    EXPECT_THROW(JSON::parse(nested(150000)), JSON::Invalid);
}

TEST(JSON, ForgivingAccessors) {
    JSON value = JSON::parse(std::string_view(R"({"a":null,"s":"x","list":[1,2]})"));
    EXPECT_TRUE(value.has("a"));
    EXPECT_TRUE(value["a"].isNull());
    EXPECT_FALSE(value.has("missing"));
    EXPECT_TRUE(value["missing"].isNull());
    // A key looked up in a string, and the indexes -1 and 2 in a list of two, give null instead of
    // throwing.
    EXPECT_TRUE(value["s"]["x"].isNull());
    EXPECT_TRUE(value["list"][-1].isNull());
    EXPECT_TRUE(value["list"][2].isNull());
    EXPECT_EQ(value["list"][1], JSON(2));
    EXPECT_EQ(value["s"].string(), "x");
    EXPECT_EQ(value["list"].string(), std::nullopt);

    JSON list = JSON::array({1});
    list.set("k", 1);
    JSON text("t");
    text.set("k", 1);
    EXPECT_EQ(list, JSON::array({1}));
    EXPECT_EQ(text, JSON("t"));
}

TEST(JSON, CopiesAreIndependent) {
    JSON a = JSON::object({{"k", 1}});
    JSON b = a;
    b.set("k", 2);
    b.set("n", nullptr);
    EXPECT_EQ(a["k"], JSON(1));
    EXPECT_FALSE(a.has("n"));
    EXPECT_TRUE(b.has("n"));
    // A large object (indexed look-up) keeps working after copies and growth.
    JSON big = JSON::object();
    for (int i = 0; i < 100; ++i) big.set("key" + std::to_string(i), i);
    JSON copy = big;
    copy.set("key5", "five");
    EXPECT_EQ(big["key5"], JSON(5));
    EXPECT_EQ(copy["key5"], JSON("five"));
    EXPECT_EQ(copy["key99"], JSON(99));
    EXPECT_EQ(copy.size(), 100u);
}

TEST(JSON, ObjectsCompareAsMapsAndRepeatedKeysKeepTheLast) {
    EXPECT_EQ(JSON::parse(std::string_view(R"({"a":1,"b":2})")), JSON::parse(std::string_view(R"({"b":2,"a":1})")));
    JSON repeated = JSON::parse(std::string_view(R"({"a":1,"a":2})"));
    EXPECT_EQ(repeated.size(), 1u);
    EXPECT_EQ(repeated["a"], JSON(2));
}

TEST(JSON, WritesCompactTextInInsertionOrderOrSorted) {
    JSON value = JSON::object({{"b", 1}, {"a", JSON::object({{"z", "/x/y"}, {"y", "é\n\"\\\x01"}})}});
    EXPECT_EQ(value.text(), R"({"b":1,"a":{"z":"/x/y","y":"é\n\"\\\u0001"}})");
    EXPECT_EQ(value.text(true), R"({"a":{"y":"é\n\"\\\u0001","z":"/x/y"},"b":1})");
    // A fragment at the top is written as it is, sorted or not.
    JSON list = JSON::array({JSON::object({{"b", 1}, {"a", 2}})});
    EXPECT_EQ(list.text(true), R"([{"b":1,"a":2}])");
    EXPECT_EQ(JSON::array({JSON::floating(1.5), JSON::floating(1e300), JSON(-3), true, nullptr}).text(),
              "[1.5,1e+300,-3,true,null]");
    EXPECT_THROW(JSON::floating(std::nan("")).text(), Error);
}

TEST(JSON, WrittenTextReadsBackToTheSameValue) {
    const char* texts[] = {R"({"x":[1,2.5,"s",{"n":null}],"big":9007199254740993.0,"t":false})",
                           R"(["\u00e9\ud83d\ude00",-9223372036854775808,0.1])"};
    for (const char* text : texts) {
        JSON value = JSON::parse(std::string_view(text));
        EXPECT_EQ(JSON::parse(value.text()), value) << text;
    }
    // A whole double beyond 2^53 stays a double when written and read.
    JSON big = JSON::floating(1152921504606846976.0);
    // The number is 2^60, which fits in a signed 64-bit integer. Written as bare digits it would
    // read back as an integer, so the text has to keep a sign that it is a double.
    EXPECT_EQ(JSON::parse(big.text()).kind(), JSON::Kind::floating);
}

TEST(JSON, ConvertsToAndFromTheGenericGraph) {
    nlohmann::json graph = {{"b", true}, {"n", 2.0}, {"f", 0.5}, {"s", "t"}, {"l", {1, nullptr}}};
    JSON value = JSON::from(graph);
    EXPECT_EQ(value["b"], JSON(true));
    EXPECT_EQ(value["n"], JSON(2));
    EXPECT_EQ(value["f"], JSON::floating(0.5));
    EXPECT_EQ(value["l"], JSON::array({1, nullptr}));
    EXPECT_EQ(value.foundation(), (nlohmann::json{{"b", true}, {"n", 2}, {"f", 0.5}, {"s", "t"}, {"l", {1, nullptr}}}));
    // The generic graph compares 2 and 2.0 as equal, so the comparison above cannot tell which one
    // came out; the type needs a check of its own.
    EXPECT_TRUE(value.foundation()["n"].is_number_integer());
}

}  // namespace
}  // namespace orvan
