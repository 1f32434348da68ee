#include "recordings/store/GatedAudioWriter.h"

#include <gtest/gtest.h>

#include <tuple>

#include "recordings/store/HeldAudio.h"
#include "recordings/store/testdata/StoreTestFixture.h"

namespace orvan {
namespace {

using testing::StoreTest;
using K = RecordingError::Kind;
using Gate = SilenceGate;

std::vector<std::int16_t> quiet(std::size_t n) { return std::vector<std::int16_t>(n, 0); }
std::vector<std::int16_t> loud(std::size_t n) {
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int16_t>((i % 2 ? 1 : -1) * (1000 + int(i % 97)));
    return v;
}
std::vector<std::int16_t> concat(std::vector<std::int16_t> a, const std::vector<std::int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SilenceGateTests, LoudnessThresholds) {
    std::vector<std::int16_t> peak(320, 0);
    peak[7] = 33;
    EXPECT_TRUE(Gate::isLoud(peak));
    peak[7] = -32;
    EXPECT_FALSE(Gate::isLoud(peak));
    EXPECT_TRUE(Gate::isLoud(std::vector<std::int16_t>(320, 10)));
    EXPECT_FALSE(Gate::isLoud(std::vector<std::int16_t>(320, 9)));
}

TEST(SilenceGateTests, QuietIsHeldBackThenReleasedAsSilence) {
    Gate gate(0);
    EXPECT_TRUE(gate.push(quiet(15 * 320)).empty());
    const auto events = gate.push(quiet(320));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (Gate::Event{Gate::Silence{0, 320}}));
    EXPECT_EQ(gate.pendingSamples, 4800);

    // A loud frame brings the held-back quiet with it, so speech keeps 0.3 s before its onset.
    const auto onset = gate.push(loud(320));
    ASSERT_EQ(onset.size(), 16u);
    EXPECT_EQ(std::get<Gate::Audio>(onset[0]).start, 320);
    EXPECT_EQ(std::get<Gate::Audio>(onset[15]).start, 16 * 320);

    // 25 quiet frames still pass as audio after the last loud one; the 26th is held back.
    const auto hang = gate.push(quiet(25 * 320));
    EXPECT_EQ(hang.size(), 25u);
    for (const auto& e : hang) EXPECT_TRUE(std::holds_alternative<Gate::Audio>(e));
    EXPECT_TRUE(gate.push(quiet(320)).empty());
    EXPECT_EQ(gate.hangover, 0);

