/*
 * Plays known samples through FixtureSource on a hand-moved clock, so the number of blocks depends
 * on clock steps and not on real time. Played gathers blocks and events from the source's
 * callbacks, and tick() moves the clock and lets the queue catch up. The tests stop the source
 * before they compare the totals, so nothing is still being added.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "recordings/capture/ManualSource.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// Deliveries and events come on the source's queue; the test reads them after a sync with it.
struct Played {
    std::mutex mutex;
    std::vector<std::size_t> blocks;
    std::vector<float> first;  // the first sample of each block
    std::vector<SourceEvent> events;
    void start(FixtureSource& source) {
        source.start(
            [this](const float* s, std::size_t n, double) {
                std::lock_guard lock(mutex);
                blocks.push_back(n);
                first.push_back(s[0]);
            },
            [this](const SourceEvent& e) {
                std::lock_guard lock(mutex);
                events.push_back(e);
            });
    }
};

// Each sample's value is its own index, so the first sample of a block tells where in the input
// the block began. Floats hold these small whole numbers exactly, which lets the tests compare
// with equality.
std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = float(i);
    return v;
}

void tick(ManualClock& clock, FixtureSource& source, int firings, Duration each = 10ms) {
    for (int i = 0; i < firings; ++i) {
        clock.advance(each);
        // The empty job waits for the work queued ahead of it, so one step's block is recorded
        // before the clock moves again.
        source.queue().sync([] {});
    }
}

TEST(FixtureSourceTest, PlaysTenMillisecondBlocksThenEndsOrLoops) {
    struct Case {
        bool loop, endWhenDone;
        std::size_t blocks;
        std::size_t events;
        float lastFirst;
    };
    // 44100 samples in blocks of 441 make 100 blocks, the last starting at 43659. The block at the
    // start and 101 firings give 102 chances to play: without looping the last two add no block,
    // with looping block 101 starts at 0 and block 102 at 441.
    for (const Case c : {Case{false, true, 100, 1, 44100 - 441}, Case{false, false, 100, 0, 44100 - 441},
                         Case{true, false, 102, 0, 441}}) {  // the 101st firing starts again from 0
        ManualClock clock;
        FixtureSource source(
            {.frames = ramp(44100), .sampleRate = 44100, .loop = c.loop, .endWhenDone = c.endWhenDone, .clock = clock});
        Played played;
        played.start(source);
        source.queue().sync([] {});  // the first block comes at once
        tick(clock, source, 101);
        source.stop();
        // Fatal on a mismatch, because the lines below index the vectors and would read past the
        // end if nothing had been played.
        ASSERT_EQ(played.blocks.size(), c.blocks);
        EXPECT_EQ(played.blocks[0], 441u);
        EXPECT_EQ(played.first.back(), c.lastFirst);
        EXPECT_EQ(played.events.size(), c.events);
        if (c.events > 0) EXPECT_EQ(played.events[0], SourceEvent::ended(SourceEnd::deviceGone));
    }
}

TEST(FixtureSourceTest, SpeedHasAFloorAndARestartGoesOnWhereItStopped) {
    ManualClock clock;
    // A block is 160 samples, 10 ms at 16000 Hz. Speed 0 is raised to 0.01, which stretches those
    // 10 ms to one second.
    FixtureSource source({.frames = ramp(1600), .sampleRate = 16000, .speed = 0, .clock = clock});
    EXPECT_EQ(source.speed(), 0.01);
    Played played;
    played.start(source);
    source.queue().sync([] {});
    tick(clock, source, 1, 999ms);
    EXPECT_EQ(played.blocks.size(), 1u);  // one block a second
    tick(clock, source, 1, 1ms);
    EXPECT_EQ(played.blocks.size(), 2u);
    source.stop();
    // Two blocks of 160 were played, so the restart must begin with sample 320.
    EXPECT_EQ(source.delivered(), 320);
    played.start(source);
    source.queue().sync([] {});
    source.stop();
    EXPECT_EQ(played.first.back(), 320);

    // Looping over no samples would never finish, so the end must be reported at once, exactly
    // once, even with loop set.
    FixtureSource empty({.frames = {}, .loop = true, .endWhenDone = true, .clock = clock});
    Played none;
    none.start(empty);
    empty.queue().sync([] {});
    empty.stop();
    EXPECT_EQ(none.events, std::vector<SourceEvent>{SourceEvent::ended(SourceEnd::deviceGone)});
}

}  // namespace
}  // namespace orvan
