/*
 * Pins down how JSON text is parsed, written and read into typed values, down to error kinds,
 * messages and paths. Item and Envelope stand in for a program's own types: their from_json and
 * to_json go through the strict helpers, so errors can be raised several levels deep. Failing
 * reads run inside jsonErrorOf, which hands the thrown JsonError back for inspection. The parse
 * tests cover malformed text, the nesting limit and randomly changed input; the others cover type
 * and range rules, optional members and times.
 */
#include "base/Json.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace orvan {
namespace {

using nlohmann::json;

// A nested value with one required and one optional member. Both conversions below must stay in
// its namespace, because nlohmann::json finds them by argument-dependent lookup.
struct Item {
    std::string name;
    std::optional<int> count;
    bool operator==(const Item&) const = default;
};

// An absent or null "count" leaves the optional empty, while one of the wrong type still throws.
void from_json(const json& j, Item& item) {
    item.name = jsonRequire<std::string>(j, "name");
    item.count = jsonOptional<int>(j, "count");
}

// Starts from an empty object, so nothing that j held before survives. An empty count leaves its
// key out instead of writing null.
void to_json(json& j, const Item& item) {
    j = json::object();
    j["name"] = item.name;
    jsonPutOptional(j, "count", item.count);
}

// Holds items in both an array and a map, so that error paths can be checked through an index and
// through a key.
struct Envelope {
    std::vector<Item> items;
    std::map<std::string, Item> byKey;
    bool operator==(const Envelope&) const = default;
};

void from_json(const json& j, Envelope& e) {
    e.items = jsonRequire<std::vector<Item>>(j, "items");
    // Absent and null both become an empty map; a bad entry inside the map still throws.
    e.byKey = jsonOptional<std::map<std::string, Item>>(j, "by_key").value_or(std::map<std::string, Item>{});
}

// Runs f, which must throw JsonError; returns it.
template <class F>
JsonError jsonErrorOf(F&& f) {
    try {
        f();
    } catch (const JsonError& e) {
        return e;
    } catch (const std::exception& e) {
        // The failure is recorded before rethrowing, because there is no JsonError to return and
        // the caller must not go on.
        ADD_FAILURE() << "other exception: " << e.what();
        throw;
    }
    ADD_FAILURE() << "no exception";
    // ADD_FAILURE alone does not stop the test, and this function has nothing to return here. The
    // throw sits outside the try block, so the handlers above do not report it a second time as
    // another exception.
    throw std::logic_error("no exception");
}

TEST(JsonParse, AcceptsJsonAndRefusesEverythingElse) {
    EXPECT_EQ(parseJson(R"({"a":[1,2.5,"x",null,true]})")["a"][2], "x");
    EXPECT_EQ(parseJson(toBytes("  42 ")), 42);
    // Near misses that lenient parsers may take: a trailing comma, single quotes, text after the
    // value, a comment, NaN, an unpaired surrogate escape and a leading zero.
    const char* bad[] = {"",        "{",   "{\"a\":1,}",  "[1 2]", "nul", "{'a':1}", "{\"a\":1} x",
                         "// c\n1", "NaN", "\"\\ud800\"", "01"};
    // Both entry points must agree on every text: one returns nothing, the other throws with the
    // kind malformed.
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(tryParseJson(text).has_value());
        const JsonError e = jsonErrorOf([&] { parseJson(text); });
        EXPECT_EQ(e.kind(), JsonError::Kind::malformed);
    }
    // Invalid UTF-8 inside a string.
    EXPECT_FALSE(tryParseJson(Bytes{'"', 0xff, 0xfe, '"'}).has_value());
    // 0xc3 opens a two-byte UTF-8 sequence, but a quote follows in place of the continuation byte.
    EXPECT_FALSE(tryParseJson(Bytes{'"', 0xc3, '"'}).has_value());
    // A NUL byte: after a value (the parser alone would stop there and read {}), or inside a string.
    EXPECT_FALSE(tryParseJson(std::string_view("{}\0{\"b\":2}", 9)).has_value());
    // The explicit length keeps the bytes after the NUL; a plain C string would end at it.
    EXPECT_FALSE(tryParseJson(std::string_view("\"a\0b\"", 5)).has_value());
}