    Gate shortFrame(0);
    EXPECT_TRUE(shortFrame.push(loud(100)).empty());
    const auto flushed = shortFrame.flush();
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(std::get<Gate::Audio>(flushed[0]).samples.size(), 100u);
    EXPECT_EQ(shortFrame.position, 100);
}

class GatedAudioWriterTests : public StoreTest {};

TEST_F(GatedAudioWriterTests, SilenceIsWrittenInSpansOf8000WithoutBytes) {
    const RecordingManifest m = created();
    GatedAudioWriter writer(store, m.id, 0, false, 8000);
    writer.push(quiet(15 * 320));
    EXPECT_EQ(writer.flushed(), 0);
    writer.push(quiet(25 * 320));
    EXPECT_EQ(writer.flushed(), 1);
    writer.push(quiet(25 * 320));
    EXPECT_EQ(store->load(m.id).gaps, (std::vector<TimelineGap>{{0, 16000, "silence"}}));
    writer.finish();
    EXPECT_EQ(store->load(m.id).endSample(), 65 * 320);
    EXPECT_TRUE(store->load(m.id).ranges.empty());
}

TEST_F(GatedAudioWriterTests, AudioBecomesRangesThatNeverSpanSilence) {
    const RecordingManifest m = created();
    GatedAudioWriter writer(store, m.id, 0, false, 100);  // raised to 320
    const auto samples = concat(concat(quiet(20 * 320), loud(1000)), quiet(60 * 320));
    writer.push(samples);
    writer.finish();
    const RecordingManifest after = store->load(m.id);
    // 5 frames of silence, then the 15 held frames, the loud audio and 25 frames of hangover, then silence.
    ASSERT_FALSE(after.ranges.empty());
    EXPECT_EQ(after.gaps.front(), (TimelineGap{0, 5 * 320, "silence"}));
    EXPECT_EQ(after.ranges.front().startSample, 5 * 320);
    for (const auto& r : after.ranges) EXPECT_LE(r.sampleCount(), 320);
    EXPECT_EQ(after.endSample(), std::int64_t(samples.size()));
    // Every stored sample is the one pushed.
    for (const auto& r : after.ranges) {
        const Bytes b = store->audio(r, m.id);
        for (std::int64_t i = 0; i < r.sampleCount(); ++i)
            ASSERT_EQ(std::int16_t(b[2 * i] | (b[2 * i + 1] << 8)), samples[std::size_t(r.startSample + i)]);
    }
}

TEST_F(GatedAudioWriterTests, HeldRangesStayWithinTheLimitOrBecomeLost) {
    const RecordingManifest m = created();
    GatedAudioWriter writer(store, m.id, 0, false, 320);
    writer.hold = true;
    writer.holdLimitBytes = 1280;  // two ranges of 320 samples
    writer.push(loud(3 * 320));
    const RecordingManifest after = store->load(m.id);
    ASSERT_EQ(after.ranges.size(), 2u);
    EXPECT_EQ(after.ranges[1].held, true);
    EXPECT_EQ(HeldAudio::shared().bytes(m.id), 1280);
    EXPECT_EQ(after.gaps, (std::vector<TimelineGap>{{640, 960, "lost"}}));
    EXPECT_EQ(writer.flushed(), 3);
}

TEST_F(GatedAudioWriterTests, ReplayVerifiesWhatIsStoredAndWritesOnlyTheRest) {
    RecordingManifest m = created(CaptureState::importing);
    const auto audio = concat(loud(2000), quiet(40 * 320));
    {
        // A run cut short: dropped without finishing, as a crash leaves it.
        GatedAudioWriter first(store, m.id, 0, true, 320);
        first.push(std::span(audio).subspan(0, 1500));
    }
    const RecordingManifest before = store->load(m.id);
    const std::int64_t end = before.endSample();
    GatedAudioWriter again(store, m.id, 0, true, 320);
    again.push(audio);
    again.finish();
    const RecordingManifest after = store->load(m.id);
    EXPECT_EQ(after.endSample(), std::int64_t(audio.size()));
    EXPECT_EQ(end, 1280);
    // The four ranges of the first run are verified, not written again: 7 loud frames and 25 of hangover.
    ASSERT_EQ(after.ranges.size(), 32u);
    for (std::size_t i = 0; i < before.ranges.size(); ++i) EXPECT_EQ(after.ranges[i], before.ranges[i]);

    GatedAudioWriter different(store, m.id, 0, true, 320);
    EXPECT_EQ(errorOf([&] { different.push(concat(loud(100), loud(1000))); }), K::conflictingReceipt);

    const RecordingManifest captured = created();
    GatedAudioWriter notImporting(store, captured.id, 0, true, 320);
    EXPECT_EQ(errorOf([&] {
                  notImporting.push(loud(320));
                  notImporting.finish();
              }),
              K::invalidTransition);
}

// The same audio written a batch at a time: nothing reaches the store until a batch is full, and the recording
// ends as the one written piece by piece; a batched replay verifies what a cut run stored and writes the rest.
TEST_F(GatedAudioWriterTests, BatchesStoreWhatSingleWritesStore) {
    const auto audio = concat(concat(concat(quiet(20 * 320), loud(3000)), quiet(60 * 320)), loud(700));
    const RecordingManifest single = created(CaptureState::importing);
    GatedAudioWriter one(store, single.id, 0, true, 320);
    one.push(audio);
    one.finish();
    const RecordingManifest expected = store->load(single.id);
    auto layout = [](const RecordingManifest& m) {
        std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> out;
        for (const AudioRange& r : m.ranges) out.emplace_back(r.startSample, r.endSample, r.sha256);
        return out;
    };

    const RecordingManifest m = created(CaptureState::importing);
    {
        GatedAudioWriter cut(store, m.id, 0, true, 320);
        cut.batchEntries = 4;
        cut.push(std::span(audio).subspan(0, 20 * 320 + 700));
        // Silence, then 17 ranges of 320 (the 15 held frames and two loud ones): four batches of four are
        // stored (the last perhaps still under way), two pieces wait and are lost with the writer.
        cut.settle();
        EXPECT_EQ(cut.flushed(), 16);
        ASSERT_TRUE(cut.manifest());
        EXPECT_EQ(layout(*cut.manifest()), layout(store->load(m.id)));
        EXPECT_EQ(cut.manifest()->revision, store->load(m.id).revision);
        EXPECT_EQ(store->load(m.id).ranges.size(), 15u);
    }
    GatedAudioWriter again(store, m.id, 0, true, 320);
    again.batchEntries = 16;
    again.push(audio);
    again.finish();
    const RecordingManifest after = store->load(m.id);
    EXPECT_EQ(layout(after), layout(expected));
    EXPECT_EQ(after.gaps, expected.gaps);
    EXPECT_EQ(again.flushed(), one.flushed());
    for (const AudioRange& r : after.ranges) EXPECT_NO_THROW(store->audio(r, m.id));
    // A fresh store reads the same recording from the files alone.
    const RecordingManifest reread = makeStore()->load(m.id);
    EXPECT_EQ(layout(reread), layout(after));
    EXPECT_EQ(reread.gaps, after.gaps);
}

// A batch stores the pieces before one that does not fit, then fails as the single write would.
TEST_F(GatedAudioWriterTests, ABatchStopsAtThePieceThatDoesNotFit) {
    const RecordingManifest m = created();
    const Bytes a = samplesBytes(400, 3);
    const Bytes b = samplesBytes(500, 5);
    const std::vector<RecordingStore::BatchEntry> entries = {
        {0, 400, a}, {400, 100, {}}, {500, 500, b}, {2000, 500, b}, {2500, 100, {}}};
    EXPECT_EQ(errorOf([&] { store->appendBatch(entries, m.id, false); }), K::invalidRange);
    const RecordingManifest after = store->load(m.id);
    ASSERT_EQ(after.ranges.size(), 2u);
    EXPECT_EQ(store->audio(after.ranges[1], m.id), b);
    EXPECT_EQ(after.gaps, (std::vector<TimelineGap>{{400, 500, "silence"}}));
    EXPECT_EQ(after.endSample(), 1000);

    // Replayed, a stored piece must match: another digest at the same place is a conflict, and nothing moves.
    const RecordingManifest importing = created(CaptureState::importing);
    store->appendBatch(std::vector<RecordingStore::BatchEntry>{{0, 400, a}}, importing.id, true);
    EXPECT_EQ(errorOf([&] {
                  store->appendBatch(std::vector<RecordingStore::BatchEntry>{{0, 400, samplesBytes(400, 9)}},
                                     importing.id, true);
              }),
              K::conflictingReceipt);
    EXPECT_EQ(store->load(importing.id).endSample(), 400);
    EXPECT_EQ(errorOf([&] { store->appendBatch(entries, m.id, true); }), K::invalidTransition);
}

TEST_F(GatedAudioWriterTests, AWriterWhoseEndMovedFails) {
    const RecordingManifest m = created();
    GatedAudioWriter a(store, m.id, 0, false, 320);
    store->appendGap("lost", 10, m.id);
    EXPECT_EQ(errorOf([&] { a.push(loud(320)); }), K::invalidRange);
}

// A capture's writer reads the recording's end before each piece: the store takes each piece in as it writes it,
// so no read replays a frame, and what any store reads is what was pushed.
TEST_F(GatedAudioWriterTests, EachPieceWrittenIsTakenInSoNoReadReplaysIt) {
    const RecordingManifest m = created();
    store->load(m.id);
    const std::int64_t replayed = store->recordsReplayed();
    GatedAudioWriter writer(store, m.id, 0, false, 320);
    const auto samples = concat(concat(loud(3 * 320), quiet(60 * 320)), loud(2 * 320));
    writer.push(samples);
    writer.finish();
    EXPECT_GE(writer.flushed(), 4);
    const std::shared_ptr<const RecordingManifest> last = store->lastStored(m.id);
    ASSERT_TRUE(last);
    EXPECT_EQ(store->loadShared(m.id), last);
    EXPECT_EQ(store->recordsReplayed(), replayed);
    EXPECT_EQ(last->endSample(), std::int64_t(samples.size()));
    EXPECT_EQ(encodeManifest(makeStore()->load(m.id)), encodeManifest(*last));
    for (const auto& r : last->ranges) {
        const Bytes b = store->audio(r, m.id);
        for (std::int64_t i = 0; i < r.sampleCount(); ++i)
            ASSERT_EQ(std::int16_t(b[2 * i] | (b[2 * i + 1] << 8)), samples[std::size_t(r.startSample + i)]);
    }
}

}  // namespace
}  // namespace orvan
