/*
 * Drives the whole module as the app does, with real windows that get clicks and key presses, over
 * a simulated login item and permissions probe. Each test stores the owed steps in the defaults,
 * runs a pass, then looks at the windows, the logged events and the steps left. Time moves only
 * through the manual clock, which matters for the wait between asking a copy to quit and moving it
 * to the trash. The permissions are read on another thread, so tests that reach them must call
 * `settlePermissions` before looking.
 */
#include "app/identity/IdentityMoveModule.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include "app/shortcuts/ShortcutsModule.h"
#include "base/Files.h"
#include "base/async/RunLoop.h"
#include "core/service/InjectedTime.h"
#include "launcher/foundation/IdentityMove.h"
#include "launcher/foundation/LauncherConfiguration.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/hotkeys/SimulatedHotkeyBackend.h"
#include "os/log/LogCapture.h"
#include "os/loginitem/SimulatedLoginItemService.h"
#include "os/permissions/Permissions.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reports the given number as moved without touching the disk, so the older copy's folder stays
// where it is.
Task<OlderCopiesPanel::TrashResult> trashed(std::size_t moved) { co_return OlderCopiesPanel::TrashResult{moved, {}}; }

// An installed production app in a temporary application folder, with an older copy beside it: the module
// built over the app's shortcuts (whose settings links its permissions window opens), as the app builds it.
struct IdentityMoveModuleTest : ::testing::Test {
    // Order matters in this list: the loop is built from the clock, and the shortcuts from the
    // loop, the defaults and the desktop shortcuts. Since members are destroyed in reverse, those
    // sources also outlive what uses them.
    ManualClock clock;
    RunLoop loop{clock};
    TemporaryDirectory applications;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<SimulatedLoginItemService> loginItem = std::make_shared<SimulatedLoginItemService>();
    std::shared_ptr<SimulatedPermissionsProbe> probe = std::make_shared<SimulatedPermissionsProbe>();
    FixedDesktopShortcuts desktopShortcuts{std::vector<Shortcut>{}};
    ShortcutsModule shortcuts{{.hotkeys = [] { return std::make_unique<SimulatedHotkeyBackend>(); },
                               .loop = loop,
                               .defaults = *defaults,
                               .desktopShortcuts = desktopShortcuts,
                               .desktopName = "GNOME",
                               .startProgram = [](const std::vector<std::string>&) { return true; }}};
    std::vector<std::string> events;
    std::unique_ptr<IdentityMoveModule> shell;

    IdentityMoveModuleTest() {
        // `orvan` plays the running app and the other folder the older copy. Both are created by
        // the current user, which the ownership check on removable copies requires.
        fs::create_directory(applications.path() / "orvan");
        fs::create_directory(applications.path() / "com.bexil.app");
        shell = std::make_unique<IdentityMoveModule>(
            shortcuts, IdentityMoveModule::Options{
                           .placement = {OrvanEnvironment::production,
                                         applications.path() / "orvan",
                                         {applications.path()},
                                         static_cast<std::uint32_t>(::getuid())},
                           .defaults = *defaults,
                           .loginItem = loginItem,
                           .probe = probe,
                           .clock = clock,
                           .loop = loop,
                           .appIsActive = [] { return true; },
                           .switcherWantsPreviews = [] { return false; },
                           .askRunningToQuit =
                               [this](const std::vector<fs::path>& copies) {
                                   // Logs only the first name, which is enough with a single older
                                   // copy; `front()` relies on the list not being empty.
                                   events.push_back("quit " + copies.front().filename().string());
                               },
                           .moveToTrash =
                               [this](std::vector<fs::path> copies) {
                                   events.push_back("trash " + copies.front().filename().string());
                                   return trashed(copies.size());
                               },
                       });
    }
    // The module goes first, while all it refers to still exists; then the loop runs what was left
    // queued.
    ~IdentityMoveModuleTest() override {
        shell.reset();
        loop.runUntilIdle();
    }

    // The permissions check reads the probe off the main thread: runs the loop until the step has decided.
    void settlePermissions() {
        // Stops at either outcome: the window has opened, or the answer was recorded without it.
        // Running until idle would not do, as the loop can be idle while the other thread is still
        // reading.
        loop.driveWhile([this] {
            return shell->permissionsWindow() == nullptr && !defaults->contains(IdentityMove::permissionsAnsweredKey);
        });
    }
};

TEST_F(IdentityMoveModuleTest, StepsRunInOrderThroughTheCopiesPanelAndThePermissionsWindow) {
    defaults->set(IdentityMove::pendingKey, DefaultsValue::Array{"login", "copies", "permissions"});
    shell->run();

    // The switch is on and the item was never registered: the reconciliation registers it, the login step
    // then finds it enabled; the copies step offers the older copy, not the running app.
    EXPECT_EQ(loginItem->registerCount(), 1);
    // The panel is there as soon as `run()` returns, with no turn of the loop: login and copies
    // are handled within the call.
    QWidget* panel = shell->olderCopiesWindow();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    const auto paths = panel->findChildren<QWidget*>("path");
    // Each listed copy has one widget named `path`, so their number is the number of copies
    // offered.
    ASSERT_EQ(paths.size(), 1);
    EXPECT_FALSE(panel->close());  // only the buttons end the panel
    shell->run();                  // a pass while the panel is open waits for it
    EXPECT_EQ(shell->permissionsWindow(), nullptr);

    QTest::mouseClick(panel->findChild<QPushButton*>("remove"), Qt::LeftButton);
    EXPECT_EQ(shell->olderCopiesWindow(), nullptr);
    // The request to quit goes out with the click, but nothing is moved yet: the copy first gets
    // time to end.
    EXPECT_EQ(events, std::vector<std::string>{"quit com.bexil.app"});
    // Two seconds on the manual clock are enough to get past that wait, after which the move is
    // logged.
    loop.advance(2s);
    EXPECT_EQ(events, (std::vector<std::string>{"quit com.bexil.app", "trash com.bexil.app"}));

    // Nothing is granted: the window opens, and closing it is the answer.
    settlePermissions();
    QWidget* window = shell->permissionsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->findChild<ui::TextView*>("title")->text(), "Allow Orvan");
    // Return closes the window as the user would, which counts as the answer, unlike a close
    // caused by quitting.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(shell->permissionsWindow(), nullptr);
    EXPECT_TRUE(IdentityMove::pending(*defaults).empty());
    EXPECT_EQ(defaults->boolValue(IdentityMove::permissionsAnsweredKey), true);
}

