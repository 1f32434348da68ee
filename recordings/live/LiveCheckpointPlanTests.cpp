/*
 * Checks how the next live checkpoint is planned from a manifest, a set of durable range IDs, the
 * last mark and the pause state. Timeline builds the manifest and the durable set side by side and
 * hands both to plan::next. Hand-made cases pin where the walk stops, the limit on ranges and the
 * exact JSON, while a randomised case holds plan::next against plainNext, the reference walk kept
 * here. The final case covers the waiting lists and sections, which are worked out from the
 * manifest alone.
 */
#include "recordings/live/LiveCheckpointPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <nlohmann/json.hpp>

namespace orvan {
namespace {

namespace plan = LiveCheckpointPlan;

// The number goes into the last two bytes, high byte first, so different values of n give
// different IDs: 300 becomes 1 in raw[14] and 44 in raw[15].
UUID checkpointIDOf(std::uint16_t n) {
    std::array<std::uint8_t, 16> raw{};
    raw[0] = 0xAB;
    raw[15] = std::uint8_t(n);
    raw[14] = std::uint8_t(n >> 8);
    return UUID(raw);
}

// The durable set here is separate from m.durableRangeIDs, which stays empty unless a test copies
// it over.
struct Timeline {
    RecordingManifest m;
    std::set<UUID> durable;

    // IDs follow the order of the calls, counted from 1, not the position in time; gaps do not use
    // up a number. A test can therefore name the fourth range added as checkpointIDOf(4).
    Timeline& range(std::int64_t start, std::int64_t end, bool isDurable = true) {
        const UUID id = checkpointIDOf(std::uint16_t(m.ranges.size() + 1));
        m.ranges.push_back(AudioRange{id, start, end, "sha" + std::to_string(start), std::nullopt});
        if (isDurable) durable.insert(id);
        return *this;
    }
    Timeline& gap(std::int64_t start, std::int64_t end, std::string kind = "pause") {
        m.gaps.push_back(TimelineGap{start, end, std::move(kind)});
        return *this;
    }
    // The epoch 7 must match the one plainNext writes, or the randomised comparison fails on
    // bodies that otherwise agree.
    std::optional<LiveCheckpointBody> next(LiveCheckpointMark mark = {}, bool paused = false,
                                           bool pausedAcknowledged = false) const {
        return plan::next(m, durable, mark, paused, pausedAcknowledged, 7);
    }
};

// The walk as first written: the whole timeline sorted on every call.
std::optional<LiveCheckpointBody> plainNext(const RecordingManifest& m, const std::set<UUID>& durable,
                                            LiveCheckpointMark mark, bool paused, bool pausedAcknowledged) {
    std::int64_t cursor = mark.totalSamples;
    LiveCheckpointBody body;
    for (const plan::Part& p : plan::parts(m)) {
        if (p.end <= cursor) continue;
        // The parts come sorted by start, so once one begins after the cursor no later part can
        // fill the hole.
        if (p.start > cursor) break;
        if (const auto* r = std::get_if<AudioRange>(&p.kind)) {
            // A range goes in whole or not at all, because its hash covers all of its audio; one
            // that began before the cursor ends the walk.
            if (r->startSample != cursor || !durable.contains(r->id) || body.ranges.size() >= 256) break;
            body.ranges.push_back({r->id, r->startSample, r->endSample, r->sha256});
            cursor = r->endSample;
        } else {
            const auto& g = std::get<TimelineGap>(p.kind);
            if (body.gaps.size() >= 256) break;
            // Unlike a range, a gap can be cut: with the cursor at 10000, a gap from 8000 to 12000
            // is told as 10000 to 12000.
            body.gaps.push_back({std::max(cursor, g.startSample), g.endSample, g.kind});
            cursor = g.endSample;
        }
    }
    // A body without parts is still due when the pause state differs from the acknowledged one;
    // the cursor then stays at the mark.
    if (cursor == mark.totalSamples && paused == pausedAcknowledged) return std::nullopt;
    body.writerEpoch = 7;
    body.revision = mark.revision + 1;
    body.fromSample = mark.totalSamples;
    body.totalSamples = cursor;
    body.paused = paused;
    return body;
}

TEST(LiveCheckpointPlanTests, NothingNewIsNoCheckpointButAPauseChangeAloneIs) {
    Timeline t;
    EXPECT_EQ(t.next(), std::nullopt);
    const auto paused = t.next({}, true, false);
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->revision, 1);
    EXPECT_EQ(paused->fromSample, 0);
    EXPECT_EQ(paused->totalSamples, 0);
    EXPECT_TRUE(paused->ranges.empty() && paused->gaps.empty());
    EXPECT_TRUE(paused->paused);
}

TEST(LiveCheckpointPlanTests, TheWalkStopsAtTheFirstRangeNotDurableOrNotAtTheCursor) {
    const auto first = Timeline().range(0, 8000).range(8000, 16000, false).next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->totalSamples, 8000);
    EXPECT_EQ(first->ranges.size(), 1u);

