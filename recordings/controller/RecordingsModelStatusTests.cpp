// What the controller answers the screens about a recording's delivery and the rows of the list.

#include <gtest/gtest.h>

#include "core/jobs/CopyTable.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/live/LiveDelivery.h"
#include "recordings/live/testdata/LiveDeliveryStage.h"
#include "recordings/store/HeldAudio.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using testing::ControllerTest;
using Job = DeliverySteps::Local::DeliveryJob;
using UploadState = UploadQueue::State;

class StatusControllerTest : public ControllerTest {
protected:
    // A stopped recording of `ranges` one-second ranges, the first `durable` of them durable.
    RecordingManifest stopped(int ranges, int durable) {
        RecordingManifest m = RecordingManifest::make(UUID::random(), identity, "A", clock.wallNow(), 16000);
        m.capture = CaptureState::stopped;
        for (int i = 0; i < ranges; ++i) {
            m.ranges.push_back({UUID::random(), i * 16000, (i + 1) * 16000, "", std::nullopt});
            if (i < durable) m.durableRangeIDs.insert(m.ranges.back().id);
        }
        return m;
    }
    // Marks the first `n` ranges of `m` as sent by the upload queue, with the queue's state of it.
    void uploading(const RecordingManifest& m, int n, std::optional<UploadState> state) {
        std::set<UUID> sent;
        for (int i = 0; i < n; ++i) sent.insert(m.ranges.at(std::size_t(i)).id);
        std::map<UUID, UploadState> states;
        if (state) states.emplace(m.id, *state);
        model->setUploadProgress(states, {{m.id, sent}});
    }
    static Job job(JobPhase phase, std::optional<std::int64_t> done = std::nullopt,
                   std::optional<std::int64_t> total = std::nullopt) {
        Job j;
        j.phase = phase;
        j.done = done;
        j.total = total;
        return j;
    }
};

TEST_F(StatusControllerTest, TheDeliveryJobFollowsTheFirstMatchingRow) {
    struct Case {
        const char* name;
        int ranges, durable, sent;
        std::function<void(RecordingManifest&)> edit;
        std::optional<UploadState> upload;
        bool network;
        std::optional<Job> expected;
    };
    auto with = [](JobPhase phase, std::int64_t done, std::int64_t total, auto&&... rest) {
        Job j = job(phase, done, total);
        (rest(j), ...);
        return j;
    };
    auto percent = [](std::int64_t p) { return [p](Job& j) { j.percent = p; }; };
    auto reason = [](std::string_view r) { return [r](Job& j) { j.reason = std::string(r); }; };
    auto code = [](std::string c) {
        return [c](Job& j) {
            j.code = c;
            j.done.reset();
            j.total.reset();
        };
    };
    auto none = [](RecordingManifest&) {};
    const std::vector<Case> cases = {
        {"stopped without ranges", 0, 0, 0, none, std::nullopt, true, std::nullopt},
        {"all durable", 3, 3, 0, none, std::nullopt, true, job(JobPhase::finished)},
        {"all durable, deleted here", 3, 3, 0, [](RecordingManifest& m) { m.deletedLocally = true; }, std::nullopt,
         true, job(JobPhase::finished)},
        {"deleted here, undelivered", 3, 1, 0, [](RecordingManifest& m) { m.deletedLocally = true; }, std::nullopt,
         true, std::nullopt},
        {"still capturing", 3, 1, 0, [](RecordingManifest& m) { m.capture = CaptureState::paused; }, std::nullopt, true,
         std::nullopt},
        {"offline, not queued", 3, 0, 0, [](RecordingManifest& m) { m.recordedOffline = true; }, std::nullopt, false,
         std::nullopt},
        {"offline, queued, no network", 3, 0, 1,
         [](RecordingManifest& m) {
             m.recordedOffline = true;
             m.queuedForTranscription = true;
         },
         UploadState::failed("E1"), false, with(JobPhase::waiting, 1, 3, reason(JobState::Reason::network))},
        {"live error", 3, 0, 0, [](RecordingManifest& m) { m.liveError = "lane_closed"; }, std::nullopt, true,
         with(JobPhase::needsAttention, 0, 3, code("lane_closed"))},
        {"processing needs attention", 3, 0, 0,
         [](RecordingManifest& m) {
             m.processing = ProcessingState::needsAttention;
             m.lastError = "disk";
         },
         std::nullopt, true, with(JobPhase::needsAttention, 0, 3, code("disk"))},
        {"live, 2 of 3 sent", 3, 1, 1, [](RecordingManifest& m) { m.liveCapture = true; }, std::nullopt, true,
         with(JobPhase::running, 2, 3, percent(66))},
        {"not in the queue", 10, 0, 3, none, std::nullopt, true, with(JobPhase::paused, 3, 10)},
        {"waiting for a slot", 10, 0, 3, none, UploadState::waitingForSlot(5, 5), true,
         with(JobPhase::waiting, 3, 10, reason(JobState::Reason::slot))},
        {"failed", 4, 0, 1, none, UploadState::failed("too_large"), true,
         with(JobPhase::needsAttention, 1, 4, code("too_large"))},
        {"sending, 3 of 4", 4, 1, 2, none, UploadState::sending(), true, with(JobPhase::running, 3, 4, percent(75))},
    };
    for (const Case& c : cases) {
        RecordingManifest m = stopped(c.ranges, c.durable);
        c.edit(m);
        stage().networkAllowed(c.network);
        // The sent ranges come after the durable ones.
        std::set<UUID> sent;
        for (int i = c.durable; i < c.durable + c.sent; ++i) sent.insert(m.ranges.at(std::size_t(i)).id);
        std::map<UUID, UploadState> states;
        if (c.upload) states.emplace(m.id, *c.upload);
        model->setUploadProgress(states, {{m.id, sent}});
        EXPECT_EQ(model->localStatus(m).deliveryJob, c.expected) << c.name;
    }
}

