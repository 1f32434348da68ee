/*
 * Runs whole imports of generated audio files against a store on disk, then checks the manifest
 * returned or the one reloaded from the store. The test thread drives a RunLoop, which receives
 * the importer's callbacks, while decoding goes on in the importer's own queue. ScriptedFreeSpace
 * is called from inside that decoding, before the copy and before each non-empty chunk is written,
 * which lets a test cancel or run out of space at an exact chunk. The read counter carries over
 * between runs, so a test that counts reads sets it to zero first. The loop has to be drained
 * after each run, as progress posts may still be waiting.
 */
#include "recordings/live/AudioImporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/media/MediaFile.h"
#include "os/monitors/SystemConditions.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/testdata/StoreTestFixture.h"
#include "tests/support/SpokenAudio.h"
#include "tests/support/os/SyntheticMedia.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing::StoreTest;
using testing::SyntheticMedia;
using K = RecordingError::Kind;

// Far above freeSpaceFloor (50,000,000) plus the size of any file made here, so a check given this
// answer passes.
constexpr std::int64_t plenty = 10'000'000'000;

// Answers each read by its number (0 is the check before the copy); a test may cancel from inside it.
class ScriptedFreeSpace final : public FreeSpace {
public:
    // Runs on the import's thread with none of the importer's locks held, which is why it may call
    // cancel(). Tests replace it only between runs.
    std::function<std::optional<std::int64_t>(int)> answer = [](int) { return plenty; };
    int reads = 0;
    // The counter moves after its value is passed on, so the first read is number 0. A resumed run
    // makes no check before a copy, and its first read is already that of a chunk.
    std::optional<std::int64_t> availableBytes(const fs::path&) override { return answer(reads++); }
};

// A WAV header and `frames` frames of a quiet ramp, with any rate and channel count.
Bytes wav(int rate, int channels, std::int64_t frames) {
    Bytes b;
    // WAV fields are little-endian: the lowest byte goes first, whatever the byte order of the
    // machine.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    const auto data = std::uint32_t(frames * channels * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36, plus the samples.
    u32(36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    // Format 1 is plain PCM; the fields after it are channels, rate, bytes per second, bytes per
    // frame and bits per sample.
    u16(1);
    u16(std::uint16_t(channels));
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate * channels * 2));
    u16(std::uint16_t(channels * 2));
    u16(16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    u32(data);
    // Climbs by 37 from -4000 and wraps below 4000: sample 216 is 7992 - 4000 = 3992, sample 217
    // is 29 - 4000 = -3971. The ramp runs on across channels.
    for (std::int64_t i = 0; i < frames * channels; ++i) u16(std::uint16_t(std::int16_t((i * 37) % 8000 - 4000)));
    return b;
}

// Where each range lies and what it holds: the same for two imports of one file, whatever the range ids.
std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> layout(const RecordingManifest& m) {
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> out;
    // The hash stands for the audio, so equal layouts mean equal bytes at equal positions.
    for (const AudioRange& r : m.ranges) out.emplace_back(r.startSample, r.endSample, r.sha256);
    return out;
}

class AudioImporterTests : public StoreTest {
protected:
    // Members are built in the order declared, so loop and space exist before the importer takes
    // them, and the importer goes first at the end.
    AudioImporterTests() : space(std::make_shared<ScriptedFreeSpace>()), importer(AudioImporter::create(loop, space)) {}

    // Each call has a new random id, so two imports of one file go to separate recordings.
    RecordingManifest fresh() { return RecordingManifest::make(UUID::random(), identity, "Import", {}, 16000); }

    RecordingManifest run(const std::optional<fs::path>& source, const RecordingManifest& m) {
        // The size limit is the largest possible, so no test here is refused for the size of its
        // source.
        RecordingManifest out =
            loop.runUntilDone(importer->run(source, m, store, std::numeric_limits<std::int64_t>::max()));
        // Progress posted near the end may still be queued, and onUpdate can refer to a test's
        // locals. A run that throws skips this line, so whoever catches the error drains the loop.
        loop.runUntilIdle();
        return out;
    }
    // The error a run fails with, rethrown into `check`.
    template <class E>
    E failure(const std::optional<fs::path>& source, const RecordingManifest& m) {
        // An error of another type is not caught here and fails the test by itself.
        try {
            run(source, m);
        } catch (const E& e) {
            loop.runUntilIdle();
            return e;
        }
        ADD_FAILURE() << "the import did not fail as expected";
        // There is no E to return at this point, so the test ends by throwing.
        throw Error("no failure");
    }

