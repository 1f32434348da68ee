// The libpulse server against a private PulseAudio daemon with espeak-ng speech.

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <mutex>

#include "base/async/SerialQueue.h"
#include "os/audio/AudioServer.h"
#include "tests/support/PrivatePulseAudio.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// Collects what a stream delivers, from libpulse's thread.
struct Heard {
    // The callbacks write the fields below while the test thread is running, so a test must hold
    // this lock to read them directly. count() and rms() take it themselves and must not be called
    // with it held.
    std::mutex mutex;
    double energy = 0;
    std::size_t frames = 0;
    std::size_t calls = 0;
    std::size_t largest = 0;
    AudioFormat format;
    // A promise takes one value, so each Heard serves a single stream; a second ended call on it
    // would throw.
    std::promise<AudioServerError> ended;

    // Both lambdas keep a bare pointer to this Heard, so it has to outlive the stream. The tests
    // get that by declaring it before the stream, since locals are destroyed in reverse order.
    RecordCallbacks callbacks() {
        return {.deliver =
                    [this](const float* samples, std::size_t count, const AudioFormat& f) {
                        std::lock_guard lock(mutex);
                        // count is in frames, and a frame holds one sample per channel: 480 stereo
                        // frames are 960 floats.
                        for (std::size_t i = 0; i < count * static_cast<std::size_t>(f.channels); ++i) {
                            energy += double(samples[i]) * samples[i];
                        }
                        frames += count;
                        ++calls;
                        largest = std::max(largest, count);
                        format = f;
                    },
                .ended = [this](const AudioServerError& error) { ended.set_value(error); }};
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return calls;
    }
    double rms() {
        std::lock_guard lock(mutex);
        // The mean is over samples, not frames: two stereo frames of 0.5 give energy 1.0, divided
        // by 2 * 2 is 0.25, and the root is 0.5. With nothing delivered the early 0 avoids
        // dividing by zero.
        return frames == 0 ? 0 : std::sqrt(energy / double(frames * static_cast<std::size_t>(format.channels)));
    }
};

// Resolves once the listener's handler ran.
struct Heeded {
    std::promise<void> promise;
    std::future<void> future = promise.get_future();
    std::once_flag once;
    std::function<void()> handler() {
        // A handler may run more than once, and setting a promise twice throws, so only the first
        // run counts.
        return [this] { std::call_once(once, [this] { promise.set_value(); }); };
    }
    bool within(std::chrono::seconds s) { return future.wait_for(s) == std::future_status::ready; }
};

class PulseAudioServerTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests use server
    // without checking it.
    void SetUp() override {
        if (!pulse.started()) GTEST_SKIP() << "no private PulseAudio: " << pulse.why();
        server = makePulseAudioServer({.address = pulse.address()});
        ASSERT_TRUE(server->waitReady(10s));
    }

    // Members are destroyed in reverse order: the queue first, then this reference to the server,
    // and the daemon last.
    testing::PrivatePulseAudio pulse;
    std::shared_ptr<AudioServer> server;
    SerialQueue queue;
};

TEST_F(PulseAudioServerTest, SeesSourcesDefaultsAndMonitors) {
    EXPECT_EQ(server->defaultSource(), "microphone");
    EXPECT_EQ(server->defaultSink(), "desktop");
    const auto mic = server->source("microphone");
    ASSERT_TRUE(mic);
    EXPECT_FALSE(mic->monitor);
    EXPECT_EQ(mic->rate, 48000);
    EXPECT_EQ(mic->description, "Microphone");
    // kDefaultMonitor is not itself a source name; it resolves to the monitor of the default sink,
    // here "desktop".
    const auto monitor = server->source(kDefaultMonitor);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->name, "desktop.monitor");
    EXPECT_TRUE(monitor->monitor);
    EXPECT_EQ(monitor->sink, "desktop");
    EXPECT_EQ(monitor->rate, 44100);
    EXPECT_EQ(monitor->channels, 2);
}

TEST_F(PulseAudioServerTest, RecordsSpeechFromTheMicrophoneAndTheDesktopsMonitor) {
    Heard mic, desktop;
    auto micStream = server->record("microphone", {48000, 2}, mic.callbacks());
    auto desktopStream = server->record(std::string(kDefaultMonitor), {44100, 2}, desktop.callbacks());
    ASSERT_TRUE(pulse.speakIntoMicrophone("the meeting starts at noon"));
    ASSERT_TRUE(pulse.sayThroughSpeakers("thank you all for coming"));
    micStream->stop();
    desktopStream->stop();
    EXPECT_GT(mic.rms(), 0.01);
    EXPECT_GT(desktop.rms(), 0.01);
    {
        // Taking both locks in one step cannot deadlock. The scope ends before count() is called
        // below, because that locks the same non-recursive mutex.
        std::scoped_lock both(mic.mutex, desktop.mutex);
        EXPECT_EQ(mic.format, (AudioFormat{48000, 2}));
        EXPECT_EQ(desktop.format, (AudioFormat{44100, 2}));
        // Small blocks, not one delivery of everything buffered.
        EXPECT_LT(mic.largest, 48000u / 4);
    }
    EXPECT_GT(mic.count(), 10u);
    const std::size_t after = mic.count();
    // New speech gives a stream that was still running something to deliver, so an unchanged count
    // shows that stop() took effect.
    ASSERT_TRUE(pulse.speakIntoMicrophone("nothing more"));
    EXPECT_EQ(mic.count(), after);  // stopped: nothing delivered
}

