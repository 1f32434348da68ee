#include "app/launch/ShellComponents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/keys/HotkeyManager.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/hotkeys/SimulatedHotkeyBackend.h"

namespace orvan {
namespace {

// The desktop's table, counting its reads (each runs programs in the real one).
struct CountedDesktopShortcuts final : DesktopShortcuts {
    std::optional<std::vector<Shortcut>> bindings() const override {
        ++reads;
        return std::vector<Shortcut>{HotkeyManager::ctrlSpace};
    }
    mutable int reads = 0;
};

struct ShellShortcutsTest : testing::Test {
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
            [this](LauncherKey&) { ++prompts; });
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

    shell.check();  // the desktop holds Ctrl+Space: the second launcher key takes Alt+Space
    EXPECT_EQ(backendsMade, 1);
    EXPECT_EQ(shell.shortcuts().shortcut(HotkeyManager::launcherFallback), HotkeyManager::altSpace);
    EXPECT_EQ(desktop.reads, 1);  // the launch's check comes right after the key was made: one read serves
    shell.promptIfNeeded();
    EXPECT_EQ(prompts, 1);
    shell.check();  // a later check reads afresh
    EXPECT_EQ(desktop.reads, 2);
}

}  // namespace
}  // namespace orvan
