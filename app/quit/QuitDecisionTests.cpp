/*
 * Tests the quit decision against fake sources that log each action call, with a manual clock so
 * that waits take no real time. The fixture collects replies, shown work and dialog closings, and
 * the tests compare these with the logged calls to check both outcome and order.
 */
#include "app/quit/QuitDecision.h"

#include <gtest/gtest.h>

#include "base/async/Clock.h"

namespace orvan {
namespace {

using Calls = std::vector<std::string>;

// The facts are plain fields a test can change between calls. finishRecording() only logs and
// doesn't touch `active` or `settled`, so a test decides when each of them changes.
class FakeQuitSources final : public QuitSources {
public:
    std::optional<std::string> active;
    std::vector<RecordingFacts> list;
    bool folderWork = false;
    int running = 0;
    bool settled = false;
    Calls calls;

    std::optional<std::string> activeRecordingId() const override { return active; }
    std::vector<RecordingFacts> recordings() const override { return list; }
    bool folderWorkRunning() const override { return folderWork; }
    int localRunning() const override { return running; }
    void finishRecording() override { calls.push_back("finish"); }
    bool finishedRecordingSettled() const override { return settled; }
    void prepareWindowsForQuit() override { calls.push_back("windows"); }
    void prepareGatewayForQuit() override { calls.push_back("gateway"); }
    void cancelChatTurns() override { calls.push_back("turns"); }
};

// Declaration order matters: the loop uses the clock, and the decision uses the loop and the
// sources, so each is built after what it needs and destroyed before it.
struct QuitFixture {
    ManualClock clock;
    RunLoop loop{clock};
    FakeQuitSources sources;
    std::vector<bool> replies;
    std::vector<QuitWork> shown;
    int closed = 0;
    QuitDecision decision{loop, sources, [this](bool quit) { replies.push_back(quit); },
                          [this](const QuitWork& work) { shown.push_back(work); }, [this] { ++closed; }};
    // Runs whatever is still ready on the loop while all the members are alive.
    ~QuitFixture() { loop.runUntilIdle(); }

    // One recording with capture running and nothing waiting to upload, so it is the only kind of
    // work.
    void recording() {
        sources.active = "r1";
        sources.list = {{"r1", "Weekly sync", false, 307, false, std::nullopt}};
    }
};

TEST(QuitDecisionTest, GathersTheRecordingFolderQuestionsAndUploads) {
    QuitFixture f;
    f.sources.active = "r1";
    f.sources.list = {
        {"r1", "Weekly sync", false, 61, true, false},  // the active one: never an upload
        {"r2", "", true, 0, true, false},               // counted
        {"r3", "", true, 0, true, true},                // delivery finished
        {"r4", "", true, 0, true, std::nullopt},        // no delivery job
        {"r5", "", true, 0, false, false},              // nothing waits
    };
    f.sources.running = 2;
    // 61 seconds read "01:01"; the folder count is max(0, 2) = 2; only r2 counts as an upload.
    EXPECT_EQ(f.decision.current(), (QuitWork{QuitWork::Recording{"Weekly sync", "01:01"}, 2, 1}));
    f.sources.list[0].captureStopped = true;
    f.sources.folderWork = true;
    f.sources.running = 0;
    // With capture stopped, r1 is no longer a recording at work, yet it is still the active id and
    // so isn't counted as an upload. The folder flag alone gives max(1, 0) = 1.
    EXPECT_EQ(f.decision.current(), (QuitWork{std::nullopt, 1, 1}));
    EXPECT_FALSE(f.decision.current().isSingleKind());
}

TEST(QuitDecisionTest, NothingRunningQuitsAtOnceAfterThePreparingSteps) {
    QuitFixture f;
    EXPECT_EQ(f.decision.decideQuit(), QuitDecision::Reply::terminateNow);
    EXPECT_EQ(f.sources.calls, (Calls{"windows", "gateway", "turns"}));
    EXPECT_TRUE(f.shown.empty());
}

// Staying must not even run the preparing steps, so the call log has to be empty.
TEST(QuitDecisionTest, StayingLeavesEverythingRunning) {
    QuitFixture f;
    f.recording();
    ASSERT_EQ(f.decision.decideQuit(), QuitDecision::Reply::terminateLater);
    ASSERT_EQ(f.shown.size(), 1u);
    f.decision.answerQuit(false, f.shown[0]);
    EXPECT_EQ(f.replies, std::vector<bool>{false});
    EXPECT_EQ(f.closed, 1);
    EXPECT_TRUE(f.sources.calls.empty());
}

TEST(QuitDecisionTest, FinishAndQuitWaitsForTheRecordingToSettleAtMostFiveSeconds) {
    for (const bool settles : {true, false}) {
        QuitFixture f;
        f.recording();
        f.decision.decideQuit();
        f.decision.answerQuit(true, f.shown.at(0));
        // Lets the spawned task start and reach its first wait, which fixes the 5 s deadline at
        // the clock's present time.
        f.loop.runUntilIdle();
        EXPECT_EQ(f.sources.calls, Calls{"finish"});
        f.sources.active.reset();  // clears before the recording is sealed: not enough to quit
        f.loop.advance(std::chrono::seconds(2));
        EXPECT_TRUE(f.replies.empty());
        f.sources.settled = settles;
        // At 2.1 s the next poll sees the settled recording and replies; in the other round the
        // wait goes on.
        f.loop.advance(std::chrono::milliseconds(100));
        EXPECT_EQ(f.replies.size(), settles ? 1u : 0u);
        // Brings the clock to 4.999 s, just short of the limit, so an unsettled recording must
        // still hold the reply back.
        f.loop.advance(std::chrono::milliseconds(2899));
        EXPECT_EQ(f.replies.size(), settles ? 1u : 0u);
        // Passes 5 s, so the unsettled round now quits as well. The settled round must still have
        // its single reply.
        f.loop.advance(std::chrono::milliseconds(100));
        EXPECT_EQ(f.replies, std::vector<bool>{true});
        EXPECT_EQ(f.sources.calls, (Calls{"finish", "windows", "gateway", "turns"}));
    }
}

TEST(QuitDecisionTest, FinishAndQuitAfterTheRecordingEndedQuitsAtOnce) {
    QuitFixture f;
    f.recording();
    f.decision.decideQuit();
    // The recording ends while the dialog is open, so the shown work is out of date. No "finish"
    // call may follow, and the reply comes without moving the clock.
    f.sources.active.reset();
    f.decision.answerQuit(true, f.shown.at(0));
    EXPECT_EQ(f.replies, std::vector<bool>{true});
    EXPECT_EQ(f.sources.calls, (Calls{"windows", "gateway", "turns"}));
}

}  // namespace
}  // namespace orvan
