// The capture sources on a private PulseAudio daemon: spoken words reach the mix, and unloading the microphone
// while it records moves it to another input.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

#include "base/async/RunLoop.h"
#include "recordings/capture/MeetingAudioSource.h"
#include "recordings/capture/MicrophoneSource.h"
#include "recordings/capture/Resampler.h"
#include "tests/support/PrivatePulseAudio.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// One lane of what a source delivered, resampled to 16 kHz on delivery.
struct Lane {
    // Blocks arrive on the server's thread while the test reads on its own, so both sides take
    // this lock.
    std::mutex mutex;
    std::unique_ptr<Resampler> resampler;
    std::vector<float> converted;
    std::vector<double> rates;

    SourceDeliver deliver() {
        // Holds a plain pointer to the lane, so the source must be stopped before the lane goes
        // away.
        return [this](const float* s, std::size_t n, double rate) {
            std::lock_guard lock(mutex);
            // A resampler is tied to one input rate, so a device with another rate needs a new
            // one.
            if (!resampler || resampler->inputRate() != rate) resampler = std::make_unique<Resampler>(rate);
            auto out = resampler->convert({s, n});
            converted.insert(converted.end(), out.begin(), out.end());
            // Records changes, not blocks: blocks at 48000, 48000 and 44100 leave 48000 and 44100.
            if (rates.empty() || rates.back() != rate) rates.push_back(rate);
        };
    }
    // Empties the lane as well, so the next call returns only what arrived in between.
    std::vector<float> take() {
        std::lock_guard lock(mutex);
        return std::exchange(converted, {});
    }
};

// Sums in double to keep small squares; no samples count as silence, which avoids dividing by
// zero.
double rms(const std::vector<float>& samples) {
    double energy = 0;
    for (float v : samples) energy += double(v) * v;
    return samples.empty() ? 0 : std::sqrt(energy / double(samples.size()));
}

// Gives a test its own daemon, a connection to it and a loop on real time. `pulse` is declared
// first, so it outlives the connection and the loop.
class PulseAudioSourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a daemon the test is skipped; one that starts but is not ready in 10 s is a
        // failure.
        if (!pulse.started()) GTEST_SKIP() << "no private PulseAudio: " << pulse.why();
        server = makePulseAudioServer({.address = pulse.address()});
        ASSERT_TRUE(server->waitReady(10s));
    }
    // Runs the loop until `done` holds or 10 s have passed on the wall clock.
    bool driveUntil(const std::function<bool()>& done) {
        bool late = false;
        // The timer writes to a local variable, so it must be cancelled before this function
        // returns.
        const TimerId limit = loop.postAfter(10s, [&late] { late = true; });
        loop.driveWhile([&] { return !done() && !late; });
        loop.cancel(limit);
        // Asked once more, so a condition met just as the time ran out still counts.
        return done();
    }

    testing::PrivatePulseAudio pulse;
    std::shared_ptr<AudioServer> server;
    RunLoop loop;
};

TEST_F(PulseAudioSourcesTest, BothSidesOfAMeetingReachTheMix) {
    MicrophoneSource mic({.server = *server, .main = loop});
    MeetingAudioSource meeting({.server = *server, .main = loop});
    EXPECT_EQ(mic.name(), "Microphone");
    Lane micLane, meetingLane;
    std::vector<SourceEvent> events;
    mic.start(micLane.deliver(), [&](const SourceEvent& e) { events.push_back(e); });
    meeting.start(meetingLane.deliver(), [&](const SourceEvent& e) { events.push_back(e); });
    // PulseAudio gives each output a monitor source that carries what is played; this is the one
    // of the speakers.
    EXPECT_EQ(meeting.monitor(), "desktop.monitor");

    // The loop need not run while the words play: samples go to the lanes directly from the
    // server's thread.
    ASSERT_TRUE(pulse.speakIntoMicrophone("good morning everyone"));
    ASSERT_TRUE(pulse.sayThroughSpeakers("can you hear me"));
    // Both sources stop before the lanes are read, so no late block can arrive. Running the loop
    // then brings out any waiting event, which gives the check for no events its meaning.
    mic.stop();
    meeting.stop();
    loop.runUntilIdle();
    // The sources run at different rates, and the lanes bring both to 16 kHz so that they can be
    // mixed.
    EXPECT_EQ(micLane.rates, std::vector<double>{48000});
    EXPECT_EQ(meetingLane.rates, std::vector<double>{44100});
    SourceMixer mixer(2, SourceMixer::defaultUnderrun);
    const auto micSamples = micLane.take();
    const auto meetingSamples = meetingLane.take();
    EXPECT_GT(rms(micSamples), 0.01);
    EXPECT_GT(rms(meetingSamples), 0.01);
    // The second argument is the lane, 0 or 1 of the two the mixer was made with.
    mixer.push(micSamples, 0);
    mixer.push(meetingSamples, 1);
    EXPECT_GT(rms(mixer.flush()), 0.005);
    EXPECT_TRUE(events.empty());
}

TEST_F(PulseAudioSourcesTest, UnloadingTheMicrophoneMovesToAnotherInputAndTheServerGoneEndsBothUntilItIsBack) {
    MicrophoneSource mic({.server = *server, .main = loop});
    MeetingAudioSource meeting({.server = *server, .main = loop});
    Lane micLane, meetingLane;
    std::vector<SourceEvent> micEvents, meetingEvents;
    mic.start(micLane.deliver(), [&](const SourceEvent& e) { micEvents.push_back(e); });
    meeting.start(meetingLane.deliver(), [&](const SourceEvent& e) { meetingEvents.push_back(e); });
    // Takes away the source being recorded while the stream is open.
    ASSERT_TRUE(pulse.pactl({"unload-module", "module-remap-source"}));
    // The server picks another default source, which the microphone follows.
    ASSERT_TRUE(driveUntil([&] { return !micEvents.empty(); }));
    EXPECT_EQ(micEvents[0].kind, SourceEvent::Kind::switched);
    EXPECT_NE(mic.device(), "microphone");
    EXPECT_TRUE(mic.hasInput());

    // Now the server itself is gone, so both sources report failed and not a lost device.
    pulse.kill();
    // The switch above was the microphone's first event, so its loss is the second.
    ASSERT_TRUE(driveUntil([&] { return micEvents.size() > 1 && !meetingEvents.empty(); }));
    EXPECT_EQ(micEvents.back(), SourceEvent::ended(SourceEnd::failed));
    EXPECT_EQ(meetingEvents.back(), SourceEvent::ended(SourceEnd::failed));
    // The stream is closed, but nobody called stop(), so the microphone still listens for a
    // default source.
    EXPECT_FALSE(mic.hasInput());

    // The server comes back: the microphone, still started, follows the default source again.
    const std::size_t before = micEvents.size();
    ASSERT_TRUE(pulse.restart()) << pulse.why();
    ASSERT_TRUE(driveUntil([&] { return micEvents.size() > before; }));
    // Reported as a switch because the last open device was the replacement, not this one.
    EXPECT_EQ(micEvents.back(), SourceEvent::switched("Microphone"));
    EXPECT_TRUE(mic.hasInput());
    // Throws away what was recorded before the restart, so the level below comes only from the new
    // words.
    micLane.take();
    ASSERT_TRUE(pulse.speakIntoMicrophone("we are back"));
    mic.stop();
    meeting.stop();
    EXPECT_GT(rms(micLane.take()), 0.01);
}

}  // namespace
}  // namespace orvan
