/*
 * Checks how LauncherKey derives the second launcher key from the chosen key and the desktop's
 * table, and that the prompt comes only once. Launches of the app are imitated by building new
 * GlobalShortcuts and LauncherKey objects over the same defaults and simulated keyboard. Key
 * presses and the prompt are counted instead of shown.
 */
#include "app/keys/LauncherKey.h"

#include <gtest/gtest.h>

#include "app/keys/HotkeyManager.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "os/hotkeys/SimulatedHotkeyBackend.h"

namespace orvan {
namespace {

// What outlives a launch sits here: saved defaults, keyboard and desktop table. The counters also
// run on across launches within one test.
struct LauncherKeyTest : ::testing::Test {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    SimulatedHotkeyBackend keyboard;
    FixedDesktopShortcuts desktop{std::vector<Shortcut>{HotkeyManager::ctrlSpace}};
    int toggles = 0;
    int prompts = 0;

    std::unique_ptr<GlobalShortcuts> launch() {
        auto shortcuts = std::make_unique<GlobalShortcuts>(keyboard, *defaults);
        // The first function runs its work at once instead of queueing it, so toggles is already
        // up to date when press() returns.
        HotkeyManager::registerHandlers(
            *shortcuts, [](std::function<void()> fn) { fn(); }, [this] { ++toggles; }, [] {});
        return shortcuts;
    }
    // Uses the default FirstRead::now, so the table is read and the second key set or cleared
    // before this returns. The key keeps a reference to shortcuts, which must outlive it.
    std::unique_ptr<LauncherKey> launcherKey(GlobalShortcuts& shortcuts) {
        return std::make_unique<LauncherKey>(shortcuts, desktop, *defaults, [this] { ++prompts; });
    }
};

TEST_F(LauncherKeyTest, ClashSetsTheSecondKeyAndPromptsOnceAcrossLaunches) {
    {
        auto shortcuts = launch();
        auto key = launcherKey(*shortcuts);
        EXPECT_TRUE(key->clashesWithSpotlight());
        EXPECT_EQ(shortcuts->shortcut(HotkeyManager::launcherFallback), HotkeyManager::altSpace);
        EXPECT_TRUE(keyboard.press(HotkeyManager::altSpace));
        EXPECT_EQ(toggles, 1);
        key->promptIfNeeded();
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(defaults->boolValue("orvan.launcherKey.prompted"), true);
    }
    // The first launch's objects are gone, but the defaults still hold the prompted flag. The
    // clash is still there, so it is the flag alone that keeps prompts at 1.
    auto shortcuts = launch();
    auto key = launcherKey(*shortcuts);
    key->promptIfNeeded();
    EXPECT_EQ(prompts, 1);
}

TEST_F(LauncherKeyTest, TheDesktopTableDecidesTheClash) {
    struct Case {
        const char* name;
        std::optional<std::vector<Shortcut>> table;
        bool holds;
    };
    // Only an exact match counts as held: the last entry has Space and the Ctrl modifier, but the
    // added Shift makes it another key. As that entry shows, Ctrl is Shortcut::command here, so
    // Space with Shortcut::control is not Ctrl+Space either.
    const Case cases[] = {
        {"unreadable counts as held", std::nullopt, true},
        {"readable without Ctrl+Space", std::vector<Shortcut>{{Shortcut::spaceKey, Shortcut::control}}, false},
        {"Ctrl+Shift+Space is another key",
         std::vector<Shortcut>{{Shortcut::spaceKey, Shortcut::command | Shortcut::shift}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.setBindings(c.table);
        auto shortcuts = launch();
        // Without a key to start with, the two false cases would pass even if nothing were ever
        // cleared.
        shortcuts->setShortcut(HotkeyManager::altSpace, HotkeyManager::launcherFallback);  // left from before
        auto key = launcherKey(*shortcuts);
        EXPECT_EQ(key->spotlightHolds(), c.holds);
        EXPECT_EQ(shortcuts->shortcut(HotkeyManager::launcherFallback),
                  c.holds ? std::optional<Shortcut>(HotkeyManager::altSpace) : std::nullopt);
    }
}

TEST_F(LauncherKeyTest, OtherOrClearedLauncherKeysNeverClash) {
    auto shortcuts = launch();
    shortcuts->setShortcut(Shortcut{Shortcut::spaceKey, Shortcut::command | Shortcut::shift},
                           HotkeyManager::toggleCommandBar);
    // Made after the launcher key was changed, because the constructor reads it. The desktop still
    // holds Ctrl+Space, so only the chosen key rules out the clash.
    auto key = launcherKey(*shortcuts);
    key->promptIfNeeded();
    EXPECT_FALSE(key->clashesWithSpotlight());
    EXPECT_EQ(shortcuts->shortcut(HotkeyManager::launcherFallback), std::nullopt);
    EXPECT_EQ(prompts, 0);
    shortcuts->setShortcut(std::nullopt, HotkeyManager::toggleCommandBar);
    // LauncherKey does not follow changes made directly in shortcuts; chosen() keeps its old value
    // until a check re-reads it.
    key->check();
    EXPECT_EQ(key->chosen(), std::nullopt);
    EXPECT_FALSE(key->clashesWithSpotlight());
}

// useOptionSpace() clears the second key before it moves the launcher key, so the two names never
// hold Alt+Space together. Afterwards one press gives exactly one toggle.
TEST_F(LauncherKeyTest, UseAltSpaceMovesTheLauncherKeyAndLeavesCtrlSpaceToTheDesktop) {
    auto shortcuts = launch();
    auto key = launcherKey(*shortcuts);
    key->useOptionSpace();
    EXPECT_EQ(key->chosen(), HotkeyManager::altSpace);
    EXPECT_EQ(shortcuts->shortcut(HotkeyManager::launcherFallback), std::nullopt);
    EXPECT_FALSE(keyboard.press(HotkeyManager::ctrlSpace));
    EXPECT_TRUE(keyboard.press(HotkeyManager::altSpace));
    EXPECT_EQ(toggles, 1);
}

TEST(LauncherKeyDisplayTest, GlobalShortcutTexts) {
    EXPECT_EQ(LauncherKey::shortcutDisplayText(HotkeyManager::altSpace), "Alt+Space");
    // The modifiers are combined as bits and carry no order, so the order in the text comes from
    // the shortcut's description.
    EXPECT_EQ(LauncherKey::shortcutDisplayText(
                  Shortcut{Shortcut::spaceKey, Shortcut::control | Shortcut::option | Shortcut::command}),
              "Ctrl+Alt+Super+Space");
    EXPECT_EQ(LauncherKey::shortcutDisplayText(Shortcut{Shortcut::spaceKey, 0}), "Space");
    EXPECT_EQ(LauncherKey::shortcutDisplayText(HotkeyManager::ctrlShiftV), "Ctrl+Shift+V");
}

}  // namespace
}  // namespace orvan
