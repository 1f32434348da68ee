/*
 * Checks the tip state through its public calls: the cap on ids, the choice of a tip, the rule for
 * Wi-Fi waits and the round trip through storage. Selection and WifiWaits run tables of cases,
 * each on a fresh state, with the case name printed on failure. Time is passed in as a fixed
 * moment and storage lives in memory, so results depend neither on the clock nor on the device's
 * defaults.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "os/defaults/UserDefaults.h"
#include "recordings/home/MeetingTips.h"

namespace orvan {
namespace {

using Tip = MeetingTip;
using Context = MeetingTipState::Context;
using std::chrono::seconds;

const TimePoint kTipsNow = parseRFC3339("2025-03-05T11:00:00Z");

// n has to be a single digit: it fills the last place of the UUID, and a longer number would make
// a text that is no UUID, leaving the dereference without a value.
UUID numberedID(int n) { return *UUID::parse("00000000-0000-4000-8000-00000000000" + std::to_string(n)); }

TEST(MeetingTips, IdSetsKeepTheFirstTwo) {
    MeetingTipState state;
    state.recordManualImport(numberedID(1));
    // The same id again must not count as a second import.
    state.recordManualImport(numberedID(1));
    EXPECT_EQ(state.next({}, false, kTipsNow), std::nullopt);  // one id: share not yet
    state.recordManualImport(numberedID(2));
    state.recordManualImport(numberedID(3));
    EXPECT_EQ(state.manualImports, (std::set<UUID>{numberedID(1), numberedID(2)}));
    EXPECT_EQ(state.next({}, false, kTipsNow), Tip::share);
}

TEST(MeetingTips, Selection) {
    MeetingTipState both;
    // Two distinct ids in both sets make the share and wifi triggers hold together, so the result
    // shows their priority.
    for (int n : {1, 2}) {
        both.recordManualImport(numberedID(n));
        both.recordWifiWait(numberedID(n));
    }
    EXPECT_EQ(both.next({}, false, kTipsNow), Tip::share);
    // Exactly a week ago: the pause has just ended, and share is now ruled out by its own mark,
    // which leaves wifi.
    both.markShown(Tip::share, kTipsNow - seconds(604'800));
    EXPECT_EQ(both.next({}, false, kTipsNow), Tip::wifi);
    both.lastShownAt = kTipsNow - seconds(604'799);
    EXPECT_EQ(both.next({}, false, kTipsNow), std::nullopt);
    // A last tip one hour ahead, as after a clock was set back, still counts as recent.
    both.lastShownAt = kTipsNow + std::chrono::hours(1);
    EXPECT_EQ(both.next({}, false, kTipsNow), std::nullopt);

    struct Case {
        const char* name;
        Context context;
        bool session;
        std::optional<Tip> expected;
    };
    // Contexts are filled by position, so reordering the fields of Context would silently change
    // these cases. The last three have five meetings and a ready one: without the guard under test
    // they would give outputs.
    const Case cases[] = {
        {"ready meeting", {0, true}, false, Tip::outputs},
        {"two meetings, unnamed speakers", {2, false, true}, false, std::nullopt},
        {"three meetings, unnamed speakers", {3, false, true}, false, Tip::speakers},
        {"foreign transcript", {0, false, false, true}, false, Tip::translate},
        {"four meetings", {4}, false, std::nullopt},
        {"five meetings", {5}, false, Tip::search},
        {"recording", {5, true, false, false, true}, false, std::nullopt},
        {"another hint", {5, true, false, false, false, true}, false, std::nullopt},
        {"a tip this session", {5, true}, true, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(MeetingTipState().next(c.context, c.session, kTipsNow), c.expected) << c.name;

    MeetingTipState recorded;
    recorded.hasRecorded = true;
    EXPECT_EQ(recorded.next({}, false, kTipsNow), Tip::minimise);
    // markUsed sets no time, so the empty result below comes from the used name and not from the
    // seven-day pause.
    recorded.markUsed(Tip::minimise);
    EXPECT_EQ(recorded.next({}, false, kTipsNow), std::nullopt);

    MeetingTipState tired;
    tired.hasRecorded = true;
    tired.dismiss(Tip::share);
    tired.dismiss(Tip::chat);
    // Two dismissals still allow tips; outputs comes before search and minimise, which qualify as
    // well.
    EXPECT_EQ(tired.next({5, true}, false, kTipsNow), Tip::outputs);
    tired.dismiss(Tip::wifi);
    // The third dismissal silences everything, though the triggers of outputs, speakers,
    // translate, search and minimise all hold.
    EXPECT_EQ(tired.next({5, true, true, true}, false, kTipsNow), std::nullopt);
}

// The base manifest is stopped with one range that is not durable, so it waits. Every later row
// changes one condition, which alone must prevent the record.
TEST(MeetingTips, WifiWaits) {
    RecordingManifest manifest;
    manifest.id = numberedID(7);
    manifest.capture = CaptureState::stopped;
    AudioRange range;
    range.id = numberedID(8);
    manifest.ranges = {range};
    struct Case {
        const char* name;
        std::function<void(RecordingManifest&)> change;
        bool wifiOnly, usingWifi, override_;
        bool recorded;
    };
    const Case cases[] = {
        {"waiting", [](RecordingManifest&) {}, true, false, false, true},
        {"not Wi-Fi only", [](RecordingManifest&) {}, false, false, false, false},
        {"on Wi-Fi", [](RecordingManifest&) {}, true, true, false, false},
        {"mobile allowed", [](RecordingManifest&) {}, true, false, true, false},
        {"all durable", [](RecordingManifest& m) { m.durableRangeIDs = {m.ranges[0].id}; }, true, false, false, false},
        {"no ranges", [](RecordingManifest& m) { m.ranges.clear(); }, true, false, false, false},
        {"importing", [](RecordingManifest& m) { m.capture = CaptureState::importing; }, true, false, false, false},
        {"deleted", [](RecordingManifest& m) { m.deletedLocally = true; }, true, false, false, false},
    };
    for (const Case& c : cases) {
        // Works on a copy, so that one case's change does not reach the next.
        RecordingManifest m = manifest;
        c.change(m);
        MeetingTipState state;
        state.recordWifiWait(m, c.wifiOnly, c.usingWifi, c.override_);
        EXPECT_EQ(state.wifiWaits.contains(numberedID(7)), c.recorded) << c.name;
    }
}

TEST(MeetingTips, StorageKeepsEveryFieldAndUnknownNames) {
    auto defaults = UserDefaults::inMemory();
    const Identity identity{"u", "w"};
    EXPECT_EQ(MeetingTipPreferences::load(identity, *defaults), MeetingTipState());

    MeetingTipState state;
    state.recordOpenedMeeting(numberedID(1));
    // The half second shows that fractions survive storage; it is exact in a double, so comparing
    // for equality is sound.
    state.markShown(Tip::chat, fromReferenceSeconds(762'000'000.5));
    state.used = {"search", "karaoke"};  // a tip of a newer client
    state.observedUnnamedSpeakers = false;
    state.pendingWhatsNewVersion = "2.4";
    state.serverGeneration = 7;
    state.hasRecorded = true;
    MeetingTipPreferences::save(state, identity, *defaults);
    EXPECT_EQ(MeetingTipPreferences::load(identity, *defaults), state);
    const Bytes data = *defaults->data(MeetingTipPreferences::key(identity));
    // Parses the stored bytes directly, because a round trip alone would not notice a format
    // changed in save and load alike.
    const nlohmann::json json = nlohmann::json::parse(data.begin(), data.end());
    EXPECT_EQ(json["lastShownAt"], 762'000'000.5);
    EXPECT_EQ(json["openedMeetings"][0], numberedID(1).uppercase());
    EXPECT_FALSE(json.contains("lastWhatsNewVersion"));
    // "search" is used and the unknown name is never chosen; chat was shown: the next is what else qualifies.
    EXPECT_EQ(state.next({5}, false, fromReferenceSeconds(800'000'000)), Tip::minimise);

    MeetingTipState plain;
    // Saving replaces the whole record, so the earlier lastShownAt must not shine through.
    MeetingTipPreferences::save(plain, identity, *defaults);
    EXPECT_FALSE(MeetingTipPreferences::load(identity, *defaults).lastShownAt);

    // In turn: hasRecorded is missing, an id is no UUID, a name is a number. Each must empty the
    // whole state, including the parts that read well.
    for (
        const char* bad :
        {R"({"manualImports":[],"openedMeetings":[],"wifiWaits":[],"used":[],"shown":[],"dismissed":[]})",
         R"({"manualImports":["x"],"openedMeetings":[],"wifiWaits":[],"used":[],"shown":[],"dismissed":[],"hasRecorded":true})",
         R"({"manualImports":[],"openedMeetings":[],"wifiWaits":[],"used":[1],"shown":[],"dismissed":[],"hasRecorded":true})"}) {
        defaults->set(MeetingTipPreferences::key(identity), toBytes(bad));
        EXPECT_EQ(MeetingTipPreferences::load(identity, *defaults), MeetingTipState()) << bad;
    }
    // The loop left an unreadable record, which loads as empty anyway; a good one has to be stored
    // first for reset to prove anything.
    MeetingTipPreferences::save(state, identity, *defaults);
    MeetingTipPreferences::reset(identity, *defaults);
    EXPECT_EQ(MeetingTipPreferences::load(identity, *defaults), MeetingTipState());
}

}  // namespace
}  // namespace orvan
