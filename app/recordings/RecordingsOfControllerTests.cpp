#include "app/recordings/ActivityRecordingsOfController.h"
#include "app/recordings/LibraryRecordingsOfController.h"
#include "app/recordings/SidebarRecordingsOfController.h"

#include <gtest/gtest.h>

#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "recordings/library/ServerLibrary.h"
#include "windows/activity/ActivitySources.h"

namespace orvan {
namespace {

class RecordingsOfControllerTest : public testing::ControllerTest {};

// The library sees the controller's recordings with their server ids, hears of each change, and a deletion here
// is refused for the running capture and for a recording the controller does not hold, as the controller would.
TEST_F(RecordingsOfControllerTest, TheLibrarySeesTheRecordingsHereAndDeletesThroughTheController) {
    signIn();
    LibraryRecordingsOfController recordings(*model, loop);
    int told = 0;
    auto watching = recordings.changes().observe([&] { ++told; });
    const UUID serverID = UUID::random();
    const RecordingManifest sent = saved(model->store(), CaptureState::stopped, true,
                                         [&](RecordingManifest& m) { m.serverRecordingID = serverID; });
    const RecordingManifest here = saved(model->store(), CaptureState::stopped, true);
    model->applyManifest(sent);
    model->applyManifest(here);
    EXPECT_GT(told, 0);
    const std::vector<LocalRecording> listed = recordings.recordings();
    EXPECT_NE(std::find(listed.begin(), listed.end(), LocalRecording{sent.id, serverID}), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), LocalRecording{here.id, std::nullopt}), listed.end());

    recordings.markDeletedOnServer(serverID, true);
    EXPECT_TRUE(model->deletedOnServer().get().contains(serverID));
    recordings.markDeletedOnServer(serverID, false);
    EXPECT_FALSE(model->deletedOnServer().get().contains(serverID));

    EXPECT_FALSE(recordings.deleteRecording(UUID::random()));
    EXPECT_TRUE(recordings.deleteRecording(here.id));
    drain();
    EXPECT_TRUE(this->listed(here.id)->deletedLocally);

    run(model->startRecording("Now", {SourceKind::microphone}, false, false, std::nullopt, std::nullopt));
    drain();
    ASSERT_TRUE(recordings.activeID().has_value());
    EXPECT_EQ(recordings.activeID(), model->activeID().get());
    EXPECT_FALSE(recordings.deleteRecording(*recordings.activeID()));
    drain();
    EXPECT_TRUE(this->listed(*recordings.activeID()).has_value());
    run(model->finishRecording());
    drain();
}

// The library and the sidebars read a recording's ids and the capture's title and state: a manifest update that
// changes none of them (a capture's next part, twice a second) tells neither, and each read again its whole list.
TEST_F(RecordingsOfControllerTest, AnUpdateThatChangesNothingTheyReadTellsNeitherTheLibraryNorTheSidebars) {
    signIn();
    LibraryRecordingsOfController library(*model, loop);
    SidebarRecordingsOfController sidebars(model);
    int libraryTold = 0;
    int sidebarsTold = 0;
    auto watchingLibrary = library.changes().observe([&] { ++libraryTold; });
    auto watchingSidebars = sidebars.changes().observe([&] { ++sidebarsTold; });
    RecordingManifest m = saved(model->store(), CaptureState::stopped, true);
    model->applyManifest(m);
    EXPECT_EQ(libraryTold, 1);
    EXPECT_EQ(sidebarsTold, 1);

    AudioRange next = m.ranges.back();
    next.id = UUID::random();
    next.startSample = m.ranges.back().endSample;
    next.endSample = next.startSample + 8000;
    m.ranges.push_back(next);
    m.totalSamples = next.endSample;
    model->applyManifest(m);
    EXPECT_EQ(libraryTold, 1);
    EXPECT_EQ(sidebarsTold, 1);

    m.serverRecordingID = UUID::random();
    model->applyManifest(m);
    EXPECT_EQ(libraryTold, 2);
    EXPECT_EQ(sidebarsTold, 2);
    drain();
}

