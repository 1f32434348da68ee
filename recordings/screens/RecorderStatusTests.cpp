/*
 * Checks the recorder page's status functions with plain values, without a controller or a page.
 * Most tests change one fixture or manifest step by step, so a later expectation depends on the
 * facts set earlier in the same test, and moving a step can change which case wins. Where no copy
 * table is set, the expected texts are the keys themselves. The last test differs: it reads the
 * real copy file from the source tree and needs an environment variable to find it.
 */
#include "recordings/screens/RecorderStatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/Time.h"
#include "core/jobs/CopyTable.h"
#include "recordings/screens/RecordingsColors.h"

namespace orvan {
namespace {

using std::chrono::seconds;

// The clock is fixed at 15:00 UTC so that the sleep and wake times, set relative to it, give the
// same texts on every run.
struct StatusFixture {
    RecordingManifest recording;
    RecorderFacts facts;
    StatusFixture() {
        recording.capture = CaptureState::recording;
        facts.now = parseRFC3339("2026-03-12T15:00:00Z");
    }
    // Leaves the pill id and the detail rows as they are by default; a test that needs them sets
    // them on the result.
    MeetingView::Result lane(std::string state, std::string line, std::vector<std::string> actions = {}) {
        MeetingView::Result r;
        r.state = std::move(state);
        r.line = std::move(line);
        r.actions = std::move(actions);
        return r;
    }
};

TEST(RecorderStatusTest, RowsInOrder) {
    StatusFixture f;
    // Paused wins over a fresh wake and over offline mode.
    f.recording.capture = CaptureState::paused;
    // Offline mode and a wake 10 seconds ago are both set, so the paused pill can only come from
    // being tested first.
    f.recording.recordedOffline = true;
    f.facts.sleptAt = f.facts.now - seconds(600);
    f.facts.wokeAt = f.facts.now - seconds(10);
    RecorderStatus s = recorderStatus(f.recording, f.facts);
    EXPECT_EQ(s.pill, "recorder.pill.paused");
    EXPECT_EQ(s.line, "recorder.line.paused");
    EXPECT_EQ(s.tone, OrvanTone::saffron);

    f.recording.capture = CaptureState::recording;
    // One second inside the limit. The sleep at 600 seconds before 15:00 reads 2:50, and the wake
    // at 14:59:01 reads 2:59. The escape in the expected text is the narrow space before PM.
    f.facts.wokeAt = f.facts.now - seconds(59);
    s = recorderStatus(f.recording, f.facts);
    EXPECT_EQ(s.pill, "Paused while this computer slept");
    EXPECT_EQ(s.line, "Capture paused at 2:50\u202fPM while the computer slept \u00b7 resumed 2:59\u202fPM");

    // Exactly 60 seconds is already too late for the slept status, so offline mode, still set from
    // the first step, shows through.
    f.facts.wokeAt = f.facts.now - seconds(60);
    s = recorderStatus(f.recording, f.facts);
    EXPECT_EQ(s.pill, "Recording \u00b7 offline mode");
    EXPECT_EQ(s.dot, RecordingsColors::madder);

    f.facts.wokeAt.reset();  // slept without a wake: not the slept status
    f.facts.wokeAt = std::nullopt;
    // With offline mode cleared and no lane view, the plain recording status is left, and the live
    // capture picks its line.
    f.recording.recordedOffline = std::nullopt;
    f.recording.liveCapture = true;
    s = recorderStatus(f.recording, f.facts);
    EXPECT_EQ(s.pill, "recorder.pill.recording");
    EXPECT_EQ(s.line, "recorder.line.recording.live");
    EXPECT_EQ(s.tone, OrvanTone::madder);
}

TEST(RecorderStatusTest, LaneViewRows) {
    StatusFixture f;
    // The lane views below carry empty lines, so the wording they show comes from this table,
    // under the key that ends in the view's state.
    const CopyTable table(std::string_view(R"({"keys":{"recorder.pill.recording":{"en":"Recording"},
                  "recorder.line.recording.lost":{"en":"audio lost \u00b7 b \u00b7 c"},
                  "recorder.line.recording.slow":{"en":"Slow connection"}}})"),
                          "macos");
    f.facts.table = &table;
    MeetingView::Result behind = f.lane("recording.behind", "", {"stay_live"});
    // A pill id that must not show: for this state the pill is the fixed recording text whatever
    // the view names.
    behind.pillID = "x";
    f.facts.laneView = behind;
    RecorderStatus s = recorderStatus(f.recording, f.facts);
    EXPECT_EQ(s.pill, "Recording");
    EXPECT_EQ(s.dot, RecordingsColors::madder);
    EXPECT_EQ(s.actions, std::vector<std::string>{"stay_live"});

