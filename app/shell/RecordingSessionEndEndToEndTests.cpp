// A meeting captured live through the app's own wiring against the local backend fixture while the service
// ends the session: the capture stops and says why, its audio stays on this computer, and after the next sign-in
// it is delivered, with one state for its upload.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/recordings/RecordingsModule.h"
#include "app/windows/AppWindows.h"
#include "base/UUID.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/live/LiveDelivery.h"
#include "recordings/meeting/MeetingView.h"
#include "recordings/screens/RecordingsHomeModel.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "tests/support/app/MicrophoneTone.h"
#include "ui/design/WrappedText.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"

namespace orvan {
namespace {

using nlohmann::json;

using testing::MicrophoneTone;

struct RecordingSessionEndEndToEndTest : testing::LocalBackendAppFixture {
    RecordingSessionEndEndToEndTest() : LocalBackendAppFixture(json{{"name", "session ended"}}) {}

    RecordingsModel& controller() { return app->recordings().controller(); }
    std::string describe(const UUID& id) {
        const RecordingManifest* m = manifest(id);
        if (!m) return "gone";
        std::string out =
            "capture " + std::to_string(int(m->capture)) + " processing " + std::to_string(int(m->processing)) +
            " live " + std::to_string(m->liveCapture.value_or(false)) + " error " + m->liveError.value_or("-") +
            " ranges " + std::to_string(m->ranges.size()) + " durable " + std::to_string(m->durableRangeIDs.size()) +
            " server " + (m->serverRecordingID ? m->serverRecordingID->lowercase() : "-") + " holds " +
            std::to_string(controller().liveHolds()->contains(id)) + " notice " +
            controller().notice().get().value_or("-");
        for (const MeetingLibraryEntry& e : controller().libraryEntries())
            if (e.localID == id) out += " state " + std::string(toString(e.state));
        out += " record " + local.recordingsRecord().dump().substr(0, 600);
        return out;
    }
    // The text of the sign-in window's hero, when the main window shows it.
    std::string gateBody() {
        WindowRegistry& registry = app->windows().registry();
        if (registry.roster().entries().empty()) return "";
        QWidget* window = registry.window(registry.roster().entries().front().id);
        QWidget* gate = window != nullptr ? window->findChild<QWidget*>("signInGate") : nullptr;
        auto* body = gate != nullptr ? gate->findChild<ui::WrappedText*>("body") : nullptr;
        return body != nullptr ? body->text().toStdString() : "";
    }
    // Starts a live "Standup" from the microphone (a tone plays into it) and records until `enough` holds of it;
    // none when it did not start or get that far.
    std::optional<UUID> recordLive(const std::function<bool(const RecordingManifest&)>& enough) {
        auto started = spawn(loop, controller().startRecording("Standup", {SourceKind::microphone}, false, false,
                                                               std::nullopt, std::nullopt));
        if (!driveFor([&] { return !started.isDone(); })) return std::nullopt;
        const std::optional<UUID> id = controller().activeID().get();
        if (!id) {
            ADD_FAILURE() << controller().notice().get().value_or("no notice");
            return std::nullopt;
        }
        const bool far = driveFor([&] {
            const RecordingManifest* m = manifest(*id);
            return !m || !enough(*m);
        });
        if (!far) ADD_FAILURE() << describe(*id) << ", "
                                << (controller().telemetry().get() ? controller().telemetry().get()->seconds : -1.0)
                                << " s";
        return far ? id : std::nullopt;
    }
    const RecordingManifest* manifest(const UUID& id) {
        for (const RecordingManifest& m : controller().recordings().get())
            if (m.id == id) return &m;
        return nullptr;
    }
};

TEST_F(RecordingSessionEndEndToEndTest, ACaptureCutByTheServiceSaysSoAndIsDeliveredAfterTheNextSignIn) {
    launchWithRecordings();
    networkPath.report(true, false);
    ASSERT_TRUE(signInThroughBrowser());
    ASSERT_TRUE(driveFor([&] { return !controller().hasValidGrant() || !controller().liveAvailable().get(); }));

    MicrophoneTone tone(*audio);
    const std::optional<UUID> started = recordLive([](const RecordingManifest& m) { return m.ranges.size() >= 6; });
    ASSERT_TRUE(started);
    const UUID id = *started;

    // The service ends the session: the capture stops and says why.
    local.endSessions();
    ASSERT_TRUE(driveFor([&] { return controller().activeID().get().has_value(); }));
    const std::string why = MeetingView::stopTexts().at("access_revoked");
    EXPECT_TRUE(driveFor([&] { return controller().notice().get() != why; }))
        << controller().notice().get().value_or("no notice");
    // The home list, empty now, says it too.
    EXPECT_EQ(RecordingsHome::accessEndedNotice(controller()), why);
    ASSERT_TRUE(controller().stops()->contains(id));
    EXPECT_EQ(controller().stops()->at(id).key, "recorder.stop.signed_out");

    // Signed out (where the account has not noticed yet, the person signs out), the sign-in window says that the
    // recording's audio waits for the sign-in.
    if (app->account().account()->phase() == AccountPhase::signedIn) {
        auto out = spawn(loop, app->account().account()->signOut());
        ASSERT_TRUE(driveFor([&] { return !out.isDone(); }));
    }
    const std::string waits(RecordingsNotice::cutShortBySignOut);
    EXPECT_TRUE(driveFor([&] { return gateBody().find(waits) == std::string::npos; })) << gateBody();

    // The person signs in again: the audio is delivered, and the sign-in window's word is gone.
    ASSERT_TRUE(signInThroughBrowser());
    EXPECT_TRUE(driveFor([&] { return app->recordings().signInNote().has_value(); }));
    ASSERT_TRUE(driveFor([&] { return manifest(id) == nullptr; }));
    EXPECT_TRUE(driveFor([&] {
        const RecordingManifest* m = manifest(id);
        return !m || audioWaitsOnThisMac(*m);
    })) << describe(id);
    const RecordingManifest* m = manifest(id);
    ASSERT_NE(m, nullptr);
    EXPECT_GE(m->ranges.size(), 6u);
    // Delivered, it waits for nothing: no step still says "Waiting for a connection".
    EXPECT_TRUE(controller().liveDelivery()->waitingForNetwork().get().empty());
    EXPECT_TRUE(controller().liveDelivery()->waitingForLive().get().empty());
    EXPECT_EQ(controller().localStatus(*m).deliveryJob->phase, JobPhase::finished);
}

// Another device deletes the meeting on the service while it streams here: the capture stops and says so, and the
// recording ends as one the service lost while this computer was off. Its delivery step says the service no longer
// has it (and again after a restart), and Retry upload (the stop card's before a restart, the recording's own
// after one) makes it again on the service, a new recording there with all its audio.
TEST_F(RecordingSessionEndEndToEndTest, ARecordingDeletedOnTheServiceWhileItStreamsIsMadeAgainByRetryUpload) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "retried after a restart" : "retried from the stop card");
        launchWithRecordings();
        networkPath.report(true, false);
        if (app->account().account()->phase() != AccountPhase::signedIn) ASSERT_TRUE(signInThroughBrowser());
        ASSERT_TRUE(driveFor([&] { return !controller().hasValidGrant() || !controller().liveAvailable().get(); }));

