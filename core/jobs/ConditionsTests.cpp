/*
 * Feeds events through apply() and checks which waiting reason wins and that each event leaves
 * unrelated fields alone. Each test carries one value through all its steps, so later expectations
 * depend on earlier events.
 */
#include "core/jobs/Conditions.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(ConditionsTests, NetworkWaitFollowsSleepFirstUnlockAndNetwork) {
    Conditions c;
    EXPECT_EQ(c.networkWait(), std::nullopt);
    // Before any disk event the free space is the largest value, so it cannot fall below the
    // low-disk threshold.
    EXPECT_EQ(c.freeBytes, INT64_MAX);

    c.apply(MonitorEvent::network(false, false));
    c.apply(MonitorEvent::sleep());
    EXPECT_EQ(c.networkWait(), "sleep");  // sleep wins even offline
    c.apply(MonitorEvent::wake());
    EXPECT_EQ(c.networkWait(), "network");
    // An expensive connection is recorded but does not hold network work back.
    c.apply(MonitorEvent::network(true, true));
    EXPECT_TRUE(c.expensive);
    EXPECT_EQ(c.networkWait(), std::nullopt);
    c.apply(MonitorEvent::protectedData(false));
    EXPECT_EQ(c.networkWait(), "first_unlock");
    c.apply(MonitorEvent::sleep());
    EXPECT_EQ(c.networkWait(), "sleep");
}

TEST(ConditionsTests, EventsChangeOnlyTheirOwnField) {
    Conditions c;
    c.apply(MonitorEvent::network(false, false));
    // Taken while offline, so an event that wrongly reset the value to its defaults would show.
    const Conditions before = c;
    for (const auto& e :
         {MonitorEvent::signedIn(AccountKey{"iss", "sub"}), MonitorEvent::signedOut(), MonitorEvent::launched()}) {
        c.apply(e);
        EXPECT_EQ(c, before);
    }
    c.apply(MonitorEvent::disk(0));
    EXPECT_EQ(c.freeBytes, 0);
    EXPECT_EQ(c.networkWait(), "network");
    // Putting the one changed field back lets whole-value equality prove that no other field
    // moved.
    c.freeBytes = before.freeBytes;
    EXPECT_EQ(c, before);

    c.apply(MonitorEvent::willQuit());
    EXPECT_TRUE(c.quitting);
    c.quitting = false;
    EXPECT_EQ(c, before);
    EXPECT_EQ(Conditions::lowDiskWarning, 10'000'000'000);

    EXPECT_EQ(MonitorEvent::signedIn(AccountKey{"a", "b"}), MonitorEvent::signedIn(AccountKey{"a", "b"}));
    EXPECT_NE(MonitorEvent::signedIn(AccountKey{"a", "b"}), MonitorEvent::signedIn(AccountKey{"a", "c"}));
    // Both structs are empty, so only the variant's alternative tells them apart.
    EXPECT_NE(MonitorEvent::sleep(), MonitorEvent::wake());
}

}  // namespace
}  // namespace orvan
