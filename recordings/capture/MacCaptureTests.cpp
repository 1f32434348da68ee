// The capture engine's lifecycle, source events and watchdog, on manual sources and a ManualClock.

#include <gtest/gtest.h>

#include "recordings/capture/testdata/CaptureTestFixture.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using testing::CaptureTest;
using K = RecordingError::Kind;

class MacCaptureTest : public CaptureTest {
protected:
    void feedBoth(std::size_t n) { feedTogether({mic.get(), meeting.get()}, n); }
};

TEST_F(MacCaptureTest, PausesSleepsAndStopsWithTheirGapsAndEveryDeliveredSampleStored) {
    const RecordingManifest m = created();
    startBoth(m);
    EXPECT_TRUE(engine->isCapturing());
    EXPECT_EQ(engine->sourceKinds(), (std::vector{SourceKind::microphone, SourceKind::meetingAudio}));
    EXPECT_TRUE(mic->isRunning() && meeting->isRunning());

    feedBoth(8000);
    run(engine->pause());
    EXPECT_FALSE(engine->isCapturing());
    EXPECT_FALSE(mic->isRunning() || meeting->isRunning());
    RecordingManifest now = stored(m.id);
    EXPECT_EQ(now.capture, CaptureState::paused);
    EXPECT_EQ(now.endSample(), 8000);

    clock.advance(1s);
    run(engine->resume());
    EXPECT_TRUE(engine->isCapturing() && mic->isRunning());
    EXPECT_EQ(stored(m.id).capture, CaptureState::recording);
    feedBoth(16000);

    run(engine->suspend());
    EXPECT_FALSE(engine->isCapturing() || mic->isRunning());
    EXPECT_EQ(engine->suspendedSamples(), 0);
    clock.sleepSystem(2s);
    EXPECT_EQ(engine->suspendedSamples(), 32000);
    EXPECT_EQ(stored(m.id).capture, CaptureState::recording);
    run(engine->resumeAfterSleep());
    EXPECT_EQ(engine->suspendedSamples(), std::nullopt);
    EXPECT_TRUE(engine->isCapturing() && mic->isRunning());
    feedBoth(8000);

    run(engine->stop(false));
    loop.runUntilIdle();
    now = stored(m.id);
    EXPECT_EQ(now.capture, CaptureState::stopped);
    EXPECT_EQ(now.totalSamples, 80000);
    EXPECT_EQ(now.gaps, (std::vector<TimelineGap>{{8000, 24000, "pause"}, {40000, 72000, "suspended"}}));
    EXPECT_EQ(audioSamples(now), 32000);
    EXPECT_TRUE(engine->sourceKinds().empty());
    EXPECT_FALSE(engine->isCapturing());
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().capture, CaptureState::stopped);
    for (std::size_t i = 1; i < updates.size(); ++i) EXPECT_LE(updates[i - 1].revision, updates[i].revision);
    EXPECT_TRUE(failures.empty());
}

TEST_F(MacCaptureTest, StopWhilePausedKeepsThePauseAsAGapOrIsRefusedForInterrupted) {
    const RecordingManifest kept = created();
    startBoth(kept);
    run(engine->pause());
    clock.advance(500ms);
    run(engine->stop(false));
    EXPECT_EQ(stored(kept.id).capture, CaptureState::stopped);
    EXPECT_EQ(stored(kept.id).gaps, (std::vector<TimelineGap>{{0, 8000, "pause"}}));

    const RecordingManifest refused = created();
    startBoth(refused);
    run(engine->pause());
    clock.advance(1s);
    EXPECT_TRUE(throws([&] { run(engine->stop(true)); }, RecordingError(K::invalidTransition)));
    EXPECT_TRUE(engine->sourceKinds().empty());  // the lanes went before the store was asked
    EXPECT_EQ(stored(refused.id).capture, CaptureState::paused);
    clock.advance(1s);
    run(engine->stop(false));  // the pause start was kept: both seconds are the gap
    EXPECT_EQ(stored(refused.id).gaps, (std::vector<TimelineGap>{{0, 32000, "pause"}}));
}