    const std::vector<std::int16_t>& speech() {
        // Spoken once per process and shared by the tests; a missing synthesizer is remembered too
        // and makes each caller throw.
        static const std::optional<std::vector<std::int16_t>> said =
            testing::spokenSentence("The quarterly numbers are ready for review on Thursday.");
        if (!said) throw Error("espeak-ng is not available");
        return *said;
    }
    fs::path speechFile(const std::string& name, SyntheticMedia::Sound sound, int channels) {
        SyntheticMedia media;
        media.video = false;
        media.sound = sound;
        // Already the rate the importer stores, so a mono lossless file can be compared sample by
        // sample.
        media.sampleRate = 16000;
        media.channels = channels;
        media.samples = speech();
        const fs::path file = outside.path() / name;
        testing::writeSyntheticMedia(file, media);
        return file;
    }

    // The state body() leaves when decode() throws: the capture is interrupted first, then the
    // text and processing state are saved, and the copy stays for a retry.
    void expectFailedAfterStaging(const UUID& id, std::string_view text, ProcessingState processing) {
        const RecordingManifest after = store->load(id);
        EXPECT_EQ(after.capture, CaptureState::interrupted);
        EXPECT_EQ(after.processing, processing);
        EXPECT_EQ(after.lastError, std::string(text));
        EXPECT_TRUE(fs::exists(store->importedSource(id)));
    }

    AllowBlocking allowBlocking;  // the test reads the store on the loop's thread
    TemporaryDirectory outside;
    RunLoop loop;
    std::shared_ptr<ScriptedFreeSpace> space;
    std::shared_ptr<AudioImporter> importer;
};

TEST(AudioImporterRules, AcceptedSourcesAndStoredSamples) {
    struct Case {
        double seconds;
        int channels;
        int rate;
        bool accepted;
    };
    // Limits are inclusive: each is tried at its value and just past it, with the other two
    // arguments valid.
    for (const Case& c :
         {Case{86400, 1, 16000, true}, Case{86400.001, 1, 16000, false}, Case{0, 1, 16000, false},
          Case{std::nan(""), 1, 16000, false}, Case{INFINITY, 1, 16000, false}, Case{10, 0, 16000, false},
          Case{10, 8, 16000, true}, Case{10, 9, 16000, false}, Case{10, 2, 8000, true}, Case{10, 2, 7999, false},
          Case{10, 2, 192000, true}, Case{10, 2, 192001, false}})
        EXPECT_EQ(AudioImporter::accepts(c.seconds, c.channels, c.rate), c.accepted)
            << c.seconds << " s, " << c.channels << " channels, " << c.rate << " Hz";

    // 0.5 gives 16383.5, cut to 16383. Values below -1 are clamped first, so -32768 is never
    // stored, and infinities become 0 because they are caught before the clipping.
    const std::vector<std::pair<float, std::int16_t>> samples = {
        {1.5f, 32767},   {1.0f, 32767}, {0.5f, 16383}, {-0.5f, -16383}, {-1.0f, -32767},
        {-2.0f, -32767}, {NAN, 0},      {INFINITY, 0}, {-INFINITY, 0},  {0.0f, 0}};
    for (const auto& [x, stored] : samples) EXPECT_EQ(AudioImporter::storedSample(x), stored) << x;
}

TEST_F(AudioImporterTests, LosslessSpeechIsStoredSampleForSampleAndTheRecordingCompletes) {
    const fs::path flac = speechFile("speech.flac", SyntheticMedia::Sound::flac, 1);
    std::vector<double> fractions;
    importer->onUpdate = [&](const std::shared_ptr<const RecordingManifest>& m, double fraction) {
        // The capture state stays importing until finishImport, which comes after the last
        // progress report.
        EXPECT_EQ(m->capture, CaptureState::importing);
        fractions.push_back(fraction);
    };
    importer->cancel();  // before the run: the run clears it
    const RecordingManifest m = fresh();
    const RecordingManifest done = run(flac, m);

    EXPECT_EQ(done.capture, CaptureState::stopped);
    EXPECT_EQ(done.importDecodeComplete, true);
    // Stops the test on a mismatch, since the loop below indexes speech() by stored position.
    ASSERT_EQ(done.totalSamples, std::int64_t(speech().size()));
    ASSERT_FALSE(done.ranges.empty());
    for (const AudioRange& r : done.ranges) {
        EXPECT_LE(r.sampleCount(), AudioImporter::rangeSamples);
        const Bytes bytes = store->audio(r, m.id);
        for (std::int64_t i = 0; i < r.sampleCount(); ++i) {
            const auto got = std::int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            // Scaling by 32767 and cutting towards zero can lose one step: 10000 read as
            // 10000/32768 comes back as 9999.
            ASSERT_NEAR(got, speech()[std::size_t(r.startSample + i)], 1) << "at sample " << r.startSample + i;
        }
    }
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_LE(fractions.back(), 1.0);
    // A last read that yields no samples posts no report, so the final fraction may stay below 1.
    EXPECT_GT(fractions.back(), 0.9);
}

