/*
 * Checks the rows ActivityModel builds, with a manual clock, a run loop driven by hand and fake
 * sources in place of the real ones. Local work is put straight into the fake's `work` and read on
 * the next localRows or serverRows call, while server and registry jobs reach the model only once
 * the loop has run. Many expected tags are copy keys such as "state.waiting.slot" instead of
 * display text, so the tests check which text was chosen and not its wording.
 */
#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "tests/support/windows/FakeActivitySources.h"
#include "windows/activity/ActivityModel.h"
#include "windows/activity/ActivityTexts.h"

namespace orvan {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using M = ActivityModel;
using Capture = ActivityRecording::Capture;

// The local and the server's id of one recording differ on purpose, so an expectation shows which
// of the two a row carries.
const UUID kRec = *UUID::parse("11111111-2222-3333-4444-555555555555");
const UUID kServerRec = *UUID::parse("99999999-8888-7777-6666-555555555555");

// Baseline that yields exactly one upload row, running at 1 of 4 parts. Tests change single fields
// of it, so a row that vanishes or changes can be put down to that field.
ActivityRecording stoppedWithUnsentAudio() {
    ActivityRecording r;
    r.id = kRec;
    r.title = "Weekly sync";
    r.capture = Capture::stopped;
    r.parts = 4;
    r.audioUnsent = true;
    r.uploadProgress = 1;
    r.serverRecordingID = kServerRec;
    r.deliveryJob = JobState::running();
    return r;
}

// Member order matters: the loop refers to the clock and the model to all three, so they are
// declared first and destroyed last.
struct ActivityRowsTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    FakeActivitySources sources;
    M model{loop, clock, sources};

    // Resets the model and then drains the loop, so that callbacks still queued run while the
    // model and the sources they may refer to exist.
    ~ActivityRowsTest() override {
        model.reset();
        loop.runUntilIdle();
    }
    TimePoint now() { return clock.wallNow(); }
    // Feeds server jobs through the real refresh. The reply has to be in place before
    // startRefresh, and once the loop is idle the model holds the items, so a test can ask for
    // rows right after this call.
    void load(std::vector<json> items) {
        sources.reply("api/v1/activity/jobs", json{{"items", items}});
        model.startRefresh();
        loop.runUntilIdle();
    }
};

// Walks one recording through recording, paused and stopped, changing the fake between calls. Each
// localRows call reads the sources again, so no refresh is needed.
TEST_F(ActivityRowsTest, TheRecorderRowFollowsTheCapture) {
    EXPECT_TRUE(model.localRows(now()).empty());
    ActivityRecording active = stoppedWithUnsentAudio();
    active.capture = Capture::recording;
    active.liveCapture = true;
    sources.work.recordings = {active};
    sources.work.recorder.activeID = kRec;
    sources.work.recorder.meetingAudio = true;
    sources.work.recorder.elapsedSeconds = 61;
    auto rows = model.localRows(now());
    ASSERT_EQ(rows.size(), 1u);  // the recording being captured has no upload row
    EXPECT_EQ(rows[0].id, "capture:" + kRec.uppercase());
    EXPECT_EQ(rows[0].subtitle, "Recording · meeting audio + microphone · live");
    EXPECT_EQ(rows[0].tag, "badge.recording · live text on");  // no lane status yet
    EXPECT_EQ(rows[0].category, M::Category::running);
    EXPECT_TRUE(rows[0].live);
    EXPECT_FALSE(rows[0].stop);

    // Holding the lane removes only the live text suffix from the tag; the row itself remains.
    sources.work.recorder.laneHeld = true;
    EXPECT_EQ(model.localRows(now())[0].tag, "badge.recording");
    sources.work.recordings[0].capture = Capture::paused;
    rows = model.localRows(now());
    EXPECT_EQ(rows[0].tag, "state.paused.person");
    EXPECT_EQ(rows[0].category, M::Category::waiting);
    EXPECT_FALSE(rows[0].live);
    // A stopped capture gets its upload row only when the recorder no longer names it as active.
    // The random id matches no recording, so no recorder row appears either.
    sources.work.recordings[0].capture = Capture::stopped;
    sources.work.recorder.activeID = UUID::random();
    EXPECT_EQ(model.localRows(now())[0].id, "upload:" + kRec.uppercase());
}

