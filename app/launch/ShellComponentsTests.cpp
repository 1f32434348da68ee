#include "app/launch/ShellComponents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/keys/HotkeyManager.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/hotkeys/SimulatedHotkeyBackend.h"
#include "tests/support/BlockingWorkOnLoop.h"

namespace orvan {
namespace {

// The desktop's table, counting its reads (each runs programs in the real one) and refusing them on the main
// loop, where they would block it.
struct CountedDesktopShortcuts final : DesktopShortcuts {
    std::optional<std::vector<Shortcut>> bindings() const override {
        EXPECT_TRUE(blockingAllowed()) << "the desktop's table was read on the main loop";
        ++reads;
        return table;
    }
    mutable int reads = 0;
    std::optional<std::vector<Shortcut>> table = std::vector<Shortcut>{HotkeyManager::ctrlSpace};
};

struct ShellShortcutsTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    orvan::testing::BlockingWorkOnLoop work{loop};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    CountedDesktopShortcuts desktop;
    SimulatedHotkeyBackend* keyboard = nullptr;
    int backendsMade = 0;
    std::vector<std::function<void()>> posted;
    int prompts = 0;

    ShellShortcuts make() {
        return ShellShortcuts(
            [this] {
                ++backendsMade;
                auto backend = std::make_unique<SimulatedHotkeyBackend>();
                keyboard = backend.get();
                return backend;
            },
            [this](std::function<void()> work) { posted.push_back(std::move(work)); }, *defaults, desktop,
            [this](LauncherKey&) { ++prompts; }, loop, work);
    }
};

TEST_F(ShellShortcutsTest, ConnectsOnFirstUseAndHandsKeyDownsToTheMainLoop) {
    ShellShortcuts shell = make();
    EXPECT_EQ(backendsMade, 0);  // nothing connects before the launch sequence asks

    int toggles = 0;
    shell.onKeyDown(HotkeyManager::toggleCommandBar, [&] { ++toggles; });
    EXPECT_EQ(backendsMade, 1);
    ASSERT_NE(keyboard, nullptr);
    ASSERT_TRUE(keyboard->press(HotkeyManager::ctrlSpace));
    EXPECT_EQ(toggles, 0);  // only posted
    ASSERT_EQ(posted.size(), 1u);
    posted.front()();
    EXPECT_EQ(toggles, 1);

    shell.check();  // the desktop's table is read off the main loop; the prompt waits for it
    shell.promptIfNeeded();
    EXPECT_EQ(desktop.reads, 0);
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(shell.shortcuts().shortcut(HotkeyManager::launcherFallback), std::nullopt);
    loop.runUntilIdle();
    EXPECT_EQ(backendsMade, 1);
    EXPECT_EQ(desktop.reads, 1);  // the desktop holds Ctrl+Space: the second launcher key takes Alt+Space
    EXPECT_EQ(shell.shortcuts().shortcut(HotkeyManager::launcherFallback), HotkeyManager::altSpace);
    EXPECT_EQ(prompts, 1);
}

TEST_F(ShellShortcutsTest, TheSavedSecondKeyStaysWhileTheTableIsReadAndFollowsEachRead) {
    ShellShortcuts shell = make();
    shell.check();
    loop.runUntilIdle();
    ASSERT_EQ(shell.shortcuts().shortcut(HotkeyManager::launcherFallback), HotkeyManager::altSpace);

    // The next launch: until its read ends, the second key saved last time stays as it is.
    ShellShortcuts next = make();
    next.check();
    EXPECT_EQ(next.shortcuts().shortcut(HotkeyManager::launcherFallback), HotkeyManager::altSpace);
    ASSERT_NE(next.chosenLauncherKey(), std::nullopt);

    // The desktop lets go of Ctrl+Space before the read: the second key goes.
    desktop.table = std::vector<Shortcut>{};
    loop.runUntilIdle();
    EXPECT_EQ(next.shortcuts().shortcut(HotkeyManager::launcherFallback), std::nullopt);
    EXPECT_EQ(desktop.reads, 2);

    desktop.table = std::nullopt;  // unreadable: the second key answers
    next.check();
    loop.runUntilIdle();
    EXPECT_EQ(next.shortcuts().shortcut(HotkeyManager::launcherFallback), HotkeyManager::altSpace);
}

}  // namespace
}  // namespace orvan
