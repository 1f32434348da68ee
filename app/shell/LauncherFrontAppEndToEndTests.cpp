/*
 * Launches the whole app over a fake desktop and fake front-app readers, then checks that nothing
 * of an editor outlives its closing. The fixture's factories hand ownership of the fakes to the
 * app and keep raw pointers, through which the test changes what the desktop reports. The same
 * facts are read back at three places: the launcher's snapshot, the chat tab's chip, offers and
 * insert hint, and the panel's insert target. Each change to the fakes or the launcher is followed
 * by a run of the loop, since the effects are checked once it is idle.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <optional>
#include <string>

#include "account/session/OrvanAccount.h"
#include "app/shell/OrvanApp.h"
#include "chat/window/ChatModel.h"
#include "launcher/chat/ContextOffers.h"
#include "launcher/chat/LauncherChatPickup.h"
#include "launcher/chat/LauncherChatTabModel.h"
#include "launcher/panel/AppState.h"
#include "launcher/tools/FrontAppReaders.h"
#include "os/permissions/Permissions.h"
#include "tests/support/app/OrvanAppWorld.h"
#include "tests/support/launcher/PanelFakes.h"

namespace orvan {
namespace {

const RunningApplication mousepad{42, "Mousepad", 7};

// The desktop's readers with one editor in front and its text selected.
class EditorInFront final : public FrontAppReaders {
public:
    std::optional<RunningApplication> front = mousepad;
    std::optional<std::string> selection = "a line selected in the editor";

    std::optional<RunningApplication> frontApplication() override { return front; }
    // Drops the callback and returns an empty subscription, so this reader never announces a
    // change of app. The test has to report the closing through the desktop instead.
    Observable::Subscription watchActivations(std::function<void(std::optional<RunningApplication>)>) override {
        return {};
    }
    // Answers whatever process is asked for, even after `front` is cleared. A snapshot without
    // focus after the closing therefore can't come from this reader having run dry. Window 7 is
    // the one `mousepad` carries.
    std::optional<FocusSnapshot> focusSnapshot(std::int64_t) override { return FocusSnapshot{.window = 7}; }
    std::optional<std::string> selectedText() override { return selection; }
    std::optional<std::string> selectedTextNow() override { return selection; }
};

// The app signed in over a simulated desktop with an editor in front, its text selected, and permission to read
// and type into other apps.
struct LauncherFrontAppEndToEndTest : testing::OrvanAppFixture {
    testing::FakeLauncherDesktop* desktop = nullptr;
    EditorInFront* readers = nullptr;
    std::shared_ptr<SimulatedPermissionsProbe> permissions = std::make_shared<SimulatedPermissionsProbe>();

    // The factories must be in the options before the app is built from them. They fill `desktop`
    // and `readers` when the app calls them, which the last assertion confirms.
    void launchSignedIn() {
        saveDeviceToken("token-a");
        permissions->trusted = true;
        OrvanApp::Options env = options();
        env.desktop.permissions = permissions;
        env.desktop.frontAppReaders = [this](RunLoop&) -> std::unique_ptr<FrontAppReaders> {
            auto made = std::make_unique<EditorInFront>();
            readers = made.get();
            return made;
        };
        env.desktop.launcher.desktop = [this]() -> std::unique_ptr<LauncherDesktop> {
            auto made = std::make_unique<testing::FakeLauncherDesktop>();
            // The desktop and the readers must name the same application, or the launcher would
            // get two different answers about what is in front.
            made->front = mousepad;
            desktop = made.get();
            return made;
        };
        app = std::make_unique<OrvanApp>(env);
        app->launch();
        settle();
        ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
        ASSERT_TRUE(desktop && readers);
    }
    AppState& state() { return app->launcher().state(); }
    // Runs the loop and Qt's events: a tab made in the shown panel shows once they run.
    void runUntilIdle() {
        // The second run of the loop picks up work that Qt's events queued on it.
        loop.runUntilIdle();
        QApplication::processEvents();
        loop.runUntilIdle();
    }
    // Needs a chat tab to exist, because the result of the cast is dereferenced at once. The test
    // opens the chat tool before using this or the helpers built on it.
    LauncherChatTabModel& chat() { return *dynamic_cast<LauncherChatTabModel*>(state().neighbours().chat); }
    // Empty in two cases: there is no pickup at all, or the pickup has no chip for the chat's
    // present context.
    std::optional<std::string> chipTitle() {
        const auto& pickup = chat().services().pickup;
        auto chip = pickup ? pickup->chip(*chat().context()) : std::nullopt;
        return chip ? std::optional<std::string>(chip->title) : std::nullopt;
    }
    bool selectionOffered() {
        for (const auto& offer : chat().services().offers.offers()) {
            if (offer.kind == ContextOffers::Kind::selection) return true;
        }
        return false;
    }
    // Relies on the insert hint being the third in the list; a reordering of the hints breaks this
    // helper.
    std::string insertHint() { return chat().conversationHints()[2].label; }
};

TEST_F(LauncherFrontAppEndToEndTest, AnAppThatClosedIsOfferedNeitherWhileTheLauncherShowsNorWhenItShowsAgain) {
    launchSignedIn();
    app->launcher().show();
    runUntilIdle();
    ASSERT_EQ(state().snapshot().sourceApp, mousepad);
    ASSERT_EQ(state().snapshot().selectedText, "a line selected in the editor");
    state().openTool("bexil-chat");
    runUntilIdle();
    ASSERT_EQ(state().mode(), AppState::Mode::chat);
    ASSERT_NE(state().neighbours().chat, nullptr);
    // The count is the length of the selected text: "a line selected in the editor" has 29
    // characters.
    EXPECT_EQ(chipTitle(), "Selected 29 chars");
    EXPECT_EQ(insertHint(), "Insert into Mousepad");

    // The editor's window closes while the launcher shows: its selection, its name and the insert go with it.
    readers->front.reset();
    readers->selection.reset();
    // The readers are emptied first, so anything read again in answer to the closing finds no app
    // and no selection.
    desktop->close(mousepad);
    runUntilIdle();
    EXPECT_EQ(state().snapshot().sourceApp, std::nullopt);
    EXPECT_EQ(state().snapshot().selectedText, std::nullopt);
    EXPECT_EQ(state().snapshot().focus, std::nullopt);
    EXPECT_EQ(chipTitle(), std::nullopt);
    EXPECT_TRUE(chat().chat().files().empty());
    EXPECT_FALSE(selectionOffered());
    EXPECT_EQ(insertHint(), "Insert into the app");
    EXPECT_EQ(state().panel()->targetApplication(), std::nullopt);

    // Shown again later over the desktop: the launcher was called over the editor once, but it is gone.
    state().panel()->hide();
    runUntilIdle();
    app->launcher().show();
    runUntilIdle();
    EXPECT_EQ(state().snapshot().sourceApp, std::nullopt);
    EXPECT_EQ(state().snapshot().selectedText, std::nullopt);
    EXPECT_EQ(state().panel()->targetApplication(), std::nullopt);
    // The chat is opened afresh, so its chip, offers and hint are checked for this second showing
    // too.
    state().openTool("bexil-chat");
    runUntilIdle();
    EXPECT_EQ(chipTitle(), std::nullopt);
    EXPECT_FALSE(selectionOffered());
    EXPECT_EQ(insertHint(), "Insert into the app");
}

}  // namespace
}  // namespace orvan
