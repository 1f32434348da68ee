#include "os/permissions/Permissions.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"

namespace orvan {
namespace {

using testing::ScopedEnv;

TEST(PermissionsProbeTest, SyntheticInputAndScreenReadingFollowTheXDisplay) {
    auto probe = makeSystemPermissionsProbe();
    {
        ScopedEnv noDisplay("DISPLAY", nullptr);
        EXPECT_FALSE(probe->accessibilityTrusted());
        EXPECT_FALSE(probe->screenCaptureGranted());
    }
    if (!testing::ChildProcess::onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    testing::ChildProcess xvfb({"Xvfb", "-displayfd", "1", "-nolisten", "tcp"});
    const auto number = xvfb.readLine();
    ASSERT_TRUE(number.has_value()) << "Xvfb did not start";
    const std::string display = ":" + *number;
    ScopedEnv withDisplay("DISPLAY", display.c_str());
    EXPECT_TRUE(probe->accessibilityTrusted());  // Xvfb offers XTEST
    EXPECT_TRUE(probe->screenCaptureGranted());
    ScopedEnv noServer("DISPLAY", ":987654");
    EXPECT_FALSE(probe->accessibilityTrusted());
}

}  // namespace
}  // namespace orvan
