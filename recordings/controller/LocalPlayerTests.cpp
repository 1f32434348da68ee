/*
 * These tests play recordings with a known wave through a simulated sound server and check which
 * samples come out, how many store reads that took and what the player then reports. The fixture
 * writes a recording straight into the store, play() starts reading it through CountingAccess, and
 * frames are pulled by hand, so sound moves on only when a test asks for it. Time passes only
 * through loop.advance, which fires the position timer. Failures show up in the notices list.
 */
#include "recordings/controller/LocalPlayer.h"

#include <gtest/gtest.h>

#include "os/audio/SimulatedAudioServer.h"
#include "recordings/controller/testdata/ServiceAccessTesting.h"
#include "recordings/store/WAVComposer.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// The store's queue, counting the reads that have come back.
class CountingAccess final : public RecordingStoreAccess {
public:
    explicit CountingAccess(std::shared_ptr<RecordingStoreAccess> inner) : inner_(std::move(inner)) {}
    int reads = 0;

protected:
    // The body goes to the wrapped access unchanged, so reads still run wherever that one runs
    // them.
    Task<void> run(std::function<void(RecordingStore&)> body) override {
        return counted(inner_, std::move(body), this);
    }

private:
    // Static, with the inner access as a parameter, so the coroutine's frame holds its own share
    // of it. The counter goes through a plain pointer, so this object must outlive the reads.
    static Task<void> counted(std::shared_ptr<RecordingStoreAccess> inner, std::function<void(RecordingStore&)> body,
                              CountingAccess* self) {
        co_await inner->perform<void>(std::move(body));
        // Reached only when the read came back without throwing; a failed read isn't counted.
        ++self->reads;
    }
    std::shared_ptr<RecordingStoreAccess> inner_;
};

// Steps by 37 within -15000 to 14999 and repeats only after 30,000 samples, so a wrong start
// shows. Sample 0 is -15000, sample 1 is -14963 and sample 16000 is 7000, each divided by 32768.
float sampleAt(std::int64_t i) { return float(std::int16_t((i * 37) % 30000 - 15000)) / 32768.0f; }

class LocalPlayerTests : public testing::ServiceAccessTest {
protected:
    ~LocalPlayerTests() override {
        // Stopping here, while the notices list and the loop still exist, lets leftover work
        // finish before the members go.
        player.stop();
        loop.runUntilIdle();
    }

    // A recording of `samples` samples in ranges of at most `rangeSamples`.
    RecordingManifest recorded(std::int64_t samples, std::int64_t rangeSamples = 16000) {
        AllowBlocking test;
        RecordingManifest m = RecordingManifest::make(UUID::random(), identity, "Meeting", {}, 16000);
        store->save(m);
        for (std::int64_t at = 0; at < samples; at += rangeSamples) {
            // The last range takes the remainder: 1,200,000 samples in ranges of 160,000 make
            // seven full ones and one of 80,000.
            const std::int64_t count = std::min(rangeSamples, samples - at);
            Bytes bytes(std::size_t(count) * 2);
            for (std::int64_t i = 0; i < count; ++i) {
                // The same wave as sampleAt, counted from the start of the recording and not of
                // the range, so it runs on across ranges.
                const auto value = std::uint16_t(std::int16_t((at + i) * 37 % 30000 - 15000));
                // Low byte first, as 16-bit WAV samples are laid out: -15000 is 0xC568 and is
                // stored as 68 C5.
                bytes[2 * i] = std::uint8_t(value & 0xFF);
                bytes[2 * i + 1] = std::uint8_t(value >> 8);
            }
            // Each append returns the manifest with the new range in it; the test must play that
            // one, not the empty one made above.
            m = store->append(bytes, count, m.id);
        }
        return m;
    }
    // Runs the loop until the sound server has a stream, or the play failed.
    void untilPlaying() {
        // A notice ends the wait too, so notices left from an earlier step must be cleared before
        // calling this.
        loop.driveWhile([&] { return audio->playing() == 0 && notices.empty() && player.loaded(); });
        loop.runUntilIdle();
    }
    // Pulls `frames` frames, running the loop until each piece asked for has come.
    std::vector<float> pull(std::size_t frames) {
        std::vector<float> out = audio->pullPlayback(frames);
        // expectedReads is the total since the test began and must be raised before the pull that
        // triggers a read; otherwise this doesn't wait.
        loop.driveWhile([&] { return pending(); });
        // The count rises before the reader that awaits it goes on, so the loop runs on until the
        // piece has reached the player.
        loop.runUntilIdle();
        return out;
    }
    bool pending() const { return counting->reads < expectedReads; }

