// Links handed over by later starts, through the app's wiring: what a link's route brings forward is the window
// the app then asks the desktop to activate (with the proof handed over), and nothing that runs later brings
// another one back in front of it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <string>

#include "account/session/OrvanAccount.h"
#include "app/launcher/LauncherModule.h"
#include "app/settings/SettingsModule.h"
#include "app/shell/OrvanApp.h"
#include "app/windows/AppWindows.h"
#include "base/UUID.h"
#include "chat/window/ChatModel.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/CommandPanel.h"
#include "launcher/panel/PanelController.h"
#include "tests/support/app/OrvanAppWorld.h"
#include "ui/qt/SingleInstance.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"
#include "windows/settings/SettingsNavigation.h"
#include "windows/settings/SettingsWindowController.h"

namespace orvan {
namespace {

struct LinkActivationEndToEndTest : testing::OrvanAppFixture {
    void launchSignedIn() {
        saveDeviceToken("token-a");
        launch();
        ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    }

    // A later start hands the link over with the proof of the person's action; the window system's answers
    // (windows made active) come as the app's work runs.
    void open(const std::string& link) {
        app->receive(ui::Handover{.links = {link}, .activation = {.token = "tok", .startupId = std::nullopt}});
        for (int round = 0; round < 3; ++round) {
            loop.runUntilIdle();
            QApplication::processEvents();
        }
    }

    // The person clicks into one of the app's windows: it becomes the active one.
    void click(QWidget* window) {
        window->activateWindow();
        QApplication::processEvents();
        loop.runUntilIdle();
    }

    // The window the app last asked the desktop to activate.
    const QWidget* activated() const { return activation.windows().empty() ? nullptr : activation.windows().back(); }
};

TEST_F(LinkActivationEndToEndTest, ALinksRouteDecidesWhatComesForwardAndNothingLaterUndoesIt) {
    launchSignedIn();
    WindowRegistry& registry = app->windows().registry();
    ASSERT_EQ(registry.openScenes().size(), 1u);
    const std::shared_ptr<WindowScene> first = registry.openScenes().front();

    // A link for the launcher's chat while the launcher shows: the launcher stays, in front, on its chat.
    open("orvan://launcher");
    ASSERT_NE(app->launcher().controller().panel(), nullptr);
    QWidget* panel = &dynamic_cast<CommandPanel&>(*app->launcher().controller().panel()).widget();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(activated(), panel);
    open("orvan://chat/new?text=hello");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(activated(), panel);
    EXPECT_EQ(app->launcher().state().mode(), AppState::Mode::chat);

    // A recording that a second window shows, while the first is the one in use: the second comes forward, is made
    // key and goes to the front of the roster.
    const std::shared_ptr<WindowScene> second = registry.newWindow();
    const UUID recording = UUID::random();
    second->navigation().open(MainNavigation::Page::recordingPage(recording, MainNavigation::RecordingTab::transcript));
    loop.advance(std::chrono::seconds(1));  // the scene reports what it shows
    registry.bringForward(*first);
    click(registry.window(first->id()));
    ASSERT_EQ(registry.roster().entries().front().id, first->id());
    open("orvan://recording/" + recording.lowercase());
    EXPECT_EQ(activated(), registry.window(second->id()));
    EXPECT_EQ(QApplication::activeWindow(), registry.window(second->id()));
    EXPECT_EQ(registry.roster().entries().front().id, second->id());
    EXPECT_EQ(activation.calls().back().request.token, "tok");

    // The settings' Canvas pane comes in front every time, over the window the person went back to meanwhile.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        click(registry.window(first->id()));
        open("orvan://settings/canvas");
        EXPECT_EQ(activated(), app->settingsWindow().window());
        EXPECT_EQ(app->settings().navigation().pane(), SettingsPane::canvas);
    }
}

}  // namespace
}  // namespace orvan
