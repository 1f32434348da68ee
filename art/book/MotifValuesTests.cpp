#include <gtest/gtest.h>

#include "art/book/MotifValues.h"

namespace orvan {
namespace {

TEST(MotifColorTest, ReadsSixHexDigitsWithTheNumberReadersQuirks) {
    const std::vector<std::pair<std::string, std::optional<MotifColor>>> cases = {
        {"#FFFFFF", MotifColor{255, 255, 255}},
        {"#000000", MotifColor{0, 0, 0}},
        {"#c9423a", MotifColor{0xC9, 0x42, 0x3A}},
        {"#+12345", MotifColor{1, 35, 69}},
        {"#-00000", MotifColor{0, 0, 0}},
        {"#-00001", std::nullopt},
        {"#FFF", std::nullopt},
        {"FFFFFF", std::nullopt},
        {"#FFFFFFFF", std::nullopt},
        {"#FFFFFG", std::nullopt},
        {"#12 456", std::nullopt},
        {"#ééé", std::nullopt},  // seven bytes, not hexadecimal
    };
    for (const auto& [text, color] : cases) EXPECT_EQ(MotifColor::fromHex(text), color) << text;
    EXPECT_EQ(MotifColor::fromHex("#c9423a")->hex(), "#C9423A");
}

TEST(MotifColorTest, MixRoundsHalvesAwayFromZero) {
    const MotifColor a{10, 200, 0}, b{11, 100, 255};
    EXPECT_EQ(MotifColor::mix(a, 50, b), (MotifColor{11, 150, 128}));
    EXPECT_EQ(MotifColor::mix(a, 100, b), a);
    EXPECT_EQ(MotifColor::mix(a, 0, b), b);
}

const MotifStep A{1, 0, 0, 0}, B{2, 1, 0, 0};

TEST(MotifAnimationTest, StepsLoopThenRestForTheIdleTime) {
    const MotifAnimation animation{"hop", {A, B}, 100, 2, 300, std::nullopt};
    EXPECT_EQ(animation.playMs(), 400);
    EXPECT_EQ(animation.cycleMs(), 700);
    const std::vector<std::pair<std::int64_t, MotifStep>> shown = {
        {-1, MotifStep::rest()},  {0, A},   {100, B}, {200, A}, {399, B}, {400, MotifStep::rest()},
        {699, MotifStep::rest()}, {700, A},
    };
    for (const auto& [t, step] : shown) EXPECT_EQ(animation.step(t), step) << t;
    const std::vector<std::pair<std::int64_t, std::int64_t>> changes = {{-5, 0},    {0, 100},   {350, 400},
                                                                        {400, 700}, {650, 700}, {700, 800}};
    for (const auto& [t, next] : changes) EXPECT_EQ(animation.nextChange(t), next) << t;

    const MotifAnimation busy{"hop", {A, B}, 100, 2, 0, std::nullopt};
    EXPECT_EQ(busy.step(400), A);
    EXPECT_EQ(busy.nextChange(350), 400);
    EXPECT_EQ((MotifAnimation{"x", {}, 100, 1, 0, {}}).nextChange(5), MotifAnimation::never);
}

TEST(MotifReactionTest, PlaysOnceAndEnds) {
    MotifReaction reaction{"hop", {A, B}, 100, 1, std::nullopt};
    EXPECT_EQ(reaction.step(0), A);
    EXPECT_EQ(reaction.step(99), A);
    EXPECT_EQ(reaction.step(100), B);
    EXPECT_EQ(reaction.step(200), std::nullopt);
    EXPECT_EQ(reaction.step(-1), std::nullopt);
    EXPECT_EQ(reaction.played(), (std::vector<MotifStep>{A, B}));
    reaction.repeatCount = 3;
    EXPECT_EQ(reaction.played().size(), 6u);
    EXPECT_EQ(reaction.playMs(), 600);
}

TEST(MotifFrameTest, EdgesAreKnotsBesideTheOutsideOrAnEmptyKnot) {
    MotifFrame solid{3, 3, std::vector<MotifLetter>(9, "a")};
    for (std::int64_t y = 0; y < 3; ++y)
        for (std::int64_t x = 0; x < 3; ++x) EXPECT_EQ(solid.isEdge(x, y), !(x == 1 && y == 1)) << x << "," << y;
    MotifFrame ring = solid;
    ring.keys[4] = "";
    for (std::int64_t y = 0; y < 3; ++y)
        for (std::int64_t x = 0; x < 3; ++x) EXPECT_EQ(ring.isEdge(x, y), !(x == 1 && y == 1)) << x << "," << y;
    EXPECT_TRUE(solid.isEdge(5, 1));
}

TEST(MotifThemeTest, EdgeFallsBackToFillThenToTheName) {
    const MotifTheme theme{{{"a", "fa"}, {"b", "fb"}}, {{"a", "ea"}}};
    EXPECT_EQ(theme.ref("a", true), "ea");
    EXPECT_EQ(theme.ref("a", false), "fa");
    EXPECT_EQ(theme.ref("b", true), "fb");
    EXPECT_EQ(theme.ref("c", true), "c");
}

TEST(MotifTest, AnimationOfAKindIsTheFirst) {
    Motif motif;
    motif.animations = {{"hop", {A}, 100, 1, 0, {}}, {"hop", {B}, 100, 1, 0, {}}};
    ASSERT_NE(motif.animation("hop"), nullptr);
    EXPECT_EQ(motif.animation("hop")->steps.front(), A);
    EXPECT_EQ(motif.animation("walk-across"), nullptr);
}

}  // namespace
}  // namespace orvan