    std::shared_ptr<SimulatedAudioServer> audio = std::make_shared<SimulatedAudioServer>();
    std::shared_ptr<CountingAccess> counting = std::make_shared<CountingAccess>(storeAccess);
    int expectedReads = 0;
    std::vector<std::string> notices;
    // Declared last because it is built from the members above, and so it is also destroyed before
    // them.
    LocalPlayer player{
        {counting, audio, [this](std::string text) { notices.push_back(std::move(text)); }}, clock, loop};
};

TEST_F(LocalPlayerTests, ARecordingPlaysToItsEndAndTheNextTickNoticesIt) {
    const RecordingManifest m = recorded(16000);
    int told = 0;
    auto seen = player.observe([&] { ++told; });
    player.play(m, 0);
    EXPECT_EQ(player.playing(), m.id);
    untilPlaying();
    const std::vector<float> sound = audio->pullPlayback(20000);
    ASSERT_EQ(sound.size(), 16000u);  // fewer than asked: the end
    for (std::int64_t i : {0, 1, 7999, 15999}) EXPECT_EQ(sound[std::size_t(i)], sampleAt(i)) << i;
    EXPECT_EQ(counting->reads, 1);  // 32,044 bytes: one piece

    loop.advance(250ms);
    EXPECT_EQ(player.playing(), std::nullopt);
    EXPECT_DOUBLE_EQ(player.position(), 1.0);
    EXPECT_EQ(player.loaded(), m.id);  // paused, not unloaded
    EXPECT_EQ(audio->playing(), 0u);
    const int after = told;
    // Time for four more ticks, none of which may tell the observer anything.
    loop.advance(1s);  // the timer is gone
    EXPECT_EQ(told, after);
    player.stop();
    EXPECT_EQ(player.position(), 0);
    EXPECT_EQ(player.loaded(), std::nullopt);
    EXPECT_TRUE(notices.empty());
}

TEST_F(LocalPlayerTests, WhileHeldNothingPlaysAndARunningPlaybackStops) {
    const RecordingManifest m = recorded(16000);
    player.play(m, 0);
    untilPlaying();
    ASSERT_EQ(audio->playing(), 1u);

    player.hold(LocalPlayer::kHeldForMeetingAudio);
    EXPECT_EQ(audio->playing(), 0u);
    EXPECT_EQ(player.playing(), std::nullopt);
    player.play(m, 0);
    loop.runUntilIdle();
    EXPECT_EQ(audio->playing(), 0u);
    // Exactly one notice: hold() stopped the running sound silently, and only the refused play()
    // spoke.
    EXPECT_EQ(notices, std::vector<std::string>{LocalPlayer::kHeldForMeetingAudio});

    notices.clear();
    player.hold(std::nullopt);
    player.play(m, 0);
    untilPlaying();
    EXPECT_EQ(audio->playing(), 1u);
    EXPECT_TRUE(notices.empty());
}

TEST_F(LocalPlayerTests, PlayingAgainStartsAtTheSampleOfTheNewPosition) {
    const RecordingManifest m = recorded(48000);
    struct Case {
        double start;
        std::int64_t firstSample;
    };
    // At 16,000 samples a second, 1.5 s is sample 24000. A start of -3 is raised to 0, and 99 s is
    // cut to the end, sample 48000, where the stream ends without a frame.
    for (const Case& c : {Case{1.5, 24000}, Case{-3, 0}, Case{2.25, 36000}, Case{99, 48000}}) {
        player.play(m, c.start);
        untilPlaying();
        const std::vector<float> sound = audio->pullPlayback(4000);
        ASSERT_EQ(audio->playing(), c.firstSample == 48000 ? 0u : 1u) << c.start;
        if (c.firstSample < 48000) {
            EXPECT_EQ(sound.front(), sampleAt(c.firstSample)) << c.start;
            loop.advance(250ms);
            // The position is the start plus what was pulled: (24000 + 4000) / 16000 = 1.75 s.
            EXPECT_DOUBLE_EQ(player.position(), double(c.firstSample + 4000) / 16000) << c.start;
        } else {
            EXPECT_TRUE(sound.empty());
        }
        player.pause();
        EXPECT_EQ(player.loaded(), m.id);
    }
    EXPECT_TRUE(notices.empty());
}

