/*
 * Checks the two text parsers on small samples, then isTaken() on a fixed table and on the system
 * table with a KDE file written for the test. The parser tests compare whole vectors, so the order
 * of the bindings and the absence of extra ones are checked too.
 */
#include "os/hotkeys/DesktopShortcuts.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/ScopedEnv.h"

namespace orvan {
namespace {

TEST(DesktopShortcutsTest, ReadsKdeGlobalShortcuts) {
    const char* file =
        "[kwin]\n"
        "Expose=Ctrl+F9,Ctrl+F9,Toggle Present Windows\n"
        "Walk Through Windows=Alt+Tab\tMeta+Tab,Alt+Tab,Walk Through Windows\n"
        "Kill Window=none,Meta+Ctrl+Esc,Kill a window\n"
        "_k_friendly_name=KWin\n"
        "[plasmashell]\n"
        "activate application launcher=Meta+Space,Alt+F1,Activate Application Launcher\n"
        "zoom in=Meta++,Meta++,Zoom In\n"
        "weird=Hyper+Q,none,Not a key we know\n";
    // F9 is 0xffbe + 8 = 0xffc6. The tab-separated entry gives two shortcuts, while "none", the
    // display name and Hyper+Q give none. Alt+F1 is absent because it stands in the default
    // column, not the active one.
    EXPECT_EQ(DesktopShortcuts::parseKdeFile(file), (std::vector<Shortcut>{{0xffc6, Shortcut::command},
                                                                           {Shortcut::tabKey, Shortcut::option},
                                                                           {Shortcut::tabKey, Shortcut::control},
                                                                           {Shortcut::spaceKey, Shortcut::control},
                                                                           {'+', Shortcut::control}}));
}

TEST(DesktopShortcutsTest, FunctionKeysRunFromF1ToF24) {
    // A number past the range of int must not wrap round to a real key (2^32 + 1 once read as F1).
    const char* file =
        "[kwin]\n"
        "a=Ctrl+F0,none,x\n"
        "b=Ctrl+F25,none,x\n"
        "c=Ctrl+F4294967297,none,x\n"
        "d=Ctrl+F99999999999999999999,none,x\n"
        "f=Ctrl+F24,none,x\n"
        "g=Ctrl+F01,none,x\n";
    // F24 is 0xffbe + 23 = 0xffd5, and F01 reads as 1, hence 0xffbe. The other four numbers fall
    // outside 1 to 24 and leave no entry.
    EXPECT_EQ(DesktopShortcuts::parseKdeFile(file),
              (std::vector<Shortcut>{{0xffd5, Shortcut::command}, {0xffbe, Shortcut::command}}));
}

TEST(DesktopShortcutsTest, ReadsGnomeKeyBindings) {
    const char* listing =
        "org.gnome.desktop.wm.keybindings switch-input-source ['<Super>space', 'XF86Keyboard']\n"
        "org.gnome.desktop.wm.keybindings panel-run-dialog ['<Alt>F2']\n"
        "org.gnome.desktop.wm.keybindings close ['<Primary><Shift>q']\n"
        "org.gnome.desktop.wm.keybindings begin-move @as []\n"
        "org.gnome.settings-daemon.plugins.media-keys screensaver '<Control><Alt>l'\n";
    // XF86Keyboard is dropped without losing the accelerator beside it, and the empty list adds
    // nothing.
    EXPECT_EQ(DesktopShortcuts::parseGSettingsListing(listing),
              (std::vector<Shortcut>{{Shortcut::spaceKey, Shortcut::control},
                                     {0xffbf, Shortcut::option},
                                     {'q', Shortcut::command | Shortcut::shift},
                                     {'l', Shortcut::command | Shortcut::option}}));
}

TEST(DesktopShortcutsTest, AnUnreadableTableTakesNothing) {
    const Shortcut superSpace{Shortcut::spaceKey, Shortcut::control};
    FixedDesktopShortcuts table(std::nullopt);
    EXPECT_FALSE(table.isTaken(superSpace));
    table.setBindings(std::vector<Shortcut>{superSpace});
    EXPECT_TRUE(table.isTaken(superSpace));
    // Extra modifiers make a different shortcut; the match is exact.
    EXPECT_FALSE(table.isTaken(Shortcut{Shortcut::spaceKey, Shortcut::control | Shortcut::option}));
}

TEST(DesktopShortcutsTest, TheSystemTableReadsKdesFileFromTheConfigFolder) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path config = fs::temp_directory_path() / ("orvan-kde-" + std::to_string(::getpid()));
    fs::create_directories(config);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the table reads it.
    std::ofstream(config / "kglobalshortcutsrc") << "[plasmashell]\nlauncher=Ctrl+Space,none,Launcher\n";
    SystemDesktopShortcuts table;
    // Setting the variable after the table is constructed works because bindings() reads the
    // environment on each call.
    testing::ScopedEnv configHome("XDG_CONFIG_HOME", config.c_str());
    EXPECT_TRUE(table.isTaken(Shortcut{Shortcut::spaceKey, Shortcut::command}));
    EXPECT_FALSE(table.isTaken(Shortcut{Shortcut::spaceKey, Shortcut::option}));
    fs::remove_all(config);
}

}  // namespace
}  // namespace orvan
