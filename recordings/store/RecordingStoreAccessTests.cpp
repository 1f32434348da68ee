#include "recordings/store/RecordingStoreAccess.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/async/RunLoop.h"
#include "recordings/store/SerialRecordingStoreAccess.h"
#include "recordings/store/testdata/StoreTestFixture.h"

namespace orvan {
namespace {

using testing::StoreTest;

class RecordingStoreAccessTests : public StoreTest {};

TEST_F(RecordingStoreAccessTests, BodiesRunOneAtATimeOffTheLoopAndHandBackResultsAndErrors) {
    const RecordingManifest m = created();
    SerialRecordingStoreAccess access(store);
    RunLoop loop;
    const Bytes bytes = samplesBytes(320);
    const RecordingManifest after = loop.runUntilDone(
        access.perform<RecordingManifest>([&](RecordingStore& s) { return s.append(bytes, 320, m.id); }));
    EXPECT_EQ(after.ranges.size(), 1u);
    EXPECT_THROW(loop.runUntilDone(
                     access.perform<void>([&](RecordingStore& s) { s.transition(m.id, CaptureState::recording, 0); })),
                 RecordingError);
}

TEST_F(RecordingStoreAccessTests, LoadsBesideAppendsNeverCutAFrame) {
    const RecordingManifest m = created();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 150; ++i) store->append(samplesBytes(320, std::uint8_t(i)), 320, m.id);
        done = true;
    });
    int loads = 0;
    while (!done) {
        auto other = makeStore();  // a cold cache replays the whole journal each time
        EXPECT_EQ(other->load(m.id).processing, ProcessingState::pending);
        EXPECT_EQ(store->load(m.id).processing, ProcessingState::pending);
        ++loads;
    }
    writer.join();
    EXPECT_EQ(store->load(m.id).ranges.size(), 150u);
    EXPECT_EQ(makeStore()->load(m.id).ranges.size(), 150u);
    EXPECT_GT(loads, 0);
}

}  // namespace
}  // namespace orvan
