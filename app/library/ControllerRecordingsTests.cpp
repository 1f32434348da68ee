#include "app/library/ControllerRecordings.h"
#include "app/recordings/SidebarRecordingsOfController.h"

#include <gtest/gtest.h>

#include "recordings/controller/testdata/ControllerTestFixture.h"

namespace orvan {
namespace {

class ControllerRecordingsTest : public testing::ControllerTest {};

// The library sees the controller's recordings with their server ids, hears of each change, and a deletion here
// is refused for the running capture and for a recording the controller does not hold, as the controller would.
TEST_F(ControllerRecordingsTest, TheLibrarySeesTheRecordingsHereAndDeletesThroughTheController) {
    signIn();
    ControllerRecordings recordings(*model, loop);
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
TEST_F(ControllerRecordingsTest, AnUpdateThatChangesNothingTheyReadTellsNeitherTheLibraryNorTheSidebars) {
    signIn();
    ControllerRecordings library(*model, loop);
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

}  // namespace
}  // namespace orvan