// At each telling, what the library and the sidebars read is the capture as it stands: its start, its pause and
// its end reach them.
TEST_F(RecordingsOfControllerTest, ACapturesStartPauseAndEndAreToldToTheLibraryAndTheSidebars) {
    signIn();
    LibraryRecordingsOfController library(*model, loop);
    SidebarRecordingsOfController sidebars(model);
    std::vector<std::optional<UUID>> libraryActive;
    std::vector<std::optional<bool>> sidebarRecording;  // none: no capture
    auto watchingLibrary = library.changes().observe([&] { libraryActive.push_back(library.activeID()); });
    auto watchingSidebars = sidebars.changes().observe([&] {
        const auto capture = sidebars.activeCapture();
        sidebarRecording.push_back(capture ? std::optional(capture->recording) : std::nullopt);
    });
    run(model->startRecording("Now", {SourceKind::microphone}, false, false, std::nullopt, std::nullopt));
    drain();
    ASSERT_TRUE(model->activeID().get());
    ASSERT_FALSE(libraryActive.empty() || sidebarRecording.empty());
    EXPECT_EQ(libraryActive.back(), model->activeID().get());
    EXPECT_EQ(sidebarRecording.back(), true);

    run(model->togglePause());
    drain();
    EXPECT_EQ(sidebarRecording.back(), false);
    run(model->togglePause());
    drain();
    EXPECT_EQ(sidebarRecording.back(), true);

    run(model->finishRecording());
    drain();
    EXPECT_EQ(libraryActive.back(), std::nullopt);
    EXPECT_EQ(sidebarRecording.back(), std::nullopt);
}

// The capture starting or ending alone, with no write of a manifest, reaches the library.
TEST_F(RecordingsOfControllerTest, TheLibraryIsToldTheCaptureStartingAndEndingOnItsOwn) {
    RecordingManifest m;
    m.id = UUID::random();
    m.identity = identity;
    stage().recordings({m});
    LibraryRecordingsOfController library(*model, loop);
    std::vector<std::optional<UUID>> told;
    auto watching = library.changes().observe([&] { told.push_back(library.activeID()); });
    stage().activeID(m.id);
    stage().activeID(std::nullopt);
    EXPECT_EQ(told, (std::vector<std::optional<UUID>>{m.id, std::nullopt}));
}

// The live row's clock moves with the capture's level reports, or with its manifest while none comes: each whole
// second is a tick of the clock, told apart from the changes (which make the sidebar's list again), and a change
// told with a new second is no tick besides.
TEST_F(RecordingsOfControllerTest, TheSidebarsHearEachWholeSecondOfTheCaptureAsATickOfItsClockAlone) {
    RecordingManifest m;
    m.id = UUID::random();
    m.identity = identity;
    m.capture = CaptureState::recording;
    stage().recordings({m});
    stage().activeID(m.id);
    SidebarRecordingsOfController sidebars(model);
    int changes = 0;
    int ticks = 0;
    auto watchingChanges = sidebars.changes().observe([&] { ++changes; });
    auto watchingTicks = sidebars.clockTicks().observe([&] { ++ticks; });
    const double reports[] = {1.2, 1.7, 2.1, 2.9, 3.0};
    const int expected[] = {1, 1, 2, 2, 3};
    for (std::size_t i = 0; i < std::size(reports); ++i) {
        stage().telemetry(MacCapture::Telemetry{reports[i], 0.5, {}});
        EXPECT_EQ(ticks, expected[i]) << reports[i] << " s";
        EXPECT_EQ(sidebars.activeCapture()->elapsedSeconds, reports[i]);
    }
    EXPECT_EQ(changes, 0);

    // No reports: the manifest's length is the clock.
    stage().telemetry(std::nullopt);
    const auto lasting = [&m](std::int64_t seconds) {
        m.ranges = {AudioRange{UUID::random(), 0, seconds * 16000, std::string(64, 'a'), std::nullopt}};
        m.totalSamples = seconds * 16000;
    };
    lasting(5);
    m.capture = CaptureState::paused;
    stage().recordings({m});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ticks, 4);  // the reports' end, back to the manifest's 0 s
    EXPECT_EQ(sidebars.activeCapture()->elapsedSeconds, 5);
    lasting(6);
    stage().recordings({m});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ticks, 5);
    stage().recordings({m});  // the same second
    EXPECT_EQ(ticks, 5);
}

