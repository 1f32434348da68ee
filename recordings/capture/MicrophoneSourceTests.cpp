/*
 * Runs the microphone source against a scripted sound server and a manually advanced loop. Tests
 * change the server's sources, default, format or connection, let the listeners and the delayed
 * follow run, and then compare the open streams with the samples, rates and events that were
 * collected. Together they cover following, reopening, the follow limit and the reasons a source
 * ends or fails to start.
 */
#include "recordings/capture/MicrophoneSource.h"

#include <gtest/gtest.h>

#include "os/log/LogCapture.h"
#include "tests/support/recordings/SourceTesting.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

struct MicrophoneSourceTest : ::testing::Test, testing::SourceWorld {
    bool allowed = true;

    MicrophoneSourceTest() {
        // The two sources differ in rate, so a test can tell from the rate which one was recorded.
        server.addSource({"usb", "USB Headset", 44100, 2, false, ""});
        server.addSource({"builtin", "Built-in Microphone", 48000, 2, false, ""});
        server.setDefaultSource("builtin");
    }
    std::unique_ptr<MicrophoneSource> make(std::optional<std::string> device = std::nullopt) {
        // `allowed` is read at the moment of the check, so a test can withdraw access while the
        // source runs.
        return std::make_unique<MicrophoneSource>(MicrophoneSource::Options{
            .server = server, .main = loop, .device = std::move(device), .authorized = [this] { return allowed; }});
    }
    // Lets the listeners run and the follow that waits 0.25 s.
    void settle() {
        // The listeners run first and set the timer; 300 ms then carries the clock past its 250
        // ms.
        loop.runUntilIdle();
        loop.advance(300ms);
    }
};

TEST_F(MicrophoneSourceTest, RecordsChannelZeroAtTheSourcesOwnRate) {
    auto mic = make();
    EXPECT_EQ(mic->name(), "Built-in Microphone");
    start(*mic);
    EXPECT_EQ(server.recording(), std::vector<std::string>{"builtin"});
    // Two interleaved stereo frames; the 0.9 values are channel 1 and must not appear.
    server.feed("builtin", std::vector<float>{0.1f, 0.9f, 0.2f, 0.9f});
    EXPECT_EQ(samples, (std::vector<float>{0.1f, 0.2f}));
    EXPECT_EQ(rates, std::vector<double>{48000});
    start(*mic);  // a second start leaves one stream
    EXPECT_EQ(server.recording().size(), 1u);
    mic->stop();
    mic->stop();
    EXPECT_TRUE(server.recording().empty());
    // Nothing is recording now, so the two samples from before stay the only ones.
    server.feed("builtin", std::vector<float>{0.5f, 0.5f});
    EXPECT_EQ(samples.size(), 2u);
}

TEST_F(MicrophoneSourceTest, FollowsTheDefaultAndAPreferredDeviceThatGoesAway) {
    auto mic = make("usb");
    start(*mic);
    EXPECT_EQ(server.recording(), std::vector<std::string>{"usb"});
    // A follow does run, but it chooses "usb" again, finds it open and alive, and returns before
    // touching the stream.
    server.setDefaultSource("microphone");  // the preferred device is still there: nothing to do
    settle();
    EXPECT_TRUE(events.empty());
    server.removeSource("usb");  // unplugged: the default input takes over
    settle();
    EXPECT_EQ(server.recording(), std::vector<std::string>{"microphone"});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], SourceEvent::switched("Microphone"));

    mic->stop();
    auto follower = make();
    events.clear();
    start(*follower);
    // The timer restarts on each change, so the follow sees only the last default and the detour
    // back to "microphone" brings no event.
    server.setDefaultSource("builtin");
    server.setDefaultSource("microphone");
    server.setDefaultSource("builtin");  // three changes within 0.25 s: one follow
    settle();
    EXPECT_EQ(events, std::vector<SourceEvent>{SourceEvent::switched("Built-in Microphone")});
}

