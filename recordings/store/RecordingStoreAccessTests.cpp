/*
 * Hands bodies that take a RecordingStore to SerialRecordingStoreAccess and drives a RunLoop until
 * their results or exceptions come back. One test goes round the access and loads from two stores
 * while a thread appends, to show that a load never meets half a journal frame. The last test
 * follows settledManifest through queued, finished and failed bodies, and through a journal write
 * that leaves it empty until the journal is read back.
 */
#include "recordings/store/RecordingStoreAccess.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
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
    // The append left the recording in the recording state, and a change to the same state is
    // refused, so the body throws on purpose.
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
    // Loads go on for as long as the writer runs, so they fall between and during its appends. A
    // frame read half written would make a load throw or lose ranges.
    while (!done) {
        auto other = makeStore();  // a cold cache replays the whole journal each time
        EXPECT_EQ(other->load(m.id).processing, ProcessingState::pending);
        EXPECT_EQ(store->load(m.id).processing, ProcessingState::pending);
        ++loads;
    }
    writer.join();
    EXPECT_EQ(store->load(m.id).ranges.size(), 150u);
    EXPECT_EQ(makeStore()->load(m.id).ranges.size(), 150u);
    // Without at least one load during the writing, the test would pass having shown nothing.
    EXPECT_GT(loads, 0);
}

// The manifest without a hand-off only while nothing handed over is still to run: a body queued or running may
// change it.
TEST_F(RecordingStoreAccessTests, TheSettledManifestIsGivenOnlyWhenNoBodyIsStillToRun) {
    const RecordingManifest m = created();
    SerialRecordingStoreAccess access(store);
    RunLoop loop;
    ASSERT_TRUE(access.settledManifest(m.id));
    EXPECT_EQ(access.settledManifest(m.id)->capture, CaptureState::recording);

    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    // This body blocks until go is set. Run on the loop's own thread, it would keep runUntilIdle
    // from returning and set_value from being reached.
    TaskHandle<void> pausing = spawn(loop, access.perform<void>([released, id = m.id](RecordingStore& s) {
        released.wait();
        s.transition(id, CaptureState::paused, 0);
    }));
    TaskHandle<void> queued = spawn(loop, access.perform<void>([](RecordingStore&) {}));
    loop.runUntilIdle();  // both handed over; the first waits
    EXPECT_EQ(access.settledManifest(m.id), nullptr);
    go.set_value();
    loop.runUntilDone(pausing.value());
    loop.runUntilDone(queued.value());
    ASSERT_TRUE(access.settledManifest(m.id));
    EXPECT_EQ(access.settledManifest(m.id)->capture, CaptureState::paused);

    // A failed body gives its place back too; a journal write not read back leaves none to give.
    EXPECT_THROW(loop.runUntilDone(access.perform<void>(
                     [](RecordingStore&) { throw RecordingError(RecordingError::Kind::invalidRange); })),
                 RecordingError);
    EXPECT_TRUE(access.settledManifest(m.id));
    loop.runUntilDone(
        access.perform<void>([id = m.id](RecordingStore& s) { s.transition(id, CaptureState::recording, 0); }));
    // append returns its new manifest but, unlike appendAtEnd, does not itself call cacheAppended,
    // so the access has nothing current to give until loadShared below.
    loop.runUntilDone(
        access.perform<void>([&, id = m.id](RecordingStore& s) { s.append(samplesBytes(320), 320, id); }));
    EXPECT_EQ(access.settledManifest(m.id), nullptr);
    loop.runUntilDone(access.perform<void>([id = m.id](RecordingStore& s) { s.loadShared(id); }));
    ASSERT_TRUE(access.settledManifest(m.id));
    EXPECT_EQ(access.settledManifest(m.id)->ranges.size(), 1u);
}

}  // namespace
}  // namespace orvan
