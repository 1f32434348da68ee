/*
 * Exercises probing, export, decoding and piecewise reading on small media files that the tests
 * generate in a temporary folder. Errors are compared by kind through errorOf(), and everyOpen()
 * lets one check run over all four ways of opening a file. The first tests cover results and their
 * tolerances, the middle ones the inputs that must be refused, and the last ones interruption. The
 * interruption tests use callbacks that count how often they are asked, so a stop falls at a
 * chosen question and does not depend on time.
 */
#include "os/media/MediaFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

#include "base/Files.h"
#include "tests/support/os/SyntheticMedia.h"

namespace orvan::media {
namespace {

namespace fs = std::filesystem;
using testing::SyntheticMedia;

// Runs `f` and gives the kind of the MediaError it throws. Other exceptions pass through to
// googletest, which fails the test. When nothing is thrown the failure is recorded here, and codec
// is returned merely because some value has to be.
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
    // Writes the file into the fixture's folder and returns its path. With default settings the
    // media has one sound track and one video track, as the first test confirms.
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
    // AAC comes in whole packets, so the stated duration need not be exactly one second.
    EXPECT_NEAR(info.durationSeconds, 1.0, 0.1);
    EXPECT_EQ(probe(make("silent.mp4", {.sound = SyntheticMedia::Sound::none})).audioTracks, 0);

    Bytes cut = readFile(folder.path() / "a.mp4", 1 << 24);
    // Keeps the first third of a good file. Where the damage is noticed depends on how the
    // container is laid out, so the check below asks for a MediaError of some kind, but not
    // sizeLimit, since no limit was set.
    cut.resize(cut.size() / 3);
    writeFileAtomic(folder.path() / "cut.mp4", cut);
    // One byte repeated 4096 times offers no container to recognise, whatever the file's extension
    // says.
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
    // One case for each path of the export: sound that is AAC already and is copied, and sound
    // that has to be decoded and encoded again.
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
        // Progress moves with the packets written, so the last value may stay a little below 1.
        EXPECT_GT(progress.load(), 0.8) << c.name;
        EXPECT_EQ(permissions(out), 0600u) << c.name;
        const MediaInfo info = probe(out);
        EXPECT_EQ(info.audioTracks, 1) << c.name;
        // The result must hold sound alone, even when the source has a picture track.
        EXPECT_EQ(info.videoTracks, 0) << c.name;
        EXPECT_NEAR(info.durationSeconds, 2.0, 0.15) << c.name;
        const std::vector<std::int16_t> samples = decodeMono16k(out);
        // Two seconds at 16,000 Hz are 32,000 samples. The tolerance of 2000 is an eighth of a
        // second, room for codec padding and whole packets.
        EXPECT_NEAR(double(samples.size()), 32000, 2000) << c.name;
        // Summed as double, since one squared sample can reach 32768 * 32768 = 1,073,741,824 and a
        // few of those overflow an int. The root of the mean is the loudness: silence gives 0, and
        // an empty result gives 0/0, a NaN that fails the comparison too.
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
                  // Answers "go on" 20 times and asks to stop from the 21st question, so the stop
                  // falls after the export has begun its work.
                  exportAudioAsM4A(video, folder.path() / "i.m4a", {.interrupted = [&] { return ++polls > 20; }});
              }),
              MediaError::Kind::interrupted);
    // Three seconds of sound need more than 2000 bytes, so the limit is reached before the export
    // is done.
    EXPECT_EQ(errorOf([&] { exportAudioAsM4A(video, folder.path() / "s.m4a", {.stopAtBytes = 2000}); }),
              MediaError::Kind::sizeLimit);
}

