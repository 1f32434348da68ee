/*
 * Drives the simulated sound server from a test and checks what reaches listeners and streams.
 * Changes to the server post handlers to the run loop's queue, so a count moves only once the loop
 * is drained. Audio takes another path: feed() calls a stream's callbacks directly, so those
 * results can be read straight after the call.
 */
#include <gtest/gtest.h>

#include "base/async/RunLoop.h"
#include "os/audio/SimulatedAudioServer.h"

namespace orvan {
namespace {

struct SimulatedAudioServerTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    SimulatedAudioServer server;
    int heard = 0;
    std::shared_ptr<AudioListener> listen(AudioProperty property, std::string source = "") {
        // The handler captures the fixture, and all listeners made here add to the same counter,
        // so a test that uses two of them sees one sum.
        return server.listen(property, std::move(source), loop.ref(), [this] { ++heard; });
    }
};

TEST_F(SimulatedAudioServerTest, ListenersHearOnlyTheirPropertyOnTheirQueue) {
    struct Case {
        AudioProperty property;
        std::string source;
        std::function<void(SimulatedAudioServer&)> change;
        int expected;
    };
    // Each row names a property, the source it is bound to (empty for server-wide properties), one
    // change and the number of handler calls that change should cause. Rows expecting 0 pin down
    // silence: setting the same default again, or changing a format while only aliveness is
    // watched.
    const std::vector<Case> cases = {
        {AudioProperty::defaultSource, "", [](auto& s) { s.setDefaultSource("speakers.monitor"); }, 1},
        {AudioProperty::defaultSource, "", [](auto& s) { s.setDefaultSource("microphone"); }, 0},  // unchanged
        {AudioProperty::defaultSink, "", [](auto& s) { s.setDefaultSink("other"); }, 1},
        {AudioProperty::sourceAlive, "microphone", [](auto& s) { s.removeSource("microphone"); }, 1},
        {AudioProperty::sourceAlive, "microphone", [](auto& s) { s.setSourceFormat("microphone", 44100, 1); }, 0},
        {AudioProperty::sourceFormat, "microphone", [](auto& s) { s.setSourceFormat("microphone", 44100, 1); }, 1},
        // Tied to the monitor it named when added, not to what the name means later.
        {AudioProperty::sourceAlive, std::string(kDefaultMonitor), [](auto& s) { s.removeSink("speakers"); }, 1},
        {AudioProperty::server, "", [](auto& s) { s.setConnected(false); }, 1},
    };
    for (const Case& c : cases) {
        // A new server per row keeps one row's removals from affecting the next. The loop is
        // shared, so it is drained before the row ends, while the captured count still exists.
        SimulatedAudioServer fresh;
        int count = 0;
        auto listener = fresh.listen(c.property, c.source, loop.ref(), [&count] { ++count; });
        ASSERT_TRUE(listener);
        c.change(fresh);
        EXPECT_EQ(count, 0) << "posted, not run inline";
        loop.runUntilIdle();
        EXPECT_EQ(count, c.expected) << static_cast<int>(c.property) << " " << c.source;
        listener->remove();
    }
}

TEST_F(SimulatedAudioServerTest, ARemovedListenerIsNotCalledEvenWhenAlreadyPosted) {
    auto first = listen(AudioProperty::defaultSource);
    server.setDefaultSource("speakers.monitor");
    first->remove();
    auto second = listen(AudioProperty::defaultSource);
    // The first change was posted for a listener that is then removed, the second for a live one,
    // so draining the loop gives 0 + 1 = 1 call.
    server.setDefaultSource("microphone");
    loop.runUntilIdle();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(listen(AudioProperty::sourceFormat, "absent"), nullptr);
    second->remove();
}

TEST_F(SimulatedAudioServerTest, StreamsOfAVanishedSourceOrServerEnd) {
    std::vector<AudioServerError> ends;
    std::size_t frames = 0;
    auto stream = server.record(std::string(kDefaultMonitor), {48000, 2},
                                {.deliver = [&](const float*, std::size_t n, const AudioFormat&) { frames += n; },
                                 .ended = [&](const AudioServerError& e) { ends.push_back(e); }});
    EXPECT_EQ(server.recording(), std::vector<std::string>{"speakers.monitor"});
    // 960 interleaved samples in 2 channels are 960 / 2 = 480 frames, the number the deliver
    // callback should report.
    const std::vector<float> block(960, 0.25f);
    EXPECT_EQ(server.feed("speakers.monitor", block), 1u);
    EXPECT_EQ(frames, 480u);
    server.removeSink("speakers");
    // No loop is run before this check: the ended callback has already fired inside removeSink().
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].step(), AudioServerError::Step::stream);
    EXPECT_EQ(server.feed("speakers.monitor", block), 0u);

    server.setConnected(false);
    EXPECT_FALSE(server.source("microphone"));
    EXPECT_THROW(server.record("microphone", {48000, 1}, {}), AudioServerError);
    server.setConnected(true);
    // The picture outlives the disconnection, so the microphone is back without being added again.
    EXPECT_TRUE(server.source("microphone"));
}

}  // namespace
}  // namespace orvan
