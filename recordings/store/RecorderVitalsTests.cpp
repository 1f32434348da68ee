/*
 * Checks the counting of transcript segments, the five-second mark of a new language and the
 * pacing of published vitals. Times are passed in as fixed reference seconds, so no test waits on
 * a real clock.
 */
#include "recordings/store/RecorderVitals.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

struct Seg {
    std::string text;
    std::optional<std::string> speakerBinding;
    std::optional<std::string> language;
};

TimePoint vitalsAt(double s) { return fromReferenceSeconds(s); }

TEST(RecorderVitalsTests, CountsWordsSpeakersAndLanguages) {
    EXPECT_EQ(RecorderVitals::of(std::vector<Seg>{}), (RecorderVitals{0, 0, {}, std::nullopt}));
    const std::vector<Seg> segments = {
        {"Hello there, world.", "s1", "en"}, {"Guten Tag", "s1", "de"}, {"ok", std::nullopt, "und"}, {"", "", ""},
        {"la la", "s2", std::nullopt},       {"ja", "s3", "de"},
    };
    // By segment the words are 3, 2, 1, 0, 2 and 1. An absent or empty speaker adds nothing, and
    // neither does an absent, empty or "und" language; de occurs twice and is listed once.
    const RecorderVitals v = RecorderVitals::of(segments);
    EXPECT_EQ(v.words, 3 + 2 + 1 + 2 + 1);
    EXPECT_EQ(v.speakers, 3);
    EXPECT_EQ(v.languages, (std::vector<std::string>{"de", "en"}));
}

TEST(RecorderVitalsTests, NoveltyCarriesOverUntilANewLanguage) {
    RecorderVitals first{1, 1, {"en"}, std::nullopt};
    first.inheritNovelty(std::nullopt, vitalsAt(10));
    EXPECT_EQ(first.newLanguageUntil, vitalsAt(15));
    RecorderVitals none{0, 0, {}, std::nullopt};
    none.inheritNovelty(std::nullopt, vitalsAt(10));
    EXPECT_EQ(none.newLanguageUntil, RecorderVitals::distantPast);
    RecorderVitals same{2, 1, {"en"}, std::nullopt};
    // The mark of first runs until 15. Hearing en again at 12 keeps that end, while fr in the next
    // case starts a new mark at 12 + 5 = 17.
    same.inheritNovelty(first, vitalsAt(12));
    EXPECT_EQ(same.newLanguageUntil, vitalsAt(15));
    RecorderVitals more{3, 1, {"en", "fr"}, std::nullopt};
    more.inheritNovelty(first, vitalsAt(12));
    EXPECT_EQ(more.newLanguageUntil, vitalsAt(17));
}

TEST(RecorderVitalsTests, PublishesAtMostOnceASecond) {
    RecorderVitalsState state;
    state.receive(RecorderVitals{1, 1, {"en"}, std::nullopt}, vitalsAt(0));
    EXPECT_EQ(state.displayed->words, 1);
    EXPECT_TRUE(state.showsNewLanguage(vitalsAt(4.9)));
    EXPECT_FALSE(state.showsNewLanguage(vitalsAt(5)));
    state.receive(RecorderVitals{2, 1, {"en"}, std::nullopt}, vitalsAt(0.4));
    EXPECT_EQ(state.displayed->words, 1);
    // The last publication was at 0, so 0.9 still holds the second vitals back; at exactly 1.0
    // they are shown and pending is emptied.
    state.tick(vitalsAt(0.9));
    EXPECT_EQ(state.displayed->words, 1);
    state.tick(vitalsAt(1.0));
    EXPECT_EQ(state.displayed->words, 2);
    EXPECT_FALSE(state.pending);
    // A language shown once never renews the mark.
    state.receive(RecorderVitals{3, 1, {"en"}, std::nullopt}, vitalsAt(7));
    EXPECT_FALSE(state.showsNewLanguage(vitalsAt(7)));
}

}  // namespace
}  // namespace orvan