TEST_F(MediaFileTests, ReaderConvertsInPiecesOfAtMostOneChunkAndGivesTheSameSamplesEachTime) {
    struct Case {
        std::string name;
        SyntheticMedia media;
    };
    // The cases convert in both directions, down from 48,000 and 44,100 Hz and up from 8,000 Hz,
    // the middle one by a ratio that is not whole, and mix two, one and six channels to mono.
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
            // Counted in frames of the source, not of the 16 kHz output: the 8,000 Hz case expects
            // about 2 * 8000 = 16,000.
            EXPECT_NEAR(double(reader.lengthFrames()), c.media.seconds * c.media.sampleRate, 2048);
            std::vector<float> all;
            std::vector<float> piece;
            bool more = true;
            while (more) {
                const std::int64_t before = reader.framePosition();
                more = reader.read(piece);
                // Measured in source frames as well. The bound keeps one read() short, however
                // long the file is.
                EXPECT_LE(reader.framePosition() - before, AudioFileReader::chunkFrames);
                // The lowest source rate here is 8,000 Hz, which gives the most output for a
                // piece: 4096 * 16000 / 8000 = 8192 frames. The 256 on top allow for frames the
                // converter held back from earlier pieces.
                EXPECT_LE(piece.size(), std::size_t(AudioFileReader::chunkFrames) * 16000 / 8000 + 256);
                // Appended even when `more` has just become false, because that last read brings
                // out the converter's remaining frames.
                all.insert(all.end(), piece.begin(), piece.end());
            }
            // Reading on after the end is allowed. It answers false again and empties `piece`, so
            // the converter's last frames are not given out twice.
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
        // Compared exactly, with no tolerance: a second reader on the same file has to repeat
        // every sample, so nothing may carry over from the first.
        EXPECT_EQ(readAll(), first);
    }
    EXPECT_EQ(errorOf([&] { AudioFileReader{make("silent.mp4", {.sound = SyntheticMedia::Sound::none})}; }),
              MediaError::Kind::noAudio);
}

// Every way in: what a file holds, its export, its decoding, and the reader.
std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> everyOpen(const fs::path& folder) {
    // The export gets an output path although its input is expected to be refused. `folder` is
    // captured by value because the functions are called after everyOpen() has returned.
    return {
        {"probe", [](const fs::path& f) { probe(f); }},
        {"export", [folder](const fs::path& f) { exportAudioAsM4A(f, folder / "out.m4a", {}); }},
        {"decode", [](const fs::path& f) { decodeMono16k(f); }},
        {"reader", [](const fs::path& f) { AudioFileReader reader(f); }},
    };
}

TEST_F(MediaFileTests, WhatIsNotARegularFileIsRefusedBeforeAByteIsRead) {
    // A link named like a sound file to an endless device, a pipe nobody writes to (reading it would wait for
    // ever), and a folder.
    const fs::path zero = folder.path() / "meeting.mp3";
    fs::create_symlink("/dev/zero", zero);
    const fs::path pipe = folder.path() / "meeting.m4a";
    // An ASSERT, since the checks below would mean nothing for a pipe that was never made.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path directory = folder.path() / "meeting.wav";
    fs::create_directory(directory);
    // Four ways in times three files, twelve refusals in all; the trailing message tells which
    // pair failed.
    for (const auto& [way, open] : everyOpen(folder.path())) {
        for (const fs::path& file : {zero, pipe, directory})
            EXPECT_EQ(errorOf([&] { open(file); }), MediaError::Kind::unreadable) << way << " " << file.filename();
    }
    // A link to a real sound file is that file.
    const fs::path link = folder.path() / "link.m4a";
    fs::create_symlink(make("call.m4a", {.seconds = 1.0, .video = false}), link);
    EXPECT_EQ(probe(link).audioTracks, 1);
    EXPECT_NEAR(double(decodeMono16k(link).size()), 16000, 1000);
}

