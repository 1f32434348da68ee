// A meeting captured live through the app's own wiring against the local backend fixture while the service
// ends the session: the capture stops and says why, its audio stays on this computer, and after the next sign-in
// it is delivered, with one state for its upload.

#include <gtest/gtest.h>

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
#include "windows/scene/WindowRegistry.h"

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
    auto started = spawn(loop, controller().startRecording("Standup", {SourceKind::microphone}, false, false,
                                                           std::nullopt, std::nullopt));
    ASSERT_TRUE(driveFor([&] { return !started.isDone(); }));
    ASSERT_TRUE(controller().activeID().get()) << controller().notice().get().value_or("no notice");
    const UUID id = *controller().activeID().get();
    ASSERT_TRUE(driveFor([&] {
        const RecordingManifest* m = manifest(id);
        return !m || m->ranges.size() < 6;
    })) << (manifest(id) ? manifest(id)->ranges.size() : 999)
        << " ranges, " << (controller().telemetry().get() ? controller().telemetry().get()->seconds : -1.0) << " s";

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

}  // namespace
}  // namespace orvan
