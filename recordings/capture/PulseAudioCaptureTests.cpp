// A meeting captured from a private PulseAudio daemon through the engine into a real store, and read back.

#include <gtest/gtest.h>

#include <cmath>

#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "recordings/capture/MacCapture.h"
#include "recordings/capture/MeetingAudioSource.h"
#include "recordings/capture/MicrophoneSource.h"
#include "recordings/store/testdata/StoreTestFixture.h"
#include "tests/support/PrivatePulseAudio.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// Joins a daemon of its own, a server connection, the capture engine and the store of the base
// fixture. The engine works on `loop`, so a test has to drive that loop for a start or stop to
// complete.
class PulseAudioCaptureTest : public testing::StoreTest {
protected:
    void SetUp() override {
        // A machine that cannot run the daemon skips the test, but a daemon that runs and is not
        // ready within 10 s fails it.
        if (!pulse.started()) GTEST_SKIP() << "no private PulseAudio: " << pulse.why();
        server = makePulseAudioServer({.address = pulse.address()});
        ASSERT_TRUE(server->waitReady(10s));
    }
    void TearDown() override {
        // The engine finishes its outstanding work before it is released, while the store and loop
        // still exist; the last run clears what the release left on the loop.
        if (engine) loop.runUntilDone(engine->settle());
        engine.reset();
        loop.runUntilIdle();
    }

    AllowBlocking allowBlocking;  // the test reads the store on the loop's thread
    testing::PrivatePulseAudio pulse;
    std::shared_ptr<AudioServer> server;
    RunLoop loop;
    // Declared after the loop it refers to, so it would go first even without the reset in
    // TearDown().
    std::shared_ptr<MacCapture> engine = MacCapture::create([] { return std::nullopt; }, loop);
};

TEST_F(PulseAudioCaptureTest, SpeechIntoTheMicrophoneAndThroughTheSpeakersIsStoredInRanges) {
    // No device is named, so the microphone follows the daemon's default source.
    auto mic = std::make_shared<MicrophoneSource>(MicrophoneSource::Options{.server = *server, .main = loop});
    auto meeting = std::make_shared<MeetingAudioSource>(MeetingAudioSource::Options{.server = *server, .main = loop});
    std::vector<std::exception_ptr> failures;
    std::vector<MacCapture::Telemetry> telemetry;
    engine->onFailure = [&](std::exception_ptr e) { failures.push_back(e); };
    engine->onTelemetry = [&](const UUID&, const MacCapture::Telemetry& t) { telemetry.push_back(t); };
    const RecordingManifest m = created();

    // Runs until the start has completed, so both sources are recording before anything is spoken.
    loop.runUntilDone(engine->start(store, m, {mic, meeting}, 16000));
    EXPECT_EQ(engine->sourceKinds(), (std::vector{SourceKind::microphone, SourceKind::meetingAudio}));
    ASSERT_TRUE(pulse.speakIntoMicrophone("good morning everyone"));
    ASSERT_TRUE(pulse.sayThroughSpeakers("can you hear me"));
    // The manifest is read only after the stop has completed and the loop is idle, so the ranges
    // are final.
    loop.runUntilDone(engine->stop(false));
    loop.runUntilIdle();

    const RecordingManifest after = store->load(m.id);
    EXPECT_EQ(after.capture, CaptureState::stopped);
    ASSERT_TRUE(after.totalSamples);
    EXPECT_GT(*after.totalSamples, 16000);  // both sentences take well over a second
    ASSERT_FALSE(after.ranges.empty());
    double energy = 0;
    std::int64_t samples = 0;
    for (const AudioRange& range : after.ranges) {
        const Bytes bytes = store->audio(range, m.id);
        // Two bytes a sample and an exclusive end: a range from 0 to 16000 must hold 32000 bytes.
        ASSERT_EQ(std::int64_t(bytes.size()), 2 * (range.endSample - range.startSample));
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // Low byte first. The cast to 16 bits restores the sign: bytes 0x00 0x80 become
            // -32768, which is -1.0.
            const double v = std::int16_t(bytes[i] | (bytes[i + 1] << 8)) / 32768.0;
            energy += v * v;
        }
        samples += range.endSample - range.startSample;
    }
    // The root mean square over all ranges together, where 0.005 is about -46 dB of full scale.
    // Dividing is fine, as the total was checked to be above 16000.
    EXPECT_GT(std::sqrt(energy / double(samples)), 0.005);  // speech, not silence
    EXPECT_TRUE(failures.empty());
    ASSERT_FALSE(telemetry.empty());
    EXPECT_GT(telemetry.back().seconds, 0.5);
}

}  // namespace
}  // namespace orvan
