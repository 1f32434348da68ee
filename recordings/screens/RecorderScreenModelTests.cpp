// The recorder page's and the live transcript pane's screen models over a controller whose published state the
// tests set; no widget.
#include <gtest/gtest.h>

#include "base/async/Sleep.h"
#include "core/jobs/CopyTable.h"
#include "os/log/LogCapture.h"
#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "recordings/screens/LiveTranscriptModel.h"
#include "recordings/screens/RecorderScreenModel.h"
#include "recordings/screens/RecorderTexts.h"
#include "windows/scene/MainNavigation.h"

namespace orvan {
namespace {

class RecorderScreenModelTest : public testing::ControllerTest {
protected:
    RecorderScreenModelTest() { stage().now(clock.wallNow()); }

    RecordingManifest live(CaptureState capture = CaptureState::recording) {
        RecordingManifest m;
        m.id = UUID::random();
        m.identity = identity;
        m.title = "Standup";
        m.capture = capture;
        m.liveCapture = true;
        m.createdAt = clock.wallNow();
        return m;
    }

    void addRange(RecordingManifest& m, bool sendTheOneBefore = true) {
        const std::int64_t start = m.ranges.empty() ? 0 : m.ranges.back().endSample;
        m.ranges.push_back(AudioRange{UUID::random(), start, start + 16000, std::string(64, 'a'), std::nullopt});
        if (sendTheOneBefore && m.ranges.size() > 1) m.durableRangeIDs.insert(m.ranges[m.ranges.size() - 2].id);
    }

    std::unique_ptr<RecorderScreenModel> recorder(const RecordingManifest& m) {
        return std::make_unique<RecorderScreenModel>(
            m, RecorderScreenModel::Options{.shown = model,
                                            .capture = model,
                                            .operations = model,
                                            .navigation = &navigation,
                                            .main = &loop,
                                            .copy = [this] { return table; },
                                            .inputName = [this] { return inputName; }});
    }

