// A meeting captured live through the app's own wiring against the local backend fixture while the service
// ends the session: the capture stops and says why, its audio stays on this computer, and after the next sign-in
// it is delivered, with one state for its upload. The session ended at each point a person meets it, then a sign-in
// from the new-recording sheet, the recorder or the sign-in window: the new access is the recordings' at once.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <chrono>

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
    // Signed in, with the service's grant and live text confirmed.
    bool signedInWithAccess() {
        launchWithRecordings();
        networkPath.report(true, false);
        if (!signInThroughBrowser()) return false;
        return driveFor([&] { return !controller().hasValidGrant() || !controller().liveAvailable().get(); });
    }
    // A live capture of a few seconds, started as the sheet starts one; its id, none when it did not start.
    std::optional<UUID> startCapture(const std::string& title) {
        auto started = spawn(loop, controller().startRecording(title, {SourceKind::microphone}, false, false,
                                                               std::nullopt, std::nullopt));
        driveFor([&] { return !started.isDone(); });
        return controller().activeID().get();
    }
    std::optional<UUID> recordFor(const std::string& title, std::size_t ranges) {
        const std::optional<UUID> id = startCapture(title);
        if (!id) return std::nullopt;
        driveFor([&] {
            const RecordingManifest* m = manifest(*id);
            return m && m->ranges.size() < ranges && controller().activeID().get() == id;
        });
        return id;
    }
    // Waits until the service counts no meeting as captured (a live recording it has not finished taking in) and a
    // start may record; false when it still does after a minute.
    bool serviceLetsRecord() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < giveUp) {
            auto refreshed = spawn(loop, controller().refreshCaptureActivity());
            driveFor([&] { return !refreshed.isDone(); });
            const auto& activity = controller().captureActivity().get();
            if (activity && activity->canRecord) return true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            driveFor([&] { return std::chrono::steady_clock::now() < until; });
        }
        return false;
    }
    // The default place's window, showing its scene.
    QWidget* defaultWindow() {
        WindowRegistry& registry = app->windows().registry();
        std::shared_ptr<WindowScene> scene = registry.scene(std::nullopt);
        return scene ? registry.window(scene->id()) : nullptr;
    }
    // The person brings the window to the front and presses Record (Ctrl+Shift+R) where the focus is.
    static void pressRecordIn(QWidget* window) {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::processEvents();
    }
    // The title field of the new-recording sheet the window shows, when it shows one (a sheet closed a moment ago
    // may still wait to be deleted).
    static QLineEdit* shownTitle(QWidget* window) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QLineEdit* field : window->findChildren<QLineEdit*>("titleField"))
            if (field->isVisible()) return field;
        return nullptr;
    }
    // The new-recording sheet's "Sign in again", when it shows one.
    QAbstractButton* sheetSignIn() {
        QApplication::processEvents();
        QWidget* window = defaultWindow();
        return window != nullptr ? window->findChild<QAbstractButton*>("signInAgain") : nullptr;
    }
};

// Where the session ends, as a person meets it, and where they sign in again.
struct AccessAgainCase {
    const char* name;
    enum class End { sheetOpen, startInFlight, whileCapturing, afterSignInWindow } end;
    enum class SignIn { sheet, recorder, signInWindow } signIn;
};

struct RecordingAccessAgainEndToEndTest : RecordingSessionEndEndToEndTest,
                                          ::testing::WithParamInterface<AccessAgainCase> {};