    // The gap is added last and lives in its own vector, so reaching 20000 depends on merging
    // ranges and gaps by time.
    const auto across = Timeline().range(0, 8000).range(12000, 20000).gap(8000, 12000).next({3, 0});
    ASSERT_TRUE(across);
    EXPECT_EQ(across->revision, 4);
    EXPECT_EQ(across->totalSamples, 20000);
    EXPECT_EQ(across->ranges.size(), 2u);
    EXPECT_EQ(across->gaps, (std::vector<LiveCheckpointBody::GapPart>{{8000, 12000, "pause"}}));

    const auto cut = Timeline().gap(8000, 12000).range(12000, 16000).next({1, 10000});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->gaps, (std::vector<LiveCheckpointBody::GapPart>{{10000, 12000, "pause"}}));
    EXPECT_EQ(cut->totalSamples, 16000);

    EXPECT_EQ(Timeline().range(0, 8000).next({1, 4000}), std::nullopt);  // a straddled range is never cut
    EXPECT_EQ(Timeline().range(100, 8000).next(), std::nullopt);         // a hole at the start

    // Taking the range first moves the cursor to 100 and leaves the gap 100 to 300. With the gap
    // first, the cursor would be at 300 and the range would be skipped as already covered.
    const auto tie = Timeline().range(0, 100).gap(0, 300, "lost").next();  // the range goes first
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->ranges.size(), 1u);
    EXPECT_EQ(tie->gaps, (std::vector<LiveCheckpointBody::GapPart>{{100, 300, "lost"}}));
}

TEST(LiveCheckpointPlanTests, ABodyCarriesAtMostTwoHundredFiftySixRanges) {
    Timeline t;
    for (int i = 0; i < 300; ++i) t.range(i * 100, (i + 1) * 100);
    const auto body = t.next();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->ranges.size(), 256u);
    EXPECT_EQ(body->totalSamples, 25600);
    // Resuming from the first body's end picks up the remaining 300 - 256 = 44 ranges, so the
    // limit delays ranges but drops none.
    const auto rest = t.next({1, body->totalSamples});
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->ranges.size(), 44u);
}

TEST(LiveCheckpointPlanTests, TheBodyIsWrittenByteForByte) {
    Timeline t;
    t.range(0, 8000).gap(8000, 9000, "lost");
    const auto body = t.next({2, 0}, true, false);
    ASSERT_TRUE(body);
    // The comparison is on the dumped text, so the order of the keys counts as well as their
    // values, and the empty lists must be written out.
    EXPECT_EQ(
        checkpointJSON(*body).dump(),
        R"({"revision":3,"ranges":[{"id":")" + checkpointIDOf(1).uppercase() +
            R"(","sha256":"sha0","start_sample":0,"end_sample":8000}],"gaps":[{"kind":"lost","start_sample":8000,)"
            R"("end_sample":9000}],"paused":true,"vocabulary":[],"writer_epoch":7,"from_sample":0,)"
            R"("total_samples":9000,"language_hints":[]})");
}

