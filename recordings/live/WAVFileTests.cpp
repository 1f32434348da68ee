/*
 * Checks the WAV decoder against files assembled in memory, then the encoder by writing a file and
 * reading it back. The builder appends chunks in call order and lets a test state lengths that
 * disagree with the content, which is how damaged files are made. Refused files go through one
 * helper that turns the thrown failure into a value, so that kind, format and bits are compared
 * together.
 */
#include "recordings/live/WAVFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/Files.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

using WAVFile::Failure;

// A file built chunk by chunk.
struct Builder {
    Bytes bytes;

    Builder() {
        tag("RIFF");
        u32(0);  // never read
        tag("WAVE");
    }
    Builder& tag(const char* t) {
        bytes.insert(bytes.end(), t, t + 4);
        return *this;
    }
    Builder& u16(std::uint32_t v) {
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
        return *this;
    }
    Builder& u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        return u16(v >> 16);
    }
    // The byte rate and block size are written as 0, since decode does not read them.
    Builder& fmt(int format, int channels, std::uint32_t rate, int bits) {
        tag("fmt ").u32(16).u16(format).u16(channels).u32(rate).u32(0).u16(0).u16(bits);
        return *this;
    }
    // A given length replaces the true byte count in the chunk header while the samples written
    // stay the same, so the two can disagree.
    Builder& data(std::initializer_list<std::int16_t> samples, std::optional<std::uint32_t> length = {}) {
        tag("data").u32(length.value_or(std::uint32_t(samples.size() * 2)));
        for (std::int16_t s : samples) u16(std::uint16_t(s));
        return *this;
    }
    Builder& raw(std::initializer_list<std::uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
};

Failure failureOf(const Bytes& bytes) {
    try {
        WAVFile::decode(bytes);
    } catch (const Failure& f) {
        return f;
    }
    // Reached when decode returns normally; the failure is recorded without stopping the test, so
    // a value must still be returned.
    ADD_FAILURE() << "no failure";
    return Failure::notWAV();
}

TEST(WAVFileTests, ReadsMonoAndMixesChannelsByAveraging) {
    const auto empty = WAVFile::decode(Builder().fmt(1, 1, 44100, 16).data({}).bytes);
    EXPECT_TRUE(empty.frames.empty());
    EXPECT_EQ(empty.sampleRate, 44100);

    // Ten bytes make two stereo frames: (0.5 - 0.5) / 2 = 0, and two samples of 32767/32768
    // average to the same value.
    const auto stereo = WAVFile::decode(Builder().fmt(1, 2, 8000, 16).data({16384, -16384, 32767, 32767, 5}).bytes);
    EXPECT_EQ(stereo.frames, (std::vector<float>{0.0F, 32767.0F / 32768.0F}));  // the lone trailing sample drops

    // Three bytes hold one whole sample, 0x4000 = 16384, which is 0.5; the 7 is left over.
    const auto odd = WAVFile::decode(Builder().fmt(1, 1, 16000, 16).tag("data").u32(3).raw({0, 0x40, 7}).bytes);
    EXPECT_EQ(odd.frames, std::vector<float>{0.5F});
}

TEST(WAVFileTests, WalksChunksWithPadsExtensibleFormatsAndShortData) {
    Builder skipped;
    // The zero after the five bytes is the pad; without the step over it the walk would look for
    // the format chunk one byte early.
    skipped.tag("LIST").u32(5).raw({1, 2, 3, 4, 5, 0}).fmt(1, 1, 16000, 16).data({8192});
    EXPECT_EQ(WAVFile::decode(skipped.bytes).frames, std::vector<float>{0.25F});

    Builder ext;
    // The fields before the last u16 fill 24 bytes, which puts the real format, 3, where decode
    // looks for it.
    ext.tag("fmt ").u32(40).u16(0xFFFE).u16(1).u32(48000).u32(0).u16(4).u16(32).u16(22).u16(32).u32(4).u16(3);
    ext.raw({0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71});  // rest of the identifier
    float half = -0.5F;
    std::uint8_t b[4];
    std::memcpy(b, &half, 4);
    ext.tag("data").u32(4).raw({b[0], b[1], b[2], b[3]});
    const auto f = WAVFile::decode(ext.bytes);
    EXPECT_EQ(f.frames, std::vector<float>{-0.5F});
    EXPECT_EQ(f.sampleRate, 48000);

    // A data length that runs past the end reads what is there; the last chunk of a kind counts.
    const auto cut = WAVFile::decode(Builder().data({1000}).fmt(1, 1, 22050, 16).data({16384, 8192}, 1000).bytes);
    EXPECT_EQ(cut.frames, (std::vector<float>{0.5F, 0.25F}));
    EXPECT_EQ(cut.sampleRate, 22050);
}

