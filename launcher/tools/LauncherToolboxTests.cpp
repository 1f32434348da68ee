#include "launcher/tools/LauncherToolbox.h"

#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/panel/LauncherNeighbours.h"
#include "launcher/tools/BackgroundCapture.h"
#include "launcher/tools/CalculatorModel.h"
#include "launcher/tools/FrontAppReaders.h"
#include "launcher/tools/testdata/FakeToolHost.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/SimulatedPasteboard.h"

namespace orvan {
namespace {

TEST(LauncherToolboxTest, ToolsActAsSignedOutUntilTheLauncherIsAttached) {
    ManualClock clock;
    RunLoop loop{clock};
    SimulatedPasteboard pasteboard;
    auto defaults = UserDefaults::inMemory();
    NoFrontAppReaders readers;
    LauncherToolbox toolbox(
        {.loop = &loop, .pasteboard = &pasteboard, .defaults = defaults.get(), .readers = &readers});
    LauncherNeighbours neighbours;
    toolbox.fill(neighbours);
    EXPECT_EQ(neighbours.calculator, &toolbox.calculator());
    EXPECT_EQ(neighbours.capture, &toolbox.capture());

    toolbox.calculator().press("7");
    toolbox.calculator().insertResult(false);
    EXPECT_FALSE(pasteboard.string().has_value());

    testing::FakeToolHost launcher;
    toolbox.attach(&launcher);
    int ticks = 0;
    auto subscription = toolbox.host().observeSessionTick([&] { ++ticks; });
    launcher.tick.notify();
    EXPECT_EQ(ticks, 1);
    toolbox.calculator().insertResult(true);
    ASSERT_EQ(launcher.inserted.size(), 1u);
    EXPECT_EQ(launcher.inserted[0].first, "7");

    toolbox.attach(nullptr);
    launcher.tick.notify();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(toolbox.host().requireSignIn());
}

}  // namespace
}  // namespace orvan