TEST(JsonParse, MessageDoesNotQuoteTheText) {
    // The text ends inside the string value, so parsing fails right where a message quoting its
    // surroundings would reveal the token.
    const JsonError e = jsonErrorOf([] { parseJson(R"({"token":"s3cret)"); });
    EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
}

TEST(JsonParse, RefusesDeepNestingButNotBracketsInStrings) {
    std::string deep(100000, '[');
    EXPECT_EQ(jsonErrorOf([&] { parseJson(deep); }).kind(), JsonError::Kind::malformed);
    // Exactly kMaxJsonDepth open levels are still accepted; the limit is inclusive.
    std::string fine(kMaxJsonDepth, '[');
    fine += std::string(kMaxJsonDepth, ']');
    EXPECT_TRUE(tryParseJson(fine).has_value());
    // The escaped quote does not close the string, so the bracket after it is text too, and the
    // real nesting is one level.
    EXPECT_TRUE(tryParseJson("[\"" + std::string(2000, '[') + "\\\"[\"]").has_value());
}

TEST(JsonParse, TheOrderedFormKeepsTheTextsOrderUnderTheSameRules) {
    const auto value = parseOrderedJson(R"({"b":1,"a":{"d":2,"c":3}})");
    EXPECT_EQ(value.dump(), R"({"b":1,"a":{"d":2,"c":3}})");
    const std::string fine = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_TRUE(tryParseOrderedJson(fine).has_value());
    // The first text adds one level to the deepest accepted one. The last is three bytes long, so
    // its NUL is part of the input.
    for (const std::string& bad : {"[" + fine + "]", std::string("{\"a\":1} x"), std::string("{}\0", 3)}) {
        EXPECT_FALSE(tryParseOrderedJson(bad).has_value()) << bad.substr(0, 20);
        EXPECT_EQ(jsonErrorOf([&] { parseOrderedJson(bad); }).kind(), JsonError::Kind::malformed);
    }
}

TEST(JsonParse, DepthGuardFollowsEscapesInStrings) {
    // The brackets balance, so depth is the only reason to refuse this text.
    const std::string tooDeep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
    // Twice the limit, so a guard that counted brackets inside strings would refuse the accepted
    // cases.
    const std::string brackets(2 * kMaxJsonDepth, '[');
    struct Case {
        std::string text;
        bool accepted;
    };
    const std::vector<Case> cases = {
        // Brackets inside a string after an escaped quote are text, however many.
        {R"({"text":"say \")" + brackets + R"(\" twice","n":1})", true},
        {R"({"text":"\\\")" + brackets + R"("})", true},
        // After a string that holds an escaped quote, or ends in an escaped backslash, nesting counts again.
        {R"(["\"",)" + tooDeep + "]", false},
        {R"(["a\\",)" + tooDeep + "]", false},
        {R"({"a":"\"]]]","b":)" + tooDeep + "}", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tryParseJson(c.text).has_value(), c.accepted) << c.text.substr(0, 40);
}

TEST(JsonWrite, SortsKeysKeepsUTF8AndReplacesBadBytes) {
    json j;
    j["zeta"] = 1;
    j["alpha"] = "é✓";
    j["mid"] = json::array({true, nullptr});
    EXPECT_EQ(writeJson(j), "{\"alpha\":\"é✓\",\"mid\":[true,null],\"zeta\":1}");
    EXPECT_EQ(writeJsonPretty(json{{"b", 1}, {"a", json::array({2})}}), "{\n  \"a\": [\n    2\n  ],\n  \"b\": 1\n}");
    // The literal is split because a hex escape takes every hex digit that follows, and b is one:
    // "\xffb" would be a single escape.
    json bad = std::string(
        "a\xff"
        "b");
    // The bad byte becomes U+FFFD (EF BF BD in UTF-8) and its neighbours stay; writing does not
    // throw.
    EXPECT_EQ(writeJson(bad),
              "\"a\xEF\xBF\xBD"
              "b\"");
}