// A piece holds 524,288 samples and a range 160,000, so the pieces also cut across range borders.
TEST_F(LocalPlayerTests, ALongRecordingIsReadInPiecesOfOneMebibyteWithOneAhead) {
    // 1,200,000 samples: 2,400,000 bytes of sound after the header, as two pieces of 1,048,576 bytes and one of
    // 302,848.
    const RecordingManifest m = recorded(1'200'000, 160'000);
    player.play(m, 0);
    untilPlaying();
    EXPECT_EQ(counting->reads, 1);  // the stream opens with the first piece

    expectedReads = 2;
    std::vector<float> sound = pull(1000);  // playing: the next piece is read ahead
    EXPECT_EQ(counting->reads, 2);
    // After 501,000 samples, 547,576 of the two pieces still wait, more than one piece.
    const std::vector<float> more = pull(500'000);  // still more than a piece waits: nothing more is read
    sound.insert(sound.end(), more.begin(), more.end());
    EXPECT_EQ(counting->reads, 2);
    expectedReads = 3;
    // Now 517,576 wait, which is below 524,288. With the last 151,424 samples that leaves 669,000
    // for the final pull.
    const std::vector<float> next = pull(30'000);  // less than a piece waits now: the last one is read
    sound.insert(sound.end(), next.begin(), next.end());
    EXPECT_EQ(counting->reads, 3);
    const std::vector<float> rest = pull(700'000);
    sound.insert(sound.end(), rest.begin(), rest.end());
    ASSERT_EQ(sound.size(), 1'200'000u);
    // The samples on both sides of each piece border, where a lost or doubled one would shift the
    // wave.
    for (std::int64_t i : {0, 524'287, 524'288, 1'048'575, 1'048'576, 1'199'999})
        EXPECT_EQ(sound[std::size_t(i)], sampleAt(i)) << i;
    EXPECT_EQ(counting->reads, 3);
}

TEST_F(LocalPlayerTests, AnotherRecordingTakesThePlaceOfTheFirst) {
    const RecordingManifest first = recorded(16000);
    const RecordingManifest second = recorded(32000);
    player.play(first, 0);
    untilPlaying();
    player.play(second, 1);
    untilPlaying();
    EXPECT_EQ(player.loaded(), second.id);
    EXPECT_EQ(audio->playing(), 1u);
    const std::vector<float> sound = audio->pullPlayback(20000);
    ASSERT_EQ(sound.size(), 16000u);
    // Sample 16000 is 7000 / 32768, while the first recording would have begun with -15000 /
    // 32768.
    EXPECT_EQ(sound.front(), sampleAt(16000));
}

// Three places to fail: reading a range, opening the stream, and play() itself for removed audio.
TEST_F(LocalPlayerTests, AudioThatCannotBeReadOrPlayedSaysSoAndLeavesNothingLoaded) {
    RecordingManifest gone = recorded(16000);
    gone.ranges[0].id = UUID::random();  // a range that is not on this computer
    player.play(gone, 0);
    loop.driveWhile([&] { return notices.empty(); });
    EXPECT_EQ(notices, std::vector<std::string>{LocalPlayer::kCannotPlay});

    const RecordingManifest fine = recorded(16000);
    // Set only now, since the failed read above never got as far as opening a stream.
    audio->failNextStream(AudioServerError(AudioServerError::Step::connect, audioerror::connectionRefused));
    player.play(fine, 0);
    loop.driveWhile([&] { return notices.size() < 2; });
    EXPECT_EQ(notices.size(), 2u);

    RecordingManifest removed = fine;
    removed.localAudioRemoved = true;
    player.play(removed, 0);
    // Checked without running the loop: the refusal comes before play() returns.
    EXPECT_EQ(notices.size(), 3u);
    EXPECT_EQ(player.playing(), std::nullopt);
    EXPECT_EQ(player.loaded(), std::nullopt);
    EXPECT_EQ(audio->playing(), 0u);
}

}  // namespace
}  // namespace orvan