TEST_P(RecordingAccessAgainEndToEndTest, TheNewSignInsAccessIsTheRecordingsAtOnce) {
    using End = AccessAgainCase::End;
    using SignIn = AccessAgainCase::SignIn;
    const AccessAgainCase c = GetParam();
    ASSERT_TRUE(signedInWithAccess());
    MicrophoneTone tone(*audio);
    // A recording kept on this computer, listed before the session ends and after the sign-in again.
    const std::optional<UUID> kept = recordFor("Kept", 2);
    ASSERT_TRUE(kept) << controller().notice().get().value_or("no notice");
    auto finished = spawn(loop, controller().finishRecording());
    ASSERT_TRUE(driveFor([&] { return !finished.isDone(); }));
    ASSERT_NE(manifest(*kept), nullptr);
    // Delivered whole, so that the service no longer counts it as a meeting being captured.
    ASSERT_TRUE(serviceLetsRecord()) << describe(*kept);
    const std::string oldToken = controller().token().value_or("");

    std::optional<UUID> cut;
    switch (c.end) {
        case End::sheetOpen: {
            // The sheet is open when the session ends; its start is refused, and it offers the sign-in.
            std::shared_ptr<WindowScene> scene = app->windows().registry().scene(std::nullopt);
            scene->navigation().present(MainNavigation::Overlay::newRecording(false));
            QApplication::processEvents();  // shown, as it is at once
            local.endSessions();
            EXPECT_FALSE(startCapture("Refused"));
            break;
        }
        case End::startInFlight: {
            auto started = spawn(loop, controller().startRecording("In flight", {SourceKind::microphone}, false, false,
                                                                   std::nullopt, std::nullopt));
            local.endSessions();
            ASSERT_TRUE(driveFor([&] { return !started.isDone(); }));
            if (const std::optional<UUID> id = controller().activeID().get()) {
                auto done = spawn(loop, controller().finishRecording());
                ASSERT_TRUE(driveFor([&] { return !done.isDone(); }));
            }
            break;
        }
        case End::whileCapturing:
            cut = recordFor("Cut", 2);
            ASSERT_TRUE(cut);
            local.endSessions();
            ASSERT_TRUE(driveFor([&] { return controller().activeID().get().has_value(); }));
            break;
        case End::afterSignInWindow: {
            local.endSessions();
            // The account hears of it (here at once) and the windows ask to sign in.
            auto confirm =
                spawn(loop, app->account().account()->confirmSessionEnd(PlatformTokenBroker::EndReason::revoked));
            ASSERT_TRUE(driveFor([&] { return !confirm.isDone(); }));
            ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedOut);
            break;
        }
    }
    // Whatever the recordings heard of the end by now, the person signs in again where they are.
    const std::size_t pages = opened.size();
    switch (c.signIn) {
        case SignIn::sheet: {
            // The sheet as the person opens it again (Record), when it is not open yet.
            std::shared_ptr<WindowScene> scene = app->windows().registry().scene(std::nullopt);
            if (scene->navigation().overlay() != MainNavigation::Overlay::newRecording(false)) {
                scene->navigation().present(MainNavigation::Overlay::newRecording(false));
                QApplication::processEvents();
            }
            QAbstractButton* button = nullptr;
            ASSERT_TRUE(driveFor([&] { return (button = sheetSignIn()) == nullptr; }))
                << "the sheet offers no sign-in: " << controller().notice().get().value_or("no notice");
            button->click();
            break;
        }
        case SignIn::recorder:
            ASSERT_TRUE(cut);
            controller().performRecorderAction(*cut, "sign_in_again");
            break;
        case SignIn::signInWindow: app->account().views().beginSignIn(false); break;
    }
    ASSERT_TRUE(driveFor([&] { return opened.size() == pages; })) << "no sign-in page opened";
    ASSERT_TRUE(finishSignInInBrowser());

    // The new access is the recordings': the grant is the new token's, the notice is gone, the kept recording is
    // listed, and a start records.
    EXPECT_TRUE(driveFor([&] {
        return !controller().hasValidGrant() || controller().token() == oldToken || manifest(*kept) == nullptr ||
               controller().notice().get().has_value();
    })) << describe(*kept);
    EXPECT_FALSE(sheetSignIn() != nullptr && sheetSignIn()->isVisible()) << "the sheet still asks to sign in";
    // A capture cut by the end is delivered now, so that the service no longer counts it as a meeting captured.
    EXPECT_TRUE(serviceLetsRecord()) << (cut ? describe(*cut) : describe(*kept));
    EXPECT_EQ(RecordingsHome::accessEndedNotice(controller()), std::nullopt);
    const std::optional<UUID> next = startCapture("After");
    EXPECT_TRUE(next) << controller().notice().get().value_or("no notice") << ", offer "
                      << (controller().offerRecordOffline().get()
                              ? int(controller().offerRecordOffline().get()->reason.kind)
                              : -1);
    if (next) {
        auto done = spawn(loop, controller().finishRecording());
        EXPECT_TRUE(driveFor([&] { return !done.isDone(); }));
    }
}

