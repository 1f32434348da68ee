// A recording reached through the app's own wiring against the local backend fixture: its app link opens its
// page in a main window (the service's id, and an id nobody knows; the meeting just recorded here, by the id the
// service gave it), the Shortcuts side reads its saved
// action results and finds the person's newest minutes among them once "Meeting minutes" has run, and a saved
// result's Share menu takes it where chat answers go.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "app/launcher/LauncherModule.h"
#include "app/links/AppLinks.h"
#include "app/recordings/RecordingsModule.h"
#include "app/windows/AppWindows.h"
#include "base/UUID.h"
#include "chat/window/PopoverRows.h"
#include "chat/window/SharePopover.h"
#include "launcher/actions/ShortcutsActions.h"
#include "os/share/ShareServices.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/library/ServerLibrary.h"
#include "tests/support/LocalBackendRecordings.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "tests/support/app/MicrophoneTone.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"

namespace orvan {
namespace {

using nlohmann::json;

struct RecordingLinkEndToEndTest : testing::LocalBackendAppFixture {
    explicit RecordingLinkEndToEndTest(json script = {{"name", "recording links"}})
        : LocalBackendAppFixture(std::move(script)) {}

    // Whether a recording page (pages being replaced may still be there) shows a title starting with `title`.
    bool pageShows(const std::string& title) {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->objectName() != "recordingPage") continue;
            if (auto* menu = widget->findChild<QAbstractButton*>("pageTitle"))
                if (menu->text().toStdString().starts_with(title)) return true;
        }
        return false;
    }

    // Runs "Meeting minutes" on the weekly sync through the fixture's own routes, to its end.
    void runMinutes(const std::string& token) {
        httplib::Client fixture("127.0.0.1", local.port());
        const httplib::Headers auth{{"Authorization", "Bearer " + token}};
        const std::string templ = UUID::nameBased(UUID::URL, "template-minutes").uppercase();
        const auto started =
            fixture.Post("/api/v1/recordings/" + std::string(testing::LocalBackendRecordings::kWeeklySyncID) +
                             "/actions/" + templ + "/run",
                         auth, json{{"operation_id", UUID::random().uppercase()}}.dump(), "application/json");
        ASSERT_TRUE(started && started->status / 100 == 2) << (started ? started->body : "no answer");
        const std::string run = json::parse(started->body)["id"];
        const auto followed = fixture.Get("/api/v1/assistant-runs/" + run + "/events", auth);
        ASSERT_TRUE(followed && followed->status == 200);
    }

    template <class T>
    T await(Task<T> task) {
        auto handle = spawn(loop, std::move(task));
        loop.driveWhile([&] { return !handle.isDone(); });
        return handle.wait();
    }
};

TEST_F(RecordingLinkEndToEndTest, ALinkOpensTheRecordingsPageInAMainWindowAndAnUnknownIdStillShowsAPage) {
    launchWithRecordings();
    ASSERT_TRUE(signInThroughBrowser());
    const UUID weekly = *UUID::parse(testing::LocalBackendRecordings::kWeeklySyncID);
    const auto onPage = [&](const UUID& id) {
        for (const auto& scene : app->windows().registry().openScenes())
            if (scene->navigation().section() == MainNavigation::Section::recordings &&
                scene->navigation().page() ==
                    MainNavigation::Page::recordingPage(id, MainNavigation::RecordingTab::transcript))
                return true;
        return false;
    };

    // The link as "Copy link" writes it: the service's id in lower case.
    app->links().open({"orvan://recording/" + weekly.lowercase()});
    ASSERT_TRUE(driveFor([&] { return !onPage(weekly); }));
    EXPECT_TRUE(driveFor([&] { return !pageShows("Weekly product sync"); }));

    // An id in no list still opens a page, under the plain name.
    const UUID unknown = UUID::nameBased(UUID::URL, "no-such-recording");
    app->links().open({"orvan://recording/" + unknown.uppercase()});
    ASSERT_TRUE(driveFor([&] { return !onPage(unknown); }));
    EXPECT_TRUE(driveFor([&] { return !pageShows("Recording"); }));
}

// Opened right after the meeting ended, the link by the service's id showed "This recording is no longer available
// to your account." for the recording just made. The service writes its ids in lower case; the app names them in
// upper case, and the service knows them either way.
TEST_F(RecordingLinkEndToEndTest, ALinkByTheServicesIdOpensTheMeetingJustRecordedHere) {
    launchWithRecordings();
    networkPath.report(true, false);
    ASSERT_TRUE(signInThroughBrowser());
    RecordingsModel& controller = app->recordings().controller();
    ASSERT_TRUE(driveFor([&] { return !controller.hasValidGrant() || !controller.liveAvailable().get(); }));
    testing::MicrophoneTone tone(*audio);
    auto started = spawn(loop, controller.startRecording("Design review", {SourceKind::microphone}, false, false,
                                                         std::nullopt, std::nullopt));
    ASSERT_TRUE(driveFor([&] { return !started.isDone(); }));
    ASSERT_TRUE(controller.activeID().get()) << controller.notice().get().value_or("no notice");
    const UUID id = *controller.activeID().get();
    const auto recording = [&]() -> const RecordingManifest* {
        for (const RecordingManifest& m : controller.recordings().get())
            if (m.id == id) return &m;
        return nullptr;
    };
    ASSERT_TRUE(driveFor([&] { return !recording() || recording()->ranges.size() < 2; }));
    ASSERT_TRUE(recording()->serverRecordingID);
    const UUID serverID = *recording()->serverRecordingID;
    auto finished = spawn(loop, controller.finishRecording());
    ASSERT_TRUE(driveFor([&] { return !finished.isDone(); }));

    app->links().open({"orvan://recording/" + serverID.lowercase()});
    EXPECT_TRUE(driveFor([&] { return !pageShows("Design review"); }));
    // Its transcript is read from the service by the id the service gave it: not "no longer available".
    const auto list = controller.library().get();
    ASSERT_NE(list, nullptr);
    auto read = spawn(loop, list->loadTranscript(serverID, false, std::nullopt));
    ASSERT_TRUE(driveFor([&] { return !read.isDone(); }));
    EXPECT_EQ(list->readerErrors().count(serverID), 0u) << list->readerErrors().at(serverID);
    EXPECT_TRUE(list->windows().contains(serverID));
    // And the audio reached the service the same way: every part of it, sealed.
    const json record = local.recordingsRecord()["recordings"][serverID.lowercase()];
    EXPECT_TRUE(driveFor([&] {
        return !local.recordingsRecord()["recordings"][serverID.lowercase()].value("sealed", false);
    })) << record.dump();
}

