/*
 * Runs the meeting audio source against a simulated sound server and a main loop stepped by hand,
 * checking what reaches deliver and which events follow. Feeding the server calls the recording
 * callback, while listener, failure and timer work happens only when the loop is run, so the tests
 * drive the loop before they look at events.
 */
#include "recordings/capture/MeetingAudioSource.h"

#include <gtest/gtest.h>

#include "os/log/LogCapture.h"
#include "tests/support/recordings/SourceTesting.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

struct MeetingAudioSourceTest : ::testing::Test, testing::SourceWorld {
    // The source reads this and the time below through closures, so a test can change the
    // permission or the arrival time while it records.
    SystemAudioPermission permission = SystemAudioPermission::unknown;
    double now = 100;

    std::unique_ptr<MeetingAudioSource> make() {
        return std::make_unique<MeetingAudioSource>(
            MeetingAudioSource::Options{.server = server,
                                        .main = loop,
                                        .permission = [this] { return permission; },
                                        .arrival = [this] { return now; }});
    }
};

TEST_F(MeetingAudioSourceTest, RecordsTheDefaultMonitorWithChannelsAveraged) {
    auto meeting = make();
    start(*meeting);
    EXPECT_EQ(meeting->monitor(), "speakers.monitor");
    // Two stereo frames: (1 + 0) / 2 and (0.5 + 0.5) / 2 both give 0.5.
    server.feed("speakers.monitor", std::vector<float>{1, 0, 0.5f, 0.5f});
    EXPECT_EQ(samples, (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(rates, std::vector<double>{48000});
}

TEST_F(MeetingAudioSourceTest, FollowsTheDefaultSinkWithoutAnEventAndEndsWhenNoneIsLeft) {
    auto meeting = make();
    start(*meeting);
    server.addSink("hdmi", 44100, 2, "HDMI");
    server.setDefaultSink("hdmi");
    loop.runUntilIdle();
    EXPECT_EQ(server.recording(), std::vector<std::string>{"hdmi.monitor"});
    server.feed("hdmi.monitor", std::vector<float>{0.2f, 0.4f});
    EXPECT_EQ(rates, std::vector<double>{44100});
    EXPECT_TRUE(events.empty());

    ScopedLogCapture logs;
    // The sink and its monitor go together, yet one event is expected: followFailed holds back
    // repeats until a rebuild succeeds.
    server.removeSink("hdmi");  // no default sink any more
    loop.runUntilIdle();
    EXPECT_EQ(events, std::vector<SourceEvent>{SourceEvent::ended(SourceEnd::failed)});
    EXPECT_TRUE(logs->containsText("meeting audio could not follow the output: "));
    server.setDefaultSink("speakers");  // a later change tries again
    loop.runUntilIdle();
    EXPECT_EQ(server.recording(), std::vector<std::string>{"speakers.monitor"});
}

TEST_F(MeetingAudioSourceTest, TwoWindowsAgreeingOnAnotherRateCorrectIt) {
    ScopedLogCapture logs;
    auto meeting = make();
    start(*meeting);
    const std::vector<float> block(2 * 441, 0.1f);  // 441 frames per 10 ms: 44,100 Hz, not 48,000
    // Block i arrives at 100 s plus i × 10 ms, so 441 frames a step over 2 s let the meter find
    // 44,100 Hz twice.
    for (int i = 0; i <= 200; ++i) {
        now = 100 + i * 0.01;
        server.feed("speakers.monitor", block);
    }
    EXPECT_EQ(rates.front(), 48000);
    EXPECT_EQ(rates.back(), 44100);
    EXPECT_TRUE(logs->contains("meeting audio arrives at 44100.000000 Hz, not 48000.000000 Hz: corrected"));
}

TEST_F(MeetingAudioSourceTest, PermissionAndServerFailures) {
    auto meeting = make();
    permission = SystemAudioPermission::denied;
    EXPECT_EQ(
        [&] {
            try {
                start(*meeting);
            } catch (const CaptureError& e) {
                return e;
            }
            // Reached when start() does not throw; it differs from the expected error, so the
            // check fails.
            return CaptureError::noInput();
        }(),
        CaptureError::permissionDenied(SourceKind::meetingAudio));
    EXPECT_TRUE(server.recording().empty());

    permission = SystemAudioPermission::granted;
    start(*meeting);
    loop.advance(5s);
    EXPECT_TRUE(events.empty());
    permission = SystemAudioPermission::denied;
    // Four more 5 s watch periods pass, but the first denied tick stops the watch.
    loop.advance(20s);
    EXPECT_EQ(events, std::vector<SourceEvent>{SourceEvent::ended(SourceEnd::permissionRevoked)});  // once
    meeting->stop();

    permission = SystemAudioPermission::unknown;
    server.setConnected(false);
    try {
        start(*meeting);
        FAIL();
    } catch (const CaptureError& e) {
        EXPECT_EQ(e, CaptureError::coreAudio("process object", audioerror::connectionRefused));
    }
    server.setConnected(true);
    server.setDefaultSink(std::nullopt);
    // With no default sink make() throws before it records, which the empty recording list
    // confirms.
    EXPECT_THROW(start(*meeting), CaptureError);
    EXPECT_TRUE(server.recording().empty());
}

TEST_F(MeetingAudioSourceTest, TheServerGoneWhileRecordingEndsItFailed) {
    auto meeting = make();
    start(*meeting);
    server.setConnected(false);
    loop.runUntilIdle();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), SourceEvent::ended(SourceEnd::failed));
}

}  // namespace
}  // namespace orvan
