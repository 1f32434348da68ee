/*
 * Compares wordCount with the size of the list from words() on the same text, first for chosen
 * edge cases and then for generated ones. No expected numbers are written down: the enumeration is
 * the reference.
 */
#include "base/WordCount.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/Text.h"

namespace orvan::text {
namespace {

// The count is the word enumeration's, for every text: the edge cases of its joining rules, texts it leaves to
// the enumeration, and many random texts over the characters whose rules it counts itself.
TEST(WordCountTest, CountsAsTheWordEnumerationDoes) {
    // Joining depends on both neighbours: "3.14 and 2,5" counts 3 words, while "1.a a.1 1,a a,1"
    // counts 8, as no joiner there has the same kind on both sides. Doubled joiners, as in "a..b",
    // split too. Entries with a colon or non-ASCII characters take the enumeration path.
    const std::vector<std::string> texts = {"",
                                            "   ",
                                            "Hello there, world.",
                                            "don't stop",
                                            "e.g. this",
                                            "3.14 and 2,5",
                                            "a.b.c",
                                            "a..b",
                                            "1.a a.1 1,a a,1",
                                            "x1y2 z'3 4'5",
                                            "'quoted' word.",
                                            "end.",
                                            ".start",
                                            "a-b c/d (e)",
                                            "tabs\tand\nlines\r",
                                            "it's 10,000.5",
                                            "U.S.A. ok",
                                            "a ' b",
                                            "a:b c;d e_f",
                                            "naïve café",
                                            "日本語のテキスト",
                                            "emoji 👍 ok",
                                            "1,,2 3..4",
                                            "a''b"};
    for (const std::string& text : texts) EXPECT_EQ(wordCount(text), words(text, "").size()) << text;

    // Leaves out colon, semicolon, underscore and non-ASCII, any of which would send the whole
    // text to the enumeration instead of the counting loop.
    const std::string alphabet = "abXY09 .,'-!?\"()\t";
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Lengths run from 0 to 13, so empty texts occur as well.
        const std::size_t length = random() % 14;
        for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        // Stops at the first mismatch; the quotes make leading and trailing blanks visible.
        ASSERT_EQ(wordCount(text), words(text, "").size()) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace orvan::text