TEST(LiveCheckpointPlanTests, TheWalkFromTheMarkGivesWhatTheSortedWalkGives) {
    // The fixed seed, with plain remainders instead of library distributions, repeats the same
    // timelines on every run, so a reported round can be reproduced.
    std::mt19937 random(53);
    for (int round = 0; round < 300; ++round) {
        Timeline t;
        // About two thirds of the rounds start later than 0 as a rule, which leaves a hole before
        // the first part.
        std::int64_t at = random() % 3 == 0 ? 0 : std::int64_t(random() % 500);
        const int count = int(random() % 40);
        for (int i = 0; i < count; ++i) {
            const std::int64_t length = 1 + std::int64_t(random() % 300);
            if (random() % 3 == 0) {
                t.gap(at, at + length, random() % 2 ? "pause" : "lost");
            } else {
                t.range(at, at + length, random() % 6 != 0);
            }
            at += length + (random() % 10 == 0 ? 50 : 0);  // now and then a hole
        }
        // The mark may fall anywhere from 0 to the end inclusive, so it also lands inside ranges,
        // gaps and holes.
        const std::int64_t markAt = at == 0 ? 0 : std::int64_t(random() % (at + 1));
        const LiveCheckpointMark mark{int(random() % 5), markAt};
        const bool paused = random() % 2;
        const bool acknowledged = random() % 2;
        // Both walks get the same inputs. With at most 39 parts a round, the limit of 256 is not
        // reached here.
        EXPECT_EQ(plan::next(t.m, t.durable, mark, paused, acknowledged, 7),
                  plainNext(t.m, t.durable, mark, paused, acknowledged))
            << "round " << round;
    }
}

TEST(LiveCheckpointPlanTests, WaitingListsAndSections) {
    Timeline t;
    // Ranges 1, 2 and 4 are durable and range 3 is not; holes of 8000 samples lie on both sides of
    // range 3.
    t.range(0, 8000).range(8000, 16000).range(24000, 32000, false).range(40000, 48000);
    t.m.durableRangeIDs = t.durable;
    t.m.committedRangeIDs = {checkpointIDOf(4)};
    const plan::Waiting w = plan::waiting(t.m);
    EXPECT_EQ(w.waitingUpload, std::vector<AudioRange>{t.m.ranges[2]});
    EXPECT_EQ(w.waitingTranscription, (std::vector<AudioRange>{t.m.ranges[0], t.m.ranges[1]}));

    // The committed fourth range is left out. The hole from 16000 to 24000 is exactly 8000 long,
    // so a limit of 8000 still joins across it, giving three ranges of which two are durable; 7999
    // splits there.
    EXPECT_EQ(plan::sections(t.m, 8000), (std::vector<plan::Section>{{0, 32000, 3, 2}}));
    const auto split = plan::sections(t.m, 7999);
    EXPECT_EQ(split, (std::vector<plan::Section>{{0, 16000, 2, 2}, {24000, 32000, 1, 0}}));
    EXPECT_TRUE(split[0].allSent());
    EXPECT_EQ(split[1].samples(), 8000);

    std::swap(t.m.ranges[0], t.m.ranges[2]);  // out of order: sorted first, as before
    EXPECT_EQ(plan::sections(t.m, 7999), split);
    t.m.committedRangeIDs = t.durable;
    // Range 3 was never durable, so it has to be added by hand for all four to count as committed
    // and no section to remain.
    t.m.committedRangeIDs.insert(checkpointIDOf(3));
    EXPECT_TRUE(plan::sections(t.m, 8000).empty());
}

}  // namespace
}  // namespace orvan
