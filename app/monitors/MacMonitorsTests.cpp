/*
 * Tests the monitors and the sleep and wake handlers on a manual clock, so waits of seconds or
 * minutes take no real time. One fake plays both the sign-in state and the account's connections
 * and records the calls as strings. Events go in through the simulated path, send() or the
 * handlers, the loop runs what they posted, and take() gives the calls made since the last take,
 * in order.
 */
#include "app/monitors/MacMonitors.h"

#include <gtest/gtest.h>

#include "tests/support/app/FakeLaunchServices.h"
#include "base/async/Clock.h"
#include "base/async/Sleep.h"

#include <algorithm>

namespace orvan {
namespace {

using Calls = std::vector<std::string>;

struct MonitorsFixture {
    ManualClock clock;
    RunLoop loop{clock};
    SimulatedNetworkPath path;
    SimulatedFreeSpace space;
    FakeLaunchServices fake;
    double delay = 6.0;
    MacMonitors monitors{loop, path, space, "/home/someone", fake, fake};
    // The lambda reads the delay when it is drawn, so a test can change it after the fixture is
    // built.
    SleepWakeHandlers handlers{loop, monitors, fake, fake, [this] { return delay; }};

    // Runs what is still posted while the members it refers to exist.
    ~MonitorsFixture() { loop.runUntilIdle(); }
};

TEST(MacMonitorsTest, ComingBackOnlineWhileAwakeAndSignedInRestartsThePersonStream) {
    struct Case {
        const char* name;
        bool signedIn;
        bool clipboardSync;
        bool asleep;
        Calls expected;
    };
    // In each case the path goes offline and comes back. The restart needs a signed-in, awake
    // machine; the two clipboard calls also need the sync turned on.
    const Case cases[] = {
        {"signed in",
         true,
         true,
         false,
         {"person.stop", "person.start", "cloudClipboard.refresh", "cloudClipboard.sendPending"}},
        {"clipboard sync off", true, false, false, {"person.stop", "person.start"}},
        {"signed out", false, true, false, {}},
        {"asleep", true, true, true, {}},
    };
    for (const Case& c : cases) {
        MonitorsFixture f;
        f.fake.isSignedIn = c.signedIn;
        f.fake.clipboardSyncEnabled = c.clipboardSync;
        f.monitors.startMonitors();
        f.loop.runUntilIdle();
        if (c.asleep) f.monitors.send(MonitorEvent::sleep());
        f.path.report(false, false);
        f.loop.runUntilIdle();
        EXPECT_FALSE(f.monitors.conditions().online) << c.name;
        // Going offline makes no call by itself; only the return does.
        EXPECT_TRUE(f.fake.take().empty()) << c.name;
        f.path.report(true, true);
        f.loop.runUntilIdle();
        EXPECT_TRUE(f.monitors.conditions().expensive) << c.name;
        EXPECT_EQ(f.fake.take(), c.expected) << c.name;
        // Already online and awake: nothing more.
        f.path.report(true, false);
        f.loop.runUntilIdle();
        EXPECT_TRUE(f.fake.take().empty()) << c.name;
    }
}

// A restart by the monitors would come at once, and a second one would follow after the wake
// handler's delay.
TEST(MacMonitorsTest, WakeNeverTriggersTheMonitorsRestart) {
    MonitorsFixture f;
    f.monitors.send(MonitorEvent::sleep());
    f.monitors.send(MonitorEvent::wake());  // online and awake again, but the wake handler restarts
    EXPECT_FALSE(f.monitors.conditions().asleep);
    EXPECT_TRUE(f.fake.take().empty());
}

TEST(MacMonitorsTest, FreeSpaceIsReadAtOnceThenEvery600SecondsOfContinuousTime) {
    MonitorsFixture f;
    f.space.value = 0;
    f.monitors.startMonitors();
    f.loop.runUntilIdle();
    EXPECT_EQ(f.space.reads, 1);
    EXPECT_EQ(f.monitors.conditions().freeBytes, 0);  // a reading of 0 bytes is sent
    f.space.value = std::nullopt;                     // unreadable: nothing sent
    // One second short of the interval nothing is read; the next second brings the second reading.
    f.loop.advance(std::chrono::seconds(599));
    EXPECT_EQ(f.space.reads, 1);
    f.loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(f.space.reads, 2);
    // A failed reading leaves the last known value in place.
    EXPECT_EQ(f.monitors.conditions().freeBytes, 0);
    f.space.value = 42;
    f.clock.sleepSystem(std::chrono::seconds(600));  // the machine slept: continuous time still counts
    f.loop.runUntilIdle();
    EXPECT_EQ(f.space.reads, 3);
    EXPECT_EQ(f.monitors.conditions().freeBytes, 42);
}

TEST(SleepWakeHandlersTest, SleepPausesTheConnectionsAndWakeRestartsThemAfterTheDelay) {
    MonitorsFixture f;
    f.handlers.handleSleep();
    f.loop.runUntilIdle();
    EXPECT_TRUE(f.monitors.conditions().asleep);
    // The account's flag is set by a posted call, so it comes after the person stream has stopped.
    EXPECT_EQ(f.fake.take(), (Calls{"gateway.sleep", "person.stop", "account.sleep"}));

    f.delay = 5.5;
    f.handlers.handleWake();
    f.loop.runUntilIdle();
    EXPECT_FALSE(f.monitors.conditions().asleep);
    EXPECT_EQ(f.fake.take(), (Calls{"gateway.wake", "account.wake"}));
    // The drawn 5.5 s is 5500 ms: nothing happens at 5499, and everything one millisecond later.
    f.loop.advance(std::chrono::milliseconds(5499));
    EXPECT_TRUE(f.fake.take().empty());
    f.loop.advance(std::chrono::milliseconds(1));
    // The folder wake is posted before the other steps yet comes last: the reload ends without
    // waiting, so the loop gets its turn only when the handler is done.
    EXPECT_EQ(f.fake.take(), (Calls{"events.connect", "activity.refresh", "activity.refreshed", "person.start",
                                    "cloudClipboard.refresh", "folders.wake"}));
}

TEST(SleepWakeHandlersTest, TheActivityReloadIsAwaitedBeforeThePersonStreamStarts) {
    MonitorsFixture f;
    f.fake.activityWait = [&f]() -> Task<void> { return sleepFor(f.clock, std::chrono::seconds(1)); };
    f.handlers.handleWake();
    // The fixture's delay is 6 s, so the reload starts at 6 s and, taking 1 s, ends at 7 s.
    f.loop.advance(std::chrono::seconds(6));
    Calls calls = f.fake.take();
    // While the reload waits, the loop runs the posted folder wake, this time ahead of the person
    // stream.
    EXPECT_EQ(calls.back(), "folders.wake");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "person.start"), 0);
    f.loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(f.fake.take(), (Calls{"activity.refreshed", "person.start", "cloudClipboard.refresh"}));
}

TEST(SleepWakeHandlersTest, SignedOutAtWakeOnlyMarksTheGatewayAndAccountAwake) {
    MonitorsFixture f;
    f.fake.isSignedIn = false;
    f.delay = 7.0;
    f.handlers.handleWake();
    // Eight seconds is past the 7 s delay, so the missing calls are due to the sign-in check and
    // not to a wait still under way.
    f.loop.advance(std::chrono::seconds(8));
    EXPECT_EQ(f.fake.take(), (Calls{"gateway.wake", "account.wake"}));
}

}  // namespace
}  // namespace orvan