TEST(JsonStrict, TypeMatrix) {
    // "u64" holds the largest 64-bit unsigned value, which fits uint64 but not int64. "f2" is a
    // whole number written with a fraction, which still does not count as an integer.
    const json j = parseJson(R"({"b":true,"i":7,"neg":-3,"big":300,"u64":18446744073709551615,
        "f":1.5,"f2":2.0,"s":"1","n":null,"arr":[1],"obj":{}})");
    EXPECT_EQ(jsonRequire<bool>(j, "b"), true);
    EXPECT_EQ(jsonRequire<int>(j, "i"), 7);
    EXPECT_EQ(jsonRequire<std::int64_t>(j, "neg"), -3);
    EXPECT_EQ(jsonRequire<std::uint64_t>(j, "u64"), 18446744073709551615ull);
    EXPECT_EQ(jsonRequire<std::uint8_t>(j, "i"), 7);
    EXPECT_DOUBLE_EQ(jsonRequire<double>(j, "f"), 1.5);
    // Widening goes one way: an integer reads as a double, but a number with a fraction does not
    // read as an int.
    EXPECT_DOUBLE_EQ(jsonRequire<double>(j, "i"), 7.0);
    EXPECT_EQ(jsonRequire<std::string>(j, "s"), "1");
    EXPECT_EQ(jsonRequire<json>(j, "arr"), json::array({1}));
    EXPECT_EQ(jsonRequire<std::vector<int>>(j, "arr"), std::vector<int>{1});

    // Each read is stored as a function, so it throws inside jsonErrorOf and not while the table
    // is built. A number of the right type that does not fit, such as 300 for uint8, gives
    // outOfRange and not wrongType.
    struct Wrong {
        std::function<void()> read;
        const char* message;
        JsonError::Kind kind;
    } wrong[] = {
        {[&] { jsonRequire<bool>(j, "i"); }, "wrong type for \"i\": expected boolean", JsonError::Kind::wrongType},
        {[&] { jsonRequire<int>(j, "b"); }, "wrong type for \"b\": expected integer", JsonError::Kind::wrongType},
        {[&] { jsonRequire<int>(j, "f"); }, "wrong type for \"f\": expected integer", JsonError::Kind::wrongType},
        {[&] { jsonRequire<int>(j, "f2"); }, "wrong type for \"f2\": expected integer", JsonError::Kind::wrongType},
        {[&] { jsonRequire<int>(j, "s"); }, "wrong type for \"s\": expected integer", JsonError::Kind::wrongType},
        {[&] { jsonRequire<double>(j, "s"); }, "wrong type for \"s\": expected number", JsonError::Kind::wrongType},
        {[&] { jsonRequire<std::string>(j, "i"); }, "wrong type for \"i\": expected string",
         JsonError::Kind::wrongType},
        {[&] { jsonRequire<std::string>(j, "n"); }, "wrong type for \"n\": expected string",
         JsonError::Kind::wrongType},
        {[&] { jsonRequire<std::vector<int>>(j, "obj"); }, "wrong type for \"obj\": expected array",
         JsonError::Kind::wrongType},
        {[&] { jsonRequire<std::uint8_t>(j, "big"); }, "value out of range for \"big\": expected uint8",
         JsonError::Kind::outOfRange},
        {[&] { jsonRequire<std::uint32_t>(j, "neg"); }, "value out of range for \"neg\": expected uint32",
         JsonError::Kind::outOfRange},
        {[&] { jsonRequire<std::int64_t>(j, "u64"); }, "value out of range for \"u64\": expected int64",
         JsonError::Kind::outOfRange},
        {[&] { jsonRequire<int>(j, "absent"); }, "missing key \"absent\"", JsonError::Kind::missingKey},
        {[&] { jsonRequire<int>(j["arr"], "x"); }, "wrong type: expected object", JsonError::Kind::wrongType},
        {[&] { jsonOptional<int>(json(5), "x"); }, "wrong type: expected object", JsonError::Kind::wrongType},
    };
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.message);
        const JsonError e = jsonErrorOf(c.read);
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.kind(), c.kind);
    }
}