TEST_F(RecordingLinkEndToEndTest, TheUsersMinutesComeFromTheRecordingsSavedActionResults) {
    launchWithRecordings();
    ASSERT_TRUE(signInThroughBrowser());
    ShortcutsRecordings& scripts = app->recordings().scripts();
    ASSERT_TRUE(driveFor([&] { return !scripts.token() || !scripts.userID() || scripts.recordings().empty(); }));
    const std::string recording = testing::LocalBackendRecordings::kWeeklySyncID;

    // Nothing run yet: no results, no minutes.
    EXPECT_EQ(await(scripts.actionResults(recording, std::nullopt)), std::vector<json>{});
    EXPECT_EQ(scripts.minutesText({}, *scripts.userID()), std::nullopt);

    // "Meeting minutes" runs on the service and its run is followed to its end.
    runMinutes(*scripts.token());
    if (HasFatalFailure()) return;

    const std::vector<json> results = await(scripts.actionResults(recording, std::nullopt));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(scripts.minutesText(results, *scripts.userID()), "Minutes: the team agreed to ship on Friday.");
    // Another member's minutes are not the person's; a page after the last result is empty.
    EXPECT_EQ(scripts.minutesText(results, "someone-else"), std::nullopt);
    EXPECT_EQ(await(scripts.actionResults(recording, results[0]["id"].get<std::string>())), std::vector<json>{});
}

TEST_F(RecordingLinkEndToEndTest, AResultsShareMenuSendsItWhereChatAnswersGo) {
    SimulatedShareServices* destinations = nullptr;
    share = [&destinations] {
        auto services = std::make_unique<SimulatedShareServices>();
        services->services = {ShareDestination::mail};  // a program takes "mailto:"
        destinations = services.get();
        return services;
    };
    launchWithRecordings();
    ASSERT_TRUE(signInThroughBrowser());
    ShortcutsRecordings& scripts = app->recordings().scripts();
    ASSERT_TRUE(driveFor([&] { return !scripts.token() || scripts.recordings().empty(); }));
    runMinutes(*scripts.token());
    if (HasFatalFailure()) return;
    const std::string minutes = "Minutes: the team agreed to ship on Friday.";

    // The recording's Actions tab, its minutes shown with their footer.
    const UUID weekly = *UUID::parse(testing::LocalBackendRecordings::kWeeklySyncID);
    app->links().open({"orvan://recording/" + weekly.lowercase()});
    std::shared_ptr<WindowScene> scene;
    ASSERT_TRUE(driveFor([&] {
        for (const auto& open : app->windows().registry().openScenes())
            if (open->navigation().section() == MainNavigation::Section::recordings) scene = open;
        return !scene;
    }));
    scene->navigation().setPage(MainNavigation::Page::recordingPage(weekly, MainNavigation::RecordingTab::actions));
    QPushButton* shareButton = nullptr;
    ASSERT_TRUE(driveFor([&] {
        QApplication::processEvents();
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == "footerShare" && widget->isVisible())
                shareButton = qobject_cast<QPushButton*>(widget);
        return shareButton == nullptr;
    }));
    const auto shareItem = [&]() -> QAction* {
        if (shareButton->menu() == nullptr) return nullptr;
        for (QAction* action : shareButton->menu()->actions())
            if (action->text() == QString::fromUtf8("Share\u2026")) return action;
        return nullptr;
    };
    ASSERT_NE(shareItem(), nullptr) << "the Share menu has no Share\u2026";
    const auto openedPopover = [&]() -> SharePopover* {
        shareItem()->trigger();
        QApplication::processEvents();
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* popover = dynamic_cast<SharePopover*>(widget); popover && popover->isVisible()) return popover;
        return nullptr;
    };

    // The chats' share road: copy, and the mail draft this desktop offers; the text is the result's.
    SharePopover* popover = openedPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->findChild<QWidget*>("scope"), nullptr);  // no answer-or-chat switch for a result
    for (const char* row : {"Copy as Markdown", "Copy as plain text", "Mail"})
        EXPECT_NE(popover->row(row), nullptr) << row;
    const QPointer<SharePopover> mailed(popover);
    popover->row("Mail")->click();
    ASSERT_NE(destinations, nullptr);
    ASSERT_EQ(destinations->performed.size(), 1u);
    EXPECT_EQ(destinations->performed[0].first, ShareDestination::mail);
    EXPECT_EQ(destinations->performed[0].second, minutes);
    EXPECT_TRUE(driveFor([&] {
        QApplication::processEvents();
        return mailed && mailed->isVisible();  // the row closed it
    }));

    popover = openedPopover();
    ASSERT_NE(popover, nullptr);
    popover->row("Copy as Markdown")->click();
    EXPECT_EQ(app->launcher().clipboardText(), minutes);
}

}  // namespace
}  // namespace orvan
