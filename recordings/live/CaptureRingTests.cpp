/*
 * Checks the ring on one thread with capacities small enough to count by hand, then with several
 * writers against a running drain, and last by the memory a large ring takes. The small tests
 * compare drained chunks whole, so a misplaced loss fails as surely as a wrong sample. The
 * threaded test cannot know the order in advance and checks the bookkeeping: samples drained plus
 * samples lost must equal samples written.
 */
#include "recordings/live/CaptureRing.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <thread>

namespace orvan {
namespace {

using Chunk = CaptureRing::Chunk;

std::vector<float> rampFrom(float from, int n) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(from + float(i));
    return v;
}

TEST(CaptureRingTests, CapacityIsTheTruncatedProductAtLeastOne) {
    EXPECT_EQ(CaptureRing(16000, 30).capacity(), 480000u);
    EXPECT_EQ(CaptureRing(44100, 0.5).capacity(), 22050u);
    // 0.5 is truncated to 0 and raised to 1; the negative product on the next line is raised as
    // well, not refused.
    EXPECT_EQ(CaptureRing(10, 0.05).capacity(), 1u);
    EXPECT_EQ(CaptureRing(-5, 2).capacity(), 1u);
    EXPECT_THROW(CaptureRing(std::numeric_limits<double>::infinity(), 1), std::invalid_argument);
    EXPECT_THROW(CaptureRing(std::nan(""), 1), std::invalid_argument);
    // Finite and below 2^64, but above 2^63 − 1 (about 9.22e18): the limit is that of a signed
    // count.
    EXPECT_THROW(CaptureRing(1e19, 1), std::invalid_argument);
}

TEST(CaptureRingTests, AFullRingDropsTheNewestAndDrainsTheLossInPlace) {
    CaptureRing ring(8, 1);
    EXPECT_EQ(ring.write(rampFrom(0, 10)), 2u);
    EXPECT_EQ(ring.drain(100), (std::vector<Chunk>{Chunk::audio(rampFrom(0, 8)), Chunk::lost(2)}));
    EXPECT_EQ(ring.lostFrames(), 2);
    EXPECT_EQ(ring.held(), 0u);

    ring.write(rampFrom(0, 8));
    EXPECT_EQ(ring.write(rampFrom(10, 3)), 3u);
    EXPECT_EQ(ring.write(rampFrom(20, 4)), 4u);  // nothing accepted in between: one loss
    EXPECT_EQ(ring.drain(100), (std::vector<Chunk>{Chunk::audio(rampFrom(0, 8)), Chunk::lost(7)}));
    // The total runs on for the ring's life, 2 + 7; draining a loss does not take it off.
    EXPECT_EQ(ring.lostFrames(), 9);
}

TEST(CaptureRingTests, ALossNotYetReachedStaysPendingAcrossDrains) {
    CaptureRing ring(4, 1);
    ring.write({1, 2, 3, 4});
    EXPECT_EQ(ring.write({5}), 1u);
    // The loss lies after sample 4 and this drain stops at 2, so it is not reported yet. The two
    // freed slots then take 7 and 8, which must come out behind it.
    EXPECT_EQ(ring.drain(2), (std::vector<Chunk>{Chunk::audio({1, 2})}));
    EXPECT_EQ(ring.write({7, 8}), 0u);
    EXPECT_EQ(ring.drain(100), (std::vector<Chunk>{Chunk::audio({3, 4}), Chunk::lost(1), Chunk::audio({7, 8})}));
}

TEST(CaptureRingTests, SeveralLossesSplitTheAudioExactlyWhereTheyHappened) {
    CaptureRing ring(3, 1);
    ring.write({1, 2, 3, 4});  // loss of 1 after 3
    EXPECT_EQ(ring.drain(1), (std::vector<Chunk>{Chunk::audio({1})}));
    ring.write({5, 6});  // 5 fits, loss of 1 after 3 held (2, 3, 5)
    // The limit of 2 is used up by samples 2 and 3, yet the loss right after 3 comes along: losses
    // do not count against the limit.
    EXPECT_EQ(ring.drain(2), (std::vector<Chunk>{Chunk::audio({2, 3}), Chunk::lost(1)}));
    EXPECT_EQ(ring.drain(10), (std::vector<Chunk>{Chunk::audio({5}), Chunk::lost(1)}));
}

TEST(CaptureRingTests, EmptyDrainsChangeNothing) {
    CaptureRing ring(4, 1);
    EXPECT_TRUE(ring.drain(10).empty());
    ring.write({1, 2});
    EXPECT_TRUE(ring.drain(0).empty());
    EXPECT_EQ(ring.held(), 2u);
}

TEST(CaptureRingTests, SamplesComeOutInWriteOrderAcrossTheWrap) {
    CaptureRing ring(5, 1);
    ring.write({1, 2, 3, 4});
    ring.drain(3);
    // Only 4 is still held, so these four samples fill the ring exactly, and the drain must join
    // both pieces into one chunk.
    ring.write({5, 6, 7, 8});  // wraps past the end of the storage
    EXPECT_EQ(ring.drain(10), (std::vector<Chunk>{Chunk::audio({4, 5, 6, 7, 8})}));
    ring.write({9});
    EXPECT_EQ(ring.drain(10), (std::vector<Chunk>{Chunk::audio({9})}));
}

// Each writer's blocks hold its number and the block's index, so the drained stream shows whether every
// writer's samples came out whole, in its own order and with nothing torn or doubled.
TEST(CaptureRingTests, WritersAndADrainOnOtherThreadsKeepEachWritersOrderAndLoseNothingUnaccounted) {
    CaptureRing ring(1000, 1);
    constexpr int kWriters = 4;
    constexpr int kBlocks = 2000;
    constexpr int kBlock = 64;
    std::vector<std::thread> writers;
    std::atomic<std::int64_t> dropped{0};
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kBlocks; ++i) {
                // One value fills the whole block and belongs to it alone: the largest, writer 3's
                // block 1999, is 31999, which a float holds exactly.
                const std::vector<float> block(kBlock, float(w * 10000 + i));
                dropped += static_cast<std::int64_t>(ring.write(block));
            }
        });
    std::vector<Chunk> stream;
    std::atomic<bool> done{false};
    std::thread drainer([&] {
        // `done` is read before held(): it is set once the writers are joined, so a ring seen
        // empty after it stays empty.
        while (!done || ring.held() > 0)
            for (Chunk& c : ring.drain(256)) stream.push_back(std::move(c));
    });
    for (std::thread& t : writers) t.join();
    done = true;
    drainer.join();
    // Collects a loss that may still be pending when held() is already 0. The drainer is joined
    // first, which keeps to one consumer at a time.
    for (Chunk& c : ring.drain(std::numeric_limits<std::size_t>::max())) stream.push_back(std::move(c));

    std::int64_t audio = 0;
    std::int64_t lost = 0;
    std::vector<int> lastBlock(kWriters, -1);
    float current = -1;
    int rampFrom = 0;
    bool faults = false;
    for (const Chunk& c : stream) {
        if (c.isLost()) {
            lost += c.lostFrames();
            continue;
        }
        for (const float v : c.samples()) {
            ++audio;
            // A drop may cut a block short, so fewer than 64 equal samples are fine. A 65th falls
            // through to the check below, where its index equals lastBlock and counts as a fault.
            if (v == current && rampFrom < kBlock) {
                ++rampFrom;
                continue;
            }
            const int w = int(v) / 10000;
            const int i = int(v) % 10000;
            if (w < 0 || w >= kWriters || i <= lastBlock[size_t(w)]) faults = true;  // torn, doubled or reordered
            if (w >= 0 && w < kWriters) lastBlock[size_t(w)] = i;
            current = v;
            rampFrom = 1;
        }
    }
    EXPECT_FALSE(faults);
    EXPECT_EQ(audio + lost, std::int64_t{kWriters} * kBlocks * kBlock);
    EXPECT_EQ(lost, dropped.load());
    EXPECT_EQ(ring.lostFrames(), dropped.load());
}

// Resident memory of this process, in bytes (/proc/self/statm's second field is in pages).
std::size_t residentBytes() {
    std::ifstream in("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    in >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST(CaptureRingTests, ARingTakesMemoryOnlyForTheSamplesWrittenIntoIt) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the thread checker writes its own records of every allocated byte";
#endif
#endif
    // 64 MiB of storage; under the address checker its records of the allocation take an eighth of that.
    constexpr double seconds = 1024;
    const std::size_t before = residentBytes();
    CaptureRing ring(16384, seconds);
    const std::size_t made = residentBytes();
    // The limit leaves room for those 8 MiB of records but not for storage touched throughout.
    // std::min keeps the unsigned difference from wrapping if the resident size fell.
    EXPECT_LT(made - std::min(made, before), std::size_t{16} << 20);
    // Written samples are held: a second of sound comes out as it went in.
    std::vector<float> second(16384);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<float>(i) / 16384.0F;
    EXPECT_EQ(ring.write(second), 0u);
    const std::vector<CaptureRing::Chunk> chunks = ring.drain(second.size());
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(std::get<std::vector<float>>(chunks[0].value), second);
}

}  // namespace
}  // namespace orvan
