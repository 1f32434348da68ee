// An audio file imported through the app's own wiring against the local backend fixture when the recordings
// service answers less than the fixture does (no capture activity, no meeting settings, an account reply with
// only the keys it must carry): it is sent once the import ends, and a link by the service's id opens this
// computer's recording; without an upload authorization nothing can be sent, and the person is told why; and an
// import the service lost halfway, sent again, is one recording here and there.

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "app/links/AppLinks.h"
#include "app/recordings/RecordingsModule.h"
#include "base/UUID.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/library/ServerLibrary.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "tests/support/os/SyntheticMedia.h"

namespace orvan {
namespace {

using nlohmann::json;

json stricterService(bool uploadAuthorization) {
    json faults = json::object();
    for (const char* route : {"GET /api/v1/capture-activity", "GET /api/v1/meeting-settings"})
        faults[route] = json::array({{{"status", 404}, {"code", "not_found"}, {"times", 1000}}});
    json keys = {"user_id", "identity", "workspace_id", "workspace_kind", "ios_access", "valid_until"};
    if (uploadAuthorization) keys.push_back("native_authorization");
    return {{"name", "stricter recordings service"}, {"faults", faults}, {"account_keys", keys}};
}

struct RecordingImportEndToEndTest : testing::LocalBackendAppFixture {
    explicit RecordingImportEndToEndTest(json script = stricterService(true))
        : LocalBackendAppFixture(std::move(script)) {}

    RecordingsModel& controller() { return app->recordings().controller(); }

    // Signs in and imports nine seconds of tone from a FLAC file: eighteen parts once decoded.
    UUID signInAndImport() {
        launchWithRecordings();
        networkPath.report(true, false);
        EXPECT_TRUE(signInThroughBrowser());
        EXPECT_TRUE(driveFor([&] { return !controller().hasValidGrant(); }));
        testing::SyntheticMedia media;
        media.video = false;
        media.sound = testing::SyntheticMedia::Sound::flac;
        media.sampleRate = 16000;
        media.channels = 1;
        media.seconds = 9.0;
        const std::filesystem::path file = root.path() / "Standup.flac";
        testing::writeSyntheticMedia(file, media);
        auto import = spawn(loop, controller().importAudio(file, std::nullopt, std::nullopt));
        EXPECT_TRUE(driveFor([&] { return !import.isDone(); }));
        const RecordingsModel::ImportOutcome outcome = import.wait();
        EXPECT_TRUE(outcome.imported) << outcome.notice.value_or("");
        EXPECT_EQ(controller().recordings().get().size(), 1u);
        return controller().recordings().get().at(0).id;
    }

    std::optional<UUID> serverIDOf(const UUID& id) {
        for (const RecordingManifest& m : controller().recordings().get())
            if (m.id == id) return m.serverRecordingID;
        return std::nullopt;
    }
    // The service's record of the recording made for this computer's recording `id`, null while there is none.
    json serviceRecord(const UUID& id) {
        const std::optional<UUID> server = serverIDOf(id);
        return server ? local.recordingsRecord()["recordings"].value(server->lowercase(), json()) : json();
    }
    // Whether a recording page shows a title starting with `title`.
    static bool pageShows(const std::string& title) {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->objectName() != "recordingPage") continue;
            if (auto* menu = widget->findChild<QAbstractButton*>("pageTitle"))
                if (menu->text().toStdString().starts_with(title)) return true;
        }
        return false;
    }
};

struct WithoutUploadAuthorization : RecordingImportEndToEndTest {
    WithoutUploadAuthorization() : RecordingImportEndToEndTest(stricterService(false)) {}
};

// A service that loses the recording after its fifth part, as one restored from an older backup would.
struct LostOnTheService : RecordingImportEndToEndTest {
    LostOnTheService()
        : RecordingImportEndToEndTest({{"name", "lost recording"}, {"lose_recording", {{"after_ranges", 5}}}}) {}
};