TEST(WAVFileTests, RefusesWhatIsNoWAVOrAnUnsupportedFormat) {
    struct Case {
        Bytes bytes;
        Failure failure;
    };
    Bytes shortFile = Builder().fmt(1, 1, 16000, 16).bytes;  // 36 bytes
    Bytes notRiff = Builder().fmt(1, 1, 16000, 16).data({0, 0, 0, 0}).bytes;
    notRiff[0] = 'X';
    Bytes notWave = Builder().fmt(1, 1, 16000, 16).data({0, 0, 0, 0}).bytes;
    notWave[11] = 'X';
    Builder truncatedFmt;  // "fmt " whose bits field lies past the end of the file
    // Ten samples bring the file to 56 bytes, past the 44-byte check, so the refusal comes from
    // reading bits 14 bytes into a chunk that holds 8.
    truncatedFmt.data({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).tag("fmt ").u32(16).u16(1).u16(1).u32(16000);
    // In the case that starts with eight zero bytes, they form a chunk of length 0 with an unknown
    // tag. No format chunk follows, so format stays 0 and bits stays 16.
    for (const Case& c : {
             Case{shortFile, Failure::notWAV()},
             Case{notRiff, Failure::notWAV()},
             Case{notWave, Failure::notWAV()},
             Case{Builder().fmt(1, 1, 16000, 16).tag("LIST").u32(8).raw({1, 2, 3, 4, 5, 6, 7, 8}).bytes,
                  Failure::notWAV()},
             Case{truncatedFmt.bytes, Failure::notWAV()},
             Case{Builder().fmt(3, 1, 16000, 64).data({0, 0, 0, 0}).bytes, Failure::unsupported(3, 64)},
             Case{Builder().fmt(1, 1, 16000, 24).data({0, 0, 0, 0}).bytes, Failure::unsupported(1, 24)},
             Case{Builder().raw({0, 0, 0, 0, 0, 0, 0, 0}).data({0, 0, 0, 0, 0, 0, 0, 0}).bytes,
                  Failure::unsupported(0, 16)},
             Case{Builder().fmt(2, 1, 16000, 16).data({0, 0, 0, 0}).bytes, Failure::unsupported(2, 16)},
         }) {
        EXPECT_EQ(failureOf(c.bytes), c.failure);
    }
    // A chunk length near 2^32 never wraps the walk round to an earlier offset.
    const Bytes huge = Builder().fmt(1, 1, 16000, 16).data({0, 0}).tag("junk").u32(0xFFFFFFFF).raw({1}).bytes;
    EXPECT_EQ(WAVFile::decode(huge).frames.size(), 2u);
}

TEST(WAVFileTests, WritesSixteenBitFramesThatReadBack) {
    testing::TempTree dir;
    const auto file = dir.root() / "out.wav";
    // 0.5 cuts to 16383, 2.0 and -3.0 clamp, NaN becomes 0, and -0.00001 scales to about -0.33 and
    // cuts to 0.
    WAVFile::write({0.5F, -1.0F, 2.0F, std::nanf(""), -3.0F, -0.00001F}, 16000, file);
    const Bytes bytes = readFile(file, 1 << 20);
    ASSERT_EQ(bytes.size(), 44u + 12u);
    EXPECT_EQ(WAVFile::read(file).frames, (std::vector<float>{16383 / 32768.0F, -32767 / 32768.0F, 32767 / 32768.0F,
                                                              0.0F, -32767 / 32768.0F, 0.0F}));
    EXPECT_EQ(WAVFile::read(file).sampleRate, 16000);

    const Bytes none = WAVFile::encode({}, 8000);
    ASSERT_EQ(none.size(), 44u);
    EXPECT_EQ(none[4], 36);
    // The OR is zero only when the four length bytes are all zero.
    EXPECT_EQ(none[40] | none[41] | none[42] | none[43], 0);
    EXPECT_EQ(none[28] | (none[29] << 8), 16000);  // bytes per second
    EXPECT_THROW(WAVFile::encode({}, -1), Error);
    // 2^31 is one above the largest rate taken.
    EXPECT_THROW(WAVFile::encode({}, std::int64_t{1} << 31), Error);
    EXPECT_THROW(WAVFile::read(dir.root() / "missing.wav"), FileError);
}

}  // namespace
}  // namespace orvan