// Takes one recording through the delivery phases, then shows which single changes make its row
// disappear.
TEST_F(ActivityRowsTest, UploadRowsByDeliveryPhase) {
    struct Case {
        JobState delivery;
        const char *subtitle, *tag;
        M::Category category;
        std::optional<double> progress;
    };
    // One case for each branch of the upload code. The fixture's 1 of 4 parts gives 0.25 while
    // running and the "1 of 4 parts" subtitle while waiting for a slot or paused; the network case
    // goes through the final fallback branch.
    const Case cases[] = {
        {JobState::running(), "Upload", "step.sending_audio.parts", M::Category::running, 0.25},
        {JobState::waiting(JobState::Reason::slot), "Upload · 1 of 4 parts", "state.waiting.slot", M::Category::waiting,
         std::nullopt},
        {JobState::paused("user"), "Upload · 1 of 4 parts", "Not uploaded", M::Category::waiting, std::nullopt},
        {JobState::needsAttention("x"), "Upload", "badge.attention", M::Category::attention, std::nullopt},
        {JobState::waiting(JobState::Reason::network), "Upload · since 00:00", "state.waiting.network",
         M::Category::waiting, std::nullopt},
    };
    for (const Case& c : cases) {
        ActivityRecording r = stoppedWithUnsentAudio();
        // The epoch as creation time is what makes the fallback subtitle read "since 00:00".
        r.createdAt = TimePoint{};
        r.deliveryJob = c.delivery;
        sources.work.recordings = {r};
        const auto rows = model.localRows(now());
        ASSERT_EQ(rows.size(), 1u) << c.tag;
        EXPECT_EQ(rows[0].subtitle, c.subtitle);
        EXPECT_EQ(rows[0].tag, c.tag);
        EXPECT_EQ(rows[0].category, c.category) << c.tag;
        EXPECT_EQ(rows[0].progress, c.progress) << c.tag;
        EXPECT_EQ(rows[0].open, (M::Target{M::Target::Recording{kRec}}));
        EXPECT_FALSE(rows[0].stop) << "only a recording queued for transcription can be stopped";
    }
    // The recording left over from the last case is reused, so the queued flag is the only
    // difference between no Stop and this one.
    sources.work.recordings[0].queuedForTranscription = true;
    EXPECT_EQ(model.localRows(now())[0].stop, (M::Stop{M::Stop::Upload{kRec}}));

    // No row: every range durable, deleted here, no ranges, no delivery job, or a finished one.
    const std::function<void(ActivityRecording&)> without[] = {
        [](ActivityRecording& r) { r.audioUnsent = false; },
        [](ActivityRecording& r) { r.deletedLocally = true; },
        [](ActivityRecording& r) { r.parts = 0; },
        [](ActivityRecording& r) { r.deliveryJob.reset(); },
        [](ActivityRecording& r) { r.deliveryJob = JobState::finished(); },
    };
    // Starts from a fresh baseline each time, so that every change has to remove the row by
    // itself.
    for (const auto& change : without) {
        ActivityRecording r = stoppedWithUnsentAudio();
        change(r);
        sources.work.recordings = {r};
        EXPECT_TRUE(model.localRows(now()).empty());
    }
}

