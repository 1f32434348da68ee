// The Activity section through the app's own wiring against the local backend fixture: once the person signs
// in, a job the account runs on the service is listed and counted in the tray; the window's Activity page shows
// it, its Stop asks in that window, and the confirmed stop cancels it on the service, whose "job.changed"
// takes the row away. A sign-out empties the list.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "account/session/OrvanAccount.h"
#include "app/activity/ActivityModule.h"
#include "app/recordings/RecordingsModule.h"
#include "app/tray/TrayItem.h"
#include "app/windows/AppWindows.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/controller/testdata/RecordingsModelStage.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "ui/design/Indicators.h"
#include "windows/activity/ActivityModel.h"
#include "windows/activity/ActivityTexts.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"

namespace orvan {
namespace {

using nlohmann::json;

struct ActivityEndToEndTest : testing::LocalBackendAppFixture {
    ActivityEndToEndTest() : LocalBackendAppFixture(json{{"name", "activity"}}) {}

    // A part of the window's Activity page (or its sheet), shown in its window.
    static QWidget* named(const QString& name) {
        QCoreApplication::processEvents();  // a section made in a shown window shows once Qt's events run
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == name && widget->isVisibleTo(widget->window()) && widget->window()->isVisible())
                return widget;
        return nullptr;
    }
};

TEST_F(ActivityEndToEndTest, AServiceJobIsListedCountedAndStoppedAfterAsking) {
    local.putActivityJob(
        {{"id", "j1"}, {"kind", "research"}, {"state", "running"}, {"subject", {{"title", "Market scan"}}}});
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    ActivityModel& model = app->activity().model();
    ASSERT_TRUE(driveFor([&] { return !model.serverJobs().contains("j1"); }));
    EXPECT_EQ(model.runningCount(), 1);
    EXPECT_TRUE(app->tray().icon()->toolTip().contains("1 running")) << app->tray().icon()->toolTip().toStdString();

    // The Activity command shows the page in the default window.
    app->windows().showActivity();
    ASSERT_TRUE(driveFor([&] { return named("row:server:j1") == nullptr; }));
    auto* stop = named("row:server:j1")->findChild<QAbstractButton*>("stop");
    ASSERT_NE(stop, nullptr);
    stop->click();
    ASSERT_TRUE(driveFor([&] { return named("stopConfirmation") == nullptr; }));
    named("stopConfirmation")->findChild<QAbstractButton*>("confirmStop")->click();

    // The service cancels the job and says so; the count goes. The row goes with the event, unless the reload
    // that follows the cancel is read after the event: the service still lists the cancelled job, and a listed
    // job keeps its row, now in its ended state.
    ASSERT_TRUE(driveFor([&] {
        auto job = model.serverJobs().find("j1");
        return job != model.serverJobs().end() && !ActivityModel::isTerminalState(job->second.job.state);
    }));
    EXPECT_EQ(local.activityJob("j1")->at("state"), "cancelled");
    EXPECT_EQ(model.runningCount(), 0);

    // A job the service starts later arrives by its event; a folder question this computer runs is this
    // computer's work, and counts for quitting and signing out.
    local.putActivityJob({{"id", "j2"}, {"kind", "transcription"}, {"state", "running"}});
    ASSERT_TRUE(driveFor([&] { return named("row:server:j2") == nullptr; }));
    const std::string device = *app->account().account()->session()->deviceID;
    local.putActivityJob({{"id", "q1"}, {"kind", "local_run"}, {"state", "running"}, {"device_id", device}});
    ASSERT_TRUE(driveFor([&] { return named("row:server:q1") == nullptr; }));
    EXPECT_NE(named("macCard")->findChild<QWidget*>("row:server:q1"), nullptr);
    EXPECT_EQ(app->activity().localRunning(), 1);
    auto signedOut = spawn(loop, app->account().account()->signOut());
    ASSERT_TRUE(driveFor([&] { return !signedOut.isDone(); }));
    EXPECT_TRUE(model.serverJobs().empty());
    EXPECT_EQ(model.runningCount(), 0);
}

// An import runs on this computer with no change of the recordings list while its bar moves: the Activity page
// follows the import itself, at once (not at the next two-second tick), its bar where the import's is, its Stop
// there until the import's last step, and the row says so then; the tray counts it while it runs.
TEST_F(ActivityEndToEndTest, AnImportIsFollowedOnTheActivityPageWithItsOwnProgress) {
    launchWithRecordings();
    ASSERT_TRUE(signInThroughBrowser());
    app->windows().showActivity();
    ASSERT_TRUE(driveFor([&] { return named("emptyState") == nullptr; }));  // "Nothing is running"
    const UUID id = UUID::random();
    const QString row = QString::fromStdString("row:import:" + id.uppercase());
    testing::RecordingsModelStage stage(app->recordings().controller());
    // What the page shows once the loop has run what is waiting, no time passing.
    const auto shownNow = [&]() -> QWidget* {
        loop.runUntilIdle();
        return named(row);
    };
    const auto share = [&]() -> std::optional<double> {
        QWidget* shown = shownNow();
        auto* bar = shown ? shown->findChild<ui::ShareBar*>("progress") : nullptr;
        return bar ? std::optional(bar->share()) : std::nullopt;
    };
    for (const double fraction : {0.0, 0.4, 1.0}) {
        SCOPED_TRACE(fraction);
        stage.importing(RecordingsModel::ImportProgress{id, "Standup.wav", fraction, false});
        EXPECT_EQ(share(), fraction);
        ASSERT_NE(shownNow(), nullptr);
        EXPECT_TRUE(shownNow()->findChild<QAbstractButton*>("stop")->isVisibleTo(shownNow()));
        EXPECT_EQ(app->activity().runningActivities(), 1);
    }
    stage.importing(RecordingsModel::ImportProgress{id, "Standup.wav", 1.0, false, true});
    ASSERT_NE(shownNow(), nullptr);
    EXPECT_FALSE(shownNow()->findChild<QAbstractButton*>("stop")->isVisibleTo(shownNow()));
    EXPECT_EQ(shownNow()->findChild<QWidget*>("status")->accessibleName().toStdString(),
              ActivityTexts::importLastStep);
    stage.importing(std::nullopt);
    EXPECT_EQ(shownNow(), nullptr);
    EXPECT_EQ(app->activity().runningActivities(), 0);
}

}  // namespace
}  // namespace orvan
