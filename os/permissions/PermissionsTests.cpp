#include "os/permissions/Permissions.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/PrivateXServer.h"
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
    if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    testing::PrivateXServer xvfb;
    ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
    const std::string display = xvfb.display();
    ScopedEnv withDisplay("DISPLAY", display.c_str());
    EXPECT_TRUE(probe->accessibilityTrusted());  // Xvfb offers XTEST
    EXPECT_TRUE(probe->screenCaptureGranted());
    ScopedEnv noServer("DISPLAY", ":987654");
    EXPECT_FALSE(probe->accessibilityTrusted());
}

}  // namespace
}  // namespace orvan