TEST_F(StatusControllerTest, WaitingLiveDeliveryShowsAsWaitingForTheNetwork) {
    signIn();
    stage().networkAllowed(true);
    RecordingManifest m = stopped(4, 1);
    m.liveCapture = true;
    // The screens hear of each change of live delivery's waits: a row that read "Waiting for a connection"
    // stayed so after the delivery went on, beside a card that said "Sending".
    int told = 0;
    const auto watch = model->changed().observe([&] { ++told; });
    testing::LiveDeliveryStage(*model->liveDelivery()).waitingForLive({m.id});
    EXPECT_EQ(told, 1);
    Job expected = job(JobPhase::waiting, 1, 4);
    expected.reason = std::string(JobState::Reason::network);
    EXPECT_EQ(model->localStatus(m).deliveryJob, expected);
    testing::LiveDeliveryStage(*model->liveDelivery()).waitingForLive({});
    testing::LiveDeliveryStage(*model->liveDelivery()).waitingForNetwork({m.id});
    EXPECT_EQ(told, 3);
    testing::LiveDeliveryStage(*model->liveDelivery()).waitingForNetwork({});
    EXPECT_EQ(told, 4);
    Job sending = job(JobPhase::running, 1, 4);
    sending.percent = 25;
    EXPECT_EQ(model->localStatus(m).deliveryJob, sending);
}