TEST_F(MediaFileTests, PlaylistsAndManifestsThatNameOtherFilesAreNotRead) {
    // Another file of the person's, which a manifest picked as "a sound file" would have read.
    const fs::path secret = make("secret-voice-memo.m4a", {.seconds = 1.0, .video = false});
    // An absolute address, so the first two manifests point at a file that really exists and holds
    // sound. A refusal therefore cannot be put down to a missing target.
    const std::string url = "file://" + secret.string();
    auto write = [&](const std::string& name, const std::string& text) {
        const fs::path p = folder.path() / name;
        writeFileAtomic(p, Bytes(text.begin(), text.end()));
        return p;
    };
    // The first manifest carries a sound file's extension, so it has to be recognised by its
    // content. The last one names its target by a bare file name, without a folder.
    const std::vector<fs::path> manifests = {
        write("meeting.mp3",
              "<?xml version=\"1.0\"?>\n"
              "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" mediaPresentationDuration=\"PT1S\" "
              "minBufferTime=\"PT1S\" profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n"
              "<Period><AdaptationSet mimeType=\"audio/mp4\"><Representation id=\"a\" bandwidth=\"64000\">\n"
              "<BaseURL>" +
                  url +
                  "</BaseURL>\n"
                  "</Representation></AdaptationSet></Period></MPD>\n"),
        write("meeting.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + url + "\n#EXT-X-ENDLIST\n"),
        write("meeting.ffconcat", "ffconcat version 1.0\nfile secret-voice-memo.m4a\n"),
    };
    for (const fs::path& manifest : manifests) {
        for (const auto& [way, open] : everyOpen(folder.path()))
            EXPECT_EQ(errorOf([&] { open(manifest); }), MediaError::Kind::unreadable) << way << " " << manifest;
    }
    // Names relative to the working folder (the app's may be the person's home) are not read either.
    const fs::path before = fs::current_path();
    // From here the bare name in the concat list would lead straight to the existing sound file.
    fs::current_path(folder.path());
    for (const fs::path& manifest : manifests) {
        for (const auto& [way, open] : everyOpen(folder.path()))
            EXPECT_EQ(errorOf([&] { open(manifest); }), MediaError::Kind::unreadable) << way << " " << manifest;
    }
    // The working folder belongs to the whole process, so later tests would inherit it. EXPECT,
    // unlike ASSERT, lets a failing run still get to this line.
    fs::current_path(before);
}

TEST_F(MediaFileTests, AStopAskedWhileTheFileIsLookedAtEndsTheLook) {
    const fs::path file = make("call.mkv", {.seconds = 2.0, .video = false, .sound = SyntheticMedia::Sound::pcm});
    // The stop comes after the look has begun: the first question is answered "go on".
    int asked = 0;
    const Interrupted stopSoon = [&] { return ++asked > 1; };
    EXPECT_EQ(errorOf([&] { probe(file, stopSoon); }), MediaError::Kind::interrupted);
    // Shows that the work went on after the first answer and asked again.
    EXPECT_GT(asked, 1);
    // Without the reset, the next first question would already be answered with a stop.
    asked = 0;
    EXPECT_EQ(errorOf([&] { AudioFileReader reader(file, stopSoon); }), MediaError::Kind::interrupted);
    // Not asked to stop, the same file reads whole.
    std::atomic<bool> stop = false;
    // The reader keeps this callback and asks it during later reads, so `stop` is declared before
    // the reader and outlives it.
    AudioFileReader reader(file, [&] { return stop.load(); });
    std::vector<float> piece;
    // True means that more may follow: the first piece is at most 4096 frames of a two-second
    // track, so the stop below falls in the middle of the file.
    ASSERT_TRUE(reader.read(piece));
    stop = true;
    EXPECT_EQ(errorOf([&] {
                  // Ends by the exception. If the reader ignored the stop, the loop would run to
                  // the end of the file and errorOf() would report that no error came.
                  while (reader.read(piece)) {}
              }),
              MediaError::Kind::interrupted);
}

// How far this process has read `file` (canonical) through the descriptor it holds open on it; none when closed.
std::optional<std::int64_t> readOffset(const fs::path& file) {
    // Errors are dropped on purpose: a descriptor may close while the list is walked, and its link
    // then reads as an empty path that matches nothing.
    std::error_code ignored;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", ignored)) {
        // The system gives link targets as resolved paths, so `file` must be canonical or it would
        // never match.
        if (fs::read_symlink(fd.path(), ignored) != file) continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        std::string key;
        std::int64_t position = 0;
        // Reads the text word by word until the "pos:" label; the number after it is the
        // descriptor's current offset.
        while (info >> key)
            if (key == "pos:" && info >> position) return position;
    }
    return std::nullopt;
}

