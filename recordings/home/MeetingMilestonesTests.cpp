/*
 * Checks how a milestone is chosen, held and dropped as successive summaries arrive, calling the
 * public functions and reading back the JSON they store. The fixture joins one identity to an
 * in-memory UserDefaults, so a test begins without a ledger and can remove or overwrite the entry
 * to set up a case. Order matters within a test, since an update judges its summary against what
 * earlier ones left behind.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "os/defaults/UserDefaults.h"
#include "recordings/home/MeetingMilestones.h"

namespace orvan {
namespace {

using M = MeetingMilestone;
namespace Milestones = MeetingMilestones;

HomeSummary summary(std::optional<std::int64_t> completed, double seconds, std::int64_t meetings,
                    std::string workspace = "W") {
    HomeSummary s;
    s.workspaceID = std::move(workspace);
    s.completedMeetingCount = completed;
    s.transcribedSeconds = seconds;
    s.meetingCount = meetings;
    return s;
}

struct MilestoneLedger : ::testing::Test {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    Identity identity{"u", "w"};
    // Built from identity, so it must be declared after it: members are initialised in order of
    // declaration.
    std::string key = "milestones." + identity.storageID();

    std::optional<M> update(const HomeSummary& s) { return Milestones::update(s, identity, *defaults); }
    // Dereferences the stored entry unchecked, so call it only once a ledger has been written.
    nlohmann::json stored() {
        const Bytes data = *defaults->data(key);
        return nlohmann::json::parse(data.begin(), data.end());
    }
};

TEST_F(MilestoneLedger, TheFirstTranscriptStaysPendingUntilDismissed) {
    EXPECT_EQ(update(summary(1, 600, 1)), M::firstTranscript);
    EXPECT_EQ(stored(),
              nlohmann::json::parse(
                  R"({"completedHighWater":1,"shown":["firstTranscript"],"animated":[],"pending":"firstTranscript"})"));
    EXPECT_EQ(update(summary(1, 600, 1)), M::firstTranscript);
    Milestones::dismiss(identity, *defaults);
    EXPECT_EQ(update(summary(1, 600, 1)), std::nullopt);
    EXPECT_FALSE(stored().contains("pending"));
    EXPECT_EQ(title(M::tenHours), "10 hours transcribed");
    EXPECT_EQ(meetingMilestone("TenHours"), std::nullopt);
}

TEST_F(MilestoneLedger, TheHighestNewlyReachedWins) {
    // 216,000 seconds are 60 hours, so with 120 meetings all four milestones are reached at once;
    // one is returned, yet all four are recorded as shown.
    EXPECT_EQ(update(summary(30, 216'000, 120)), M::hundredMeetings);
    EXPECT_EQ(stored()["shown"].size(), 4u);
    Milestones::dismiss(identity, *defaults);
    EXPECT_EQ(update(summary(31, 216'000, 121)), std::nullopt);  // all shown already

    struct Case {
        double seconds;
        std::int64_t meetings;
        std::optional<M> expected;
    };
    // Reaching a threshold exactly is enough: 36,000 seconds are ten hours, while one second less
    // leaves only the first transcript.
    const Case cases[] = {
        {36'000, 1, M::tenHours},    {35'999, 1, M::firstTranscript}, {180'000, 1, M::fiftyHours},
        {0, 99, M::firstTranscript}, {0, 100, M::hundredMeetings},
    };
    for (const Case& c : cases) {
        defaults->remove(key);
        EXPECT_EQ(update(summary(1, c.seconds, c.meetings)), c.expected) << c.seconds << " " << c.meetings;
    }
}

TEST_F(MilestoneLedger, APendingMilestoneIsTestedAgain) {
    update(summary(5, 0, 100));
    EXPECT_EQ(update(summary(5, 0, 100)), M::hundredMeetings);
    EXPECT_EQ(update(summary(5, 0, 99)), std::nullopt);  // no longer holds, the count has not risen
    EXPECT_FALSE(stored().contains("pending"));

    defaults->remove(key);
    update(summary(1, 36'000, 1));                              // tenHours pending
    EXPECT_EQ(update(summary(2, 0, 100)), M::hundredMeetings);  // falls through to the search: the count rose
}

TEST_F(MilestoneLedger, SummariesThatDoNotCount) {
    EXPECT_EQ(update(summary(1, 0, 1, "X")), std::nullopt);
    EXPECT_EQ(update(summary(std::nullopt, 0, 1)), std::nullopt);
    EXPECT_FALSE(defaults->contains(key));
    // A completed count of zero announces nothing but does write the ledger, so the next summary's
    // 1 rises above it.
    EXPECT_EQ(update(summary(0, 0, 1)), std::nullopt);
    EXPECT_EQ(stored()["completedHighWater"], 0);
    EXPECT_EQ(update(summary(1, 0, 1, "w")), M::firstTranscript);  // the workspace in another case
}

TEST_F(MilestoneLedger, AnimationsAreClaimedOnceAndBadLedgersStartAfresh) {
    EXPECT_TRUE(Milestones::claimAnimation(M::tenHours, identity, *defaults));
    EXPECT_FALSE(Milestones::claimAnimation(M::tenHours, identity, *defaults));

    // In turn: no animated list, an unknown milestone name, a count held as text, and no JSON at
    // all. A high water of 3, if honoured, would keep a count of 1 from announcing anything.
    for (const char* bad : {R"({"completedHighWater":3,"shown":["firstTranscript"]})",
                            R"({"completedHighWater":3,"shown":["first"],"animated":[]})",
                            R"({"completedHighWater":"3","shown":[],"animated":[]})", "not json"}) {
        defaults->set(key, toBytes(bad));
        EXPECT_EQ(update(summary(1, 0, 1)), M::firstTranscript) << bad;
    }
    defaults->set(key, std::string(R"({"completedHighWater":3,"shown":[],"animated":[]})"));  // text, not data
    EXPECT_EQ(update(summary(1, 0, 1)), M::firstTranscript);
}

}  // namespace
}  // namespace orvan