TEST_F(PulseAudioServerTest, ListenersHearDefaultChangesAndAVanishingSourceEndsItsStream) {
    Heeded defaultSource, alive;
    auto defaults = server->listen(AudioProperty::defaultSource, "", queue.ref(), defaultSource.handler());
    auto gone = server->listen(AudioProperty::sourceAlive, "microphone", queue.ref(), alive.handler());
    ASSERT_TRUE(defaults && gone);
    // An unknown source yields no listener at all, rather than one that never fires.
    EXPECT_EQ(server->listen(AudioProperty::sourceAlive, "no such source", queue.ref(), [] {}), nullptr);
    Heard mic;
    auto stream = server->record("microphone", {48000, 1}, mic.callbacks());
    auto ended = mic.ended.get_future();

    // The default is moved and waited for while the microphone still exists, so the removal
    // further down cannot be what fired this handler.
    ASSERT_TRUE(pulse.pactl({"set-default-source", "desktop.monitor"}));
    EXPECT_TRUE(defaultSource.within(10s));
    EXPECT_EQ(server->defaultSource(), "desktop.monitor");

    ASSERT_TRUE(pulse.pactl({"unload-module", "module-remap-source"}));
    EXPECT_TRUE(alive.within(10s));
    EXPECT_FALSE(server->source("microphone"));
    // This must be an assertion that leaves the test: get() on a future that never becomes ready
    // would block forever.
    ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(ended.get().step(), AudioServerError::Step::stream);
    defaults->remove();
    gone->remove();
}

TEST_F(PulseAudioServerTest, PlaysPulledSoundThatTheMonitorHears) {
    Heard desktop;
    auto monitor = server->record(std::string(kDefaultMonitor), {44100, 2}, desktop.callbacks());
    std::size_t played = 0;
    std::promise<std::optional<AudioServerError>> finished;
    auto stream = server->play(
        {44100, 2}, {.pull =
                         [&played](float* out, std::size_t frames) {
                             // The tone is 8820 frames, 0.2 seconds at 44100 Hz. Once fewer frames
                             // remain than are asked for, the short count tells the server that
                             // the sound is over; if the last pull fitted exactly, the next one
                             // returns 0.
                             const std::size_t n = std::min<std::size_t>(frames, 8820 - played);
                             for (std::size_t i = 0; i < n; ++i) {
                                 const float v = 0.5f * std::sin(float(played + i) * 0.06f);
                                 out[2 * i] = out[2 * i + 1] = v;
                             }
                             played += n;
                             return n;
                         },
                     .finished = [&finished](std::optional<AudioServerError> error) { finished.set_value(error); }});
    auto done = finished.get_future();
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    // An empty error means that the playback ran to its end rather than being cut off.
    EXPECT_FALSE(done.get());
    EXPECT_EQ(played, 8820u);
    stream->stop();
    monitor->stop();
    // A sine of amplitude 0.5 has an RMS near 0.35, but the recording also holds silence around
    // it. The 0.2 second tone still reaches 0.05 when spread over almost ten seconds.
    EXPECT_GT(desktop.rms(), 0.05);
}

TEST_F(PulseAudioServerTest, TheServerGoneEndsStreamsAndTellsListeners) {
    Heeded serverChanged;
    auto listener = server->listen(AudioProperty::server, "", queue.ref(), serverChanged.handler());
    Heard mic;
    auto stream = server->record("microphone", {48000, 1}, mic.callbacks());
    auto ended = mic.ended.get_future();
    // Killing the daemon takes the connection away from the open stream and the listener together;
    // the checks on server wait until both have reported.
    pulse.kill();
    ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(serverChanged.within(10s));
    EXPECT_FALSE(server->connected());
    EXPECT_TRUE(server->sources().empty());
    EXPECT_THROW(server->record("microphone", {48000, 1}, {}), AudioServerError);
    listener->remove();

    // The server comes back: the connection is made again and streams work.
    Heeded back;
    // Registered while the server is down, so its first call reports the return and not the loss.
    // A new Heeded is needed because the first has already used up its single result.
    auto again = server->listen(AudioProperty::server, "", queue.ref(), back.handler());
    ASSERT_TRUE(pulse.restart()) << pulse.why();
    ASSERT_TRUE(back.within(10s));
    EXPECT_TRUE(server->connected());
    EXPECT_EQ(server->defaultSource(), "microphone");
    Heard heard;
    auto fresh = server->record("microphone", {48000, 2}, heard.callbacks());
    ASSERT_TRUE(pulse.speakIntoMicrophone("back again"));
    fresh->stop();
    EXPECT_GT(heard.rms(), 0.01);
    again->remove();
}

TEST(PulseAudioServerAbsentTest, NoServerAnswersAtOnceWithNothing) {
    testing::TempTree folder;
    // Nothing creates this socket path in the temporary folder, so the connection attempt has
    // nothing to reach.
    auto server = makePulseAudioServer({.address = "unix:" + (folder / "no-server").string()});
    EXPECT_FALSE(server->waitReady(60s));  // the failed attempt ends the wait, not the time-out
    EXPECT_FALSE(server->connected());
    EXPECT_TRUE(server->sources().empty());
    EXPECT_FALSE(server->defaultSource());
    // The exception is caught by hand because the step matters too: the failure must be reported
    // as one of connecting, not of creating a stream.
    try {
        server->record("microphone", {48000, 1}, {});
        FAIL();
    } catch (const AudioServerError& e) {
        EXPECT_EQ(e.step(), AudioServerError::Step::connect);
    }
}

}  // namespace
}  // namespace orvan
