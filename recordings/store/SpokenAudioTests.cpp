// Real speech (espeak-ng) through the silence gate and the gated writer, read back through the WAV composer.

#include <gtest/gtest.h>

#include "recordings/store/GatedAudioWriter.h"
#include "recordings/store/WAVComposer.h"
#include "recordings/store/testdata/StoreTestFixture.h"
#include "tests/support/SpokenAudio.h"

namespace orvan {
namespace {

using testing::StoreTest;

class SpokenAudioTests : public StoreTest {};

TEST_F(SpokenAudioTests, EverySpokenSampleComesBackAndGapsReadAsZeros) {
    auto spoken = testing::spokenSentence("The quarterly numbers look good. After a short pause, we move on.");
    if (!spoken) GTEST_SKIP() << "espeak-ng is not installed";
    std::vector<std::int16_t> samples = std::move(*spoken);
    // A second of silence in the middle and at the end, so the gate has quiet to cut.
    samples.insert(samples.begin() + std::ptrdiff_t(samples.size() / 2), 16000, 0);
    samples.insert(samples.end(), 16000, 0);
    ASSERT_GT(samples.size(), 48000u);

    const RecordingManifest m = created();
    GatedAudioWriter writer(store, m.id, 0, false, 8000);
    for (std::size_t at = 0; at < samples.size(); at += 1234)
        writer.push(std::span(samples).subspan(at, std::min<std::size_t>(1234, samples.size() - at)));
    writer.finish();
    RecordingManifest stored = store->transition(m.id, CaptureState::stopped, 0);
    EXPECT_EQ(stored.totalSamples, std::int64_t(samples.size()));
    EXPECT_FALSE(stored.ranges.empty());
    EXPECT_FALSE(stored.gaps.empty());

    WAVComposer composer(stored, [&](const AudioRange& r) { return store->audio(r, m.id); });
    Bytes wavBytes;
    for (std::int64_t offset = 0; offset < composer.contentLength(); offset += 1 << 20) {
        const Bytes part = composer.bytes(offset, 1 << 20);
        wavBytes.insert(wavBytes.end(), part.begin(), part.end());
    }
    ASSERT_EQ(std::int64_t(wavBytes.size()), 44 + 2 * std::int64_t(samples.size()));
    std::size_t spokenFrames = 0;
    for (std::size_t frame = 0; frame * 320 < samples.size(); ++frame) {
        const std::size_t begin = frame * 320;
        const std::size_t n = std::min<std::size_t>(320, samples.size() - begin);
        const bool spoken = SilenceGate::isLoud(std::span(samples).subspan(begin, n));
        spokenFrames += spoken;
        for (std::size_t i = begin; i < begin + n; ++i) {
            const auto back = std::int16_t(wavBytes[44 + 2 * i] | (wavBytes[45 + 2 * i] << 8));
            // Spoken audio comes back exactly; anything else is either itself or silence.
            if (spoken || back != 0) ASSERT_EQ(back, samples[i]) << "sample " << i;
        }
    }
    EXPECT_GT(spokenFrames, 50u);
}

}  // namespace
}  // namespace orvan
