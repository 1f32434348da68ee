// The dialogs' models over a controller whose published state the tests set: what each follows of it and what
// it publishes then; no widget.
#include <gtest/gtest.h>

#include <map>

#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "recordings/dialogs/RecordingDialogModels.h"

namespace orvan {
namespace {

class RecordingDialogModelsTest : public testing::ControllerTest {
protected:
    RecordingManifest waiting(std::string title) {
        RecordingManifest m;
        m.id = UUID::random();
        m.title = std::move(title);
        m.createdAt = clock.wallNow();
        m.ranges.push_back(AudioRange{UUID::random(), 0, 16000 * 60, std::string(64, 'a'), std::nullopt});
        return m;
    }

    DialogPlace place() {
        DialogPlace p;
        p.closeOverlay = [this] { ++closes; };
        p.showHome = [] {};
        return p;
    }

    int closes = 0;
};

// The retry-upload list is the controller's, told to the panel only when what it shows changed; each check
// stamps the footer with the clock's time.
TEST_F(RecordingDialogModelsTest, RetryUploadFollowsTheControllerAndStampsEachCheck) {
    const RecordingManifest standup = waiting("Standup");
    stage().recordings({standup});
    std::unique_ptr<RecoverUploadsModel> retry =
        std::make_unique<RecoverUploadsModel>(model, model, place(), loop, model->clock(),
                                              RecoverUploadsModel::Options{.accountLine = "This computer · Ada",
                                                                           .locale = "en_US"});
    ASSERT_EQ(retry->view()->rows.size(), 1u);
    EXPECT_EQ(retry->view()->rows[0].title, "Standup");
    EXPECT_TRUE(retry->view()->retryAllEnabled);

    int told = 0;
    auto watch = retry->view().observe([&] { ++told; });
    stage().recordings({standup});  // the same list again: nothing to show anew
    EXPECT_EQ(told, 0);
    RecordingManifest sent = standup;
    sent.durableRangeIDs.insert(sent.ranges[0].id);
    stage().recordings({sent});
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(retry->view()->rows.empty());
    EXPECT_EQ(retry->view()->countLine, "0 recordings · 0.0 MB");
    EXPECT_FALSE(retry->view()->retryAllEnabled);

    const std::string opened = retry->statusLine().get();
    clock.advance(std::chrono::hours(2));
    retry->checkAgain();
    EXPECT_NE(retry->statusLine().get(), opened);
    EXPECT_EQ(retry->statusLine().get(), recoverStatusLine(clock.wallNow(), "en_US"));
    retry->close();
    EXPECT_EQ(closes, 1);
}

// Each of the footer's buttons stamps the check with the clock's time; "Check again" also reads the account's
// list anew (what it shows of the uploads may have moved there).
TEST_F(RecordingDialogModelsTest, CheckAgainReadsTheAccountsListAndEachButtonStampsTheFooter) {
    signIn();
    stage().recordings({waiting("Standup")});
    RecoverUploadsModel retry(model, model, place(), loop, model->clock(),
                              RecoverUploadsModel::Options{.accountLine = "This computer · Ada", .locale = "en_US"});
    struct Case {
        const char* name;
        std::function<void()> press;
        int listReads;
    };
    for (const Case& c : {Case{"Check again", [&] { retry.checkAgain(); }, 1},
                          Case{"Retry all", [&] { retry.retryAll(); }, 0}}) {
        SCOPED_TRACE(c.name);
        drain();
        clock.advance(std::chrono::hours(2));
        const int reads = service.count("GET /api/v1/recordings");
        c.press();
        drain();
        EXPECT_EQ(retry.statusLine().get(), recoverStatusLine(clock.wallNow(), "en_US"));
        EXPECT_EQ(service.count("GET /api/v1/recordings") - reads, c.listReads);
    }
}

// "Retry all" is off while the controller sends: the panel follows its sending flag as well as its list, and a
// recording that needs attention, or whose live upload failed, shows as stopped.
TEST_F(RecordingDialogModelsTest, RetryUploadFollowsTheSendingAndShowsAStoppedUploadAsSuch) {
    RecordingManifest attention = waiting("Planning");
    attention.processing = ProcessingState::needsAttention;
    RecordingManifest failedLive = waiting("Review");
    failedLive.liveError = "stale_writer";
    stage().recordings({waiting("Standup"), attention, failedLive});
    std::unique_ptr<RecoverUploadsModel> retry =
        std::make_unique<RecoverUploadsModel>(model, model, place(), loop, model->clock(),
                                              RecoverUploadsModel::Options{.accountLine = "This computer · Ada",
                                                                           .locale = "en_US"});
    ASSERT_EQ(retry->view()->rows.size(), 3u);
    std::map<std::string, WaitingRow> rows;
    for (const WaitingRow& row : retry->view()->rows) rows[row.title] = row;
    EXPECT_EQ(rows["Standup"].state, WaitingRow::State::waiting);
    EXPECT_FALSE(rows["Standup"].tagStopped);
    for (const char* stopped : {"Planning", "Review"}) {
        EXPECT_EQ(rows[stopped].state, WaitingRow::State::stopped) << stopped;
        EXPECT_TRUE(rows[stopped].tagStopped) << stopped;
    }
    EXPECT_TRUE(retry->view()->retryAllEnabled);
    int told = 0;
    auto watch = retry->view().observe([&] { ++told; });
    stage().sending(true);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(retry->view()->retryAllEnabled);
    stage().sending(false);
    EXPECT_TRUE(retry->view()->retryAllEnabled);
}

// The share panel names a recording kept here by its own title, whichever of its ids it was opened with.
TEST_F(RecordingDialogModelsTest, TheSharePanelFindsTheLocalTitleByTheServerID) {
    RecordingManifest kept = waiting("Weekly sync");
    kept.serverRecordingID = UUID::random();
    stage().recordings({kept});
    DialogServices services;
    for (const UUID& opened : {kept.id, *kept.serverRecordingID})
        EXPECT_EQ(shareHooks(model, model, opened, place(), services).title(), "Weekly sync");
    EXPECT_EQ(shareHooks(model, model, UUID::random(), place(), services).title(), "Recording");
}

// The confirmation's title follows a rename in the controller while it is open.
TEST_F(RecordingDialogModelsTest, TheDeleteTitleFollowsTheControllersList) {
    RecordingManifest weekly = waiting("Weekly");
    stage().recordings({weekly});
    DeleteFromComputerModel confirm(weekly.id, model, model, place(), loop);
    EXPECT_EQ(confirm.title().get(), "Delete \u201cWeekly\u201d from this computer?");
    weekly.title = "Weekly sync";
    stage().recordings({weekly});
    EXPECT_EQ(confirm.title().get(), "Delete \u201cWeekly sync\u201d from this computer?");
    stage().recordings({});
    EXPECT_EQ(confirm.title().get(), "Delete \u201cthis recording\u201d from this computer?");
}

// A running import in the controller shows in the dialog as it starts and ends.
TEST_F(RecordingDialogModelsTest, TheImportDialogFollowsTheControllersImport) {
    ImportAudioModel import(importHooks(model, model, place(), DialogServices{}, loop), loop);
    int told = 0;
    auto watch = import.changed().observe([&] { ++told; });
    EXPECT_FALSE(import.importing());
    stage().importing(RecordingsModel::ImportProgress{UUID::random(), "interview.m4a", 0.25, true});
    EXPECT_EQ(told, 1);
    ASSERT_TRUE(import.importing());
    EXPECT_EQ(import.importing()->name, "interview.m4a");
    stage().importing(std::nullopt);
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(import.importing());
}

}  // namespace
}  // namespace orvan