TEST_F(MacCaptureTest, ResumeAfterAnInterruptedStopNeedsANewStart) {
    const RecordingManifest m = created();
    startBoth(m);
    run(engine->stop(true));
    EXPECT_EQ(stored(m.id).capture, CaptureState::interrupted);
    clock.advance(500ms);
    EXPECT_TRUE(throws([&] { run(engine->resume()); }, CaptureError::noInput()));
    const RecordingManifest after = stored(m.id);
    EXPECT_EQ(after.capture, CaptureState::interrupted);
    EXPECT_EQ(after.gaps, (std::vector<TimelineGap>{{0, 8000, "pause"}}));

    startBoth(after);  // continuing takes a new start
    EXPECT_TRUE(engine->isCapturing());
}

TEST_F(MacCaptureTest, ASourceThatCannotStartLeavesTheRecordingInterruptedAndTheOthersStopped) {
    const RecordingManifest m = created();
    meeting->failNextStart = CaptureError::coreAudio("open stream", -3);
    EXPECT_TRUE(throws([&] { startBoth(m); }, CaptureError::coreAudio("open stream", -3)));
    EXPECT_FALSE(engine->isCapturing());
    EXPECT_FALSE(mic->isRunning());
    EXPECT_EQ(mic->starts(), 1);
    EXPECT_EQ(engine->sourceKinds().size(), 2u);  // the lanes stay built
    EXPECT_EQ(stored(m.id).capture, CaptureState::interrupted);
}

TEST_F(MacCaptureTest, AManifestThatCannotBeSavedStartsNothing) {
    RecordingManifest m = created();
    m.identity = Identity{"someone-else", "workspace-1"};
    EXPECT_TRUE(throws([&] { startBoth(m); }, RecordingError(K::unauthorized)));
    EXPECT_FALSE(engine->isCapturing());
    EXPECT_EQ(mic->starts(), 0);
    EXPECT_EQ(stored(m.id).capture, CaptureState::recording);
}

TEST_F(MacCaptureTest, StartingAnotherCaptureStoresTheFirstOnesAudioAndLeavesItInterrupted) {
    const RecordingManifest first = created();
    startWith(first, {mic}, 16000);
    mic->feed(tone(12000), 16000);  // less than a range: only the writer holds it
    const RecordingManifest second = created();
    auto other = std::make_shared<ManualSource>(SourceKind::microphone, "Headset");
    startWith(second, {other});
    loop.runUntilIdle();
    const RecordingManifest left = stored(first.id);
    EXPECT_EQ(left.capture, CaptureState::interrupted);
    EXPECT_EQ(left.endSample(), 12000);
    EXPECT_FALSE(mic->isRunning());
    EXPECT_TRUE(other->isRunning());
    EXPECT_EQ(updates.back().id, first.id);

    other->feed(tone(8000), 16000);
    run(engine->stop(false));
    EXPECT_EQ(stored(second.id).totalSamples, 8000);
}

TEST_F(MacCaptureTest, SuspendOutsideACaptureAndASleepShorterThanASampleChangeNothing) {
    const RecordingManifest m = created();
    startBoth(m);
    run(engine->pause());
    run(engine->suspend());
    EXPECT_EQ(engine->suspendedSamples(), std::nullopt);
    run(engine->resumeAfterSleep());
    EXPECT_FALSE(engine->isCapturing());
    EXPECT_EQ(stored(m.id).capture, CaptureState::paused);

    run(engine->resume());
    run(engine->suspend());
    clock.sleepSystem(50us);
    run(engine->resumeAfterSleep());
    EXPECT_TRUE(engine->isCapturing());
    EXPECT_TRUE(stored(m.id).gaps.empty());
}

TEST_F(MacCaptureTest, LifecycleOperationsRunInCallOrderWhetherOrNotTheyAreAwaited) {
    const RecordingManifest m = created();
    startBoth(m);
    Task<void> pausing = engine->pause();  // begins on the loop without being awaited
    (void)pausing;
    clock.advance(1s);  // moves the clock without running the loop: the pause begins after it
    Task<void> resuming = engine->resume();
    run(std::move(resuming));
    EXPECT_TRUE(engine->isCapturing());
    EXPECT_EQ(stored(m.id).capture, CaptureState::recording);
    EXPECT_EQ(stored(m.id).gaps.size(), 0u);  // the pause began after the clock moved
}

