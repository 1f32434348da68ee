/*
 * Checks the composed file byte by byte against ranges whose contents follow from their position.
 * The read callbacks throw or count their calls, which shows when a range is read and when the
 * header, a gap or the cache answers alone. The last test lets several threads share one composer.
 */
#include "recordings/store/WAVComposer.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvan {
namespace {

RecordingManifest manifestWith(std::vector<AudioRange> ranges, std::vector<TimelineGap> gaps) {
    RecordingManifest m = RecordingManifest::make(UUID::random(), Identity{"u", "w"}, "", {}, 16000);
    m.ranges = std::move(ranges);
    m.gaps = std::move(gaps);
    return m;
}

Bytes rangeBytes(const AudioRange& r) {
    Bytes b(std::size_t(2 * r.sampleCount()));
    // Neighbouring bytes differ, so a span shifted by one shows up. Adding 1 makes a range that
    // starts at sample 0 begin with a nonzero byte, unlike silence.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(r.startSample + i + 1);
    return b;
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
    // The top byte is widened to unsigned first, since shifting it by 24 as an int could reach the
    // sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

TEST(WAVComposerTests, AnEmptyRecordingIsAHeaderAlone) {
    // The callback throws, so the test also proves that the header needs no read.
    WAVComposer composer(manifestWith({}, {}), [](const AudioRange&) -> Bytes { throw Error("no read"); });
    EXPECT_EQ(composer.contentLength(), 44);
    const Bytes all = composer.bytes(0, 100);
    ASSERT_EQ(all.size(), 44u);
    EXPECT_EQ(std::string(all.begin(), all.begin() + 4), "RIFF");
    EXPECT_EQ(le32(all, 4), 36u);
    EXPECT_EQ(std::string(all.begin() + 8, all.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(all, 24), 16000u);
    EXPECT_EQ(le32(all, 28), 32000u);
    EXPECT_EQ(le32(all, 40), 0u);
    // A negative length counts as zero, and offset 44 is already the end of this file.
    EXPECT_TRUE(composer.bytes(0, -5).empty());
    EXPECT_TRUE(composer.bytes(44, 10).empty());
    EXPECT_EQ(composer.bytes(10, 4), Bytes(all.begin() + 10, all.begin() + 14));
    // The data size is held to 32 bits and the RIFF size wraps.
    const Bytes big = WAVComposer::header(std::int64_t(1) << 40);
    EXPECT_EQ(le32(big, 40), 0xFFFFFFFFu);
    // 0xFFFFFFFF plus 36 is 2^32 plus 35, which leaves 35.
    EXPECT_EQ(le32(big, 4), 35u);
}

TEST(WAVComposerTests, RangesGapsAndTheTailReadAsTheyShould) {
    const AudioRange a{UUID::random(), 0, 100, "", {}};
    const AudioRange b{UUID::random(), 8100, 8200, "", {}};
    RecordingManifest m = manifestWith({a, b}, {{100, 8100, "silence"}});
    // Reaches 100 samples past the end of the last range, which gives the silent tail checked at
    // the end.
    m.totalSamples = 8300;
    int reads = 0;
    WAVComposer composer(m, [&](const AudioRange& r) {
        ++reads;
        return rangeBytes(r);
    });
    EXPECT_EQ(composer.contentLength(), 44 + 2 * 8300);
    // Starts at the second byte of sample 0 and crosses into the next one.
    const Bytes second = composer.bytes(45, 3);
    EXPECT_EQ(second, (Bytes{rangeBytes(a)[1], rangeBytes(a)[2], rangeBytes(a)[3]}));
    // Range a fills 200 bytes after the header, and the gap's 8000 samples are exactly 16000
    // bytes. The read count stays at 1.
    const Bytes gap = composer.bytes(44 + 200, 16000);
    EXPECT_EQ(gap, Bytes(16000, 0));
    EXPECT_EQ(reads, 1);
    // Two requests that split range b read it once.
    const Bytes first = composer.bytes(44 + 2 * 8100, 50);
    const Bytes rest = composer.bytes(44 + 2 * 8100 + 50, 150);
    Bytes joined = first;
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_EQ(joined, rangeBytes(b));
    EXPECT_EQ(reads, 2);
    // Past the last part up to contentLength: zeros.
    EXPECT_EQ(composer.bytes(44 + 2 * 8200, 1000), Bytes(200, 0));
}

TEST(WAVComposerTests, ReadFailuresPassThroughAndCallsMayComeFromManyThreads) {
    const AudioRange a{UUID::random(), 0, 1000, "", {}};
    WAVComposer failing(manifestWith({a}, {}), [](const AudioRange&) -> Bytes { throw Error("digest"); });
    // This span runs past the header into the range, so the callback's error comes out; the 44
    // header bytes alone need no read.
    EXPECT_THROW(failing.bytes(0, 100), Error);
    EXPECT_EQ(failing.bytes(0, 44).size(), 44u);

    std::vector<AudioRange> ranges;
    for (int i = 0; i < 20; ++i) ranges.push_back(AudioRange{UUID::random(), i * 1000, (i + 1) * 1000, "", {}});
    WAVComposer composer(manifestWith(ranges, {}), [](const AudioRange& r) { return rangeBytes(r); });
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // As 7 and 20 share no factor, each thread goes through all 20 ranges. Threads at
                // the same step ask for different ones, so they keep replacing the single cache
                // entry.
                const int r = (i * 7 + t) % 20;
                if (composer.bytes(44 + 2000 * r, 2000) != rangeBytes(ranges[r])) ++wrong;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace orvan
