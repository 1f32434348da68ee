/*
 * Checks that the flag turns on with the first id, stays silent when the same id comes again, and
 * turns off once there is none.
 */
#include "recordings/controller/RecordingIndicator.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(RecordingIndicatorTests, TheFlagFollowsTheActiveRecordingAndTellsOnlyChanges) {
    RecordingIndicator indicator;
    EXPECT_FALSE(indicator.isRecording());
    int told = 0;
    auto subscription = indicator.observe([&] { ++told; });
    const UUID id = UUID::random();
    indicator.update(id);
    indicator.update(id);  // the same active recording (also while paused)
    EXPECT_TRUE(indicator.isRecording());
    EXPECT_EQ(told, 1);
    // No id means no active recording: a second change, so the count goes from 1 to 2.
    indicator.update(std::nullopt);
    EXPECT_FALSE(indicator.isRecording());
    EXPECT_EQ(told, 2);
}

}  // namespace
}  // namespace orvan