    MainNavigation navigation;
    const CopyTable* table = nullptr;
    std::optional<std::string> inputName;
};

TEST_F(RecorderScreenModelTest, PartsFollowTheLevelsThePauseAndTheLane) {
    RecordingManifest m = live();
    stage().recordings({m});
    stage().activeID(m.id);
    auto page = recorder(m);
    EXPECT_EQ(page->levels().get().levels, std::vector<double>(30, 0.0));
    EXPECT_TRUE(page->levels().get().live);
    int headings = 0;
    std::vector<double> shownAtReport;  // the newest level the parts showed when a level was reported
    const auto headingWatch = page->heading().observe([&] { ++headings; });
    const auto levelWatch =
        page->levelReported().observe([&] { shownAtReport.push_back(page->levels().get().levels.back()); });

    stage().telemetry(MacCapture::Telemetry{3725, 0.6, {}});
    EXPECT_EQ(shownAtReport, std::vector<double>{0.0});  // told before the parts take the new level
    EXPECT_EQ(page->levels().get().levels.back(), 0.6);
    EXPECT_EQ(page->levels().get().levels.size(), 30u);
    EXPECT_EQ(page->controls().get().clock, "1:02:05");
    EXPECT_EQ(page->controls().get().pauseTitle, "Pause");
    EXPECT_EQ(headings, 0);  // a tick leaves the parts it does not change untold

    // Cleared on pause: the history stays, drawn faded.
    stage().telemetry(std::nullopt);
    m.capture = CaptureState::paused;
    stage().recordings({m});
    EXPECT_EQ(page->levels().get().levels.back(), 0.6);
    EXPECT_FALSE(page->levels().get().live);
    EXPECT_EQ(page->controls().get().pauseTitle, "Resume");
    EXPECT_EQ(page->controls().get().pauseSymbol, "play");
    EXPECT_EQ(page->status().get().status.pill, "recorder.pill.paused");
    EXPECT_FALSE(page->status().get().pulse);
    EXPECT_FALSE(page->banner().get());
    EXPECT_TRUE(page->controls().get().explanation.starts_with("Pause keeps the file open"));

    stage().laneStatuses({{m.id, LiveLane::Status{.state = "offline"}}});
    ASSERT_TRUE(page->banner().get());
    EXPECT_EQ(page->banner().get()->bold, "Offline.");
    EXPECT_TRUE(page->controls().get().explanation.starts_with("Finish works offline"));

    // Gone from the list: the parts keep what they showed.
    stage().recordings({});
    EXPECT_EQ(page->heading().get().title, "Standup");
    EXPECT_TRUE(page->banner().get());
}

// While the page cannot be seen (its window minimised or covered) the levels' history goes on but no part is
// made: no clock, status or source texts for a page nobody sees. Seen again, every part is brought up to date
// at once, with the levels reported meanwhile.
TEST_F(RecorderScreenModelTest, PartsWaitWhileThePageCannotBeSeenAndCatchUpWhenItCan) {
    RecordingManifest m = live();
    stage().recordings({m});
    stage().activeID(m.id);
    auto page = recorder(m);
    int changes = 0;
    std::vector<Observable::Subscription> watches;
    watches.push_back(page->controls().observe([&] { ++changes; }));
    watches.push_back(page->levels().observe([&] { ++changes; }));
    watches.push_back(page->status().observe([&] { ++changes; }));
    watches.push_back(page->sources().observe([&] { ++changes; }));

    page->setSeen(false);
    stage().telemetry(MacCapture::Telemetry{3725, 0.6, {}});
    stage().telemetry(MacCapture::Telemetry{3726, 0.3, {}});
    addRange(m);
    addRange(m);
    m.capture = CaptureState::paused;
    stage().recordings({m});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(page->controls().get().pauseTitle, "Pause");

    page->setSeen(true);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(page->controls().get().pauseTitle, "Resume");
    EXPECT_EQ(page->status().get().status.pill, "recorder.pill.paused");
    const std::vector<double>& levels = page->levels().get().levels;
    EXPECT_EQ(std::vector<double>(levels.end() - 2, levels.end()), (std::vector<double>{0.6, 0.3}));
    // Seen, a change shows at once again.
    changes = 0;
    m.capture = CaptureState::recording;
    stage().recordings({m});
    EXPECT_GT(changes, 0);
    EXPECT_EQ(page->controls().get().pauseTitle, "Pause");
}

TEST_F(RecorderScreenModelTest, StatusActionsHaveTitlesAndReachTheController) {
    RecordingManifest m = live();
    stage().recordings({m});
    auto page = recorder(m);
    MeetingView::Result lane;
    lane.state = "recording.behind";
    lane.actions = {"stay_live", "send_later"};
    stage().laneViews({{m.id, lane}});
    EXPECT_EQ(page->status().get().status.actions, (std::vector<std::string>{"stay_live", "send_later"}));
    EXPECT_EQ(page->status().get().actionTitles, (std::vector<std::string>{"Stay live", "Send Later"}));
    EXPECT_TRUE(page->status().get().pulse);
    // "Stay live" snoozes the lane's warning: its view goes, and with it the actions.
    page->act("stay_live");
    EXPECT_TRUE(page->status().get().status.actions.empty());
    EXPECT_EQ(page->status().get().status.pill, "recorder.pill.recording");
}

// The line that says the capture paused while the computer slept goes a minute after the wake, though nothing
// but the clock moved on meanwhile (no level, no part): the page follows the controller's time.
TEST_F(RecorderScreenModelTest, TheSleptLineGoesAMinuteAfterTheWakeWithTheClockAlone) {
    RecordingManifest m = live();
    stage().recordings({m});
    stage().activeID(m.id);
    const TimePoint woke = clock.wallNow();
    stage().sleptAt(woke - std::chrono::minutes(10)).wokeAt(woke);
    auto page = recorder(m);
    EXPECT_EQ(page->status().get().status.pill, RecorderTexts::sleptPill);
    stage().now(woke + std::chrono::seconds(59));
    EXPECT_EQ(page->status().get().status.pill, RecorderTexts::sleptPill);
    stage().now(woke + std::chrono::seconds(61));
    EXPECT_EQ(page->status().get().status.pill, "recorder.pill.recording");
}

// The card's rows keep their keys while only their texts change: a part sent changes the upload row in place;
// a row that gains a subtitle or a tag is made anew.
TEST_F(RecorderScreenModelTest, SourcesAreKeyedRowsThatChangeInPlace) {
    RecordingManifest m = live();
    addRange(m);
    stage().recordings({m});
    auto page = recorder(m);
    const auto& rows = page->sources();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "Microphone");
    EXPECT_FALSE(rows[0].subtitle);
    EXPECT_EQ(rows[1].title, "Uploading as you go \u00b7 live text on");
    EXPECT_EQ(rows[1].subtitle, "0 of 1 part sent");
    std::vector<ui::RowDiff> diffs;
    const auto watch = page->sources().observe([&] { diffs.push_back(rows.lastDiff()); });

