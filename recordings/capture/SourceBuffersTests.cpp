#include "recordings/capture/SourceBuffers.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(MonoBufferTest, FoldsFramesAndGrowsOnlyForLargerCallbacks) {
    MonoBuffer mono;
    const std::vector<float> stereo{1, 3, -1, -3, 0.5f, 0.5f};
    ASSERT_EQ(mono.average(stereo.data(), 3, 2), 3u);
    EXPECT_EQ(std::vector<float>(mono.data(), mono.data() + 3), (std::vector<float>{2, -2, 0.5f}));
    ASSERT_EQ(mono.firstChannel(stereo.data(), 3, 2), 3u);
    EXPECT_EQ(std::vector<float>(mono.data(), mono.data() + 3), (std::vector<float>{1, -1, 0.5f}));
    EXPECT_EQ(mono.average(stereo.data(), 3, 0), 0u);  // no channels: nothing
    EXPECT_EQ(mono.capacity(), 4096u);
    const std::vector<float> large(5000, 0.25f);
    EXPECT_EQ(mono.firstChannel(large.data(), 5000, 1), 5000u);
    EXPECT_EQ(mono.capacity(), 5000u);
}

TEST(DeliveredRateTest, MeasuresWholeWindowsAndSnapsToAStandardRate) {
    struct Case {
        long perSecond;
        std::optional<double> expected;
    };
    for (const Case& c : {Case{44080, 44100.0}, Case{48010, 48000.0}, Case{30000, std::nullopt}}) {
        DeliveredRate meter;
        EXPECT_FALSE(meter.add(c.perSecond / 10, 10.0));  // starts the window
        for (int i = 1; i < 10; ++i) EXPECT_FALSE(meter.add(c.perSecond / 10, 10.0 + i * 0.1));
        // The frames of the callback that closes the window are not counted in it.
        EXPECT_EQ(meter.add(99999, 11.0), c.expected) << c.perSecond;
    }
    DeliveredRate meter;
    meter.add(480, 5.0);
    EXPECT_FALSE(meter.add(480, 5.0));  // no time passed: a new start, no measurement
}

TEST(InputFollowsTest, AtMostFourReopensInAnyTenSeconds) {
    InputFollows follows;
    for (double t : {0.0, 1.0, 2.0, 3.0}) EXPECT_TRUE(follows.record(t));
    EXPECT_FALSE(follows.record(9.9));
    EXPECT_TRUE(follows.record(10.0));  // the first is 10 s old now
}

}  // namespace
}  // namespace orvan