// A recording the library deleted on the account leaves the server list at once; one whose delete failed stays
// and shows again.
TEST_F(RecordingsOfControllerTest, ADeletedRecordingLeavesTheServerListAndAFailedOneComesBack) {
    const UUID kept = UUID::random(), gone = UUID::random();
    nlohmann::json rows = nlohmann::json::array();
    for (const UUID& id : {kept, gone})
        rows.push_back(
            {{"id", id.lowercase()}, {"title", "Weekly"}, {"phase", "ready"}, {"created_at", "2026-01-02T10:00:00Z"}});
    service.replies["GET /api/v1/recordings"] = {200, rows.dump()};
    signIn();
    run(model->library().get()->refresh(std::nullopt, false));
    LibraryRecordingsOfController library(*model, loop);
    const auto serverIDs = [&] {
        std::vector<UUID> out;
        for (const ServerRecordingFacts& facts : library.serverLibrary().value_or(std::vector<ServerRecordingFacts>{}))
            out.push_back(facts.id);
        return out;
    };
    const auto shown = [&](const UUID& id) {
        const auto entries = model->libraryEntries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const MeetingLibraryEntry& e) { return e.serverID == id; });
    };
    ASSERT_EQ(serverIDs(), (std::vector<UUID>{kept, gone}));

    library.removalStarted(kept);
    library.removalStarted(gone);
    EXPECT_FALSE(shown(kept) || shown(gone));  // gone from the rows from the start of the delete
    library.removalEnded(kept, false);
    library.removalEnded(gone, true);
    EXPECT_EQ(serverIDs(), std::vector<UUID>{kept});
    EXPECT_TRUE(shown(kept));
    EXPECT_FALSE(shown(gone));
    drain();
}

// The activity list reads a recording kept here as its row shows it, hears of each change through what it may
// only observe, takes a queued recording out of the queue and asks for a transcription again only while the
// account's list of recordings on the service is there; once the app winds down a removal asked for is not made.
TEST_F(RecordingsOfControllerTest, TheActivityListReadsTheRecordingsWorkAndReachesOnlyWhatItsRowsDo) {
    Observable changes;
    ActivityRecordingsOfController recordings(model, changes, loop);
    const ActivityRecordings& reader = recordings;
    int told = 0;
    auto watching = reader.changes().observe([&] { ++told; });
    changes.notify();
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(reader.canRetryTranscription());  // nobody signed in: no list on the service
    signIn();
    EXPECT_TRUE(reader.canRetryTranscription());

    const RecordingManifest offline = saved(model->store(), CaptureState::stopped, true, [](RecordingManifest& m) {
        m.title = "Standup";
        m.recordedOffline = true;
    });
    model->applyManifest(offline);
    run(model->queueForTranscription(offline.id));  // the network is not allowed: queued, not sent
    const auto row = [&]() -> std::optional<ActivityRecording> {
        ActivityLocalWork work;
        reader.readWork(work);
        for (const ActivityRecording& r : work.recordings)
            if (r.id == offline.id) return r;
        return std::nullopt;
    };
    ASSERT_TRUE(row().has_value());
    EXPECT_EQ(row()->title, "Standup");
    EXPECT_EQ(row()->capture, ActivityRecording::Capture::stopped);
    EXPECT_TRUE(row()->recordedOffline);
    EXPECT_TRUE(row()->queuedForTranscription);
    EXPECT_TRUE(row()->audioUnsent);

    recordings.removeFromQueue(offline.id);
    drain();
    EXPECT_FALSE(row()->queuedForTranscription);

    run(model->queueForTranscription(offline.id));
    ASSERT_TRUE(row()->queuedForTranscription);
    recordings.windDown();
    recordings.removeFromQueue(offline.id);
    drain();
    EXPECT_TRUE(row()->queuedForTranscription);
}

}  // namespace
}  // namespace orvan