TEST_F(AudioImporterTests, DecodingOneFileTwiceStoresTheSameRanges) {
    const fs::path m4a = speechFile("speech.m4a", SyntheticMedia::Sound::aac, 2);
    const RecordingManifest first = run(m4a, fresh());
    const RecordingManifest second = run(m4a, fresh());
    EXPECT_FALSE(first.ranges.empty());
    EXPECT_EQ(layout(first), layout(second));
    EXPECT_EQ(first.gaps, second.gaps);
    EXPECT_EQ(first.totalSamples, second.totalSamples);
    // AAC adds padding around the sound, so the length is only close: 3000 samples are under 0.19
    // s at 16 kHz.
    EXPECT_NEAR(double(*first.totalSamples), double(speech().size()), 3000);
}

TEST_F(AudioImporterTests, ACancelledImportPausesAndResumesFromTheSavedCopyWithNoRangeTwice) {
    const fs::path m4a = speechFile("speech.m4a", SyntheticMedia::Sound::aac, 2);
    const RecordingManifest whole = run(m4a, fresh());

    const RecordingManifest m = fresh();
    // The whole import above used up reads, and the cancel below depends on the count.
    space->reads = 0;
    space->answer = [&](int read) {
        // Read 0 precedes the copy, so read 6 belongs to the sixth chunk. That chunk is still
        // pushed; the loop then sees the cancel and writes its batch before throwing.
        if (read == 6) importer->cancel();
        return plenty;
    };
    failure<CancellationError>(m4a, m);
    expectFailedAfterStaging(m.id, AudioImporter::pausedText, ProcessingState::pending);
    const RecordingManifest paused = store->load(m.id);
    EXPECT_FALSE(paused.ranges.empty());
    EXPECT_LT(paused.endSample(), *whole.totalSamples);

    // The count goes on from 7, so the cancel at read 6 does not happen again.
    const RecordingManifest resumed = run(std::nullopt, m);
    EXPECT_EQ(resumed.capture, CaptureState::stopped);
    EXPECT_FALSE(resumed.lastError);
    // A range stored twice, or cut differently after the pause, would make the layouts differ.
    EXPECT_EQ(layout(resumed), layout(whole));
    EXPECT_EQ(resumed.gaps, whole.gaps);
    EXPECT_EQ(resumed.totalSamples, whole.totalSamples);
}

TEST_F(AudioImporterTests, BadSourcesFailAfterStagingAndKeepTheCopy) {
    const fs::path text = outside.path() / "notes.m4a";
    writeBytes(text, toBytes(std::string(5000, 'x')));
    const fs::path m4a = speechFile("speech.m4a", SyntheticMedia::Sound::aac, 1);
    const Bytes whole = fileBytes(m4a);
    const fs::path truncated = outside.path() / "cut.m4a";
    writeBytes(truncated, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)));
    SyntheticMedia dayLong;
    dayLong.video = false;
    dayLong.sampleRate = 8000;
    dayLong.channels = 1;
    dayLong.seconds = 0.5;
    // One second over longestSeconds, so the source is refused for its duration.
    dayLong.lastSoundAt = 86401;
    const fs::path long24 = outside.path() / "long.m4a";
    testing::writeSyntheticMedia(long24, dayLong);
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::optional<K> kind;  // none: the platform's error
    };
    // The nine-channel, 4k and 200k files each last one second, so only the channel count or rate
    // can refuse them. The empty one has 0 frames, hence 0 seconds.
    const std::vector<Case> cases = {
        {"notes.txt", [&](const fs::path& p) { fs::copy_file(text, p); }, std::nullopt},
        {"cut.m4a", [&](const fs::path& p) { fs::copy_file(truncated, p); }, std::nullopt},
        {"long.m4a", [&](const fs::path& p) { fs::copy_file(long24, p); }, K::invalidRange},
        {"nine.wav", [](const fs::path& p) { writeBytes(p, wav(16000, 9, 16000)); }, K::invalidRange},
        {"4k.wav", [](const fs::path& p) { writeBytes(p, wav(4000, 1, 4000)); }, K::invalidRange},
        {"200k.wav", [](const fs::path& p) { writeBytes(p, wav(200000, 1, 200000)); }, K::invalidRange},
        {"empty.wav", [](const fs::path& p) { writeBytes(p, wav(16000, 1, 0)); }, K::invalidRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = outside.path() / ("case-" + c.name);
        c.make(file);
        const RecordingManifest m = fresh();
        try {
            run(file, m);
            ADD_FAILURE() << "imported";
        } catch (const RecordingError& e) {
            // A RecordingError where none is listed fails here too, as a set optional never equals
            // an empty one.
            EXPECT_EQ(std::optional<K>(e.kind()), c.kind);
        } catch (const media::MediaError&) {
            EXPECT_EQ(c.kind, std::nullopt);
        }
        loop.runUntilIdle();
        expectFailedAfterStaging(m.id, AudioImporter::failedText, ProcessingState::needsAttention);
    }
}