    addRange(m);
    stage().recordings({m});
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_FALSE(diffs[0].reshaped());
    EXPECT_EQ(diffs[0].changed, std::vector<std::size_t>{1});
    EXPECT_EQ(rows[1].subtitle, "1 of 2 parts sent");
    stage().now(clock.wallNow() + std::chrono::seconds(1));  // a tick that changes no row
    EXPECT_EQ(diffs.size(), 1u);

    // The input's name is the row's title, changed in place; the meeting audio comes between.
    inputName = "USB Headset";
    stage().activeSources({SourceKind::microphone, SourceKind::meetingAudio});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, "USB Headset");
    EXPECT_EQ(rows[1].title, "Meeting audio");
    EXPECT_EQ(diffs.back().inserted, std::vector<std::size_t>{1});
    EXPECT_EQ(diffs.back().changed, std::vector<std::size_t>{0});

    // A switch of input gives the microphone its note (the key itself without a table, else its words).
    stage().switched({{m.id, {"USB Headset", clock.wallNow()}}});
    EXPECT_EQ(rows[0].subtitle, "source.input_switched");
    EXPECT_EQ(diffs.back().removed, std::vector<std::size_t>{0});
    EXPECT_EQ(diffs.back().inserted, std::vector<std::size_t>{0});
    const CopyTable words(std::string_view(R"({"keys":{"source.input_switched":{"en":"Switched to {input}"}}})"),
                          "macos");
    table = &words;
    page->refresh();
    EXPECT_EQ(rows[0].subtitle, "Switched to USB Headset");

    // The lane goes offline: the upload row waits, with its tag.
    stage().laneStatuses({{m.id, LiveLane::Status{.state = "offline"}}});
    EXPECT_EQ(rows[2].title, "Upload waits for the connection");
    EXPECT_EQ(rows[2].tag, "Waiting");
    EXPECT_EQ(diffs.back().inserted, std::vector<std::size_t>{2});
}

TEST_F(RecorderScreenModelTest, MoreMenuByTheLaneAndBackToTheList) {
    RecordingManifest m = live();
    RecordingManifest here = live();
    here.liveCapture = std::nullopt;
    stage().recordings({m, here});
    auto page = recorder(m);
    using Items = std::vector<RecorderMenuItem>;
    EXPECT_EQ(page->moreMenu(),
              (Items{{"Continue offline", "continue_offline"}, {"Back to Recordings", std::nullopt}}));
    stage().laneStatuses({{m.id, LiveLane::Status{.state = "off"}}});
    EXPECT_EQ(page->moreMenu(), (Items{{"Go live again", "go_live"}, {"Back to Recordings", std::nullopt}}));
    EXPECT_EQ(recorder(here)->moreMenu(), (Items{{"Back to Recordings", std::nullopt}}));

    navigation.setPage(MainNavigation::Page::recorder());
    page->choose(page->moreMenu().back());
    EXPECT_EQ(navigation.page(), MainNavigation::Page::home());
    stage().recordings({here});
    EXPECT_TRUE(page->moreMenu().empty());
}

TEST_F(RecorderScreenModelTest, RenameTakesTheTrimmedTitleAndSkipsABlankOne) {
    const RecordingManifest kept =
        saved(storeOf(identity), CaptureState::stopped, true, [](RecordingManifest& r) { r.title = "Standup"; });
    signIn();
    ASSERT_TRUE(listed(kept.id));
    auto page = recorder(*listed(kept.id));
    page->startRename();
    EXPECT_TRUE(page->heading().get().renaming);
    for (const char* unchanged : {" \n ", " Standup "}) {
        page->commitRename(unchanged);
        drain();
        EXPECT_FALSE(page->heading().get().renaming);
        EXPECT_EQ(listed(kept.id)->title, "Standup") << unchanged;
    }
    page->startRename();
    page->commitRename("  Planning \n");
    drain();
    EXPECT_EQ(listed(kept.id)->title, "Planning");
    EXPECT_EQ(page->heading().get(), (RecorderHeading{"Planning", false}));
}

