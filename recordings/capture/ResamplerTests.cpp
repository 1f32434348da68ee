/*
 * Checks the converter and the mixer through their public methods, with generated tones and
 * constant lanes. The converter tests cover pass-through, refused rates, continuity over many
 * blocks, the restart after flush and non-finite input; they need the resampling module to be
 * loadable. The mixer tests follow queue lengths and inserted zeros through push, pull and flush.
 */
#include "recordings/capture/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "recordings/capture/AudioSource.h"

namespace orvan {
namespace {

// from is the index of the first sample, so blocks made with successive offsets join into one tone
// without a phase jump.
std::vector<float> tone(std::size_t n, double rate, double hz = 440, std::size_t from = 0) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = 0.5f * float(std::sin(2 * M_PI * hz * double(from + i) / rate));
    return out;
}

TEST(ResamplerTest, SixteenKilohertzPassesAndBadRatesFail) {
    Resampler same(16000);
    EXPECT_TRUE(same.passesThrough());
    const std::vector<float> block{0.1f, -0.2f, 0.3f};
    EXPECT_EQ(same.convert(block), block);
    EXPECT_TRUE(same.flush().empty());
    for (double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(Resampler{rate}, CaptureError) << rate;
    }
}

TEST(ResamplerTest, StreamsBlocksIntoOneContinuousSignalAndFlushStartsAfresh) {
    Resampler r(48000);
    EXPECT_EQ(r.capacityFor(480), 224u);
    EXPECT_TRUE(r.convert({}).empty());
    std::vector<float> out;
    // 100 blocks of 480 make 48,000 input samples, which is one second and so 16,000 samples at
    // the output rate.
    for (std::size_t b = 0; b < 100; ++b) {
        auto block = r.convert(tone(480, 48000, 440, b * 480));
        EXPECT_LE(block.size(), 224u);
        out.insert(out.end(), block.begin(), block.end());
    }
    auto tail = r.flush();
    EXPECT_LE(tail.size(), 4096u);
    out.insert(out.end(), tail.begin(), tail.end());
    EXPECT_NEAR(double(out.size()), 16000.0, 2.0);  // one second, nothing lost at the block edges
    // The tone is still there at the same loudness (rms of 0.5 amplitude ≈ 0.354), away from the edges.
    double energy = 0;
    for (std::size_t i = 1000; i < 15000; ++i) energy += double(out[i]) * out[i];
    EXPECT_NEAR(std::sqrt(energy / 14000), 0.354, 0.01);

    // After a flush the same input gives what a fresh converter gives: no history is left.
    Resampler fresh(48000);
    // A tone of another frequency than the one streamed before, so any history left in r would
    // show in the comparison with the fresh converter.
    const auto input = tone(4800, 48000, 1000);
    EXPECT_EQ(r.convert(input), fresh.convert(input));
}

TEST(ResamplerTest, NonFiniteSamplesBecomeSilenceAndDoNotSpoilLaterOnes) {
    Resampler r(44100);
    std::vector<float> bad = tone(441, 44100);
    bad[10] = std::numeric_limits<float>::quiet_NaN();
    bad[20] = std::numeric_limits<float>::infinity();
    r.convert(bad);
    // Starts at 1 because the bad block stood for block 0; the checks are on the blocks after it,
    // where a NaN kept in the filter would surface.
    for (int b = 1; b < 20; ++b) {
        for (float v : r.convert(tone(441, 44100, 440, b * 441))) ASSERT_TRUE(std::isfinite(v));
    }
    Resampler same(16000);
    for (float v : same.convert(bad)) EXPECT_TRUE(std::isfinite(v));
}

TEST(SourceMixerTest, PullWaitsForALaneWithinTheUnderrunAndFillsOneBeyondIt) {
    SourceMixer mixer(2, 3200);
    mixer.push(std::vector<float>(3200, 0.5f), 0);
    EXPECT_TRUE(mixer.pull().empty());  // lane 1 lags by exactly the underrun: wait for it
    EXPECT_EQ(mixer.filled(), (std::vector<long>{0, 0}));
    // Lane 0 now holds 5000 and lane 1 none. That is 1800 beyond the underrun, so 1800 zeros go
    // in, 1800 samples are mixed and 3200 stay in lane 0.
    mixer.push(std::vector<float>(1800, 0.5f), 0);
    const auto mixed = mixer.pull();
    ASSERT_EQ(mixed.size(), 1800u);
    EXPECT_FLOAT_EQ(mixed[0], 0.25f);  // half of lane 0 against silence
    EXPECT_EQ(mixer.filled(), (std::vector<long>{0, 1800}));
    EXPECT_EQ(mixer.pending(0), 3200u);
    EXPECT_EQ(mixer.pending(1), 0u);
}

TEST(SourceMixerTest, MixesTheMeanPullsTheShorterAndFlushesEverything) {
    SourceMixer mixer(2, SourceMixer::defaultUnderrun);
    std::vector<float> a(100), b(40);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = float(i);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = 1;
    mixer.push(a, 0);
    mixer.push(b, 1);
    // The lanes differ by only 60 samples, far less than the underrun, so pull adds no silence and
    // mixes the 40 both have.
    const auto pulled = mixer.pull();
    ASSERT_EQ(pulled.size(), 40u);
    EXPECT_FLOAT_EQ(pulled[3], (3 + 1) / 2.0f);
    EXPECT_EQ(mixer.pending(0), 60u);
    EXPECT_EQ(mixer.pending(1), 0u);
    const auto rest = mixer.flush();
    ASSERT_EQ(rest.size(), 60u);
    EXPECT_FLOAT_EQ(rest[0], 40 / 2.0f);  // lane 0 kept its order; lane 1 padded with silence
    EXPECT_EQ(mixer.filled(), (std::vector<long>{0, 60}));
    EXPECT_EQ(mixer.pending(0), 0u);

    // A single lane is always the fullest one, so even an underrun of 0 never pads it.
    SourceMixer one(1, -5);
    EXPECT_EQ(one.underrun(), 0);
    const std::vector<float> samples{0.9f, -0.7f, 0.3f};
    one.push(samples, 0);
    EXPECT_EQ(one.pull(), samples);  // one lane: exactly what was pushed, no gain
}

}  // namespace
}  // namespace orvan
