// The samples' way through the capture engine: rate changes in a lane, the output ring's losses as "lost" gaps,
// 16-bit conversion, the low-storage hold and the manifests handed out.

#include <gtest/gtest.h>

#include <future>

#include "recordings/capture/testdata/CaptureTestFixture.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using testing::CaptureTest;
using K = RecordingError::Kind;

class MacCaptureDataPathTest : public CaptureTest {
protected:
    void feedMic(std::size_t n, double rate = 16000) {
        const std::vector<float> all = tone(n, rate);
        const auto block = static_cast<std::size_t>(rate / 10);
        for (std::size_t at = 0; at < n; at += block) {
            mic->feed(std::vector<float>(all.begin() + long(at), all.begin() + long(std::min(n, at + block))), rate);
        }
    }
    // Free space read anew: the reading is reused for 5 s of uptime.
    void freeSpaceNow(std::optional<std::int64_t> bytes) {
        setFreeSpace(bytes);
        clock.advance(5s);
        loop.runUntilIdle();  // the watchdog's ticks restart the silent microphone before the next feed
    }
};

TEST_F(MacCaptureDataPathTest, ALaneThatChangesRateKeepsItsLengthThroughBothConverters) {
    const RecordingManifest m = created();
    startWith(m, {mic});
    feedMic(24000, 48000);  // 0.5 s
    feedMic(22050, 44100);  // 0.5 s
    run(engine->stop(false));
    loop.runUntilIdle();
    const RecordingManifest after = stored(m.id);
    ASSERT_TRUE(after.totalSamples);
    // What each converter held back comes out with its flush, so both halves keep their 8,000 samples.
    EXPECT_NEAR(double(*after.totalSamples), 16000, 16);
    EXPECT_TRUE(after.gaps.empty());
    EXPECT_TRUE(failures.empty());
}

TEST_F(MacCaptureDataPathTest, MixedAudioThatFindsTheOutputRingFullBecomesALostGapOfExactlyThatLength) {
    const RecordingManifest m = created();
    startWith(m, {mic}, 16000);
    // The storage queue is held for 31 s of audio: the ring keeps 30 s and drops the rest.
    std::promise<void> release;
    auto held = engine->queue<int>(store, [gate = release.get_future().share()](RecordingStore&) {
        gate.wait();
        return 0;
    });
    feedMic(31 * 16000);
    run(engine->settle(false));
    release.set_value();
    EXPECT_EQ(run(held->value()), 0);
    run(engine->settle());         // the drains queued behind the hold empty the ring before the next audio is mixed
    mic->feed(tone(1600), 16000);  // mixed after the loss: goes through a new writer after the gap
    run(engine->stop(false));
    loop.runUntilIdle();
    const RecordingManifest after = stored(m.id);
    EXPECT_EQ(after.gaps, (std::vector<TimelineGap>{{480000, 496000, "lost"}}));
    EXPECT_EQ(after.totalSamples, 497600);
    EXPECT_EQ(audioSamples(after), 481600);
    EXPECT_TRUE(failures.empty());
}