TEST(JsonStrict, OptionalReadsAbsentAndNullAsNothingButNotWrongTypes) {
    const json j = parseJson(R"({"n":null,"s":"x","i":1})");
    EXPECT_EQ(jsonOptional<std::string>(j, "absent"), std::nullopt);
    EXPECT_EQ(jsonOptional<std::string>(j, "n"), std::nullopt);
    EXPECT_EQ(jsonOptional<std::string>(j, "s"), "x");
    EXPECT_STREQ(jsonErrorOf([&] { jsonOptional<std::string>(j, "i"); }).what(),
                 "wrong type for \"i\": expected string");
    // With an optional as the required type the key must be present but may hold null; the next
    // check shows that an absent key is still an error.
    EXPECT_EQ(jsonRequire<std::optional<int>>(j, "n"), std::nullopt);
    EXPECT_EQ(jsonErrorOf([&] { jsonRequire<std::optional<int>>(j, "absent"); }).kind(), JsonError::Kind::missingKey);
}

// One walk finds every named member, whichever keys the object has before, between and after them.
TEST(JsonStrict, MembersFoundInOneWalkMatchLookups) {
    // The names are in ascending order, as are the keys of a default nlohmann::json object. Shared
    // prefixes (b, ba, bb and zz, zzz) catch a match on only part of a name.
    constexpr std::array<std::string_view, 5> keys{"b", "bb", "d", "e", "zz"};
    for (const char* text : {R"({})", R"({"a":1,"b":2,"ba":3,"bb":4,"c":5,"e":6,"f":7})", R"({"zz":1,"zzz":2})",
                             R"({"b":1,"bb":2,"d":3,"e":4,"zz":5})", R"({"a":1,"d":null})"}) {
        const json j = parseJson(text);
        const auto members = jsonMembers(j, keys);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Both ways must also agree on names that are absent and on a member that is present
            // but null.
            EXPECT_EQ(members[i], json_detail::findMember(j, keys[i])) << text << " " << keys[i];
        }
    }
    EXPECT_EQ(jsonErrorOf([] { jsonMembers(json::array(), std::array<std::string_view, 1>{"a"}); }).kind(),
              JsonError::Kind::wrongType);
}

