/*
 * These tests drive the reaction state by hand, passing times and tokens as a caller would, and
 * check which play comes back. A state is carried through each test, so the order of calls
 * matters: an entry index or token depends on all the calls before it. The clock test feeds fixed
 * instants and checks the rounding.
 */
#include <gtest/gtest.h>

#include "art/book/WovenReactions.h"

namespace orvan {
namespace {

// The steps are all alike and run through once, so the length is simply steps times stepMs: 2
// times 100 is 200 ms.
MotifReaction reaction(std::string name, std::int64_t steps, std::int64_t stepMs, std::optional<MotifStep> still = {}) {
    return {std::move(name), std::vector<MotifStep>(static_cast<std::size_t>(steps), MotifStep{1, 0, -1, 0}), stepMs, 1,
            still};
}

// Only c1 has a still pose, so under reduced motion the first click shows nothing and the second
// does.
const MotifReactions reactions{{reaction("h0", 2, 100), reaction("h1", 2, 100), reaction("h2", 2, 100)},
                               {reaction("c0", 3, 100), reaction("c1", 1, 50, MotifStep{1, 0, 0, 0})}};

TEST(WovenReactionStateTest, HoversCoolDownAndCycleThroughTheList) {
    WovenReactionState state;
    auto play = state.hover(reactions, 0, false);
    ASSERT_TRUE(play);
    EXPECT_EQ(play->token, 1);
    EXPECT_EQ(play->durationMs(), 200);
    EXPECT_EQ(state.hover(reactions, 5, false), std::nullopt);  // busy
    // The end frees the figure, but the cooldown runs from the start of the hover at 0, so 1.0 is
    // still too early.
    EXPECT_EQ(state.ended(play->token, reactions, 0.2, false), std::nullopt);
    EXPECT_EQ(state.hover(reactions, 1.0, false), std::nullopt);  // within the cooldown
    // Had the refused hover moved this time, the one at 1.5 below would be refused too.
    EXPECT_EQ(state.lastHover, 0);
    std::vector<std::int64_t> entries;
    // Six hovers, at 1.5 to 9, each exactly one cooldown after the last, which is just enough.
    // Entry 0 was used above, so the cycle goes on from 1.
    for (double t = 1.5; t < 10; t += 1.5) {
        auto next = state.hover(reactions, t, false);
        ASSERT_TRUE(next) << t;
        entries.push_back(next->index);
        state.ended(next->token, reactions, t, false);
    }
    EXPECT_EQ(entries, (std::vector<std::int64_t>{1, 2, 0, 1, 2, 0}));
}

TEST(WovenReactionStateTest, ClicksQueueOneAndCutHoversShort) {
    WovenReactionState state;
    const auto hover = state.hover(reactions, 0, false);
    const auto click = state.click(reactions, 0, false);
    ASSERT_TRUE(click);
    EXPECT_EQ(click->index, 0);
    // The click took the figure over with token 2, so the end of token 1 has no effect.
    EXPECT_EQ(state.ended(hover->token, reactions, 0, false), std::nullopt);  // the replaced hover
    EXPECT_EQ(state.playing, click);
    // Three clicks during a click return nothing and leave a single one queued.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(state.click(reactions, 0, false), std::nullopt);
    EXPECT_TRUE(state.queued);
    const auto next = state.ended(click->token, reactions, 0, false);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->index, 1);
    EXPECT_FALSE(state.queued);
    // Token 2 has already ended and token 3 is playing, so a repeated report changes nothing.
    EXPECT_EQ(state.ended(click->token, reactions, 0, false), std::nullopt);
    EXPECT_EQ(state.ended(next->token, reactions, 0, false), std::nullopt);
    EXPECT_EQ(state.playing, std::nullopt);
}

TEST(WovenReactionStateTest, ReducedPlaysShowTheStillPoseOrNothing) {
    WovenReactionState state;
    const auto noPose = state.click(reactions, 0, true);
    ASSERT_TRUE(noPose);
    EXPECT_EQ(noPose->durationMs(), 0);
    EXPECT_EQ(noPose->pose(), std::nullopt);
    EXPECT_EQ(state.playing, std::nullopt);  // returned, but the figure stays idle
    // The click without a pose still moved the list on, so this one gets c1.
    const auto pose = state.click(reactions, 0, true);
    EXPECT_EQ(pose->durationMs(), WovenReactionPlay::stillMs);
    EXPECT_EQ(pose->pose(), (MotifStep{1, 0, 0, 0}));
    WovenReactionState untouched;
    EXPECT_EQ(untouched.hover(MotifReactions::none(), 0, false), std::nullopt);
    EXPECT_EQ(untouched.click(MotifReactions::none(), 0, false), std::nullopt);
    // Empty lists return before any counter, token or time is touched.
    EXPECT_EQ(untouched, WovenReactionState());
    MotifReaction twice = reaction("r", 3, 120);
    twice.repeatCount = 2;
    // 3 steps of 120 ms, played twice.
    EXPECT_EQ((WovenReactionPlay{WovenReactionKind::hover, 0, twice, false, 1}).durationMs(), 720);
}

TEST(WovenCaravanClockTest, ElapsedMilliseconds) {
    const WovenCaravanClock::Instant now{std::chrono::seconds(100)};
    // 2500.4 ms of walking count as 2500; an origin 0.4 ms in the future counts as -1.
    EXPECT_EQ(WovenCaravanClock::walking(now - std::chrono::microseconds(2'500'400)).elapsedMs(now), 2500);
    EXPECT_EQ(WovenCaravanClock::walking(now + std::chrono::microseconds(400)).elapsedMs(now), -1);
    EXPECT_EQ(WovenCaravanClock::paused(1200).elapsedMs(now), 1200);
    EXPECT_EQ(WovenCaravanClock::still().elapsedMs(now), std::nullopt);
    EXPECT_EQ(parseWovenReactionKind("click"), WovenReactionKind::click);
    EXPECT_EQ(parseWovenReactionKind("tap"), std::nullopt);
}

}  // namespace
}  // namespace orvan