TEST_F(RecordingImportEndToEndTest, AnImportIsSentOnceAndALinkByTheServicesIdOpensIt) {
    const UUID id = signInAndImport();
    EXPECT_TRUE(driveFor([&] {
        const json record = serviceRecord(id);
        return record.is_null() || !record.value("sealed", false);
    })) << "notice: "
        << controller().notice().get().value_or("none");
    const json record = serviceRecord(id);
    ASSERT_FALSE(record.is_null());
    EXPECT_EQ(record["ranges"].size(), 18u);
    EXPECT_EQ(record["repeated_puts"], 0);

    // The link "Copy link" writes names the service's id: it opens the recording kept here.
    app->links().open({"orvan://recording/" + serverIDOf(id)->lowercase()});
    EXPECT_TRUE(driveFor([&] { return !pageShows("Standup"); }));
}

TEST_F(WithoutUploadAuthorization, NothingIsSentAndThePersonIsToldWhy) {
    const UUID id = signInAndImport();
    const std::string why =
        "The recordings service doesn't allow uploads from this computer for this account yet. The audio stays on "
        "this computer.";
    EXPECT_TRUE(driveFor([&] { return controller().notice().get() != why; }));
    // The recording's delivery step says it too, for as long as it holds.
    const auto line = controller().audioDeliveryLine(controller().recordings().get().at(0));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, "Not sent \u00b7 the service allows no uploads from this computer");
    // "Retry upload" says it again and sends nothing.
    controller().setNotice(std::nullopt);
    auto retry = spawn(loop, controller().sendAudio(id));
    EXPECT_TRUE(driveFor([&] { return !retry.isDone(); }));
    EXPECT_EQ(controller().notice().get(), why);
    EXPECT_EQ(serverIDOf(id), std::nullopt);
    EXPECT_EQ(local.recordingsRecord()["recordings"].size(), 1u);  // the account's earlier recording alone
}

TEST_F(LostOnTheService, TheRecordingSentAgainIsOneRowBoundToTheServicesNewRecording) {
    const UUID id = signInAndImport();
    ASSERT_TRUE(driveFor([&] { return !serverIDOf(id); }));
    const UUID first = *serverIDOf(id);
    // The sixth part finds the recording gone: the upload stops.
    EXPECT_TRUE(driveFor([&] {
        const auto& states = controller().uploadStates().get();
        const auto state = states.find(id);
        return state == states.end() || state->second.kind != UploadQueue::State::Kind::failed;
    }));
    EXPECT_EQ(local.serviceRecordingFor(id.uppercase()), std::nullopt);

    // "Retry upload": the service takes the recording again, under a new id, and all its audio.
    auto retry = spawn(loop, controller().sendAudio(id));
    EXPECT_TRUE(driveFor([&] { return !retry.isDone(); }));
    std::optional<UUID> again;
    EXPECT_TRUE(driveFor([&] {
        const std::optional<std::string> made = local.serviceRecordingFor(id.uppercase());
        if (made) again = UUID::parse(*made);
        return !made || !local.recordingsRecord()["recordings"][*made].value("sealed", false);
    })) << "notice: "
        << controller().notice().get().value_or("none");
    ASSERT_TRUE(again);
    EXPECT_NE(*again, first);
    EXPECT_EQ(local.recordingsRecord()["recordings"][again->lowercase()]["ranges"].size(), 18u);

    // The recording here names the new one, and the list, read again, shows it once.
    EXPECT_TRUE(driveFor([&] { return serverIDOf(id) != again; }));
    const auto list = controller().library().get();
    ASSERT_NE(list, nullptr);
    auto refresh = spawn(loop, list->refresh(std::nullopt, false));
    EXPECT_TRUE(driveFor([&] { return !refresh.isDone(); }));
    ASSERT_TRUE(std::any_of(list->recordings().begin(), list->recordings().end(),
                            [&](const ServerRecording& row) { return row.id == *again; }));
    std::vector<std::string> rows;
    for (const MeetingLibraryEntry& entry : controller().libraryEntries())
        rows.push_back(entry.title + (entry.localID ? " here" : " on the account"));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"Standup here", "Weekly product sync on the account"}));
}

}  // namespace
}  // namespace orvan