// Finish opens the recording's page only once finishing succeeded; one that fails (nothing ran) stays here.
TEST_F(RecorderScreenModelTest, FinishOpensThePageOnlyWhenTheCaptureFinished) {
    const RecordingManifest idle = live();
    stage().recordings({idle});
    navigation.setPage(MainNavigation::Page::recorder());
    recorder(idle)->finish();
    drain();
    EXPECT_EQ(navigation.page(), MainNavigation::Page::recorder());

    signIn();
    run(model->startRecording("Standup", {SourceKind::microphone}, false, false, std::nullopt, std::nullopt));
    drain();
    ASSERT_TRUE(model->activeID().get());
    const UUID id = *model->activeID().get();
    feed(16000);
    auto page = recorder(*listed(id));
    page->finish();
    drain();
    EXPECT_FALSE(model->activeID().get());
    EXPECT_EQ(navigation.page(), MainNavigation::Page::recordingPage(id, MainNavigation::RecordingTab::transcript));
}

// The status row's Retry tries this live recording's delivery again (its lane's error cleared), not the others'.
TEST_F(RecorderScreenModelTest, RetryUnderTheStatusRetriesThisLiveRecordingOnly) {
    const auto failedLive = [](RecordingManifest& m) {
        m.liveCapture = true;
        m.liveError = "lane failed";
    };
    const RecordingManifest shown = saved(storeOf(identity), CaptureState::stopped, true, failedLive);
    const RecordingManifest other = saved(storeOf(identity), CaptureState::stopped, true, failedLive);
    signIn();
    model->networkPathChanged(true);
    drain();
    turn([&] { return listed(shown.id) && listed(other.id); }, 1000);  // the store read after the new network
    ASSERT_TRUE(listed(shown.id));
    ASSERT_EQ(listed(other.id)->liveError, "lane failed");
    auto page = recorder(*listed(shown.id));
    page->act("retry");
    drain();
    EXPECT_EQ(storeOf(identity)->load(shown.id).liveError, std::nullopt);
    EXPECT_EQ(storeOf(identity)->load(other.id).liveError, "lane failed");
}

class LiveTranscriptModelTest : public RecorderScreenModelTest {
protected:
    std::unique_ptr<LiveTranscriptModel> pane(const RecordingManifest& m) {
        auto made = std::make_unique<LiveTranscriptModel>(
            m, LiveTranscriptModel::Options{.shown = model, .main = &loop, .copy = [this] { return table; }});
        made->setOnScreen([this] { return onScreen; });
        return made;
    }
    bool onScreen = true;
};

TEST_F(LiveTranscriptModelTest, LookByModeAndFollowing) {
    RecordingManifest offline = live();
    offline.liveCapture = std::nullopt;
    offline.recordedOffline = true;
    EXPECT_TRUE(pane(offline)->look().get().offline);

    RecordingManifest here = live();
    here.liveCapture = std::nullopt;
    auto uploadOnly = pane(here);
    EXPECT_EQ(uploadOnly->look().get().waiting, "The transcript is made after the recording uploads.");
    uploadOnly->setFollowsLive(false);
    EXPECT_FALSE(uploadOnly->look().get().followLive);  // "Follow live" is for a live recording only

    const RecordingManifest m = live();
    auto transcript = pane(m);
    const LiveTranscriptLook& look = transcript->look().get();
    EXPECT_FALSE(look.offline);
    EXPECT_EQ(look.waiting, "recorder.line.recording.starting");
    EXPECT_FALSE(look.speakersSoFar);
    EXPECT_FALSE(look.translate);
    EXPECT_FALSE(look.translationOn);  // no translations: the tag is off whatever the switch says
    EXPECT_TRUE(look.showTranslation);
    EXPECT_EQ(transcript->window(), nullptr);
    transcript->setFollowsLive(false);
    EXPECT_TRUE(transcript->look().get().followLive);
    transcript->setFollowsLive(true);
    EXPECT_FALSE(transcript->look().get().followLive);
    transcript->toggleTranslation();
    EXPECT_FALSE(transcript->look().get().showTranslation);

    // The status texts read after the pane was made show at the next tick.
    const CopyTable words(std::string_view(R"({"keys":{"recorder.line.recording.starting":{"en":"Starting"}}})"),
                          "macos");
    table = &words;
    transcript->setRecording(m);
    EXPECT_EQ(transcript->look().get().waiting, "Starting");

    // Recorded offline from now on: the pane's look turns at once.
    RecordingManifest wentOffline = m;
    wentOffline.recordedOffline = true;
    transcript->setRecording(wentOffline);
    EXPECT_TRUE(transcript->look().get().offline);
}