// Puts import, folders and clips into one snapshot, which checks their order in the list along
// with their contents.
TEST_F(ActivityRowsTest, ImportFolderAndClipboardRows) {
    sources.work.importing = ActivityLocalWork::Import{kRec, "talk.mp4", 0.423};
    using Phase = ActivityLocalWork::Folder::Phase;
    // s1 reads with a total of 0 and has a canvas title, s2 is at 3 of 4 without one, s3 and s4
    // are finished or failed and must have no row, and s5 is still queued.
    sources.work.folders = {{"s1", "Notes", "cv1", "Plan", Phase::reading, 0, 0},
                            {"s2", "Docs", std::nullopt, std::nullopt, Phase::reading, 3, 4},
                            {"s3", "Old", std::nullopt, std::nullopt, Phase::indexed, 0, 0},
                            {"s4", "Bad", std::nullopt, std::nullopt, Phase::failed, 0, 0},
                            {"s5", "Next", std::nullopt, std::nullopt, Phase::queued, 0, 0}};
    // c1 waits and has a size; its time of one hour after the epoch gives "01:00". c2 is being
    // sent and has no size, so its title is the bare kind and it has no Stop.
    sources.work.outbox = {{"c1", false, TimePoint{} + 3600s, 2048, false},
                           {"c2", true, TimePoint{}, std::nullopt, true}};
    const auto rows = model.localRows(now());
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"import:" + kRec.uppercase(), "index:s1", "index:s2", "index:s5",
                                             "clip:c1", "clip:c2"}));
    EXPECT_EQ(rows[0].progress, 0.423);
    EXPECT_EQ(rows[0].stop, (M::Stop{M::Stop::ImportAudio{}}));
    // At its last step the import can no longer be stopped: the row says so and offers no Stop.
    sources.work.importing->lastStep = true;
    // Asks the model again, since `rows` was built before lastStep was set and still describes the
    // earlier state. The import is at index 0 because there is neither a recorder row nor an
    // upload.
    const M::Row last = model.localRows(now()).at(0);
    EXPECT_EQ(last.tag, ActivityTexts::importLastStep);
    EXPECT_EQ(last.stop, std::nullopt);
    EXPECT_EQ(last.category, M::Category::running);
    sources.work.importing->lastStep = false;
    EXPECT_EQ(rows[1].title, "Plan");
    EXPECT_EQ(rows[1].progress, std::nullopt);  // reading with a total of 0
    EXPECT_EQ(rows[1].open, (M::Target{M::Target::Canvas{"cv1"}}));
    EXPECT_EQ(rows[2].title, "Docs");
    EXPECT_EQ(rows[2].subtitle, "Reading a folder · Docs");
    EXPECT_EQ(rows[2].progress, 0.75);
    EXPECT_EQ(rows[3].category, M::Category::waiting);
    EXPECT_EQ(rows[4].title, "Copied text · 2048 bytes");
    EXPECT_EQ(rows[4].subtitle, "Clipboard · since 01:00");
    EXPECT_EQ(rows[4].stop, (M::Stop{M::Stop::Clipboard{"c1"}}));
    EXPECT_EQ(rows[5].title, "Copied image");  // its history record is gone
    EXPECT_EQ(rows[5].category, M::Category::running);
    EXPECT_FALSE(rows[5].stop);  // while it is sent
}

