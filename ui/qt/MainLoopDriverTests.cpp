#include "ui/qt/MainLoopDriver.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// Work that hints an answer is moments away keeps the drain watching for it: the answer posted from another
// thread runs in the same drain, before Qt's loop would sleep.
TEST(MainLoopDriverTest, AnAnswerHintedToBeMomentsAwayRunsInTheDrainThatWaitsForIt) {
    ManualClock clock;
    RunLoop loop(clock);
    MainLoopDriver driver(loop);
    std::thread other;
    bool answered = false;
    loop.post([&] {
        loop.expectWorkWithin(std::chrono::minutes(1));
        other = std::thread([&] {
            loop.post([&] {
                answered = true;
                loop.stop();  // ends the watch, which would otherwise last out its window
            });
        });
    });
    deliverPostedEvents();
    other.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(driver.drains(), 1);
}

// Answers that keep coming while the hint lasts are taken in slices: the drain returns to Qt's loop, so its
// input and paints are not held for as long as a burst of requests lasts.
TEST(MainLoopDriverTest, AnEndlessRunOfHintedAnswersStillLetsQtsEventsIn) {
    ManualClock clock;
    RunLoop loop(clock);
    MainLoopDriver driver(loop);
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::atomic<int> answers{0};
    std::thread feeder([&] {
        // Answers for 5 s, or until the test has seen the drain return.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!stop && std::chrono::steady_clock::now() < deadline) {
            loop.expectWorkWithin(std::chrono::seconds(2));
            loop.post([&] { ++answers; });
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        ended = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answers == 0 && std::chrono::steady_clock::now() < deadline) deliverPostedEvents();
    const bool returnedDuringTheRun = !ended;  // a drain came back to Qt while the answers still came
    stop = true;
    feeder.join();
    EXPECT_TRUE(returnedDuringTheRun);
    EXPECT_GT(answers.load(), 0);
    loop.stop();  // ends the watch of a drain still pending
    deliverPostedEvents();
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
