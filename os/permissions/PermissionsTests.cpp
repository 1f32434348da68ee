#include "os/permissions/Permissions.h"

#include <gtest/gtest.h>

#include <string>

#include "os/audio/SimulatedAudioServer.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScopedEnv.h"

namespace orvan {
namespace {

using testing::ScopedEnv;

TEST(PermissionsProbeTest, SyntheticInputAndScreenReadingFollowTheXDisplay) {
    auto probe = makeSystemPermissionsProbe(nullptr);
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

TEST(PermissionsProbeTest, RecordingAnswersComeFromTheSoundServerAndAreNeverDenied) {
    auto audio = std::make_shared<SimulatedAudioServer>();
    auto probe = makeSystemPermissionsProbe(audio);
    EXPECT_EQ(probe->microphone(), MicrophoneStatus::authorized);
    EXPECT_EQ(probe->systemAudio(), SystemAudioPermission::granted);
    audio->removeSource("microphone");  // only the speakers' monitor is left
    EXPECT_EQ(probe->microphone(), MicrophoneStatus::notDetermined);
    audio->setDefaultSink("gone");
    EXPECT_EQ(probe->systemAudio(), SystemAudioPermission::unknown);
    audio->setConnected(false);
    EXPECT_EQ(probe->microphone(), MicrophoneStatus::notDetermined);
    EXPECT_EQ(probe->systemAudio(), SystemAudioPermission::unknown);
    EXPECT_EQ(makeSystemPermissionsProbe(nullptr)->systemAudio(), SystemAudioPermission::unknown);
}

}  // namespace
}  // namespace orvan
