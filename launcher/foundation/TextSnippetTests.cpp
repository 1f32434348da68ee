#include "launcher/foundation/TextSnippet.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "base/Json.h"

namespace orvan {
namespace {

TextSnippet snippet(std::string keyword, std::string text = "expanded", bool enabled = true) {
    return TextSnippet{UUID::random(), std::move(keyword), std::move(text), enabled};
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Feeds each key press in turn and returns what the last one matched.
std::optional<TextSnippet> type(SnippetMatcher& matcher, const std::vector<std::string>& presses,
                                const std::vector<TextSnippet>& snippets) {
    std::optional<TextSnippet> last;
    for (const auto& press : presses) last = matcher.append(press, snippets);
    return last;
}

TEST(TextSnippetTest, ValidityRules) {
    const std::vector<std::pair<TextSnippet, bool>> cases = {
        {snippet("a"), false},
        {snippet("ab"), true},
        {snippet(repeat("k", 64)), true},
        {snippet(repeat("k", 65)), false},
        {snippet(repeat("\u00E9", 64)), true},   // 64 characters of two bytes each
        {snippet(repeat("e\u0301", 64)), true},  // a letter with a combining mark is one character
        {snippet(repeat("e\u0301", 65)), false},
        {snippet("\U0001F1FA\U0001F1F8"), false},  // one flag: a single character
        {snippet("a b"), false},
        {snippet("a\tb"), false},
        {snippet("ab\n"), false},
        {snippet("a\u00A0b"), false},  // no-break space
        {snippet("ab", ""), false},
        {snippet("ab", repeat("x", 4000)), true},
        {snippet("ab", repeat("x", 4001)), false},
        {snippet("ab", repeat("x", 3998) + "\U0001F600"), true},  // an emoji counts two UTF-16 units
        {snippet("ab", repeat("x", 3999) + "\U0001F600"), false},
        {snippet("ab", "x", false), true},  // enabled plays no part in validity
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].first.isValid(), cases[i].second);
    }
}

TEST(TextSnippetTest, JsonRoundTripAndStrictReading) {
    const TextSnippet original{*UUID::parse("0b1c2d3e-4f50-4617-8899-aabbccddeeff"), "@@", "me@example.com", false};
    const nlohmann::json json = original;
    EXPECT_EQ(json, nlohmann::json::parse(R"({"id":"0B1C2D3E-4F50-4617-8899-AABBCCDDEEFF","keyword":"@@",)"
                                          R"("text":"me@example.com","enabled":false})"));
    EXPECT_EQ(json.get<TextSnippet>(), original);

    auto lowercaseId = json;
    lowercaseId["id"] = "0b1c2d3e-4f50-4617-8899-aabbccddeeff";
    EXPECT_EQ(lowercaseId.get<TextSnippet>(), original);

    for (const char* key : {"id", "keyword", "text", "enabled"}) {
        SCOPED_TRACE(key);
        auto missing = json;
        missing.erase(key);
        EXPECT_THROW(missing.get<TextSnippet>(), JsonError);
    }
    for (const auto& [key, value] : std::vector<std::pair<std::string, nlohmann::json>>{
             {"id", "not-a-uuid"}, {"id", 7}, {"keyword", nullptr}, {"text", 1}, {"enabled", "true"}}) {
        SCOPED_TRACE(key);
        auto wrong = json;
        wrong[key] = value;
        EXPECT_THROW(wrong.get<TextSnippet>(), JsonError);
    }
}

TEST(SnippetMatcherTest, MatchesCompletedKeywords) {
    const auto atAt = snippet("@@");
    const auto upper = snippet("AB");
    const auto ab = snippet("ab");
    const auto cab = snippet("cab");
    const auto ab2 = snippet("ab", "second");
    const auto cafe = snippet("caf\u00E9");
    constexpr std::optional<std::size_t> none;
    struct Case {
        const char* name;
        std::vector<TextSnippet> snippets;
        std::vector<std::string> presses;
        std::optional<std::size_t> expected;  // index into snippets
    };
    const std::vector<Case> cases = {
        {"second key press completes", {atAt}, {"@", "@"}, 0},
        {"no word boundary", {atAt}, {"x", "@", "@"}, 0},
        {"case-sensitive", {upper}, {"a", "b"}, none},
        {"case-sensitive match", {upper}, {"A", "B"}, 0},
        {"longest wins", {ab, cab}, {"c", "a", "b"}, 1},
        {"longest wins in any order", {cab, ab}, {"c", "a", "b"}, 0},
        {"shorter when the longer is not typed", {ab, cab}, {"x", "a", "b"}, 0},
        {"first of equals", {ab, ab2}, {"a", "b"}, 0},
        {"disabled", {snippet("ab", "t", false)}, {"a", "b"}, none},
        {"disabled one skipped for an enabled one", {snippet("ab", "t", false), ab2}, {"a", "b"}, 1},
        {"invalid text", {snippet("ab", "")}, {"a", "b"}, none},
        {"invalid keyword with a space", {snippet("a b")}, {"a", " ", "b"}, none},
        {"space empties the buffer", {ab}, {"a", " ", "b"}, none},
        {"line break empties the buffer", {ab}, {"a", "\n", "b"}, none},
        {"two characters at once", {ab}, {"a", "xb"}, none},
        {"two characters then the keyword", {ab}, {"xy", "a", "b"}, 0},
        {"empty key press", {ab}, {"a", "", "b"}, none},
        {"canonically equivalent", {cafe}, {"c", "a", "f", "e\u0301"}, 0},
        {"combining mark typed alone joins its letter", {cafe}, {"c", "a", "f", "e", "\u0301"}, 0},
        {"a bare letter is not the accented one", {cafe}, {"c", "a", "f", "e"}, none},
        {"keyword written decomposed", {snippet("cafe\u0301")}, {"c", "a", "f", "\u00E9"}, 0},
        {"keyword with a canonical singleton (Kelvin sign)", {snippet("o\u212A")}, {"o", "K"}, 0},
        {"longer accented keyword over a plain one", {ab, snippet("\u00E9ab")}, {"\u00E9", "a", "b"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SnippetMatcher matcher;
        const auto result = type(matcher, c.presses, c.snippets);
        if (c.expected) {
            EXPECT_EQ(result, c.snippets[*c.expected]);
        } else {
            EXPECT_EQ(result, std::nullopt);
        }
    }
}

TEST(SnippetMatcherTest, BufferIsEmptiedByMatchesAndCappedAt64) {
    const auto ab = snippet("ab");
    SnippetMatcher matcher;
    EXPECT_EQ(type(matcher, {"a", "b"}, {ab}), ab);
    EXPECT_TRUE(matcher.suffix().empty());
    EXPECT_EQ(matcher.append("b", std::vector{ab}), std::nullopt);  // the old "a" went with the match

    // Without a match the buffer keeps growing, so a keyword typed in several bursts still completes.
    SnippetMatcher growing;
    EXPECT_EQ(type(growing, {"x", "a"}, {ab}), std::nullopt);
    EXPECT_EQ(growing.suffix(), (std::vector<std::string>{"x", "a"}));

    const std::string long64 = "q" + repeat("z", 63);
    const auto longest = snippet(long64);
    SnippetMatcher capped;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(capped.append("y", std::vector{longest}), std::nullopt);
    EXPECT_EQ(capped.suffix().size(), 64u);
    capped.append("q", std::vector{longest});
    EXPECT_EQ(capped.suffix().front(), "y");
    for (int i = 0; i < 62; ++i) EXPECT_EQ(capped.append("z", std::vector{longest}), std::nullopt);
    ASSERT_EQ(capped.suffix().size(), 64u);  // one "y" left before the "q"
    EXPECT_EQ(capped.suffix()[1], "q");
    EXPECT_EQ(capped.append("z", std::vector{longest}), longest);

    SnippetMatcher resettable;
    resettable.append("a", std::vector{ab});
    resettable.reset();
    EXPECT_EQ(resettable.append("b", std::vector{ab}), std::nullopt);
}

}  // namespace
}  // namespace orvan