TEST_F(StatusControllerTest, ALiveRecordingTheServiceNoLongerHasSaysSoAndIsMadeAgainOnlyByThePersonsRetry) {
    signIn();
    stage().networkAllowed(true);
    const UUID lost = UUID::random();
    const auto s = model->store();
    RecordingManifest m = saved(s, CaptureState::stopped, true, [&](RecordingManifest& r) {
        r.liveCapture = true;
        r.serverRecordingID = lost;
    });
    model->applyManifest(m);
    service.replies["GET /api/v1/recordings/" + lost.uppercase() + "/coverage"] = {
        404, R"({"detail": {"code": "recording_not_found"}})"};
    service.serverID = UUID::random().lowercase();  // what a create makes

    // Delivery as the controller kicks it: the recording stays gone, and its step says so, not "waiting".
    run(model->liveDelivery()->run(m.id, false));
    drain();
    EXPECT_EQ(service.count("POST /api/v1/recordings"), 0);
    Job gone = job(JobPhase::needsAttention);
    gone.code = std::string(RecordingsNotice::goneFromService);
    EXPECT_EQ(model->localStatus(m).deliveryJob, gone);
    RecordingManifest sentWhole = m;  // all of it had reached the recording that is gone: not "Sent" either
    for (const AudioRange& r : sentWhole.ranges) sentWhole.durableRangeIDs.insert(r.id);
    EXPECT_EQ(model->localStatus(sentWhole).deliveryJob, gone);
    MeetingLibraryEntry row;
    row.localID = m.id;
    row.serverID = lost;
    row.state = MeetingLibraryEntry::State::sending;
    EXPECT_EQ(model->entryState(row), MeetingLibraryEntry::State::attention);

    // The card's "Retry upload": made there again, bound to the new recording.
    run(model->sendAudio(m.id));
    drain();
    EXPECT_EQ(service.count("POST /api/v1/recordings"), 1);
    EXPECT_EQ(listed(m.id)->serverRecordingID, UUID::parse(service.serverID));
    EXPECT_NE(model->localStatus(m).deliveryJob, gone);
}

TEST_F(StatusControllerTest, LocalFactsOfARecording) {
    RecordingManifest m = stopped(2, 0);
    m.gaps = {{32000, 48000, "pause"}};
    m.ranges.push_back({UUID::random(), 48000, 64000, "", std::nullopt});
    DeliverySteps::Local local = model->localStatus(m);
    EXPECT_TRUE(local.holdsAudio);
    EXPECT_FALSE(local.capturing);
    EXPECT_FALSE(local.offlineRecording);
    EXPECT_EQ(local.safety, "ok");
    EXPECT_EQ(local.held, std::nullopt);
    EXPECT_TRUE(local.allRangesStored);
    EXPECT_EQ(local.duration, "3 s recorded");  // the time recorded, not the audio kept

    const UUID range = UUID::random();
    HeldAudio::shared().put(Bytes(64000, 1), range, m.id);
    m.localAudioRemoved = true;
    m.recordedOffline = true;
    m.capture = CaptureState::paused;
    stage().activeID(m.id);
    stage().safetyUnavailable({{m.id, "no space"}});
    local = model->localStatus(m);
    HeldAudio::shared().release(std::vector<UUID>{range});
    EXPECT_FALSE(local.holdsAudio);
    EXPECT_TRUE(local.capturing);
    EXPECT_TRUE(local.offlineRecording);
    EXPECT_EQ(local.safety, "unavailable");
    EXPECT_EQ(local.held, "2 s");
    EXPECT_FALSE(local.allRangesStored);
}

TEST_F(StatusControllerTest, TheAudioLineNamesPartsNotSentAndTheSlotWait) {
    stage().networkAllowed(true);
    const RecordingManifest m = stopped(10, 0);
    uploading(m, 3, std::nullopt);
    auto line = model->audioDeliveryLine(m);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->step.state, DeliverySteps::State::notStarted);
    EXPECT_EQ(line->step.copy,
              CopyRef("delivery.audio.attention.parts", {{"n", std::int64_t(7)}, {"total", std::int64_t(10)}}));
    EXPECT_EQ(line->text, "delivery.audio.attention.parts");  // no status-text table here

    uploading(m, 3, UploadState::waitingForSlot(5, 5));
    line = model->audioDeliveryLine(m);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->step, (DeliverySteps::Step{DeliverySteps::State::waiting, CopyRef("state.waiting.slot")}));
    EXPECT_EQ(line->text, "state.waiting.slot · 3 of 10 parts");

    uploading(m, 3, UploadState::sending());
    EXPECT_EQ(model->audioDeliveryLine(m), std::nullopt);
    stage().networkAllowed(false);
    EXPECT_EQ(model->audioDeliveryLine(m), std::nullopt);  // waiting for the network has no line
}

