/*
 * Checks the dialog's rules without any widgets: what counts as unfinished work, how it is worded,
 * and when each answer signs out. Work is gathered from fake sources filled with small recordings
 * whose ids come from a number, so expected results can be compared as whole values. The decision
 * tests run on a manual clock and a loop that are advanced by hand, which makes the 0.1 s polls
 * and the 5 s limit exact without real waiting.
 */
#include "account/views/SignOutWork.h"

#include <gtest/gtest.h>

#include "base/async/RunLoop.h"
#include "tests/support/account/SignOutFakes.h"

namespace orvan {
namespace {

using Capture = SignOutRecording::Capture;
using Line = SignOutDialogContent::Line;
using testing::FakeSignOutSources;

// Equal numbers give equal ids. The tests rely on this to match the active id with a recording,
// and durable ranges with stored ones.
UUID id(std::uint8_t n) {
    UUID out;
    out.bytes[15] = n;
    return out;
}

// A recording with ranges 1..ranges, of which the first `durable` are stored durably.
SignOutRecording recording(std::uint8_t n, Capture capture, int ranges, int durable, bool deleted = false) {
    // The range ids start at 101, away from the small numbers used for recordings. recording(1,
    // stopped, 2, 1) stores ranges 101 and 102 with 101 durable, so it still waits for 102.
    SignOutRecording r{id(n), "Recording " + std::to_string(n), capture, {}, {}, deleted};
    for (int i = 1; i <= ranges; ++i) {
        r.rangeIDs.push_back(id(static_cast<std::uint8_t>(100 + i)));
        if (i <= durable) r.durableRangeIDs.insert(id(static_cast<std::uint8_t>(100 + i)));
    }
    return r;
}

TEST(SignOutWorkTest, GathersTheCaptureAndTheWaitingUploads) {
    FakeSignOutSources sources;
    sources.list = {recording(1, Capture::stopped, 2, 1),        // waits
                    recording(2, Capture::stopped, 3, 0),        // waits
                    recording(3, Capture::stopped, 2, 2),        // all durable
                    recording(4, Capture::stopped, 0, 0),        // no ranges
                    recording(5, Capture::stopped, 2, 0, true),  // deleted here
                    recording(6, Capture::paused, 2, 0),         // not stopped
                    recording(7, Capture::interrupted, 2, 0),   recording(8, Capture::importing, 2, 0),
                    recording(9, Capture::recording, 2, 0)};
    // No id is active, so even number 9, marked as recording, gives no title. Numbers 1 and 2 are
    // the only ones that count, hence 2 uploads.
    EXPECT_EQ(SignOutWork::current(sources), (SignOutWork{std::nullopt, 2, 0, false}));

    sources.active = id(9);
    EXPECT_EQ(SignOutWork::current(sources).recording, "Recording 9");
    sources.active = id(1);  // a stopped manifest is no capture, and not an upload either
    // Number 1 drops out of the uploads because it is the active one, which leaves number 2.
    EXPECT_EQ(SignOutWork::current(sources), (SignOutWork{std::nullopt, 1, 0, false}));
    sources.active = id(42);  // no manifest
    EXPECT_EQ(SignOutWork::current(sources).recording, std::nullopt);
}

TEST(SignOutWorkTest, FolderQuestionsTakeTheLargerCount) {
    // The pair {4, true} separates the larger count from a sum, which would give 5; {0, true}
    // shows that running work counts as one question even when none is listed.
    const struct {
        std::int64_t listed;
        bool running;
        std::int64_t questions;
    } cases[] = {{0, false, 0}, {0, true, 1}, {4, true, 4}, {4, false, 4}, {1, true, 1}};
    for (const auto& c : cases) {
        FakeSignOutSources sources;
        sources.listedFolderQuestions = c.listed;
        sources.folderWork = c.running;
        sources.cloudClipboard = true;
        const SignOutWork work = SignOutWork::current(sources);
        EXPECT_EQ(work.folderQuestions, c.questions) << c.listed << " " << c.running;
        // The clipboard setting is passed through whatever the folder counts are.
        EXPECT_TRUE(work.cloudClipboard);
    }
}

TEST(SignOutDialogContentTest, WordsEachForm) {
    SignOutDialogContent c = SignOutDialogContent::of({});
    EXPECT_EQ(c.icon, "person");
    EXPECT_EQ(c.title, "Sign out of Orvan?");
    EXPECT_TRUE(c.listed.empty());
    EXPECT_TRUE(c.text.starts_with("Chats, canvases and recordings are saved"));
    EXPECT_EQ(c.mainButton, "Sign out");
    EXPECT_FALSE(c.mainIsDanger);

    // Carries uploads, questions and the clipboard next to the recording, to show that the
    // recording decides the whole form.
    c = SignOutDialogContent::of({"Weekly sync", 3, 2, true});
    EXPECT_EQ(c.icon, "mic");
    EXPECT_EQ(c.iconColor, OrvanColor::madderText);
    EXPECT_EQ(c.title, "Finish the recording before you sign out");
    // Comparing the joined string also checks the space between the title and the sentence.
    EXPECT_EQ(c.bold + c.text,
              "Weekly sync is recording. Signing out now would stop capture; Finish keeps the recording and uploads it "
              "to your account.");
    EXPECT_TRUE(c.listed.empty());  // the other work is not listed
    EXPECT_EQ(c.mainButton, "Finish recording");
    EXPECT_EQ(c.mainChoice, SignOutChoice::finishRecording);
    EXPECT_TRUE(c.mainIsDanger);

    c = SignOutDialogContent::of({std::nullopt, 0, 0, true});
    EXPECT_EQ(c.listed, (std::vector<Line>{{"clipboard", OrvanColor::textTertiary, "",
                                            "The cloud clipboard stops until you sign in; items already on this computer "
                                            "stay."}}));
    // Unfinished work alone changes the body but not the button: signing out is still offered
    // directly.
    EXPECT_EQ(c.mainButton, "Sign out");
}

TEST(SignOutDialogContentTest, LinesCountInOrder) {
    // Takes both singular forms, and a clipboard that is off, which must add no third line.
    auto lines = SignOutDialogContent::lines(1, 1, false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].bold, "1 recording");
    EXPECT_TRUE(lines[0].text.starts_with(" has not finished uploading. Its audio"));
    EXPECT_EQ(lines[1], (Line{"folder", OrvanColor::textTertiary, "", "1 question about a folder stops."}));

