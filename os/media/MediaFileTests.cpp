#include "os/media/MediaFile.h"

#include <gtest/gtest.h>

#include "base/Files.h"
#include "tests/support/os/SyntheticMedia.h"

namespace orvan::media {
namespace {

namespace fs = std::filesystem;
using testing::SyntheticMedia;

MediaError::Kind errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const MediaError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no MediaError";
    return MediaError::Kind::codec;
}

class MediaFileTests : public ::testing::Test {
protected:
    fs::path make(const std::string& name, const SyntheticMedia& media) {
        const fs::path p = folder.path() / name;
        testing::writeSyntheticMedia(p, media);
        return p;
    }
    TemporaryDirectory folder;
};

TEST_F(MediaFileTests, ProbeCountsTracksAndRefusesBrokenFiles) {
    const MediaInfo info = probe(make("a.mp4", {.seconds = 1.0}));
    EXPECT_EQ(info.audioTracks, 1);
    EXPECT_EQ(info.videoTracks, 1);
    EXPECT_NEAR(info.durationSeconds, 1.0, 0.1);
    EXPECT_EQ(probe(make("silent.mp4", {.sound = SyntheticMedia::Sound::none})).audioTracks, 0);

    Bytes cut = readFile(folder.path() / "a.mp4", 1 << 24);
    cut.resize(cut.size() / 3);
    writeFileAtomic(folder.path() / "cut.mp4", cut);
    writeFileAtomic(folder.path() / "noise.mp4", Bytes(4096, 0x42));
    EXPECT_EQ(errorOf([&] { probe(folder.path() / "noise.mp4"); }), MediaError::Kind::unreadable);
    EXPECT_EQ(errorOf([&] { probe(folder.path() / "missing.mp4"); }), MediaError::Kind::unreadable);
    EXPECT_NE(errorOf([&] { exportAudioAsM4A(folder.path() / "cut.mp4", folder.path() / "cut.m4a", {}); }),
              MediaError::Kind::sizeLimit);
}

TEST_F(MediaFileTests, ExportCopiesAACAndEncodesOtherSound) {
    struct Case {
        const char* name;
        const char* file;
        SyntheticMedia media;
    };
    const std::vector<Case> cases = {
        {"aac track copied", "aac.mp4", {.seconds = 2.0}},
        {"pcm track encoded",
         "pcm.mkv",
         {.seconds = 2.0, .sound = SyntheticMedia::Sound::pcm, .sampleRate = 22050, .channels = 1}},
    };
    for (const Case& c : cases) {
        const fs::path out = folder.path() / (std::string(c.name) + ".m4a");
        std::atomic<double> progress{0};
        exportAudioAsM4A(make(c.file, c.media), out, {.progress = &progress});
        EXPECT_GT(progress.load(), 0.8) << c.name;
        EXPECT_EQ(permissions(out), 0600u) << c.name;
        const MediaInfo info = probe(out);
        EXPECT_EQ(info.audioTracks, 1) << c.name;
        EXPECT_EQ(info.videoTracks, 0) << c.name;
        EXPECT_NEAR(info.durationSeconds, 2.0, 0.15) << c.name;
        const std::vector<std::int16_t> samples = decodeMono16k(out);
        EXPECT_NEAR(double(samples.size()), 32000, 2000) << c.name;
        double energy = 0;
        for (std::int16_t s : samples) energy += double(s) * s;
        EXPECT_GT(std::sqrt(energy / double(samples.size())), 3000) << c.name;  // the tone is there
    }
}

TEST_F(MediaFileTests, ExportStopsWhenAskedOrTooLarge) {
    const fs::path video = make("v.mp4", {.seconds = 3.0});
    EXPECT_EQ(errorOf([&] {
                  exportAudioAsM4A(make("none.mp4", {.sound = SyntheticMedia::Sound::none}), folder.path() / "n.m4a",
                                   {});
              }),
              MediaError::Kind::noAudio);
    int polls = 0;
    EXPECT_EQ(errorOf([&] {
                  exportAudioAsM4A(video, folder.path() / "i.m4a", {.interrupted = [&] { return ++polls > 20; }});
              }),
              MediaError::Kind::interrupted);
    EXPECT_EQ(errorOf([&] { exportAudioAsM4A(video, folder.path() / "s.m4a", {.stopAtBytes = 2000}); }),
              MediaError::Kind::sizeLimit);
}

TEST_F(MediaFileTests, ReaderConvertsInPiecesOfAtMostOneChunkAndGivesTheSameSamplesEachTime) {
    struct Case {
        std::string name;
        SyntheticMedia media;
    };
    for (const Case& c : {Case{"pcm48.mkv",
                               {.seconds = 1.0,
                               .video = false,
                               .sound = SyntheticMedia::Sound::pcm,
                               .sampleRate = 48000,
                               .channels = 2}},
                          Case{"aac8.m4a", {.seconds = 2.0, .video = false, .sampleRate = 8000, .channels = 1}},
                          Case{"flac44.flac",
                               {.seconds = 1.5,
                               .video = false,
                               .sound = SyntheticMedia::Sound::flac,
                               .sampleRate = 44100,
                               .channels = 6}}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = make(c.name, c.media);
        auto readAll = [&] {
            AudioFileReader reader(file);
            EXPECT_EQ(reader.sampleRate(), c.media.sampleRate);
            EXPECT_EQ(reader.channels(), c.media.channels);
            EXPECT_NEAR(double(reader.lengthFrames()), c.media.seconds * c.media.sampleRate, 2048);
            std::vector<float> all;
            std::vector<float> piece;
            bool more = true;
            while (more) {
                const std::int64_t before = reader.framePosition();
                more = reader.read(piece);
                EXPECT_LE(reader.framePosition() - before, AudioFileReader::chunkFrames);
                EXPECT_LE(piece.size(), std::size_t(AudioFileReader::chunkFrames) * 16000 / 8000 + 256);
                all.insert(all.end(), piece.begin(), piece.end());
            }
            EXPECT_FALSE(reader.read(piece));
            EXPECT_TRUE(piece.empty());
            EXPECT_NEAR(double(reader.framePosition()), c.media.seconds * c.media.sampleRate, 2048);
            return all;
        };
        const std::vector<float> first = readAll();
        // An AAC track ends on a whole packet.
        EXPECT_NEAR(double(first.size()), c.media.seconds * 16000, 2048);
        // The tone comes through the mix (with the converter's default gains) and the resampling.
        EXPECT_GT(*std::max_element(first.begin(), first.end()), 0.25f);
        EXPECT_EQ(readAll(), first);
    }
    EXPECT_EQ(errorOf([&] { AudioFileReader{make("silent.mp4", {.sound = SyntheticMedia::Sound::none})}; }),
              MediaError::Kind::noAudio);
}

}  // namespace
}  // namespace orvan::media