// Five registry jobs go in and three rows come out: `done` is dropped for its terminal state and
// `other` for its kind.
TEST_F(ActivityRowsTest, ChatTurnAndResearchRowsFromTheRegistry) {
    auto make = [&](std::string kind, JobState state, std::optional<ItemRef> item) {
        Job j;
        j.id = UUID::random();
        j.kind = std::move(kind);
        j.state = std::move(state);
        j.item = std::move(item);
        // Started 300 seconds ago, so the research bar stands at 300 / 600 = 0.5. The last update
        // 130 seconds ago reads as "2 min ago", with the remainder cut off.
        j.startedAt = now() - 300s;
        j.updatedAt = now() - 130s;
        j.remote.operationID = "op";
        return j;
    };
    sources.chats["c1"] = "Trip plans";
    const Job research = make("research", JobState::running(), ItemRef::chat("c1"));
    const Job attention = make("chat_turn", JobState::needsAttention("x"), std::nullopt);
    // The phase stays running and only the flag differs, which shows that the flag alone moves the
    // row to attention and ends its live look.
    JobState silent = JobState::running();
    silent.flags.push_back(std::string(JobState::Flag::notResponding));
    const Job stuck = make("chat_turn", silent, ItemRef::chat("c2"));
    const Job done = make("chat_turn", JobState::finished(), std::nullopt);
    const Job other = make("folder_index", JobState::running(), std::nullopt);
    for (const Job& j : {research, attention, stuck, done, other}) {
        Job copy = j;
        sources.registryJobs.push_back(copy);
    }
    sources.reply("api/v1/activity/jobs", json{{"items", json::array()}});
    // The jobs must be in the fake registry before the ticker starts and the loop runs, as the
    // rows come from what the model has taken in and not from the fake directly.
    model.startTicker();
    loop.runUntilIdle();
    const auto rows = model.serverRows(now());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, "chat:" + research.id.uppercase());
    EXPECT_EQ(rows[0].title, "Trip plans");
    EXPECT_EQ(rows[0].subtitle, "Deep research · progress 2 min ago");
    EXPECT_EQ(rows[0].progress, 0.5);
    EXPECT_EQ(rows[0].open, (M::Target{M::Target::Chat{"c1"}}));
    EXPECT_EQ(rows[0].stop,
              (M::Stop{M::ServerStop{M::ServerStop::Chat{"c1", "op"}, "research", "Trip plans", true, rows[0].id}}));
    EXPECT_EQ(rows[1].title, "New chat");
    EXPECT_FALSE(rows[1].open);
    EXPECT_EQ(rows[1].category, M::Category::attention);
    EXPECT_TRUE(rows[1].stop);
    EXPECT_TRUE(rows[2].notResponding);
    EXPECT_EQ(rows[2].category, M::Category::attention);
    EXPECT_FALSE(rows[2].live);
    EXPECT_EQ(rows[2].tag, "flag.not_responding");
}

// Covers jobs with a recording, a canvas and no subject at all, first without and then with the
// recording on this computer.
TEST_F(ActivityRowsTest, ServerJobRowsTitlesRetriesStopsAndSubtitles) {
    const std::string recordingSubject = kServerRec.lowercase();
    load({{{"id", "t"},
           {"state", "queued"},
           {"kind", "transcription"},
           {"waiting_for", "credit"},
           {"subject", {{"kind", "recording"}, {"id", recordingSubject}, {"title", "Weekly sync"}}},
           {"created_at", "1970-01-01T02:30:00Z"}},
          {{"id", "t2"},
           {"state", "queued"},
           {"kind", "backfill"},
           {"waiting_for", "credit"},
           {"not_responding", true},
           {"subject", {{"kind", "recording"}, {"id", recordingSubject}}}},
          {{"id", "p"},
           {"state", "running"},
           {"kind", "edition_build"},
           {"subject", {{"kind", "canvas"}, {"id", "cv"}}}},
          {{"id", "u"}, {"state", "waiting"}, {"kind", "mystery"}},
          {{"state", "running"}, {"kind", "export"}}});  // no id: never stored
    auto rows = model.serverRows(now());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].retry, kServerRec);  // no manifest here: the server's recording id
    // This job responds and can be retried, so Retry takes the place of Stop. The next row differs
    // in not responding and therefore has both.
    EXPECT_FALSE(rows[0].stop);
    EXPECT_EQ(rows[0].tag, "badge.waiting.credit");
    EXPECT_EQ(rows[0].subtitle, "Transcription · queued 02:30");
    EXPECT_EQ(rows[1].title, "Transcription");
    EXPECT_TRUE(rows[1].retry);
    EXPECT_TRUE(rows[1].stop);  // not responding: both
    EXPECT_EQ(rows[2].title, "Publishing");
    // The job names no separate canvas id; the target comes from the id of a subject that is
    // itself a canvas.
    EXPECT_EQ(rows[2].open, (M::Target{M::Target::Canvas{"cv"}}));
    EXPECT_EQ(rows[2].category, M::Category::running);
    EXPECT_EQ(rows[2].tag, "badge.working.publishing");
    EXPECT_EQ(rows[3].title, "Answer");
    // An unknown kind still gets a generic title and label, and without any times the subtitle
    // ends after the label.
    EXPECT_EQ(rows[3].subtitle, "Job");
    // Built by hand, because a job without an id cannot come in through load. Its row id falls
    // back to the title, and there is no id that a Stop could be sent to.
    M::ServerEntry unnamed;
    unnamed.job = ServerJob::make("running", {.kind = "export"});
    const M::Row anonymous = model.serverJobRow(unnamed, now());
    EXPECT_EQ(anonymous.id, "server:Export");
    EXPECT_FALSE(anonymous.stop);  // no id, no stop

    // With the recording here, it opens the local one and the retry names it.
    ActivityRecording local = stoppedWithUnsentAudio();
    // With its audio already sent, the recording matters here only as the local partner of the
    // server's id.
    local.audioUnsent = false;
    sources.work.recordings = {local};
    rows = model.serverRows(now());
    EXPECT_EQ(rows[0].open, (M::Target{M::Target::Recording{kRec}}));
    EXPECT_EQ(rows[0].retry, kRec);
}

