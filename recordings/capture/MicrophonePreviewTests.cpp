/*
 * Drives previews with hand-fed sources, a manual clock and a private run loop, so smoothing,
 * refusal and cancellation are checked without a device or real waiting. A test starts the
 * preview, runs the loop until idle so that the permission task can finish, and then reads the
 * observables. Blocks go in through a raw pointer that the source factory leaves behind.
 */
#include "recordings/capture/MicrophonePreview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/async/Continuation.h"
#include "recordings/capture/ManualSource.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

TEST(InputLevelTest, IsOnASixtyDecibelScale) {
    // 0.707 is about -3 dB, so (-3 + 60) / 60 = 0.95; 0.1 is -20 dB, which gives 40 / 60.
    EXPECT_NEAR(inputLevel(0.707), 0.95, 0.01);
    EXPECT_NEAR(inputLevel(0.1), 2.0 / 3, 0.001);
    // The bottom of the scale, -60 dB. Below, 0 is first raised to 0.00001 (-100 dB) and 4 is
    // about +12 dB: both land outside the scale and are clamped.
    EXPECT_EQ(inputLevel(0.001), 0);
    EXPECT_EQ(inputLevel(0), 0);
    EXPECT_EQ(inputLevel(4), 1);
}

struct MicrophonePreviewTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    bool grant = true;
    bool authorized = true;
    // Borrowed from the preview, which owns the source: feed it only while the preview is running.
    ManualSource* made = nullptr;
    // Copied into a source when it is made, so set it before start() or restart().
    std::optional<CaptureError> failStart;
    // Declared after the loop and the flags its callbacks use, so it is destroyed before them.
    std::unique_ptr<MicrophonePreview> preview = std::make_unique<MicrophonePreview>(
        [this](const std::optional<AudioDeviceID>&) {
            auto source = std::make_unique<ManualSource>(SourceKind::microphone, "Test");
            source->failNextStart = failStart;
            made = source.get();
            return source;
        },
        [this]() -> Task<bool> { co_return grant; }, [this] { return authorized; }, loop);

    void feed(float value, double rate) {
        made->feed(std::vector<float>(160, value), rate);
        // The level changes on the main loop, not inside the feed, so the loop has to run before a
        // test reads it.
        loop.runUntilIdle();
    }
};

TEST_F(MicrophonePreviewTest, SmoothsReportsAtMostTenTimesASecond) {
    preview->start(std::nullopt);
    loop.runUntilIdle();
    ASSERT_TRUE(preview->isRunning());
    feed(1.0f, 48000);  // the first block reports at once: full scale
    // A report keeps 0.7 of the old level and adds 0.3 of the new one: 0.7 × 0 + 0.3 × 1.
    EXPECT_NEAR(preview->level().get(), 0.3, 1e-9);
    EXPECT_EQ(preview->sampleRate().get(), 48000);
    feed(1.0f, 48000);  // within 0.1 s: no report
    EXPECT_NEAR(preview->level().get(), 0.3, 1e-9);
    loop.advance(101ms);
    std::vector<float> noisy(160, 0.0f);
    noisy[3] = std::numeric_limits<float>::quiet_NaN();
    made->feed(noisy, 44100);
    loop.runUntilIdle();
    // The energy since the last report: 160 full-scale samples and 160 of silence, one of them NaN.
    const double expected = 0.3 * 0.7 + 0.3 * inputLevel(std::sqrt(160.0 / 320.0));
    // sqrt(0.5) is about -3 dB or 0.95, so the level comes to about 0.21 + 0.285 = 0.495.
    EXPECT_NEAR(preview->level().get(), expected, 1e-6);
    EXPECT_EQ(preview->sampleRate().get(), 44100);
}

TEST_F(MicrophonePreviewTest, RefusedAccessAndFailedStartsLeaveItStopped) {
    grant = false;
    preview->start(std::nullopt);
    loop.runUntilIdle();
    EXPECT_TRUE(preview->denied().get());
    EXPECT_FALSE(preview->isRunning());

    grant = true;
    failStart = CaptureError::noInput();
    preview->restart("usb");
    loop.runUntilIdle();
    EXPECT_FALSE(preview->denied().get());  // a failure for another reason
    EXPECT_FALSE(preview->isRunning());

    // The request is still granted here; the refusal comes from the authorized check alone.
    authorized = false;
    preview->restart("usb");
    loop.runUntilIdle();
    EXPECT_TRUE(preview->denied().get());
}

TEST_F(MicrophonePreviewTest, AStopBeforeTheAnswerMakesNoSource) {
    // Holds the permission request open, so the test decides when it is answered.
    std::optional<Continuation<bool>> answer;
    auto later = std::make_unique<MicrophonePreview>(
        [this](const std::optional<AudioDeviceID>&) {
            auto source = std::make_unique<ManualSource>(SourceKind::microphone, "Test");
            made = source.get();
            return source;
        },
        [&answer]() -> Task<bool> {
            co_return co_await withContinuation<bool>([&answer](Continuation<bool> c) { answer = c; });
        },
        [] { return true; }, loop);
    later->start(std::nullopt);
    loop.runUntilIdle();
    // The request is still suspended here. The later yes belongs to a start that was stopped and
    // must not reach the factory, which `made` staying null shows.
    later->stop();
    ASSERT_TRUE(answer);
    answer->resume(true);
    loop.runUntilIdle();
    EXPECT_FALSE(later->isRunning());
    EXPECT_EQ(made, nullptr);
}

}  // namespace
}  // namespace orvan