        MicrophoneTone tone(*audio);
        const std::optional<UUID> started =
            recordLive([](const RecordingManifest& m) { return m.durableRangeIDs.size() >= 2; });
        ASSERT_TRUE(started);
        const UUID id = *started;
        const UUID first = *manifest(id)->serverRecordingID;

        // Deleted from another device of the person, as its library does.
        httplib::Client client("127.0.0.1", local.port());
        const std::string device = local.signInDevice("dev-2");
        auto deleted = client.Delete("/api/v1/recordings/" + first.lowercase(), {{"Authorization", "Bearer " + device}});
        ASSERT_TRUE(deleted && deleted->status == 200);

        // The meeting goes on until the lane learns it: then the capture stops and says why.
        ASSERT_TRUE(driveFor([&] { return controller().activeID().get().has_value(); })) << describe(id);
        ASSERT_TRUE(controller().stops()->contains(id));
        EXPECT_EQ(controller().stops()->at(id).key, "recorder.stop.deleted_elsewhere");
        const auto saysGone = [&] {
            const RecordingManifest* m = manifest(id);
            if (!m) return false;
            const auto job = controller().localStatus(*m).deliveryJob;
            return job && job->code == std::string(RecordingsNotice::goneFromService);
        };
        EXPECT_TRUE(driveFor([&] { return !saysGone(); })) << describe(id);
        EXPECT_FALSE(manifest(id)->liveError);
        const std::size_t ranges = manifest(id)->ranges.size();

        if (restart) {
            app->windDown();
            app.reset();
            loop.runUntilIdle();
            launchWithRecordings();
            networkPath.report(true, false);
            ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
            EXPECT_TRUE(driveFor([&] { return !saysGone(); })) << describe(id);
            auto retry = spawn(loop, controller().sendAudio(id));
            ASSERT_TRUE(driveFor([&] { return !retry.isDone(); }));
        } else {
            // The recording's page shows the stop with its Retry upload, which sends this recording.
            WindowRegistry& registry = app->windows().registry();
            QWidget* window = registry.window(registry.roster().entries().front().id)->window();
            window->show();
            settle();
            std::shared_ptr<WindowScene> scene = registry.openScenes().front();
            scene->navigation().open(MainNavigation::Page::recordingPage(id, MainNavigation::RecordingTab::transcript));
            QAbstractButton* retry = nullptr;
            ASSERT_TRUE(driveFor([&] {
                QApplication::processEvents();
                for (auto* button : window->findChildren<QAbstractButton*>("stopButton:Retry upload"))
                    if (button->isVisibleTo(window)) retry = button;
                return retry == nullptr;
            }));
            retry->click();
            EXPECT_FALSE(scene->navigation().overlay().has_value());
        }

        // Made again: a new recording on the service with every range, sealed; the step says so no more.
        ASSERT_TRUE(driveFor([&] {
            const RecordingManifest* m = manifest(id);
            if (!m || !m->serverRecordingID || *m->serverRecordingID == first) return true;
            const json record = local.recordingsRecord()["recordings"].value(m->serverRecordingID->lowercase(), json());
            return record.is_null() || !record.value("sealed", false);
        })) << describe(id);
        const RecordingManifest* m = manifest(id);
        const json record = local.recordingsRecord()["recordings"][m->serverRecordingID->lowercase()];
        EXPECT_EQ(record["ranges"].size(), ranges);
        EXPECT_TRUE(driveFor([&] { return saysGone() || controller().goneFromService(*manifest(id)); }))
            << describe(id);
        EXPECT_TRUE(driveFor([&] { return controller().stops()->contains(id); }));  // the page's stop card goes

        auto out = spawn(loop, app->account().account()->signOut());
        ASSERT_TRUE(driveFor([&] { return !out.isDone(); }));
        app->windDown();
        app.reset();
        loop.runUntilIdle();
    }
}

}  // namespace
}  // namespace orvan