TEST_F(StatusControllerTest, TheAudioLineIsWordedByTheStatusTextTable) {
    const CopyTable table(std::string_view(R"({"keys": {
        "state.waiting.slot": {"en": "Waiting for an upload slot"},
        "delivery.audio.attention.parts": {"en": "{n} of {total} parts to send"}}})"),
                          "macos");
    statusTexts = &table;
    stage().networkAllowed(true);
    const RecordingManifest m = stopped(10, 0);
    uploading(m, 3, std::nullopt);
    EXPECT_EQ(model->audioDeliveryLine(m)->text, "7 of 10 parts to send");
    uploading(m, 3, UploadState::waitingForSlot(std::nullopt, std::nullopt));
    EXPECT_EQ(model->audioDeliveryLine(m)->text, "Waiting for an upload slot · 3 of 10 parts");
    statusTexts = nullptr;
}

TEST_F(StatusControllerTest, DeliveryStepsComeFromTheRecordingsTailOrNotAtAll) {
    const UUID id = *UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    const std::string route = "GET /api/v1/recordings/" + id.lowercase();
    service.replies[route] = {200, R"({"delivery": {"audio_sent": {"state": "done"}, "transcript": {"state": "running",
        "passages": 4}, "actions": {"state": "waiting"}}})"};
    EXPECT_EQ(run(model->loadDeliverySteps(id)), std::nullopt);  // not signed in: nothing is asked
    EXPECT_EQ(service.count(route), 0);

    signIn();
    const std::optional<DeliverySteps::Server> steps = run(model->loadDeliverySteps(id));
    ASSERT_TRUE(steps);
    EXPECT_EQ(steps->audioSent.state, "done");
    EXPECT_EQ(steps->transcript.passages, 4);
    EXPECT_NE(service.urls.back().find("/api/v1/recordings/" + id.lowercase() + "?tail=1"), std::string::npos)
        << service.urls.back();

    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
             {200, R"({"delivery": null})"},
             {200, "{}"},
             {200, "not json"},
             {200, R"({"delivery": {"audio_sent": {}}})"},
             {500, R"({"delivery": {"audio_sent": {"state": "done"}, "transcript": {"state": "x"},
                 "actions": {"state": "y"}}})"}}) {
        service.replies[route] = {status, body};
        EXPECT_EQ(run(model->loadDeliverySteps(id)), std::nullopt) << status << " " << body;
    }
    // A reply nested past the JSON reader's limit is refused whole, even where the deep part is not read.
    const std::string delivery = R"({"audio_sent": {"state": "done"}, "transcript": {"state": "running"},
        "actions": {"state": "waiting"}})";
    service.replies[route] = {200, R"({"delivery": )" + delivery + R"(, "events": )" + std::string(150'000, '[') +
                                       std::string(150'000, ']') + "}"};
    EXPECT_EQ(run(model->loadDeliverySteps(id)), std::nullopt);
    service.replies[route] = {200, R"({"delivery": )" + delivery + R"(, "events": [[]]})"};
    EXPECT_TRUE(run(model->loadDeliverySteps(id)));
}

TEST_F(StatusControllerTest, TheListMergesThisComputersRecordingsWithTheAccountsAndLeavesOutThoseDeletedThere) {
    const UUID onServer = UUID::random(), deletedThere = UUID::random(), review = UUID::random();
    service.replies["GET /api/v1/recordings"] = {200, nlohmann::json::array({{{"id", onServer.lowercase()},
                                                                              {"title", "Weekly"},
                                                                              {"phase", "ready"},
                                                                              {"created_at", "2026-01-02T10:00:00Z"}},
                                                                             {{"id", review.lowercase()},
                                                                              {"title", "Review"},
                                                                              {"phase", "needs_attention"},
                                                                              {"created_at", "2026-01-01T10:00:00Z"}}})
                                                          .dump()};
    EXPECT_TRUE(model->libraryEntries().empty());
    signIn();
    run(model->library().get()->refresh(std::nullopt, false));
    const auto s = model->store();
    const RecordingManifest kept = saved(s, CaptureState::stopped, true);
    const RecordingManifest gone =
        saved(s, CaptureState::stopped, true, [&](RecordingManifest& m) { m.serverRecordingID = deletedThere; });
    model->applyManifest(kept);
    model->applyManifest(gone);
    model->markDeletedOnServer(deletedThere, true);

    const auto listed = [&] {
        std::set<UUID> ids;
        for (const MeetingLibraryEntry& e : model->libraryEntries()) ids.insert(e.id());
        return ids;
    };
    EXPECT_EQ(listed(), (std::set<UUID>{kept.id, onServer, review}));
    // While the library deletes a recording its rows are left out, here and on the service, and come back after.
    RecordingManifest linked = kept;
    linked.serverRecordingID = review;
    ++linked.revision;
    model->applyManifest(linked);
    model->setRemoving(review, true);
    model->setRemoving(onServer, true);
    EXPECT_TRUE(listed().empty());
    model->setRemoving(review, false);
    model->setRemoving(onServer, false);
    EXPECT_EQ(listed().size(), 2u);  // the recording here and its row there are one entry

    using State = MeetingLibraryEntry::State;
    MeetingLibraryEntry row;
    row.serverID = review;
    for (State state : {State::ready, State::sending, State::interrupted}) {
        row.state = state;
        EXPECT_EQ(model->entryState(row), state);
    }
    row.state = State::transcribing;
    EXPECT_EQ(model->entryState(row), State::attention);
    row.serverID = onServer;
    EXPECT_EQ(model->entryState(row), State::transcribing);
    row.serverID.reset();
    EXPECT_EQ(model->entryState(row), State::transcribing);
}

// What a listed recording's ranges add up to (its share on the service, its state, whether audio waits here) is
// kept between changes, so it must follow every manifest applied, also one that keeps its revision.
TEST_F(StatusControllerTest, AListedRecordingsSentShareFollowsEachAppliedManifest) {
    signIn();
    const auto s = model->store();
    RecordingManifest m = saved(s, CaptureState::stopped, true, [&](RecordingManifest& r) { r.title = "Standup"; });
    m.serverRecordingID = UUID::random();
    ++m.revision;
    model->applyManifest(m);
    drain();
    const auto row = [&] {
        const std::vector<MeetingLibraryEntry> rows = model->libraryEntries();
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? MeetingLibraryEntry{} : rows[0];
    };
    // Asked of the listed manifest itself, whose facts are the kept ones.
    const auto waits = [&] { return model->audioWaitsHere(model->recordings().get().at(0)); };
    ASSERT_FALSE(m.ranges.empty());
    EXPECT_EQ(row().deliveryPercent, 0);
    EXPECT_EQ(row().state, MeetingLibraryEntry::State::sending);
    EXPECT_TRUE(waits());

    for (const AudioRange& range : m.ranges) m.durableRangeIDs.insert(range.id);
    model->applyManifest(m);  // the same revision: a stopped recording's copy is taken as it comes
    drain();
    EXPECT_EQ(row().deliveryPercent, 100);
    EXPECT_EQ(row().state, MeetingLibraryEntry::State::transcribing);
    EXPECT_FALSE(waits());

    m.durableRangeIDs.clear();
    ++m.revision;
    model->applyManifest(m);
    drain();
    EXPECT_EQ(row().deliveryPercent, 0);
    EXPECT_TRUE(waits());
}

// Once its audio has left this computer a delivered recording is listed by its row on the service; a server list
// read before the recording reached the service is read again, or the recording would vanish from the list.
TEST_F(StatusControllerTest, ARecordingWhoseAudioLeftThisComputerStaysListedThroughTheService) {
    signIn();
    const auto s = model->store();
    const UUID serverID = UUID::random();
    RecordingManifest m = saved(s, CaptureState::stopped, true, [&](RecordingManifest& r) { r.title = "Standup"; });
    m.serverRecordingID = serverID;
    ++m.revision;
    model->applyManifest(m);
    drain();
    const int reads = service.count("GET /api/v1/recordings");
    service.replies["GET /api/v1/recordings"] = {200,
                                                 nlohmann::json::array({{{"id", serverID.lowercase()},
                                                                         {"title", "Standup"},
                                                                         {"phase", "complete"},
                                                                         {"created_at", "2026-01-05T10:00:00.000Z"}}})
                                                     .dump()};
    m.localAudioRemoved = true;
    ++m.revision;
    model->applyManifest(m);
    drain();
    EXPECT_EQ(service.count("GET /api/v1/recordings"), reads + 1);
    const std::vector<MeetingLibraryEntry> rows = model->libraryEntries();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].serverID, serverID);
    EXPECT_EQ(rows[0].title, "Standup");
    // Already listed there: nothing is read again.
    ++m.revision;
    model->applyManifest(m);
    drain();
    EXPECT_EQ(service.count("GET /api/v1/recordings"), reads + 1);
}

