#include "ui/qt/MainLoopDriver.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "base/Error.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/log/LogCapture.h"

namespace orvan::ui {
namespace {

void deliverPostedEvents() { QCoreApplication::sendPostedEvents(); }

TEST(MainLoopDriverTest, PostsFromAnyThreadRunOnQtsLoopWithOneDrainPerBurst) {
    ManualClock clock;
    RunLoop loop(clock);
    std::vector<int> ran;
    loop.post([&] { ran.push_back(0); });  // queued before the driver exists
    MainLoopDriver driver(loop);
    std::thread other([&] {
        for (int i = 1; i <= 3; ++i) loop.post([&ran, i] { ran.push_back(i); });
    });
    other.join();
    EXPECT_TRUE(ran.empty());  // nothing runs until Qt delivers the event
    deliverPostedEvents();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(driver.drains(), 1);
    deliverPostedEvents();
    EXPECT_EQ(driver.drains(), 1);  // idle: no event, no drain
}

TEST(MainLoopDriverTest, TimerThatFallsDueWakesQtAndWorkSeesTheLoopAsCurrent) {
    ManualClock clock;
    RunLoop loop(clock);
    MainLoopDriver driver(loop);
    bool fired = false;
    bool current = false;
    loop.postAfter(std::chrono::seconds(600), [&] {
        fired = true;
        current = loop.isCurrent();
    });
    deliverPostedEvents();
    EXPECT_FALSE(fired);
    clock.advance(std::chrono::seconds(600));
    deliverPostedEvents();
    EXPECT_TRUE(fired);
    EXPECT_TRUE(current);
}

TEST(MainLoopDriverTest, FailingWorkIsLoggedAndTheRestStillRuns) {
    ManualClock clock;
    RunLoop loop(clock);
    MainLoopDriver driver(loop);
    ScopedLogCapture logs;
    bool after = false;
    loop.post([] { throw Error("boom"); });
    loop.post([&] { after = true; });
    deliverPostedEvents();
    deliverPostedEvents();
    EXPECT_TRUE(after);
    EXPECT_TRUE(logs->containsText("boom"));
}

TEST(MainLoopDriverTest, LoopOutlivesItsDriver) {
    ManualClock clock;
    RunLoop loop(clock);
    { MainLoopDriver driver(loop); }
    bool ran = false;
    loop.post([&] { ran = true; });  // wakes nobody, and does not crash
    deliverPostedEvents();
    EXPECT_FALSE(ran);
    loop.runUntilIdle();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace orvan::ui