    // Row 6: the line's first part is the pill, the rest the line with its first letter raised.
    const auto sixth = [&](MeetingView::Result view) {
        f.facts.laneView = view;
        return recorderStatus(f.recording, f.facts);
    };
    // Three parts: the first becomes the pill, the other two are joined again and "b" is raised to
    // "B". This state is one of the dangerous ones, hence madder.
    s = sixth(f.lane("recording.lost", ""));
    EXPECT_EQ(s.pill, "audio lost");
    EXPECT_EQ(s.line, "B \u00b7 c");
    EXPECT_EQ(s.tone, OrvanTone::madder);
    // A single part fills the pill and leaves nothing for the line, which stays unset and not
    // empty. The state is not among the dangerous ones, so the tone is saffron.
    s = sixth(f.lane("recording.slow", ""));
    EXPECT_EQ(s.pill, "Slow connection");
    EXPECT_FALSE(s.line);
    EXPECT_EQ(s.tone, OrvanTone::saffron);
    MeetingView::Result blocked = f.lane("recording.blocked", "", {"retry"});
    // The empty row is passed over, the "x" between the heading and the last cell is ignored, and
    // the second "Code" row is not reached.
    blocked.detail = {{}, {"Code", "x", "organization_sso_required"}, {"Code", "other"}};
    s = sixth(blocked);
    EXPECT_EQ(s.tone, OrvanTone::saffron);
    EXPECT_FALSE(s.dot);
    EXPECT_EQ(s.actions, (std::vector<std::string>{"retry", "sign_in_again"}));
    // The first "Code" row settles the answer, so the matching code in the second adds no sign-in
    // action.
    blocked.detail = {{"Code", "organization_other"}, {"Code", "organization_sso_required"}};
    EXPECT_EQ(sixth(blocked).actions, std::vector<std::string>{"retry"});
}

// The first two ids have fixed titles; the last two are built from the id, the capitals in
// "SETTINGS" lowered after the first letter.
TEST(RecorderStatusTest, ActionTitles) {
    EXPECT_EQ(recorderActionTitle("retry"), "Try again");
    EXPECT_EQ(recorderActionTitle("sign_in_again"), "Sign in again");
    EXPECT_EQ(recorderActionTitle("send_later"), "Send Later");
    EXPECT_EQ(recorderActionTitle("open_SETTINGS"), "Open Settings");
}

// Each step adds a fact of higher priority and keeps the earlier ones, so the credit hold is still
// set when the offline banners replace it. A hold with another status gives no banner.
TEST(RecorderStatusTest, BannerCases) {
    StatusFixture f;
    EXPECT_FALSE(recorderBanner(f.recording, f.facts));
    f.facts.holdStatus = "blocked";
    EXPECT_FALSE(recorderBanner(f.recording, f.facts));
    f.facts.holdStatus = "pending_credit";
    auto banner = recorderBanner(f.recording, f.facts);
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->bold, "Out of credit.");
    EXPECT_TRUE(banner->tryAgain);
    f.facts.laneState = "offline";
    EXPECT_EQ(recorderBanner(f.recording, f.facts)->bold, "Offline.");
    f.recording.recordedOffline = true;
    banner = recorderBanner(f.recording, f.facts);
    EXPECT_EQ(banner->text, "offline.start");
    EXPECT_FALSE(banner->bold);
}