    lines = SignOutDialogContent::lines(3, 4, true);
    ASSERT_EQ(lines.size(), 3u);
    // Joining the three symbols checks their order in a single comparison.
    EXPECT_EQ(lines[0].symbol + lines[1].symbol + lines[2].symbol, "micfolderclipboard");
    EXPECT_EQ(lines[0].bold, "3 recordings");
    EXPECT_EQ(lines[0].color, OrvanColor::saffronText);
    EXPECT_TRUE(lines[0].text.starts_with(" have not finished uploading. Their audio"));
    EXPECT_EQ(lines[1].text, "4 questions about a folder stop.");
}

// The decision keeps references to the other members, so it is declared last and destroyed first.
struct SignOutDecisionTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    FakeSignOutSources sources;
    SignOutDecision decision{sources, clock, loop};
};

TEST_F(SignOutDecisionTest, CancelAndSignOut) {
    decision.handle(SignOutChoice::cancel);
    loop.runUntilIdle();
    EXPECT_EQ(sources.signOuts + sources.finishCalls, 0);
    decision.handle(SignOutChoice::signOut);
    // No loop run lies between the answer and this check: a plain sign-out happens inside
    // handle().
    EXPECT_EQ(sources.signOuts, 1);
    EXPECT_EQ(sources.finishCalls, 0);
}

TEST_F(SignOutDecisionTest, FinishingSignsOutOnceTheRecordingIsFinished) {
    sources.finishesAtOnce = true;
    decision.handle(SignOutChoice::finishRecording);
    // Runs what is ready without moving the clock, so the sign-out expected below cannot have used
    // a poll interval.
    loop.runUntilIdle();
    EXPECT_EQ(sources.finishCalls, 1);
    EXPECT_EQ(sources.signOuts, 1);  // no wait

    sources.finishesAtOnce = false;
    decision.handle(SignOutChoice::finishRecording);
    // The polls at 100 and 200 ms find the flag unset, and the next one is due at 300 ms.
    loop.advance(std::chrono::milliseconds(250));
    EXPECT_EQ(sources.signOuts, 1);
    sources.finished();
    loop.runUntilIdle();
    EXPECT_EQ(sources.signOuts, 1);  // the next poll sees it
    // Brings the time to 300 ms, where the poll finds the flag and signs out a second time.
    loop.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(sources.signOuts, 2);
}

TEST_F(SignOutDecisionTest, FinishingThatNeverEndsSignsOutAfterFiveSeconds) {
    decision.handle(SignOutChoice::finishRecording);
    // At 4.9 s the deadline is still 0.1 s away, so the task goes back to waiting; the next step
    // reaches 5 s and ends the loop.
    loop.advance(std::chrono::milliseconds(4900));
    EXPECT_EQ(sources.signOuts, 0);
    loop.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(sources.signOuts, 1);
    // The task ended with its sign-out, so ten more seconds must not bring another one.
    loop.advance(std::chrono::seconds(10));
    EXPECT_EQ(sources.signOuts, 1);
}

}  // namespace
}  // namespace orvan