TEST_F(AudioImporterTests, ZeroChannelsFailWithTheFailureText) {
    const fs::path file = outside.path() / "none.wav";
    Bytes b = wav(16000, 0, 0);
    b.resize(b.size() + 3200, 0);  // some data, though no channel to hold it
    writeBytes(file, b);
    const RecordingManifest m = fresh();
    // Any error will do: the file may be refused on opening or by accepts(), and both come after
    // the copy is saved.
    EXPECT_ANY_THROW(run(file, m));
    loop.runUntilIdle();
    expectFailedAfterStaging(m.id, AudioImporter::failedText, ProcessingState::needsAttention);
}

TEST_F(AudioImporterTests, FreeSpaceIsCheckedBeforeTheCopyAndBeforeEveryChunk) {
    const fs::path flac = speechFile("speech.flac", SyntheticMedia::Sound::flac, 1);
    const auto size = std::int64_t(fs::file_size(flac));

    // Too little room for the copy plus the floor: nothing is staged.
    space->answer = [&](int) { return size + AudioImporter::freeSpaceFloor - 1; };
    RecordingManifest m = fresh();
    // One byte short of size plus floor. The check throws before stageImport, outside the part of
    // body() that records a failure.
    EXPECT_EQ(failure<RecordingError>(flac, m).kind(), K::lowStorage);
    EXPECT_FALSE(fs::exists(store->recordingFolder(m.id)));

    // The disk fills up midway: the chunk is not written, the copy stays.
    space->reads = 0;
    // Reads 0 to 2 pass: the one before the copy and those of two chunks. The third chunk fails
    // its check before it is pushed.
    space->answer = [&](int read) { return read < 3 ? plenty : AudioImporter::freeSpaceFloor - 1; };
    m = fresh();
    EXPECT_EQ(failure<RecordingError>(flac, m).kind(), K::lowStorage);
    expectFailedAfterStaging(m.id, AudioImporter::failedText, ProcessingState::needsAttention);
    // Two chunks of at most 4096 samples give 8192 at most.
    EXPECT_LE(store->load(m.id).endSample(), 2 * 4096);

    // An unknown answer does not stop the import.
    space->answer = [](int) { return std::nullopt; };
    EXPECT_EQ(run(flac, fresh()).totalSamples, std::int64_t(speech().size()));
}

TEST_F(AudioImporterTests, StagingRefusalsLeaveTheRecordingAsTheStoreLeftIt) {
    const fs::path flac = speechFile("speech.flac", SyntheticMedia::Sound::flac, 1);
    // Cancelled during the copy.
    space->answer = [&](int) {
        // Read 0 comes after run() has cleared the flag and before the copy starts, so the copy
        // finds the cancel already set.
        importer->cancel();
        return plenty;
    };
    RecordingManifest m = fresh();
    failure<CancellationError>(flac, m);
    EXPECT_FALSE(fs::exists(store->recordingFolder(m.id)));

    // Resumed with no saved copy: the store's refusal, nothing changed.
    space->answer = [](int) { return plenty; };
    m = fresh();
    m.capture = CaptureState::interrupted;
    store->save(m);
    // Without a source, body() calls beginImportReplay, which refuses before decoding starts.
    EXPECT_EQ(failure<RecordingError>(std::nullopt, m).kind(), K::invalidTransition);
    const RecordingManifest after = store->load(m.id);
    EXPECT_EQ(after.capture, CaptureState::interrupted);
    EXPECT_EQ(after.revision, m.revision);
    // Only errors from decode() are written into the manifest, so a refusal adds no text.
    EXPECT_FALSE(after.lastError);
}

}  // namespace
}  // namespace orvan