TEST_F(MacCaptureTest, SourceEventsReachTheOwnerOnlyWhileCapturing) {
    const RecordingManifest m = created();
    startBoth(m);
    mic->send(SourceEvent::switched("USB headset"));
    meeting->send(SourceEvent::ended(SourceEnd::deviceGone));
    loop.runUntilIdle();
    EXPECT_EQ(switched, (std::vector<std::pair<SourceKind, std::string>>{{SourceKind::microphone, "USB headset"}}));
    EXPECT_EQ(ended,
              (std::vector<std::pair<SourceKind, SourceEnd>>{{SourceKind::meetingAudio, SourceEnd::deviceGone}}));
    EXPECT_TRUE(engine->isCapturing());  // the owner decides what an end means
}

// Keeps its event handler after stop(), as a source whose last event was already on its way.
struct LateSource final : AudioSource {
    SourceKind kind() const override { return SourceKind::microphone; }
    std::string name() const override { return "Late"; }
    void start(SourceDeliver, SourceEventHandler handler) override { event = std::move(handler); }
    void stop() override {}
    SourceEventHandler event;
};

TEST_F(MacCaptureTest, EventsThatArriveAfterAPauseOrAStopAreIgnored) {
    auto late = std::make_shared<LateSource>();
    const RecordingManifest m = created();
    startWith(m, {late});
    run(engine->pause());
    late->event(SourceEvent::ended(SourceEnd::deviceGone));
    run(engine->resume());
    run(engine->stop(false));
    late->event(SourceEvent::switched("Other"));
    loop.runUntilIdle();
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(switched.empty());
}

TEST_F(MacCaptureTest, TheWatchdogRestartsASilentSourceThenGivesItUp) {
    const RecordingManifest m = created();
    startBoth(m);
    // The meeting audio keeps delivering; the microphone never does.
    auto tick = [&] {
        meeting->feed(tone(8000), 16000);
        loop.advance(500ms);
    };
    for (int i = 0; i < 9; ++i) tick();  // 4.5 s: a source just started has longer for its first block
    EXPECT_EQ(mic->starts(), 1);
    tick();  // 5.0 s of silence since its start
    EXPECT_EQ(mic->starts(), 2);
    EXPECT_EQ(meeting->starts(), 1);
    EXPECT_TRUE(ended.empty());
    for (int i = 0; i < 5; ++i) tick();  // 2.5 s after the restart
    EXPECT_TRUE(ended.empty());
    tick();  // 3.0 s after the restart
    EXPECT_EQ(ended, (std::vector<std::pair<SourceKind, SourceEnd>>{{SourceKind::microphone, SourceEnd::noInput}}));
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_EQ(mic->starts(), 2);  // given up: no more restarts until the sources start again
    EXPECT_EQ(ended.size(), 1u);
}

TEST_F(MacCaptureTest, ASourceWhoseFirstBlockComesLateIsNotRestartedAndLosesNothing) {
    // PulseAudio hands over the first block of a source that was idle at a long latency after about two seconds,
    // with everything heard since the start in it: a restart then would throw that away.
    const RecordingManifest m = created();
    startWith(m, {mic});
    for (int i = 0; i < 5; ++i) loop.advance(500ms);  // 2.5 s
    mic->feed(tone(40000), 16000);                   // the first block: the 2.5 s heard so far
    for (int i = 0; i < 3; ++i) loop.advance(500ms);  // 1.5 s later, silence counts from the block
    EXPECT_EQ(mic->starts(), 1);
    EXPECT_TRUE(ended.empty());
    run(engine->stop(false));
    loop.runUntilIdle();
    EXPECT_EQ(audioSamples(stored(m.id)), 40000);
}

TEST_F(MacCaptureTest, OneBlockAfterARestartReturnsTheSourceToNormalAndAFailedRestartIsReported) {
    const RecordingManifest m = created();
    startWith(m, {mic});
    for (int i = 0; i < 10; ++i) loop.advance(500ms);  // restarted at 5.0 s
    EXPECT_EQ(mic->starts(), 2);
    mic->feed(tone(160), 16000);
    for (int i = 0; i < 3; ++i) loop.advance(500ms);  // 1.5 s after the block: neither a restart nor giving up
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(mic->starts(), 2);
    mic->failNextStart = CaptureError::coreAudio("start", -1);
    loop.advance(500ms);  // 2.0 s after the block: a restart, not giving up
    EXPECT_EQ(ended, (std::vector<std::pair<SourceKind, SourceEnd>>{{SourceKind::microphone, SourceEnd::failed}}));
}

}  // namespace
}  // namespace orvan
