#include "base/JsonString.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(JsonString, PlainRunStopsAtWhatNeedsAnEscape) {
    struct Case {
        std::string text;
        std::size_t run;
    } cases[] = {
        {"", 0},
        {"plain text that is longer than a word", 37},
        {"0123456789\"", 10},                              // quote after the word-wise part
        {"01234567\\", 8},                                 // backslash right after a whole word
        {std::string("0123\x1f"), 4},                      // control inside the first word
        {std::string("\x7f\xc3\xa9\xf0\x9f\x98\x80"), 7},  // DEL and bytes beyond ASCII are plain
        {std::string("abc\0def", 7), 3},                   // NUL is a control character
    };
    for (const auto& c : cases) EXPECT_EQ(jsonPlainRun(c.text), c.run) << ::testing::PrintToString(c.text);
}

TEST(JsonString, DecodesUpToWhereItStops) {
    using S = JsonStringStop;
    struct Case {
        std::string text;
        S stop;
        std::size_t at;
        std::string out;
    } cases[] = {
        {R"(abc" tail)", S::quote, 3, "abc"},
        {R"(a\"b\\c\/d\b\f\n\r\t")", S::quote, 20, "a\"b\\c/d\b\f\n\r\t"},
        {R"(\u00e9\u20AC\ud83d\ude00")", S::quote, 24, "\u00e9\u20ac\U0001F600"},
        {R"(\u0000")", S::quote, 6, std::string("\0", 1)},
        {"\xff\xfe raw\"", S::quote, 6, "\xff\xfe raw"},  // bytes are not checked here
        {"no quote yet", S::end, 12, "no quote yet"},
        {R"(ab\)", S::partial, 2, "ab"},
        {R"(ab\u00)", S::partial, 2, "ab"},
        {R"(ab\ud83d)", S::partial, 2, "ab"},
        {R"(ab\ud83d\)", S::partial, 2, "ab"},
        {R"(ab\ud83d\ude)", S::partial, 2, "ab"},
        {"ab\ncd", S::invalid, 2, "ab"},
        {R"(ab\x")", S::invalid, 2, "ab"},
        {R"(ab\u00g0")", S::invalid, 2, "ab"},
        {R"(ab\ude00")", S::invalid, 2, "ab"},   // a lone low surrogate
        {R"(ab\ud83dx")", S::invalid, 2, "ab"},  // a high surrogate without its pair
        {R"(ab\ud83d\n")", S::invalid, 2, "ab"},
        {R"(ab\ud83d\u0041")", S::invalid, 2, "ab"},
        {R"(ab\ud83d\ud83d")", S::invalid, 2, "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        std::size_t at = 0;
        std::string out;
        EXPECT_EQ(decodeJsonString(c.text, at, out), c.stop);
        EXPECT_EQ(at, c.at);
        EXPECT_EQ(out, c.out);
    }
}

TEST(JsonString, ResumesWhereAnEarlierCallStopped) {
    // A body arriving piece by piece decodes to what the whole body decodes to.
    const std::string body = R"(caf\u00e9 \ud83d\ude00 and \"more\" text")";
    std::string whole;
    std::size_t at = 0;
    ASSERT_EQ(decodeJsonString(body, at, whole), JsonStringStop::quote);
    for (std::size_t cut = 0; cut < body.size(); ++cut) {
        std::string out;
        std::size_t resume = 0;
        const JsonStringStop first = decodeJsonString(std::string_view(body).substr(0, cut), resume, out);
        ASSERT_TRUE(first == JsonStringStop::end || first == JsonStringStop::partial) << cut;
        ASSERT_EQ(decodeJsonString(body, resume, out), JsonStringStop::quote) << cut;
        EXPECT_EQ(out, whole) << cut;
    }
}

}  // namespace
}  // namespace orvan
