/*
 * Runs the extractor on a real run loop with synthetic media files, through success, refusal and
 * cancellation. The sources lie in one temporary directory and the extractor works in another, so
 * counting the working folders there shows whether a failed run cleaned up. The pure limit checks
 * are tested directly, without files of that size or length.
 */
#include "recordings/store/VideoAudioExtractor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "base/Files.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "os/media/MediaFile.h"
#include "tests/support/os/SyntheticMedia.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing::SyntheticMedia;

class VideoAudioExtractorTests : public ::testing::Test {
protected:
    VideoAudioExtractorTests() : extractor(clock, loop.ref(), temporary.path()) {}

    fs::path make(const std::string& name, const SyntheticMedia& media) {
        const fs::path p = sources.path() / name;
        testing::writeSyntheticMedia(p, media);
        return p;
    }
    std::size_t workingFolders() const {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(temporary.path()))
            n += e.path().filename().string().starts_with("orvan-video-");
        return n;
    }
    template <class F>
    static std::optional<VideoExtractionError::Kind> extractionErrorOf(F&& f) {
        // Only a VideoExtractionError is turned into a value; no error gives nullopt, and other
        // exceptions go on to fail the test.
        try {
            f();
        } catch (const VideoExtractionError& e) {
            return e.kind();
        }
        return std::nullopt;
    }

    // The order of these members matters: the loop is built on the clock, and the extractor on the
    // clock, the loop and the temporary folder. They are destroyed in reverse, the extractor
    // first.
    ManualClock clock;
    RunLoop loop{clock};
    TemporaryDirectory temporary;
    TemporaryDirectory sources;
    VideoAudioExtractor extractor;
};

TEST_F(VideoAudioExtractorTests, ExportsTheSoundIntoAPrivateFolder) {
    std::vector<double> progress;
    extractor.onProgress = [&](double p) { progress.push_back(p); };
    const fs::path out = loop.runUntilDone(extractor.run(make("Team call.mp4", {.seconds = 2.0})));
    EXPECT_EQ(out.filename(), "Team call.m4a");
    EXPECT_TRUE(out.parent_path().filename().string().starts_with("orvan-video-"));
    EXPECT_EQ(permissions(out.parent_path()), 0700u);
    const media::MediaInfo info = media::probe(out);
    EXPECT_EQ(info.audioTracks, 1);
    EXPECT_EQ(info.videoTracks, 0);
    ASSERT_FALSE(progress.empty());
    // Polls may report any number of values before, but the last one must be the 1.0 of a
    // successful run.
    EXPECT_EQ(progress.back(), 1.0);
}

TEST_F(VideoAudioExtractorTests, RefusedVideosLeaveNoFolder) {
    struct Case {
        const char* name;
        const char* file;
        SyntheticMedia media;
        std::optional<VideoExtractionError::Kind> error;
    };
    // The limit is 86400 seconds. The second file places its last sound at 86401, which makes it
    // too long without a day of samples being written.
    const std::vector<Case> cases = {
        {"no sound", "mute.mp4", {.sound = SyntheticMedia::Sound::none}, VideoExtractionError::Kind::noAudio},
        {"longer than a day",
         "long.mkv",
         {.seconds = 0.2, .video = false, .sound = SyntheticMedia::Sound::pcm, .lastSoundAt = 86401.0},
         VideoExtractionError::Kind::durationLimit},
    };
    bool finalProgress = false;
    // Gathers over all the runs below, including the broken file: none of them may report
    // completion.
    extractor.onProgress = [&](double p) { finalProgress |= p == 1.0; };
    for (const Case& c : cases) {
        const fs::path source = make(c.file, c.media);
        EXPECT_EQ(extractionErrorOf([&] { loop.runUntilDone(extractor.run(source)); }), c.error) << c.name;
        EXPECT_EQ(workingFolders(), 0u) << c.name;
    }
    // These bytes are no media file. The media layer's error must come through unchanged, and the
    // folder made before the probe must still go.
    std::ofstream(sources.path() / "broken.mp4") << std::string(5000, '\x07');
    EXPECT_THROW(loop.runUntilDone(extractor.run(sources.path() / "broken.mp4")), media::MediaError);
    EXPECT_EQ(workingFolders(), 0u);
    EXPECT_FALSE(finalProgress);

    // The upper limit is included and zero is not: exactly one day passes, half a second more does
    // not.
    for (double ok : {86400.0, 1e-9}) EXPECT_TRUE(VideoAudioExtractor::durationAllowed(ok)) << ok;
    for (double bad : {86400.5, 0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(VideoAudioExtractor::durationAllowed(bad)) << bad;
    EXPECT_TRUE(VideoAudioExtractor::sizeAccepted(999'999'999));
    // One byte over the largest accepted size, although a running export would not yet have been
    // stopped there.
    EXPECT_FALSE(VideoAudioExtractor::sizeAccepted(1'000'000'000));
    EXPECT_FALSE(VideoAudioExtractor::sizeAccepted(0));
    EXPECT_FALSE(VideoAudioExtractor::sizeAccepted(std::nullopt));
}

TEST_F(VideoAudioExtractorTests, CancellingDuringTheExportEndsWithCancellation) {
    const fs::path source = make("long.mkv", {.seconds = 120.0, .video = false, .sound = SyntheticMedia::Sound::pcm});
    // The first progress poll comes as the export starts: cancel from there.
    extractor.onProgress = [&](double) { extractor.cancel(); };
    // The handler cancels from inside the watcher. Even if the export finished first, the run
    // checks the flag again after the race and still ends as cancelled.
    EXPECT_THROW(loop.runUntilDone(extractor.run(source)), CancellationError);
    EXPECT_EQ(workingFolders(), 0u);

    // Cancelling the awaiting task does what cancel() does.
    extractor.onProgress = {};
    TaskHandle<fs::path> handle = spawn(loop, extractor.run(source));
    // Lets the spawned run get under way before it is cancelled.
    loop.runUntilIdle();
    handle.cancel();
    EXPECT_THROW(loop.runUntilDone(handle.value()), CancellationError);
    // Lets remaining work finish before the folders are counted.
    loop.runUntilIdle();
    EXPECT_EQ(workingFolders(), 0u);
}

}  // namespace
}  // namespace orvan
