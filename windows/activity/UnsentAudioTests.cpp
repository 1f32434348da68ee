/*
 * Checks the walk over range ids and the answers kept per recording. The first test puts each case
 * both to anyMissing() and to a fresh UnsentAudio; the second reads the same recordings repeatedly
 * and records which of them had their ranges asked for.
 */
#include <gtest/gtest.h>

#include <functional>

#include "windows/activity/UnsentAudio.h"

namespace orvan {
namespace {

// Random ids come in no particular order, so the walk is given ranges it has to sort itself.
std::vector<UUID> numberedIDs(int n) {
    std::vector<UUID> out;
    for (int i = 0; i < n; ++i) out.push_back(UUID::random());
    return out;
}

TEST(UnsentAudio, AnyRangeNotDurableIsUnsent) {
    const std::vector<UUID> ranges = numberedIDs(5);
    struct Case {
        const char* name;
        std::function<std::set<UUID>()> durable;
        bool unsent;
    };
    const Case cases[] = {
        {"none durable", [] { return std::set<UUID>{}; }, true},
        {"all durable", [&] { return std::set<UUID>(ranges.begin(), ranges.end()); }, false},
        {"all but the last", [&] { return std::set<UUID>(ranges.begin(), ranges.end() - 1); }, true},
        {"all but the first", [&] { return std::set<UUID>(ranges.begin() + 1, ranges.end()); }, true},
        {"all and others besides",
         [&] {
             std::set<UUID> held(ranges.begin(), ranges.end());
             for (const UUID& other : numberedIDs(3)) held.insert(other);
             return held;
         },
         false},
        {"as many as the ranges, one of them another's",
         [&] {
             // Five durable ids against five ranges: the counts agree, so only comparing the ids
             // can find the one that is missing.
             std::set<UUID> held(ranges.begin() + 1, ranges.end());
             held.insert(UUID::random());
             return held;
         },
         true},
    };
    for (const Case& c : cases) {
        const std::set<UUID> durable = c.durable();
        EXPECT_EQ(UnsentAudio::anyMissing(ranges, durable), c.unsent) << c.name;
        // A new instance for each case holds no earlier answer. With 0 or 4 durable ids for 5
        // ranges the counts settle it; with 5 or 8 the ranges are walked.
        UnsentAudio kept;
        kept.startReading();
        const UnsentAudio::Stamp stamp{1, ranges.size(), durable.size()};
        EXPECT_EQ(kept.unsent(UUID::random(), stamp, durable, [&] { return ranges; }), c.unsent) << c.name;
    }
    EXPECT_FALSE(UnsentAudio::anyMissing({}, {}));
    UnsentAudio kept;
    kept.startReading();
    // A stamp of zero ranges answers false before any counts are compared.
    EXPECT_FALSE(kept.unsent(UUID::random(), {}, {}, [] { return std::vector<UUID>{}; }));  // no audio
}

// Ten recordings read again and again: only the one whose stamp moved is walked again, and one no longer read
// is forgotten.
TEST(UnsentAudio, AReadingWalksOnlyTheRecordingsThatChanged) {
    struct Recording {
        UUID id = UUID::random();
        std::vector<UUID> ranges = numberedIDs(40);
        // Built from ranges, so it must stay declared after it.
        std::set<UUID> durable{ranges.begin(), ranges.end()};
        std::int64_t revision = 40;
        UnsentAudio::Stamp stamp() const { return {revision, ranges.size(), durable.size()}; }
    };
    std::vector<Recording> recordings(10);
    UnsentAudio kept;
    std::vector<UUID> walked;
    const auto read = [&] {
        kept.startReading();
        std::vector<bool> answers;
        for (const Recording& r : recordings)
            answers.push_back(kept.unsent(r.id, r.stamp(), r.durable, [&] {
                // Runs only when unsent() needs the ids, so walked lists exactly the recordings
                // that were not answered from a kept entry or from counts.
                walked.push_back(r.id);
                return r.ranges;
            }));
        return answers;
    };
    EXPECT_EQ(read(), std::vector<bool>(10, false));
    EXPECT_EQ(walked.size(), 10u);
    walked.clear();
    EXPECT_EQ(read(), std::vector<bool>(10, false));
    EXPECT_TRUE(walked.empty());
    EXPECT_EQ(kept.walks(), 10);

    // A range added and a receipt for it: walked again, the others not.
    Recording& changed = recordings[3];
    changed.ranges.push_back(UUID::random());
    changed.durable.insert(changed.ranges.back());
    changed.durable.insert(UUID::random());  // one the walk must not count
    ++changed.revision;
    // Leaves 41 ranges and 40 + 2 - 1 = 41 durable ids. The equal counts force a walk, which finds
    // the first range missing.
    changed.durable.erase(changed.ranges.front());
    std::vector<bool> expected(10, false);
    expected[3] = true;
    EXPECT_EQ(read(), expected);
    EXPECT_EQ(walked, std::vector<UUID>{changed.id});
    EXPECT_EQ(kept.walks(), 11);

    recordings.pop_back();
    // Two readings are needed. The first still keeps the removed recording, since the reading
    // before it had asked about it; the second finds its entry one reading behind and drops it.
    read();
    read();
    EXPECT_EQ(kept.keptCount(), 9u);
}

}  // namespace
}  // namespace orvan