// A recording sent from here (an import) whose transcript the service was still making when its audio arrived
// showed "Transcribing" for good: no delivery asks again once no audio waits, and the list, read before, was never
// read again. The list is read when all the audio arrives and at each upload pass while it shows the recording
// being transcribed; once it says complete, the tag turns and the reading stops.
TEST_F(StatusControllerTest, AnUploadedRecordingsTagFollowsTheServiceUntilItsTranscriptIsDone) {
    signIn();
    model->networkPathChanged(true);
    const auto s = model->store();
    const UUID serverID = UUID::random();
    RecordingManifest m = saved(s, CaptureState::stopped, true, [&](RecordingManifest& r) { r.title = "Standup"; });
    m.serverRecordingID = serverID;
    ++m.revision;
    model->applyManifest(m);  // on the service, its audio not there yet
    drain();
    const auto listed = [&](const char* phase) {
        service.replies["GET /api/v1/recordings"] = {
            200, nlohmann::json::array({{{"id", serverID.lowercase()},
                                         {"title", "Standup"},
                                         {"phase", phase},
                                         {"created_at", "2026-01-05T10:00:00.000Z"}}})
                     .dump()};
    };
    const auto stateShown = [&] {
        for (const MeetingLibraryEntry& e : model->libraryEntries())
            if (e.localID == m.id) return model->entryState(e);
        return MeetingLibraryEntry::State::empty;
    };
    listed("transcribing");
    const int reads = service.count("GET /api/v1/recordings");
    for (const AudioRange& r : m.ranges) m.durableRangeIDs.insert(r.id);
    ++m.revision;
    model->applyManifest(m);  // all of it arrived: the list is read for its row
    drain();
    EXPECT_EQ(service.count("GET /api/v1/recordings"), reads + 1);
    EXPECT_EQ(stateShown(), MeetingLibraryEntry::State::transcribing);

    // The clock's wakes over a span, each run to the end.
    const auto pass = [&](Duration span) {
        for (Duration passed{}; passed < span && clock.nextDue();) {
            const Duration step = std::max(*clock.nextDue(), Duration(1ms));
            clock.advance(step);
            drain();
            passed += step;
        }
    };
    listed("complete");
    pass(31s);  // the next upload pass
    EXPECT_EQ(service.count("GET /api/v1/recordings"), reads + 2);
    EXPECT_EQ(stateShown(), MeetingLibraryEntry::State::ready);
    pass(31s);  // done: nothing more is read for it
    EXPECT_EQ(service.count("GET /api/v1/recordings"), reads + 2);
}

