/*
 * Checks when the announcer hands out text and what cleaning leaves of it. The tests feed ever
 * longer versions of one answer to a single announcer with made-up times, so no test has to wait,
 * and each call depends on the `spoken` and `lastAt` left by the one before.
 */
#include "windows/roster/AnswerAnnouncer.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using namespace std::chrono_literals;
using Time = AnswerAnnouncer::Time;

const Time t0 = Time{} + 1000s;

TEST(AnswerAnnouncer, WithoutABlankLineFeedWaitsAndFinishGivesTheWholeCleanedText) {
    AnswerAnnouncer a;
    EXPECT_EQ(a.feed("# Title\nsome **bold** text", t0), std::nullopt);
    EXPECT_EQ(a.spoken, 0u);
    EXPECT_EQ(a.finish("# Title\nsome **bold** text"), "Title some bold text");
    // finish() must put both fields back to their defaults, so the same object can take the next
    // answer.
    EXPECT_EQ(a, AnswerAnnouncer{});
}

TEST(AnswerAnnouncer, ParagraphsWithinTheIntervalWaitAndComeOutTogether) {
    AnswerAnnouncer a;
    EXPECT_EQ(a.feed("One.\n\nTw", t0), "One.");
    // Only "One." counts; the two line breaks after it do not.
    EXPECT_EQ(a.spoken, 4u);
    EXPECT_EQ(a.feed("One.\n\nTwo.\n\nThree.\n\nFo", t0 + 1900ms), std::nullopt);
    EXPECT_EQ(a.spoken, 4u);
    EXPECT_EQ(a.lastAt, t0);
    // At 2 s everything up to the latest blank line, from where the last chunk ended (the blank line itself is
    // cleaned away).
    EXPECT_EQ(a.feed("One.\n\nTwo.\n\nThree.\n\nFo", t0 + 2s), "Two. Three.");
    EXPECT_EQ(a.finish("One.\n\nTwo.\n\nThree.\n\nFour."), "Four.");
    EXPECT_EQ(a.spoken, 0u);
    EXPECT_EQ(a.lastAt, std::nullopt);
}

// The second text has 7 characters against 20 already spoken, which clears `lastAt` as well, so
// 100 ms is no obstacle.
TEST(AnswerAnnouncer, AShorterTextStartsOverWithoutThePause) {
    AnswerAnnouncer a;
    EXPECT_EQ(a.feed("A long first answer.\n\nmore", t0), "A long first answer.");
    EXPECT_EQ(a.feed("New.\n\nx", t0 + 100ms), "New.");
    EXPECT_EQ(a.lastAt, t0 + 100ms);
}

// The last break still sits after 4 characters, equal to `spoken`, so feed() returns before it
// touches the time although 5 s have passed.
TEST(AnswerAnnouncer, NothingNewBeforeTheLastBreakGivesNothing) {
    AnswerAnnouncer a;
    EXPECT_EQ(a.feed("One.\n\n", t0), "One.");
    EXPECT_EQ(a.feed("One.\n\nand more words", t0 + 5s), std::nullopt);
    EXPECT_EQ(a.lastAt, t0);
}

TEST(AnswerAnnouncer, CleaningTakesOutMarkdownMarks) {
    struct Case {
        const char* chunk;
        const char* spoken;
    };
    const Case cases[] = {
        {"## Plan\n- **Ship** it [2]\n> `make`", "Plan Ship it 2 make"},
        {"#\n- **\n``\n**", ""},
        {"*", "*"},  // a lone star is no mark pair and no bullet
        {"  \t### Deep heading\t ", "Deep heading"},
        {"* > quoted bullet", "quoted bullet"},
        {"> - not a bullet", "- not a bullet"},
        {"__under__ and [x] and [12]", "under and [x] and 12"},
        {"line one\n\n\nline two", "line one line two"},
    };
    for (const Case& c : cases) EXPECT_EQ(AnswerAnnouncer::clean(c.chunk), c.spoken) << c.chunk;
}

TEST(AnswerAnnouncer, OnlyMarksYieldNothing) {
    AnswerAnnouncer a;
    EXPECT_EQ(a.feed("#\n**\n``\n\nrest", t0), std::nullopt);
    EXPECT_EQ(a.spoken, 7u);  // the marks count as handed out
    // What remains after the 7 counted characters is the blank line and "**", which also cleans to
    // nothing.
    EXPECT_EQ(a.finish("#\n**\n``\n\n**"), std::nullopt);
}

TEST(AnswerAnnouncer, CountsCharactersNotBytes) {
    // "👍🏽" is one character of eight bytes; "é" written as e + combining accent is one character.
    const std::string first = "Caf\u0065\u0301 👍🏽 fine.";
    AnswerAnnouncer a;
    EXPECT_EQ(a.feed(first + "\n\nNext 🎉", t0), first);
    // "Café" 4, space 5, thumb 6, space 7, "fine." 12. A byte count would put the next cut in the
    // wrong place.
    EXPECT_EQ(a.spoken, 12u);
    EXPECT_EQ(a.feed(first + "\n\nNext 🎉 part.\n\nTail", t0 + 2s), "Next 🎉 part.");
    EXPECT_EQ(a.finish(first + "\n\nNext 🎉 part.\n\nTail 👍🏽"), "Tail 👍🏽");
}

}  // namespace
}  // namespace orvan
