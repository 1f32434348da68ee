/*
 * Drives GlobalShortcuts through a simulated keyboard and in-memory user defaults. press() returns
 * whether the key was taken, and the two counters show which actions ran. Both stores belong to
 * the fixture, so a test can destroy one GlobalShortcuts and make another over the same saved
 * choices.
 */
#include "os/hotkeys/GlobalShortcuts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/SimulatedHotkeyBackend.h"
#include "os/log/LogCapture.h"

namespace orvan {
namespace {

// The command bit stands for Ctrl and the option bit for Alt.
const Shortcut kCtrlSpace{Shortcut::spaceKey, Shortcut::command};
const Shortcut kAltSpace{Shortcut::spaceKey, Shortcut::option};
const Shortcut kCtrlShiftV{'v', Shortcut::command | Shortcut::shift};

struct GlobalShortcutsTest : ::testing::Test {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    SimulatedHotkeyBackend keyboard;
    int launcher = 0;
    int clipboard = 0;

    // Two names raise the same launcher counter, so a test can move the launcher to the fallback
    // name and still count it. Only one result should live at a time: the destructor clears the
    // handler and the holds on the shared keyboard.
    std::unique_ptr<GlobalShortcuts> make() {
        auto shortcuts = std::make_unique<GlobalShortcuts>(keyboard, *defaults);
        shortcuts->makeName("toggleCommandBar", kCtrlSpace);
        shortcuts->makeName("launcherFallback", std::nullopt);
        shortcuts->makeName("clipboardHistory", kCtrlShiftV);
        shortcuts->onKeyDown("toggleCommandBar", [this] { ++launcher; });
        shortcuts->onKeyDown("launcherFallback", [this] { ++launcher; });
        shortcuts->onKeyDown("clipboardHistory", [this] { ++clipboard; });
        return shortcuts;
    }
};

TEST_F(GlobalShortcutsTest, DefaultsActAndANameWithoutShortcutNeverFires) {
    auto shortcuts = make();
    EXPECT_TRUE(keyboard.press(kCtrlSpace));
    EXPECT_TRUE(keyboard.press(kCtrlShiftV));
    EXPECT_FALSE(keyboard.press(kAltSpace));
    EXPECT_EQ(launcher, 1);
    EXPECT_EQ(clipboard, 1);
    // Three names have actions, but launcherFallback has no shortcut and so holds no key.
    EXPECT_EQ(keyboard.held().size(), 2u);
    EXPECT_EQ(shortcuts->shortcut("launcherFallback"), std::nullopt);
}

TEST_F(GlobalShortcutsTest, SetClearAndResetPersistAcrossInstances) {
    {
        // This instance must end before the next is made, which then knows the choices only from
        // the stored texts.
        auto shortcuts = make();
        shortcuts->setShortcut(kAltSpace, "launcherFallback");
        shortcuts->setShortcut(std::nullopt, "clipboardHistory");
        EXPECT_TRUE(keyboard.press(kAltSpace));
        EXPECT_FALSE(keyboard.press(kCtrlShiftV));
        EXPECT_EQ(launcher, 1);
    }
    auto shortcuts = make();
    EXPECT_EQ(shortcuts->shortcut("launcherFallback"), kAltSpace);
    EXPECT_EQ(shortcuts->shortcut("clipboardHistory"), std::nullopt);  // cleared is not the default
    EXPECT_EQ(nlohmann::json::parse(*defaults->string("orvan.shortcut.launcherFallback")),
              (nlohmann::json{{"key", 0x20}, {"modifiers", Shortcut::option}}));

    shortcuts->setShortcut(Shortcut{'k', Shortcut::command}, "toggleCommandBar");
    // For clipboardHistory this removes a stored null, which is what lets its default return.
    shortcuts->reset({"toggleCommandBar", "clipboardHistory"});
    EXPECT_EQ(shortcuts->shortcut("toggleCommandBar"), kCtrlSpace);
    EXPECT_EQ(shortcuts->shortcut("clipboardHistory"), kCtrlShiftV);
    EXPECT_TRUE(keyboard.press(kCtrlShiftV));
    // The count is 1, not 2, because the press in the first block came while the shortcut was
    // cleared.
    EXPECT_EQ(clipboard, 1);
}

TEST_F(GlobalShortcutsTest, WhileOffNothingIsHeldAndNothingRuns) {
    auto shortcuts = make();
    shortcuts->setEnabled(false);
    EXPECT_TRUE(keyboard.held().empty());
    EXPECT_FALSE(keyboard.press(kCtrlSpace));
    shortcuts->setEnabled(true);
    EXPECT_TRUE(keyboard.press(kCtrlSpace));
    EXPECT_EQ(launcher, 1);
}

TEST_F(GlobalShortcutsTest, ANameSwitchedOffIsNotHeldAndKeepsItsKey) {
    auto shortcuts = make();
    shortcuts->setEnabled("clipboardHistory", false);
    EXPECT_EQ(keyboard.held(), std::vector<Shortcut>{kCtrlSpace});
    EXPECT_FALSE(keyboard.press(kCtrlShiftV));
    EXPECT_EQ(shortcuts->shortcut("clipboardHistory"), kCtrlShiftV);
    shortcuts->setEnabled("clipboardHistory", true);
    EXPECT_TRUE(keyboard.press(kCtrlShiftV));
    EXPECT_EQ(clipboard, 1);
}

TEST_F(GlobalShortcutsTest, AKeySteppedAsideIsNotHeldUntilItsLastHandleGoes) {
    auto shortcuts = make();
    auto aside = shortcuts->stepAside(kCtrlShiftV);
    auto again = shortcuts->stepAside(kCtrlShiftV);
    EXPECT_FALSE(keyboard.press(kCtrlShiftV));  // it reaches the program in front
    EXPECT_TRUE(keyboard.press(kCtrlSpace));
    // One of two entries for the key is left, so it stays released.
    aside.reset();
    EXPECT_FALSE(keyboard.press(kCtrlShiftV));
    again.reset();
    EXPECT_TRUE(keyboard.press(kCtrlShiftV));
    EXPECT_EQ(clipboard, 1);
    // A handle that outlives the shortcuts does nothing when it goes.
    auto late = shortcuts->stepAside(kCtrlSpace);
    // This is the unique_ptr's reset, which destroys the object; the handle's weak pointer can
    // then no longer be locked.
    shortcuts.reset();
    late.reset();
}

TEST_F(GlobalShortcutsTest, UnreadableStoredShortcutFallsBackToTheDefaultAndIsLogged) {
    // In turn: text that is not JSON, a key that is not a number, missing modifiers, and a
    // modifiers value that is not accepted.
    for (const char* stored : {"{not json", R"({"key": "v"})", R"({"key": 32})", R"({"key": 32, "modifiers": 1})"}) {
        SCOPED_TRACE(stored);
        defaults->set("orvan.shortcut.toggleCommandBar", stored);
        // A readable neighbour shows that the fallback is per name: 99 is the code of 'c', and 256
        // reads as the command bit.
        defaults->set("orvan.shortcut.clipboardHistory", R"({"key": 99, "modifiers": 256})");
        // The capture has to start before make(): onKeyDown() there updates the holds, which reads
        // the stored text and logs the error. Each name is logged once per instance, so a later
        // capture would miss it.
        ScopedLogCapture capture;
        auto shortcuts = make();
        EXPECT_EQ(shortcuts->shortcut("toggleCommandBar"), kCtrlSpace);
        EXPECT_EQ(shortcuts->shortcut("clipboardHistory"), (Shortcut{'c', Shortcut::command}));
        EXPECT_TRUE(capture->containsText("toggleCommandBar"));
    }
}

TEST(ShortcutTest, DescriptionsUseLinuxNames) {
    EXPECT_EQ(kCtrlShiftV.description(), "Ctrl+Shift+V");
    EXPECT_EQ(kAltSpace.description(), "Alt+Space");
    // Modifiers are written in a fixed order, with the control bit shown as Super.
    EXPECT_EQ((Shortcut{'/', Shortcut::allModifiers}).description(), "Ctrl+Alt+Shift+Super+/");
    EXPECT_EQ((Shortcut{Shortcut::returnKey, Shortcut::command}).description(), "Ctrl+Return");
    EXPECT_EQ((Shortcut{Shortcut::returnKey, 0}).keyCharacter(), std::nullopt);
    EXPECT_EQ((Shortcut{'V', 0}).keyCharacter(), "v");
}

}  // namespace
}  // namespace orvan
