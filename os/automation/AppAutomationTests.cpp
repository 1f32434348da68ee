/*
 * Checks that the desktop automation refuses everything: no app is running, a status request says
 * not installed, and a script gives no result.
 */
#include "os/automation/AppAutomation.h"

#include <gtest/gtest.h>

#include "base/async/RunLoop.h"

namespace orvan {
namespace {

TEST(AppAutomation, TheDesktopScriptsNoApplication) {
    const auto automation = makeSystemAppAutomation();
    RunLoop loop;
    EXPECT_FALSE(automation->isRunning("com.apple.finder"));
    EXPECT_EQ(loop.runUntilDone(automation->status("com.apple.mail", false)), AutomationStatus::notInstalled);
    EXPECT_EQ(loop.runUntilDone(automation->run("return 1")), std::nullopt);
}

}  // namespace
}  // namespace orvan