TEST_F(IdentityMoveModuleTest, QuittingClosesTheOpenWindowsWithoutAnAnswer) {
    defaults->set(IdentityMove::pendingKey, DefaultsValue::Array{"copies", "permissions"});
    shell->run();
    QWidget* panel = shell->olderCopiesWindow();
    ASSERT_NE(panel, nullptr);
    shell->setTerminating();
    // The same `close()` that is refused while the app runs now succeeds, because `setTerminating`
    // has lifted the refusal.
    EXPECT_TRUE(panel->close());
    // Both steps remain, so a later launch can offer the panel again.
    EXPECT_EQ(IdentityMove::pending(*defaults),
              (std::vector<IdentityMove::Step>{IdentityMove::Step::copies, IdentityMove::Step::permissions}));
}

TEST_F(IdentityMoveModuleTest, WindingDownClosesTheOpenPanelAndItsStepsStayOwed) {
    defaults->set(IdentityMove::pendingKey, DefaultsValue::Array{"copies", "permissions"});
    shell->run();
    // The guarded pointer turns null when the widget is destroyed, which tells a deleted window
    // from one that is merely hidden.
    QPointer<QWidget> panel = shell->olderCopiesWindow();
    ASSERT_FALSE(panel.isNull());
    shell->windDown();
    // No event loop ran in between, so the window must have been deleted at once and not through
    // `deleteLater`.
    EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(shell->olderCopiesWindow(), nullptr);
    EXPECT_EQ(IdentityMove::pending(*defaults),
              (std::vector<IdentityMove::Step>{IdentityMove::Step::copies, IdentityMove::Step::permissions}));
}

TEST_F(IdentityMoveModuleTest, ARemovedLoginItemTurnsTheConfiguredSwitchOffAndGrantedPermissionsNeedNoWindow) {
    // On record as checked while the simulated service has no item registered: this reads as
    // removed by the user, so the switch follows instead of the item being registered again.
    defaults->set(LoginItemAtLaunch::checkedKey, true);
    probe->trusted = true;
    probe->mic = MicrophoneStatus::authorized;
    probe->audio = SystemAudioPermission::granted;
    ScopedLogCapture capture;
    shell->run();
    // No step is pending in this test, and the permissions are checked all the same.
    settlePermissions();

    // Read once from a store of its own and once through the module, to show that the change was
    // saved and not just held in memory.
    EXPECT_FALSE(ConfigStore(*defaults, wallNowOn(clock)).load().launchAtLogin);
    EXPECT_FALSE(shell->launchAtLogin());
    EXPECT_EQ(loginItem->registerCount(), 0);
    EXPECT_EQ(shell->permissionsWindow(), nullptr);
    EXPECT_EQ(defaults->boolValue(IdentityMove::permissionsAnsweredKey), true);
    EXPECT_EQ(capture->records().back().message, "identity move: every permission granted, the window not needed");
}

TEST_F(IdentityMoveModuleTest, EveryPermissionOfBothSectionsCounts) {
    struct Case {
        bool trusted;
        MicrophoneStatus mic;
        SystemAudioPermission audio;
        LoginItemStatus login;
        bool granted;
    };
    using M = MicrophoneStatus;
    using A = SystemAudioPermission;
    using L = LoginItemStatus;
    // The first two cases pass, and a login item that is not found does no harm there. Each of the
    // other four spoils a single value: trust, microphone, system audio, and a login item waiting
    // for approval. The fixture wants no previews, so screen capture plays no part.
    for (const Case& c : {Case{true, M::authorized, A::granted, L::enabled, true},
                          Case{true, M::authorized, A::granted, L::notFound, true},
                          Case{false, M::authorized, A::granted, L::enabled, false},
                          Case{true, M::restricted, A::granted, L::enabled, false},
                          Case{true, M::authorized, A::unknown, L::enabled, false},
                          Case{true, M::authorized, A::granted, L::requiresApproval, false}}) {
        probe->trusted = c.trusted;
        probe->mic = c.mic;
        probe->audio = c.audio;
        loginItem->setStatus(c.login);
        // Drives the loop until the task is done, since its read happens on another thread. The
        // values streamed after it identify the failing case.
        EXPECT_EQ(loop.runUntilDone(shell->allPermissionsGranted()), c.granted)
            << c.trusted << toString(c.mic) << toString(c.audio) << toString(c.login);
    }
}

}  // namespace
}  // namespace orvan