// Shows one piece of work once: as the upload while the audio is still to be sent from here, as
// the server's job otherwise.
TEST_F(ActivityRowsTest, AJobWaitingForAudioStillOnThisComputerIsShownAsTheUpload) {
    load({{{"id", "a"},
           {"state", "waiting"},
           {"kind", "transcription"},
           {"waiting_for", "audio"},
           {"subject", {{"kind", "recording"}, {"id", kServerRec.lowercase()}}}}});
    sources.work.recordings = {stoppedWithUnsentAudio()};
    EXPECT_TRUE(model.serverRows(now()).empty());
    EXPECT_EQ(model.localRows(now()).size(), 1u);
    // With the local audio gone, this computer cannot supply what the job waits for, so the
    // server's row returns. The last step gets the same result by marking the audio as sent.
    sources.work.recordings[0].localAudioRemoved = true;
    EXPECT_EQ(model.serverRows(now()).size(), 1u);
    sources.work.recordings = {stoppedWithUnsentAudio()};
    sources.work.recordings[0].audioUnsent = false;
    EXPECT_EQ(model.serverRows(now()).size(), 1u);
}

// Both jobs carry the device id that the model takes for its own, so they appear among the local
// rows. The first has progress, 2 of 8 steps or 0.25; the second has no subject and exercises the
// fallbacks.
TEST_F(ActivityRowsTest, FolderQuestionRowsOfThisComputer) {
    load({{{"id", "fq"},
           {"state", "running"},
           {"kind", "local_run"},
           {"device_id", "dev-1"},
           {"progress", {{"done", 2}, {"total", 8}, {"unit", "steps"}}},
           {"subject", {{"kind", "canvas"}, {"id", "cv"}, {"title", "Q"}}},
           {"last_progress_at", "1970-01-12T13:46:10Z"}},
          {{"id", "fq2"}, {"state", "queued"}, {"kind", "local_run"}, {"device_id", "dev-1"}, {"can_cancel", false}}});
    const auto rows = model.localRows(now());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "Q");
    EXPECT_EQ(rows[0].progress, 0.25);
    EXPECT_EQ(rows[0].tag, "step.investigating");
    EXPECT_EQ(rows[0].open, (M::Target{M::Target::Canvas{"cv"}}));
    EXPECT_EQ(rows[0].stop, (M::Stop{M::Stop::FolderQuestion{"fq"}}));
    EXPECT_EQ(rows[1].title, "Folder question");
    // Without a subject the target is still a canvas, only with no id, so the row can be opened.
    EXPECT_EQ(rows[1].open, (M::Target{M::Target::Canvas{std::nullopt}}));
    EXPECT_EQ(rows[1].category, M::Category::waiting);
    // Here can_cancel is explicitly false. The first job leaves it out and does get a Stop.
    EXPECT_FALSE(rows[1].stop);
}

}  // namespace
}  // namespace orvan
