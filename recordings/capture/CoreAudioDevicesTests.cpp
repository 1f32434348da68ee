/*
 * Puts extra devices into a simulated server, compares each answer of CoreAudioDevices with them,
 * then changes the server step by step. The order matters, because each change stays in force for
 * the checks after it. "microphone" and "speakers" are there without being added.
 */
#include "recordings/capture/CoreAudioDevices.h"

#include <gtest/gtest.h>

#include "os/audio/SimulatedAudioServer.h"
#include "recordings/capture/AudioSource.h"

namespace orvan {
namespace {

TEST(CoreAudioDevicesTest, InputsLeaveOutMonitorsAndNamelessSources) {
    SimulatedAudioServer server;
    server.addSource({"usb", "USB Headset", 44100, 1, false, ""});
    server.addSource({"odd", "", 48000, 1, false, ""});
    // Neither this sink nor a monitor of it may appear among the inputs below.
    server.addSink("hdmi", 48000, 2, "HDMI");
    const CoreAudioDevices devices(server);
    EXPECT_EQ(devices.inputs(),
              (std::vector<CoreAudioDevices::Input>{{"microphone", "Microphone"}, {"usb", "USB Headset"}}));
    EXPECT_EQ(devices.defaultInput(), "microphone");
    EXPECT_EQ(devices.defaultOutput(), "speakers");
    EXPECT_EQ(devices.name("usb"), "USB Headset");
    EXPECT_FALSE(devices.name("odd"));
    EXPECT_EQ(devices.uid("odd"), "odd");
    EXPECT_FALSE(devices.uid("gone"));
    EXPECT_EQ(devices.format("usb"), (AudioFormat{44100, 1}));
    server.setSourceFormat("usb", 44100, 0);
    EXPECT_FALSE(devices.format("usb"));  // no channels: nothing to record
    server.setDefaultSource(std::nullopt);
    EXPECT_FALSE(devices.defaultInput());
    // Having no default source is no failure here; only the lost connection below makes this call
    // throw.
    EXPECT_NO_THROW(devices.ownProcessObject());
    server.setConnected(false);
    EXPECT_TRUE(devices.inputs().empty());
    try {
        devices.ownProcessObject();
        // Reached only when nothing was thrown, so a silent return fails the test.
        FAIL();
    } catch (const CaptureError& e) {
        EXPECT_EQ(e, CaptureError::coreAudio("process object", audioerror::connectionRefused));
    }
}

}  // namespace
}  // namespace orvan
