/*
 * Checks the panel's small rules with plain values: a fake key state that records which keys were
 * asked, a table of focus cases, and a ticket counter taken across its wrap.
 */
#include "launcher/foundation/LauncherRules.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

namespace orvan {
namespace {

TEST(ConfirmKeyReleaseTest, WaitsWhileReturnOrEnterIsHeldUpToTheLimit) {
    std::vector<std::uint16_t> asked;
    // Makes a key-state function for the given held keys. The set is captured by copy because the
    // parameter is gone once `held` returns; the log is shared by reference.
    auto held = [&](std::set<std::uint16_t> keys) {
        return [&asked, keys](std::uint16_t key) {
            asked.push_back(key);
            return keys.count(key) > 0;
        };
    };
    EXPECT_FALSE(ConfirmKeyRelease::waiting(held({36, 76}), 1.0, ConfirmKeyRelease::limit));
    EXPECT_FALSE(ConfirmKeyRelease::waiting(held({36}), 1.5, 1.0));
    EXPECT_TRUE(asked.empty());  // at the limit the keys are not asked

    EXPECT_TRUE(ConfirmKeyRelease::waiting(held({36}), 0.5, 1.0));
    EXPECT_EQ(asked, (std::vector<std::uint16_t>{36}));  // Enter is asked only when Return is up
    // The log gathers over all calls, so it is emptied before the next exact comparison.
    asked.clear();
    EXPECT_TRUE(ConfirmKeyRelease::waiting(held({76}), 0.5, 1.0));
    EXPECT_EQ(asked, (std::vector<std::uint16_t>{36, 76}));
    EXPECT_FALSE(ConfirmKeyRelease::waiting(held({}), 0.0, 1.0));
    // NaN < 1.0 is false, so the wait ends although Return is held.
    EXPECT_FALSE(ConfirmKeyRelease::waiting(held({36}), std::numeric_limits<double>::quiet_NaN(), 1.0));

    EXPECT_EQ(ConfirmKeyRelease::keys, (std::array<std::uint16_t, 2>{36, 76}));
    EXPECT_EQ(ConfirmKeyRelease::poll, 0.01);
}

TEST(FocusRestoreTest, PlanTable) {
    using Plan = FocusRestore::Plan;
    struct Case {
        bool sameElement;
        std::optional<bool> sameSelection;
        bool hasSelection;
        Plan expected;
    };
    // A moved focus restores any recorded selection, whatever `sameSelection` says; with the focus
    // unchanged, only a selection known to differ is restored.
    const std::vector<Case> cases = {
        {true, false, true, Plan{false, true}},          {true, true, true, Plan{false, false}},
        {true, std::nullopt, true, Plan{false, false}},  {true, false, false, Plan::nothing},
        {true, std::nullopt, false, Plan::nothing},      {false, true, true, Plan::everything},
        {false, std::nullopt, true, Plan::everything},   {false, false, false, Plan{true, false}},
        {false, std::nullopt, false, Plan{true, false}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Adds the row number to a failure message.
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        EXPECT_EQ(FocusRestore::plan(c.sameElement, c.sameSelection, c.hasSelection), c.expected);
    }
}

TEST(InteractionEpochTest, OnlyTheCurrentTicketIsAccepted) {
    InteractionEpoch epoch;
    EXPECT_TRUE(epoch.accepts(0));
    epoch.advance();
    EXPECT_FALSE(epoch.accepts(0));
    EXPECT_TRUE(epoch.accepts(1));

    // Unsigned overflow is defined: the largest ticket plus one is 0, and counting goes on from
    // there.
    epoch.ticket = std::numeric_limits<std::uint64_t>::max();
    epoch.advance();
    EXPECT_TRUE(epoch.accepts(0));
}

}  // namespace
}  // namespace orvan