TEST_F(MicrophoneSourceTest, ARateChangeReopensAtTheNewRate) {
    ScopedLogCapture logs;
    auto mic = make("builtin");
    start(*mic);
    server.setSourceFormat("builtin", 44100, 2);
    // No time has to pass: a format change reopens directly instead of waiting for the follow
    // timer.
    loop.runUntilIdle();
    EXPECT_TRUE(logs->contains("microphone rate 48000.000000 → 44100.000000 Hz"));
    server.feed("builtin", std::vector<float>{0.3f, 0.0f});
    EXPECT_EQ(rates, std::vector<double>{44100});
    EXPECT_TRUE(events.empty());  // the same device: no switch
}

TEST_F(MicrophoneSourceTest, TheFifthFollowInTenSecondsIsLeftToTheWatchdog) {
    ScopedLogCapture logs;
    auto mic = make();
    start(*mic);
    // Recording starts on "builtin", and each name differs from the one before it, so every step
    // calls for a reopen. Five steps of 0.3 s take 1.5 s, well inside the 10 s span.
    const std::vector<std::string> order{"usb", "microphone", "builtin", "usb", "microphone"};
    for (const std::string& name : order) {
        server.setDefaultSource(name);
        settle();
    }
    // The fifth change sends no event and leaves the fourth device, "usb", recording.
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(server.recording(), std::vector<std::string>{"usb"});
    EXPECT_TRUE(logs->contains("microphone: more than 4 input changes in 10 s, left to the watchdog"));
}

TEST_F(MicrophoneSourceTest, LossesEndTheSourceWithTheirReason) {
    auto mic = make();
    start(*mic);
    allowed = false;
    // Withdrawing access is not noticed by itself; the next follow checks it, and this change
    // brings one about.
    server.setDefaultSource("usb");
    settle();
    EXPECT_EQ(events.back(), SourceEvent::ended(SourceEnd::permissionRevoked));
    EXPECT_TRUE(server.recording().empty());

    allowed = true;
    events.clear();
    // Opens "usb", the default by now: an ended source can be started again without a stop().
    start(*mic);
    // The server is still connected, so having no device to choose means deviceGone; the same loss
    // without a connection is reported as failed further down.
    server.setDefaultSource(std::nullopt);
    settle();
    EXPECT_EQ(events, std::vector<SourceEvent>{SourceEvent::ended(SourceEnd::deviceGone)});

    events.clear();
    server.setDefaultSource("builtin");  // it comes back through the default listener
    settle();
    EXPECT_EQ(server.recording(), std::vector<std::string>{"builtin"});
    server.setConnected(false);  // the sound server is gone
    settle();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), SourceEvent::ended(SourceEnd::failed));
}

TEST_F(MicrophoneSourceTest, StartFailuresLeaveTheSourceStopped) {
    auto mic = make();
    allowed = false;
    // Refused before a device is chosen or a stream made.
    EXPECT_THROW(start(*mic), CaptureError);
    allowed = true;
    // The step picks the wording and the status passes through unchanged: createStream names the
    // IO proc, another step such as connectStream gives "start the microphone".
    server.failNextStream(AudioServerError(AudioServerError::Step::createStream, 3));
    try {
        start(*mic);
        FAIL();
    } catch (const CaptureError& e) {
        EXPECT_EQ(e, CaptureError::coreAudio("create the microphone's IO proc", 3));
    }
    server.failNextStream(AudioServerError(AudioServerError::Step::connectStream, 5));
    try {
        start(*mic);
        FAIL();
    } catch (const CaptureError& e) {
        EXPECT_EQ(e, CaptureError::coreAudio("start the microphone", 5));
    }
    server.addSource({"silent", "No Channels", 48000, 0, false, ""});
    server.setDefaultSource("silent");
    EXPECT_THROW(start(*mic), CaptureError);  // 0 channels: no input
    server.setDefaultSource(std::nullopt);
    // No device was ever opened, none is preferred and there is no default, so the name falls
    // through to the fixed text.
    EXPECT_EQ(mic->name(), "Microphone");
    EXPECT_THROW(start(*mic), CaptureError);
    EXPECT_TRUE(server.recording().empty());
    // The default listener is added only after a successful open, so this change reaches nobody.
    server.setDefaultSource("builtin");
    settle();
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace orvan