TEST_F(MediaFileTests, AStopEndsALongLookAtTheNextRead) {
    // A file no container is found in: the look for its format reads megabytes of it.
    const fs::path file = folder.path() / "long.mp4";
    writeFileAtomic(file, Bytes(8'000'000, 0x42));
    // The temporary folder may itself be reached through a link, and readOffset() compares
    // resolved paths.
    const fs::path real = fs::canonical(file);
    int asked = 0;
    std::int64_t read = 0;  // as far as the file was read when last asked
    const Interrupted stopAtTheThirdQuestion = [&] {
        // Keeps the last known offset when the file is not open at the moment of the question.
        if (const auto at = readOffset(real)) read = *at;
        return ++asked >= 3;
    };
    EXPECT_EQ(errorOf([&] { probe(file, stopAtTheThirdQuestion); }), MediaError::Kind::interrupted);
    // The file has 8,000,000 bytes. A look that noticed the stop just at its end would have gone
    // past the first million.
    EXPECT_LT(read, 1'000'000);  // not read on to the look's end
}

// A stop can come at any point of a reading; wherever it comes, the reading ends as stopped, never with what was
// read so far as if it were the whole file.
TEST_F(MediaFileTests, AReadingStoppedAnywhereEndsAsStoppedNeverAsTheWholeFile) {
    // Three containers with three kinds of sound, because the end of a stream is reached in a
    // different way in each, and that is where a stop could be mistaken for the end of the file.
    for (const auto& [name, media] : std::vector<std::pair<std::string, SyntheticMedia>>{
             {"call.mkv", {.seconds = 1.0, .video = false, .sound = SyntheticMedia::Sound::pcm}},
             {"call.m4a", {.seconds = 1.0, .video = false}},
             {"call.flac", {.seconds = 1.0, .video = false, .sound = SyntheticMedia::Sound::flac}}}) {
        const fs::path file = make(name, media);
        const std::vector<std::pair<std::string, std::function<void(const Interrupted&)>>> ways = {
            {"decode", [&](const Interrupted& stop) { decodeMono16k(file, stop); }},
            {"reader",
             [&](const Interrupted& stop) {
                 AudioFileReader reader(file, stop);
                 std::vector<float> piece;
                 // The pieces are thrown away; what counts is whether the loop ends by an
                 // exception or by a plain false.
                 while (reader.read(piece)) {}
             }},
            {"export",
             [&](const Interrupted& stop) {
                 exportAudioAsM4A(file, folder.path() / "out.m4a", {.interrupted = stop});
             }},
        };
        for (const auto& [way, read] : ways) {
            int asked = 0;
            // The count is never negative, so the answer is "go on" throughout and `asked` ends as
            // the number of questions in a full run.
            read([&] { return ++asked < 0; });  // a whole reading, counting the questions
            ASSERT_GT(asked, 2) << way;
            // Repeats the whole reading once for each question: with 5 questions there are five
            // runs, stopped at the 1st, 2nd and so on up to the 5th, which is the last chance to
            // stop.
            for (int stopAt = 1; stopAt <= asked; ++stopAt) {
                int n = 0;
                // A stopped export leaves its partly written file to the caller, which here is the
                // test. For the other ways there is nothing to remove, and that is no error.
                fs::remove(folder.path() / "out.m4a");
                // The comparison is >=, so once the stop is asked every later question gets the
                // same answer, as with a person who has cancelled.
                EXPECT_EQ(errorOf([&] { read([&] { return ++n >= stopAt; }); }), MediaError::Kind::interrupted)
                    << name << " " << way << ", stopped at question " << stopAt << " of " << asked;
            }
        }
    }
}

}  // namespace
}  // namespace orvan::media
