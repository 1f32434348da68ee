/*
 * Checks how the four inputs combine into the gate's two flags, and that motion needs both.
 */
#include <gtest/gtest.h>

#include "art/book/WovenGate.h"

namespace orvan {
namespace {

TEST(WovenGateTest, MotionNeedsTheFlagWithoutReducedMotionAndAShownActiveWindow) {
    // reduce motion, woven motion, window visible, inactive → animated, running
    const std::vector<std::tuple<bool, bool, bool, bool, WovenGate>> cases = {
        {false, true, true, false, {true, true}},  {false, false, true, false, {false, true}},
        {true, true, true, false, {false, true}},  {true, false, true, false, {false, true}},
        {false, true, true, true, {true, false}},  {false, true, false, false, {true, false}},
        {false, true, false, true, {true, false}},
    };
    // The two halves are independent: reduced motion clears `animated` but leaves `running` set,
    // and a hidden or inactive window does the reverse. The inputs are printed in table order on
    // failure.
    for (const auto& [reduce, allowed, visible, inactive, gate] : cases) {
        EXPECT_EQ(WovenGate::of(reduce, allowed, visible, inactive), gate) << reduce << allowed << visible << inactive;
    }
    EXPECT_TRUE((WovenGate{true, true}).moving());
    EXPECT_FALSE((WovenGate{true, false}).moving());
}

}  // namespace
}  // namespace orvan