TEST(RecorderStatusTest, UploadRowAndExplanation) {
    RecordingManifest m;
    for (int i = 0; i < 10; ++i) {
        AudioRange range;
        range.id = UUID::random();
        m.ranges.push_back(range);
        // Seven of the ten ranges are marked as sent, which leaves the 3 parts the waiting row
        // reports as saved here.
        if (i < 7) m.durableRangeIDs.insert(range.id);
    }
    UploadRow row = recorderUploadRow(m, true, 0);
    EXPECT_EQ(row.title, "Upload waits for the connection");
    EXPECT_EQ(row.subtitle, "7 of 10 parts sent \u00b7 3 parts saved on this computer");
    EXPECT_EQ(row.tag, "Waiting");
    m.liveCapture = true;
    row = recorderUploadRow(m, false, 0);
    EXPECT_EQ(row.title, "Uploading as you go \u00b7 live text on");
    EXPECT_EQ(row.subtitle, "7 of 10 parts sent");
    EXPECT_FALSE(row.tag);
    m.recordedOffline = true;
    // The lane is offline as well, yet offline mode wins. Only this case uses the elapsed time,
    // shown as 42 s.
    row = recorderUploadRow(m, true, 42);
    EXPECT_EQ(row.subtitle, "You chose Record offline \u00b7 42 s saved on this computer so far");
    EXPECT_EQ(row.tag, "Offline");
    EXPECT_TRUE(recorderExplanation(m, true).starts_with("Finish keeps the recording"));
    m.recordedOffline = std::nullopt;
    EXPECT_TRUE(recorderExplanation(m, true).starts_with("Finish works offline"));
    EXPECT_TRUE(recorderExplanation(m, false).starts_with("Pause keeps the file open"));
}

TEST(RecorderStatusTest, LevelsAndRename) {
    // 29 levels and one more make 30, so nothing is dropped yet. The next makes 31: the oldest
    // goes and 0.5 moves from index 29 to 28.
    std::vector<double> levels(29, 0.0);
    appendLevel(levels, 0.5);
    EXPECT_EQ(levels.size(), 30u);
    appendLevel(levels, 0.9);
    EXPECT_EQ(levels.size(), 30u);
    EXPECT_EQ(levels.back(), 0.9);
    EXPECT_EQ(levels[28], 0.5);
    EXPECT_EQ(renameTo("Sync", "  Sync \n"), std::nullopt);
    EXPECT_EQ(renameTo("Sync", "   "), std::nullopt);
    EXPECT_EQ(renameTo("Sync", " Weekly sync\n"), "Weekly sync");
}

// The shipped status texts hold every key the recording screens show, so that none reads as its key.
TEST(RecordingScreensCopyTest, EveryKeyTheScreensShowHasAText) {
    const char* source = std::getenv("ORVAN_SOURCE_DIR");
    // Must stop the test here, as building a string from a null pointer on the next line is
    // undefined.
    ASSERT_NE(source, nullptr);
    std::ifstream file(std::string(source) + "/resources/copy/copy.json");
    std::stringstream text;
    text << file.rdbuf();
    const CopyTable table(text.str(), "macos");
    // This list is kept by hand: a key newly shown by a screen is checked only once it is added
    // here or to the pills below.
    std::vector<std::string> keys = {"recorder.line.paused",
                                     "recorder.line.recording.live",
                                     "recorder.line.recording.upload",
                                     "recorder.line.recording.starting",
                                     "offline.start",
                                     "source.input_switched",
                                     "banner.low_disk"};
    for (const char* pill : {"starting", "recording", "offline_recording", "paused", "finishing", "transcribing",
                             "credit", "ready", "attention", "expired", "cancelled"}) {
        keys.push_back(std::string("recorder.pill.") + pill);
    }
    // A text equal to its own key counts as missing, and the failure names the key.
    for (const std::string& key : keys) EXPECT_NE(table.words(key, {}), key) << key;
    // Also checks that the shipped sentence takes both the input and the time.
    EXPECT_EQ(table.words("source.input_switched",
                          {{"input", CopyValue::text("USB Headset")}, {"time", CopyValue::text("3:04 PM")}}),
              "Switched to USB Headset at 3:04 PM");
}

}  // namespace
}  // namespace orvan