TEST_F(LiveTranscriptModelTest, TheFeedIsFollowedWhileOnScreenFromTheServerIdsArrival) {
    ScopedLogCapture logs;
    RecordingManifest m = live();
    auto transcript = pane(m);
    transcript->shown();
    EXPECT_FALSE(transcript->following());  // no server id: nothing followed, nothing logged
    EXPECT_TRUE(logs->messages().empty());

    // The id arrives off screen: followed once the pane shows.
    onScreen = false;
    transcript->hidden();
    m.serverRecordingID = *UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    transcript->setRecording(m);
    EXPECT_FALSE(transcript->following());
    onScreen = true;
    transcript->shown();
    EXPECT_TRUE(transcript->following());
    loop.runUntilIdle();  // no library: the following ends at once
    EXPECT_TRUE(logs->contains("live transcript: following 6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    EXPECT_TRUE(logs->contains("live transcript: stopped following, 0 passages"));

    // Another id while on screen: followed at once.
    m.serverRecordingID = UUID::random();
    transcript->setRecording(m);
    EXPECT_TRUE(transcript->following());
    transcript->hidden();
    EXPECT_FALSE(transcript->following());
}

// The transcript's reads wait (a slow service) until the test moves the clock on by an hour.
Task<void> slowTranscriptReads(Clock& clock, HTTPRequest request) {
    if (request.url.find("/api/v1/recordings/") != std::string::npos) co_await sleepFor(clock, std::chrono::hours(1));
}

// Hidden, the pane stops following the feed at once, its read still waiting or not.
TEST_F(LiveTranscriptModelTest, HiddenItStopsFollowingTheFeedAtOnce) {
    ScopedLogCapture logs;
    signIn();
    Clock& c = clock;
    service.http->setBeforeAnswer([&c](const HTTPRequest& r) { return slowTranscriptReads(c, r); });
    RecordingManifest m = live();
    m.serverRecordingID = UUID::random();
    auto transcript = pane(m);
    transcript->shown();
    turn({}, 50);
    ASSERT_TRUE(logs->containsText("live transcript: following"));
    EXPECT_FALSE(logs->containsText("live transcript: stopped following"));  // the read waits
    transcript->hidden();
    turn({}, 50);
    EXPECT_TRUE(logs->containsText("live transcript: stopped following"));
    service.http->setBeforeAnswer({});
}

// Shown again after the pane took another recording while off screen, it follows that recording's id.
TEST_F(LiveTranscriptModelTest, ShownAgainItFollowsTheNewRecordingsServerId) {
    ScopedLogCapture logs;
    RecordingManifest first = live();
    first.serverRecordingID = *UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    auto transcript = pane(first);
    transcript->shown();
    loop.runUntilIdle();
    ASSERT_TRUE(logs->contains("live transcript: following 6f9619ff-8b86-d011-b42d-00c04fc964ff"));

    onScreen = false;
    RecordingManifest next = live();
    next.serverRecordingID = *UUID::parse("7A9619FF-8B86-D011-B42D-00C04FC964FF");
    transcript->setRecording(next);
    onScreen = true;
    transcript->shown();
    loop.runUntilIdle();
    EXPECT_TRUE(logs->contains("live transcript: following 7a9619ff-8b86-d011-b42d-00c04fc964ff"));
}

}  // namespace
}  // namespace orvan
