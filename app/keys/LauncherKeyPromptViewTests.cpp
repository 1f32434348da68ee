/*
 * Drives the prompt through a real LauncherKey, with a simulated keyboard, a fixed desktop table
 * that holds Ctrl+Space, and a recorder in place of starting programs. Each test opens the panel
 * through promptIfNeeded(), acts on it as a person would, then checks the panel, the two saved
 * keys and the recorded commands.
 */
#include "app/keys/LauncherKeyPromptView.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/keys/HotkeyManager.h"
#include "app/keys/LauncherKey.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "os/hotkeys/SimulatedHotkeyBackend.h"
#include "os/settingslinks/SystemSettingsLinks.h"

namespace orvan {
namespace {

// The key and the prompt refer to each other: the key's callback shows the prompt, and the
// prompt's buttons act on the key.
struct LauncherKeyPromptTest : ::testing::Test {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    SimulatedHotkeyBackend keyboard;
    GlobalShortcuts shortcuts{keyboard, *defaults};
    FixedDesktopShortcuts desktop{std::vector<Shortcut>{HotkeyManager::ctrlSpace}};
    std::vector<std::vector<std::string>> started;
    // Records the command and reports success, so nothing is really started.
    SystemSettingsLinks links{"GNOME", [this](const std::vector<std::string>& args) {
                                  started.push_back(args);
                                  return true;
                              }};
    std::unique_ptr<LauncherKeyPrompt> prompt;
    std::unique_ptr<LauncherKey> key;

    LauncherKeyPromptTest() {
        HotkeyManager::makeNames(shortcuts);
        // The callback names prompt before it exists. That works because the constructor only
        // reads the table and sets the second key; promptIfNeeded() is what runs the callback.
        key = std::make_unique<LauncherKey>(shortcuts, desktop, *defaults, [this] { prompt->show(); });
        prompt = std::make_unique<LauncherKeyPrompt>(*key, links);
    }
    // Needs an open panel, since panel() is null before the first show and after a button has
    // acted. Tests assert on it first.
    QPushButton* button(const char* name) { return prompt->panel()->findChild<QPushButton*>(name); }
};

// The prompt says where the key can be changed in this build: in the desktop's shortcuts or right here; it
// sends nobody to a settings pane that is not there.
TEST_F(LauncherKeyPromptTest, TheBodySaysWhereTheKeyCanBeChanged) {
    key->promptIfNeeded();
    ASSERT_NE(prompt->panel(), nullptr);
    // The wanted phrases both lie inside Texts::bodyAfter, so they are found whether the label
    // still has its plain text or already the markup set on its first paint.
    const QString body = prompt->panel()->findChild<QLabel*>("body")->text();
    EXPECT_FALSE(body.contains(QString::fromUtf8("Settings \u2192"))) << body.toStdString();
    EXPECT_TRUE(body.contains("keyboard shortcuts")) << body.toStdString();
    EXPECT_TRUE(body.contains("keep Alt+Space")) << body.toStdString();
}

TEST_F(LauncherKeyPromptTest, UseAltSpaceMovesTheKeyAndCloses) {
    key->promptIfNeeded();
    ASSERT_NE(prompt->panel(), nullptr);
    EXPECT_TRUE(prompt->panel()->isVisible());
    EXPECT_EQ(button("useOptionSpace")->text(), "Use Alt+Space instead");
    QTest::mouseClick(button("useOptionSpace"), Qt::LeftButton);
    // panel() turns null within the click, although the widget itself is deleted later by the
    // event loop.
    EXPECT_EQ(prompt->panel(), nullptr);
    EXPECT_EQ(shortcuts.shortcut(HotkeyManager::toggleCommandBar), HotkeyManager::altSpace);
    EXPECT_EQ(shortcuts.shortcut(HotkeyManager::launcherFallback), std::nullopt);
    EXPECT_TRUE(started.empty());
}

TEST_F(LauncherKeyPromptTest, ReturnOpensKeyboardShortcutsAndLeavesTheKey) {
    key->promptIfNeeded();
    ASSERT_NE(prompt->panel(), nullptr);
    QTest::keyClick(prompt->panel(), Qt::Key_Return);
    EXPECT_EQ(prompt->panel(), nullptr);
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"gnome-control-center", "keyboard"}}));
    EXPECT_EQ(shortcuts.shortcut(HotkeyManager::toggleCommandBar), HotkeyManager::ctrlSpace);
    // The desktop table still holds Ctrl+Space, so the second key has to stay until a later check
    // finds it free.
    EXPECT_EQ(shortcuts.shortcut(HotkeyManager::launcherFallback), HotkeyManager::altSpace);
}

}  // namespace
}  // namespace orvan
