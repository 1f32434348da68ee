// The input level scale and the telemetry the storage queue reports about ten times a second.

#include <gtest/gtest.h>

#include "recordings/capture/testdata/CaptureTestFixture.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using testing::CaptureTest;

TEST(MacCaptureLevelTest, SixtyDecibelsAboveTheFloorMapLinearlyOntoZeroToOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> rms[] = {{1, 1},     {2, 1},       {0.1, 40.0 / 60}, {0.01, 20.0 / 60},
                                             {0.001, 0}, {0.00001, 0}, {0, 0},           {nan, 0}};
    for (const auto& [value, level] : rms) EXPECT_NEAR(MacCapture::level(value), level, 1e-12) << value;

    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(MacCapture::level(std::vector<float>{}), 0);
    EXPECT_NEAR(MacCapture::level(std::vector<float>{1, -1}), 1, 1e-12);
    EXPECT_EQ(MacCapture::level(std::vector<float>{fnan, fnan}), 0);
    // A sample that is not finite adds nothing but counts: [0.2, inf] has the RMS of 0.2 over two samples.
    EXPECT_NEAR(MacCapture::level(std::vector<float>{0.2f, inf}), MacCapture::level(0.2 / std::sqrt(2.0)), 1e-6);
}

class MacCaptureTelemetryTest : public CaptureTest {};

TEST_F(MacCaptureTelemetryTest, ReportsTheStoredLengthAndEveryLevelAboutTenTimesASecond) {
    RecordingManifest m = created();
    store->append(samplesBytes(8000), 8000, m.id);
    m = store->append(samplesBytes(8000), 8000, m.id);
    startBoth(m);

    // Only the microphone delivers: once it is 0.2 s ahead the mixer fills the meeting audio with silence.
    mic->feed(tone(4000), 16000);
    settle();
    ASSERT_EQ(telemetry.size(), 1u);
    EXPECT_DOUBLE_EQ(telemetry[0].seconds, (16000.0 + 800) / 16000);
    ASSERT_EQ(telemetry[0].sources.size(), 2u);
    EXPECT_GT(telemetry[0].sources.at(SourceKind::microphone), 0.5);
    EXPECT_EQ(telemetry[0].sources.at(SourceKind::meetingAudio), 0);
    EXPECT_GT(telemetry[0].level, 0.4);  // the tone at half weight in the mix

    // Blocks every 20 ms for a second: one report per 0.1 s, each over every sample since the one before.
    telemetry.clear();
    for (int i = 0; i < 50; ++i) {
        clock.advance(20ms);
        mic->feed(tone(320), 16000);
        meeting->feed(tone(320), 16000);
        settle();
    }
    EXPECT_GE(telemetry.size(), 8u);
    EXPECT_LE(telemetry.size(), 11u);
    for (std::size_t i = 1; i < telemetry.size(); ++i) EXPECT_GT(telemetry[i].seconds, telemetry[i - 1].seconds);
    EXPECT_GT(telemetry.back().sources.at(SourceKind::meetingAudio), 0.5);

    // A paused capture sends nothing.
    run(engine->pause());
    telemetry.clear();
    clock.advance(1s);
    loop.runUntilIdle();
    EXPECT_TRUE(telemetry.empty());
}

}  // namespace
}  // namespace orvan
