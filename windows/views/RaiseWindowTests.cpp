/*
 * Runs the raise sequence on real widgets with a run loop driven by hand, so that each test can
 * hide or destroy the window between the first and second pass.
 */
#include "windows/views/RaiseWindow.h"

#include <QWidget>

#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"

namespace orvan {
namespace {

TEST(RaiseWindow, AMinimizedWindowIsRestoredBeforeItIsPlacedAndComesBackShown) {
    ManualClock clock;
    RunLoop loop(clock);
    QWidget window;
    window.resize(300, 200);
    window.showMinimized();
    // Starts true, so the check below also fails if the place callback never runs.
    bool minimizedWhilePlaced = true;
    bringWindowToFront(
        &window,
        [&] {
            minimizedWhilePlaced = window.isMinimized();
            window.move(40, 50);
        },
        loop);
    EXPECT_FALSE(minimizedWhilePlaced);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(window.pos(), QPoint(40, 50));

    // Hidden before the second pass: it stays hidden.
    window.hide();
    loop.runUntilIdle();
    EXPECT_FALSE(window.isVisible());
}

TEST(RaiseWindow, AWindowGoneBeforeTheSecondPassIsLeftAlone) {
    ManualClock clock;
    RunLoop loop(clock);
    auto window = std::make_unique<QWidget>();
    bringWindowToFront(window.get(), {}, loop);
    // The window dies while the second pass is still queued; an empty place callback is passed as
    // well.
    window.reset();
    EXPECT_NO_FATAL_FAILURE(loop.runUntilIdle());
}

}  // namespace
}  // namespace orvan
