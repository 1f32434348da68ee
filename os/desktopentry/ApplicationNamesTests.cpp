/*
 * Checks the folder list, the matching rules and the process-wide table against desktop entries
 * written into temporary trees. The matching test scans its folders directly, while the last test
 * goes through the shared table and so has to point the environment variables at its tree before
 * the first lookup.
 */
#include <gtest/gtest.h>

#include "os/desktopentry/ApplicationNames.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

TEST(ApplicationNamesTests, FoldersFollowTheXdgVariables) {
    {
        // The inner block ends these overrides before the second set of variables is put in place.
        testing::ScopedEnv home("XDG_DATA_HOME", "/data/home");
        testing::ScopedEnv dirs("XDG_DATA_DIRS", "/a:relative:/b/");
        EXPECT_EQ(applicationFolders(),
                  (std::vector<fs::path>{"/data/home/applications", "/a/applications", "/b/applications"}));
    }
    // A relative XDG_DATA_HOME is rejected, so the first folder has to come from HOME.
    testing::ScopedEnv home("XDG_DATA_HOME", "relative");
    testing::ScopedEnv dirs("XDG_DATA_DIRS", nullptr);
    testing::ScopedEnv user("HOME", "/home/someone");
    EXPECT_EQ(applicationFolders(),
              (std::vector<fs::path>{"/home/someone/.local/share/applications", "/usr/local/share/applications",
                                     "/usr/share/applications"}));
}

// Every entry made here runs the program "true", which none of the cases asks for, so matches come
// from StartupWMClass or the id. Extra lines follow Name within the same group.
std::string entry(std::string_view name, std::string_view extra = "") {
    return "[Desktop Entry]\nType=Application\nExec=true\nName=" + std::string(name) + "\n" + std::string(extra);
}

TEST(ApplicationNamesTests, WindowClassesFindTheirEntrysName) {
    testing::TempTree tree;
    // The same id is in both folders. The user folder is scanned first, so "My Notes" has to mask
    // "Notes".
    tree.write("user/org.example.Notes.desktop", entry("My Notes"));
    tree.write("system/org.example.Notes.desktop", entry("Notes"));
    // With the locale de_DE.UTF-8 the lookup tries Name[de_DE], then Name[de], which gives
    // "Texteditor".
    tree.write("system/org.gnome.TextEditor.desktop",
               entry("Text Editor", "Name[de]=Texteditor\nStartupWMClass=gnome-text-editor\n"));
    tree.write("system/firefox-esr.desktop", entry("Firefox ESR", "StartupWMClass=Firefox-esr\n"));
    tree.write("system/gimp.desktop", entry("GNU Image Manipulation Program"));
    tree.write("system/kde4/dolphin.desktop", entry("Dolphin"));
    tree.write("system/nameless.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    tree.write("system/link.desktop", "[Desktop Entry]\nType=Link\nName=A link\nURL=https://example.com\n");
    const ApplicationNames names = ApplicationNames::scan({tree / "user", tree / "system"}, "de_DE.UTF-8");

    struct Case {
        std::string_view className, instanceName;
        std::optional<std::string> name;
    };
    // In the "Gimp-2.10" case the class fails as a full id and as a last part before the instance
    // name "gimp" is tried.
    const Case cases[] = {
        {"gnome-text-editor", "gnome-text-editor", "Texteditor"},  // StartupWMClass, localized
        {"Firefox-esr", "Navigator", "Firefox ESR"},               // StartupWMClass over the id
        {"firefox-esr", "Navigator", "Firefox ESR"},               // the id, ignoring case
        {"Gimp-2.10", "gimp", "GNU Image Manipulation Program"},   // the instance name's id
        {"Notes", "notes", "My Notes"},                            // the id's last part; the user's entry
        {"kde4-dolphin", "", "Dolphin"},                           // an id from a subfolder
        {"nameless", "", std::nullopt},                            // no name: not listed
        {"link", "", std::nullopt},                                // not an application
        {"xterm", "XTerm", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names.nameFor(c.className, c.instanceName), c.name) << c.className << " / " << c.instanceName;
    }
}

TEST(ApplicationNamesTests, DisplayNameFallsBackToTheClassAndTellsTerminalsAndIcons) {
    testing::TempTree tree;
    tree.write("applications/org.example.Notes.desktop", entry("Notes", "Categories=Utility;TextEditor;\n"));
    // The blanks before TerminalEmulator and around the icon name check that both values are
    // trimmed.
    tree.write("applications/debian-xterm.desktop",
               "[Desktop Entry]\nType=Application\nName=XTerm\nExec=/usr/bin/xterm\n"
               "Categories=System; TerminalEmulator;\nIcon= mini.xterm \n");
    // applicationFolders appends "applications" to this root, which is why the entries are written
    // under that subfolder.
    testing::ScopedEnv home("XDG_DATA_HOME", tree.root().c_str());
    // The folder doesn't exist, which keeps entries installed on the machine out of the table and
    // shows that a missing folder is tolerated.
    testing::ScopedEnv dirs("XDG_DATA_DIRS", (tree / "none").c_str());
    testing::ScopedEnv locale("LC_ALL", "C");
    EXPECT_EQ(ApplicationNames::displayName("notes", "notes"), "Notes");
    EXPECT_EQ(ApplicationNames::displayName("Unlisted", "unlisted"), "Unlisted");
    EXPECT_EQ(ApplicationNames::displayName("", "unlisted"), "unlisted");
    // Terminals paste with other keys: their entry's category says which ones are (this one's entry is found
    // by the program it runs). The entry's icon is what the window switcher's cards show.
    EXPECT_EQ(ApplicationNames::known("XTerm", "xterm"), (ApplicationNames::Known{"XTerm", true, "mini.xterm"}));
    // The icon is left out here and compares as empty, since the Notes entry has no Icon key.
    EXPECT_EQ(ApplicationNames::known("notes", "notes"), (ApplicationNames::Known{"Notes", false}));
    EXPECT_EQ(ApplicationNames::known("Unlisted", "unlisted"), (ApplicationNames::Known{"Unlisted", false}));
}

}  // namespace
}  // namespace orvan