TEST_F(MacCaptureDataPathTest, SamplesADrainCouldNotStoreComeBackAsALostGapBeforeTheNextAudio) {
    const RecordingManifest m = created();
    setFreeSpace(49'999'999);
    startWith(m, {mic});
    feedMic(16000);
    settle();
    ASSERT_FALSE(failures.empty());
    for (const auto& f : failures) EXPECT_TRUE(failedWith(f, RecordingError(K::lowStorage)));
    EXPECT_EQ(stored(m.id).endSample(), 0);  // nothing written while the space is low
    EXPECT_TRUE(safety.empty());             // not live: no hold

    freeSpaceNow(1'000'000'000);
    mic->feed(tone(8000), 16000);
    run(engine->stop(false));
    loop.runUntilIdle();
    const RecordingManifest after = stored(m.id);
    EXPECT_EQ(after.gaps, (std::vector<TimelineGap>{{0, 16000, "lost"}}));
    EXPECT_EQ(after.totalSamples, 24000);
}

TEST_F(MacCaptureDataPathTest, ALiveCaptureHoldsItsRangesInMemoryWhileTheDiskIsNearlyFull) {
    RecordingManifest m = created();
    m.liveCapture = true;
    startWith(m, {mic});
    struct Step {
        std::int64_t freeBytes;
        std::vector<std::optional<std::string>> safety;  // all calls so far
    };
    const std::optional<std::string> low = "low_storage";
    const Step steps[] = {
        {50'000'000, {}},                    // at the threshold: no hold
        {49'999'999, {low}},                 // below it: the hold starts, said once
        {10'000'000, {low}},                 // still holding
        {100'000'000, {low}},                // between the thresholds the hold stays
        {100'000'001, {low, std::nullopt}},  // above the release threshold: cleared
        {60'000'000, {low, std::nullopt}},
    };
    std::vector<bool> heldRanges;
    for (const Step& step : steps) {
        freeSpaceNow(step.freeBytes);
        mic->feed(tone(8000), 16000);
        settle();
        EXPECT_EQ(safety, step.safety) << step.freeBytes;
        const RecordingManifest now = stored(m.id);
        heldRanges.push_back(!now.ranges.empty() && now.ranges.back().held.value_or(false));
    }
    // A range completed by a block is stored as the hold stood when that block was written.
    EXPECT_EQ(heldRanges, (std::vector<bool>{false, true, true, true, false, false}));
    EXPECT_TRUE(failures.empty());
}

TEST_F(MacCaptureDataPathTest, ACaptureStartedAfterAHeldOneWritesToDiskWhileTheSpaceIsBetweenTheThresholds) {
    RecordingManifest first = created();
    first.liveCapture = true;
    startWith(first, {mic});
    freeSpaceNow(49'999'999);
    mic->feed(tone(8000), 16000);
    settle();
    ASSERT_EQ(stored(first.id).ranges.size(), 1u);
    ASSERT_TRUE(stored(first.id).ranges[0].held.value_or(false));
    run(engine->stop(false));
    loop.runUntilIdle();

    // Enough space to write, not enough to end a hold: the new capture starts with none.
    freeSpaceNow(60'000'000);
    RecordingManifest second = created();
    second.liveCapture = true;
    startWith(second, {mic});
    mic->feed(tone(8000), 16000);
    settle();
    const RecordingManifest after = stored(second.id);
    ASSERT_EQ(after.ranges.size(), 1u);
    EXPECT_FALSE(after.ranges[0].held.value_or(false));
    EXPECT_TRUE(std::filesystem::exists(store->recordingFolder(second.id) / after.ranges[0].filename()));
    EXPECT_TRUE(failures.empty());
}

TEST_F(MacCaptureDataPathTest, ALaneUpToTheUnderrunBehindIsWaitedForAndOneFurtherBehindIsMixedWithSilence) {
    // The meeting audio delivers nothing: only the microphone's lead beyond 3,200 samples is mixed, against
    // silence, so 11,200 samples of it complete the first range of 8,000 and 11,199 do not.
    struct Case {
        std::size_t lead;
        std::size_t ranges;
    };
    for (const Case& c : {Case{11199, 0}, Case{11200, 1}}) {
        const RecordingManifest m = created();
        startBoth(m);
        mic->feed(tone(c.lead), 16000);
        settle();
        EXPECT_EQ(stored(m.id).ranges.size(), c.ranges) << c.lead;
        run(engine->stop(false));
        loop.runUntilIdle();
    }
}

TEST_F(MacCaptureDataPathTest, BlocksAreStoredAsSixteenBitSamplesAndAManifestComesOutPerCompletedRange) {
    const RecordingManifest m = created();
    startWith(m, {mic});
    std::vector<float> first = tone(4000);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> edge = {0.5f, -0.5f, 1.2f, -1.5f, nan, 1.0f, -1.0f, 0.00002f};
    std::copy(edge.begin(), edge.end(), first.begin());
    mic->feed(first, 16000);
    settle();
    EXPECT_TRUE(updates.empty());  // no range completed yet

    mic->feed(tone(4000), 16000);
    settle();
    ASSERT_EQ(updates.size(), 1u);
    ASSERT_EQ(updates[0].ranges.size(), 1u);
    const AudioRange range = updates[0].ranges[0];
    EXPECT_EQ(range.endSample, 8000);
    const Bytes bytes = store->audio(range, m.id);
    std::vector<std::int16_t> pcm;
    for (std::size_t i = 0; i < edge.size(); ++i) pcm.push_back(std::int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    EXPECT_EQ(pcm, (std::vector<std::int16_t>{16383, -16383, 32767, -32767, 0, 32767, -32767, 0}));
}

TEST_F(MacCaptureDataPathTest, AfterTheStoreIsClearedNothingIsWrittenAndStoreAccessIsRefused) {
    const RecordingManifest m = created();
    startWith(m, {mic});
    run(engine->configure(nullptr));
    mic->feed(tone(16000), 16000);
    settle();
    EXPECT_TRUE(updates.empty());
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(
        throws([&] { run(engine->perform<int>([](RecordingStore&) { return 1; })); }, RecordingError(K::unauthorized)));
    EXPECT_EQ(stored(m.id).endSample(), 0);
}

}  // namespace
}  // namespace orvan