TEST_F(StatusControllerTest, ARecordingThatReachesTheServiceIsLinkedToItsChatOnce) {
    signIn();
    ASSERT_TRUE(model->options());
    EXPECT_EQ(model->accountKey(), "user-1|workspace-1");
    const auto s = model->store();
    RecordingManifest m = saved(s, CaptureState::stopped, true);
    model->options()->items[m.id] = {.linkChat = "chat-7"};
    const UUID serverID = UUID::random();
    const std::string route = "PUT /api/v1/recordings/" + serverID.lowercase() + "/link";
    service.replies[route] = {200, "{}"};
    model->applyManifest(m);  // not on the service yet
    drain();
    EXPECT_EQ(service.count(route), 0);

    m.serverRecordingID = serverID;
    ++m.revision;
    model->applyManifest(m);
    ++m.revision;
    model->applyManifest(m);  // a second publication while the link is sent sends nothing more
    drain();
    EXPECT_EQ(service.count(route), 1);
    EXPECT_TRUE(model->options()->options(m.id)->linked);
    ++m.revision;
    model->applyManifest(m);
    drain();
    EXPECT_EQ(service.count(route), 1);
}

// A screen following the controller is told of each change of what it shows, once the change can be read: a
// recording found deleted on the account leaves the list, and an upload's state and the parts it sent so far
// move the audio line and the parts waiting (the retry-upload panel's rows, the preview's storage line).
TEST_F(StatusControllerTest, AScreenFollowingTheControllerIsToldOfTheAccountsDeletionsAndTheUploads) {
    stage().networkAllowed(true);
    RecordingManifest m = stopped(4, 0);
    m.serverRecordingID = UUID::random();
    struct Case {
        const char* name;
        std::function<std::string()> read;  // what a screen shows of it
        std::function<void()> change;
    };
    const std::vector<Case> cases{
        {"deleted on the account", [&] { return std::to_string(model->libraryEntries().size()); },
         [&] { model->markDeletedOnServer(*m.serverRecordingID, true); }},
        {"an upload's state",
         [&] {
             const auto line = model->audioDeliveryLine(m);
             return line ? line->text : std::string("no line");
         },
         [&] { uploading(m, 0, UploadState::waitingForSlot(5, 5)); }},
        {"the parts an upload sent", [&] { return std::to_string(model->uploadProgress(m)); },
         [&] { uploading(m, 2, UploadState::sending()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stage().recordings({m});
        model->markDeletedOnServer(*m.serverRecordingID, false);
        uploading(m, 0, UploadState::sending());
        const std::string before = c.read();
        std::optional<std::string> told;
        std::vector<Observable::Subscription> watches = model->follow([&] { told = c.read(); }, ShowsTime::no);
        c.change();
        EXPECT_NE(c.read(), before);
        EXPECT_EQ(told, c.read());
    }
}

// The rest of what a screen shows follows too: the list, the recording being made, the access, the server
// library and the changes it tells of, and (for a screen that shows times) the clock.
TEST_F(StatusControllerTest, AScreenFollowingTheControllerIsToldOfTheListAccessLibraryAndTime) {
    signIn();
    stage().networkAllowed(false);  // no upload moves the list meanwhile
    RecordingManifest m = stopped(2, 0);
    m.serverRecordingID = UUID::random();
    const std::optional<AccessGrant> grant = model->grant().get();
    const std::shared_ptr<ServerLibrary> library = model->library().get();
    ASSERT_TRUE(grant && library);
    struct Case {
        const char* name;
        ShowsTime time;
        std::function<std::string()> read;  // what a screen shows of it
        std::function<void()> change;
    };
    const std::vector<Case> cases{
        {"the list", ShowsTime::no, [&] { return std::to_string(model->recordings().get().size()); },
         [&] { stage().recordings({m, stopped(1, 0)}); }},
        {"the recording being made", ShowsTime::no,
         [&] { return model->activeID().get() ? std::string("one") : std::string("none"); },
         [&] { stage().activeID(m.id); }},
        {"the access", ShowsTime::no, [&] { return std::string(model->hasValidGrant() ? "valid" : "none"); },
         [&] { stage().grant(std::nullopt); }},
        {"the server library", ShowsTime::no, [&] { return std::string(model->library().get() ? "one" : "none"); },
         [&] { stage().library(nullptr); }},
        {"a recording being removed from the account", ShowsTime::no,
         [&] { return std::to_string(model->libraryEntries().size()); },
         [&] { model->setRemoving(*m.serverRecordingID, true); }},
        {"the clock", ShowsTime::yes, [&] { return std::to_string(model->now().get().time_since_epoch().count()); },
         [&] {
             clock.advance(1s);
             drain();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stage().recordings({m}).activeID(std::nullopt).grant(grant).library(library);
        model->setRemoving(*m.serverRecordingID, false);
        drain();
        std::optional<std::string> told;
        std::vector<Observable::Subscription> watches = model->follow([&] { told = c.read(); }, c.time);
        const std::string before = c.read();
        c.change();
        EXPECT_NE(c.read(), before);
        EXPECT_EQ(told, c.read());
    }
}

}  // namespace
}  // namespace orvan