// Record opens the sheet with the focus in its title, and it stays there as the sheet learns that access ended (and
// offers the sign-in) and as a start is refused: a title typed at once goes there, and Return starts rather than
// the sheet's "Sign in again" taking the keys.
TEST_F(RecordingSessionEndEndToEndTest, TheSheetOpenedAfterTheSessionEndedKeepsTheFocusInItsTitle) {
    ASSERT_TRUE(signedInWithAccess());
    QWidget* window = defaultWindow();
    ASSERT_NE(window, nullptr);
    pressRecordIn(window);
    const auto focusName = [] {
        QApplication::processEvents();
        return QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName().toStdString()
                                                      : std::string("none");
    };
    ASSERT_EQ(focusName(), "titleField");
    QTest::keyClicks(QApplication::focusWidget(), "Board");
    // The recordings hear that the session ended (a request of theirs is refused) while the sheet shows, before the
    // account does: the sheet says so and offers the sign-in.
    auto refused = spawn(loop, controller().endAccess(false));
    EXPECT_TRUE(driveFor([&] { return !refused.isDone(); }));
    EXPECT_TRUE(driveFor([&] { return sheetSignIn() == nullptr; })) << "the sheet offers no sign-in";
    EXPECT_EQ(focusName(), "titleField");
    QTest::keyClicks(QApplication::focusWidget(), " review");
    auto* title = window->findChild<QLineEdit*>("titleField");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Board review");

    // Return starts; the start is refused, and the focus is still the title's.
    const std::size_t pages = opened.size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(driveFor([&] { return controller().startingRecording().get(); }));
    EXPECT_EQ(controller().notice().get(), std::string(RecordingsNotice::checkAccount));
    EXPECT_NE(sheetSignIn(), nullptr) << "the refusal offers no sign-in";
    EXPECT_EQ(focusName(), "titleField");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    loop.runUntilIdle();
    QApplication::processEvents();
    EXPECT_NE(app->account().account()->phase(), AccountPhase::signingIn) << "Return started a sign-in";
    EXPECT_EQ(opened.size(), pages);
}

// A sign-in again from the sheet, finished or cancelled in the browser: the windows show the sign-in screen for the
// round trip, and the sheet then comes back as the person left it, their title in it and the focus there.
TEST_F(RecordingSessionEndEndToEndTest, TheSheetComesBackAsItWasLeftAfterASignInAgainFromIt) {
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "the sign-in finished" : "the sign-in cancelled");
        if (app == nullptr) {
            ASSERT_TRUE(signedInWithAccess());
        } else {
            // Signed in again after the first round: the sheet is closed and the service's session is new.
            app->windows().registry().scene(std::nullopt)->navigation().setOverlay(std::nullopt);
            ASSERT_TRUE(driveFor([&] { return !controller().hasValidGrant(); }));
        }
        QWidget* window = defaultWindow();
        ASSERT_NE(window, nullptr);
        pressRecordIn(window);
        QLineEdit* title = shownTitle(window);
        ASSERT_NE(title, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), title);
        QTest::keyClicks(title, "Board review");

        // The recordings hear that the session ended (before the account does, which would show the sign-in
        // screen on its own); Return is refused for want of access, and the sheet offers the sign-in.
        auto refused = spawn(loop, controller().endAccess(false));
        ASSERT_TRUE(driveFor([&] { return !refused.isDone(); }));
        QTest::keyClick(title, Qt::Key_Return);
        QAbstractButton* button = nullptr;
        ASSERT_TRUE(driveFor([&] { return (button = sheetSignIn()) == nullptr; }))
            << "the sheet offers no sign-in: " << controller().notice().get().value_or("no notice");
        const std::size_t pages = opened.size();
        button->click();
        ASSERT_TRUE(driveFor([&] { return opened.size() == pages; }))
            << "no sign-in page opened, phase " << int(app->account().account()->phase());
        if (finished) {
            ASSERT_TRUE(finishSignInInBrowser()) << "phase " << int(app->account().account()->phase()) << " failure "
                                                 << app->account().account()->failure().has_value() << " ended "
                                                 << app->account().account()->ended().has_value();
        } else {
            app->account().account()->cancelSignIn();
            ASSERT_TRUE(driveFor([&] { return app->account().account()->phase() == AccountPhase::signingIn; }));
            settle();
        }
        ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);

        title = shownTitle(window);
        ASSERT_NE(title, nullptr) << "the sheet did not come back";
        EXPECT_EQ(title->text(), "Board review");
        EXPECT_EQ(QApplication::focusWidget(), title);
        if (!finished) break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, RecordingAccessAgainEndToEndTest,
    ::testing::Values(AccessAgainCase{"SheetOpenSignInFromTheSheet", AccessAgainCase::End::sheetOpen,
                                      AccessAgainCase::SignIn::sheet},
                      AccessAgainCase{"StartInFlightSignInFromTheSheet", AccessAgainCase::End::startInFlight,
                                      AccessAgainCase::SignIn::sheet},
                      AccessAgainCase{"WhileCapturingSignInFromTheRecorder", AccessAgainCase::End::whileCapturing,
                                      AccessAgainCase::SignIn::recorder},
                      AccessAgainCase{"AfterTheSignInWindowSignInThere", AccessAgainCase::End::afterSignInWindow,
                                      AccessAgainCase::SignIn::signInWindow}),
    [](const ::testing::TestParamInfo<AccessAgainCase>& info) { return std::string(info.param.name); });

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