TEST(JsonStrict, NestedErrorsCarryTheFullPath) {
    // The unknown key "extra" is ignored, and the absent "by_key" is no error.
    const Envelope ok = parseJson(R"({"items":[{"name":"a"},{"name":"b","count":2}],"extra":1})").get<Envelope>();
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(ok.items, (std::vector<Item>{{"a", std::nullopt}, {"b", 2}}));

    struct Case {
        const char* text;
        const char* path;
        const char* message;
    } cases[] = {
        {R"({"items":[{"name":"a"},{"name":"b"},{"count":1}]})", "items[2].name", "missing key \"items[2].name\""},
        {R"({"items":[{"name":"a"},{"name":7}]})", "items[1].name",
         "wrong type for \"items[1].name\": expected string"},
        {R"({"items":[{"name":"a","count":1.5}]})", "items[0].count",
         "wrong type for \"items[0].count\": expected integer"},
        {R"({"items":[5]})", "items[0]", "wrong type for \"items[0]\": expected object"},
        {R"({"items":[],"by_key":{"k":{"name":false}}})", "by_key.k.name",
         "wrong type for \"by_key.k.name\": expected string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const json j = parseJson(c.text);
        // Decoding starts at the root, so paths begin with the first key. Indexes count from zero:
        // the third item, which lacks a name, gives items[2].name.
        const JsonError e = jsonErrorOf([&] { jsonDecode<Envelope>(j); });
        EXPECT_EQ(e.path(), c.path);
        EXPECT_STREQ(e.what(), c.message);
    }

    // One level further out again.
    const json outer = parseJson(R"({"error":{"items":[{"name":1}]}})");
    EXPECT_EQ(jsonErrorOf([&] { jsonRequire<Envelope>(outer, "error"); }).path(), "error.items[0].name");
    const json nested = parseJson(R"({"error":{}})");
    // The path starts at the value handed in, so it reads "code" and not "error.code". The object
    // is const, so "error" must exist before it is indexed.
    EXPECT_STREQ(jsonErrorOf([&] { jsonRequire<std::string>(nested["error"], "code"); }).what(),
                 "missing key \"code\"");
    const JsonError e = jsonErrorOf([&] { jsonRequire<std::map<std::string, std::string>>(nested, "x"); });
    EXPECT_EQ(e.kind(), JsonError::Kind::missingKey);
}

TEST(JsonStrict, NlohmannErrorsInsideFromJsonBecomeJsonErrors) {
    // std::pair's own from_json wants an array and throws nlohmann's type_error on an object.
    const json j = parseJson(R"({"loose":{"x":"no"}})");
    const JsonError e = jsonErrorOf([&] { jsonRequire<std::pair<int, int>>(j, "loose"); });
    EXPECT_EQ(e.kind(), JsonError::Kind::invalidValue);
    EXPECT_EQ(e.path(), "loose");
}

TEST(JsonTime, ReadsRFC3339AndWritesMilliseconds) {
    const json j = parseJson(R"({"at":"2024-05-01T14:00:00.5+02:00","bad":"2024-05-01 12:00:00Z","num":5})");
    const TimePoint at = jsonRequire<TimePoint>(j, "at");
    // 14:00:00.5 at +02:00 is 12:00:00.5 in UTC, written with three fraction digits.
    EXPECT_EQ(formatRFC3339(at, 3), "2024-05-01T12:00:00.500Z");
    const JsonError bad = jsonErrorOf([&] { jsonRequire<TimePoint>(j, "bad"); });
    // The date and time are separated by a space instead of T, which this reader refuses. The
    // message quotes the value without naming the key, so the path has to carry it.
    EXPECT_STREQ(bad.what(), "Not an RFC 3339 time: 2024-05-01 12:00:00Z");
    EXPECT_EQ(bad.path(), "bad");
    EXPECT_STREQ(jsonErrorOf([&] { jsonRequire<TimePoint>(j, "num"); }).what(),
                 "wrong type for \"num\": expected string");
    EXPECT_EQ(jsonOptional<TimePoint>(j, "absent"), std::nullopt);

    json out;
    out["at"] = at;
    // Assigning an empty optional directly writes null, unlike jsonPutOptional, which leaves the
    // key out of an Item.
    out["none"] = std::optional<TimePoint>{};
    out["some"] = std::optional<std::string>{"x"};
    EXPECT_EQ(writeJson(out), R"({"at":"2024-05-01T12:00:00.500Z","none":null,"some":"x"})");
    // The time has no part finer than a millisecond, so the written form loses nothing.
    EXPECT_EQ(out["at"].get<TimePoint>(), at);
    EXPECT_EQ(json(Item{"a", std::nullopt}).dump(), R"({"name":"a"})");
    EXPECT_EQ(json(Item{"a", 3}).get<Item>(), (Item{"a", 3}));
}

TEST(JsonParse, SurvivesMutatedInput) {
    // The fixed seed and the plain remainders give the same sequence on every run, so a failure
    // can be reproduced.
    std::mt19937 random(5);
    const std::string seed = R"({"a":[1,-2.5e3,"x\u00e9\n",null,true,{"b":{}}],"c":"\ud83d\ude00"})";
    // Every prefix is tried, from the empty text to the whole one. The results do not matter, only
    // that no cut crashes or throws.
    for (std::size_t n = 0; n <= seed.size(); ++n) (void)tryParseJson(seed.substr(0, n));
    for (int i = 0; i < 5000; ++i) {
        std::string text = seed;
        // The right side of an assignment is evaluated first, so the new byte is drawn before its
        // position.
        text[random() % text.size()] = static_cast<char>(random() % 256);
        if (const auto j = tryParseJson(text)) {
            // A changed text may still be valid JSON; its value must then survive being written
            // and parsed again.
            EXPECT_EQ(parseJson(writeJson(*j)), *j);
        }
    }
}

}  // namespace
}  // namespace orvan
