#include <gtest/gtest.h>

#include <algorithm>

#include "launcher/panel/items/InstalledApplications.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

std::string entry(std::string_view name, std::string_view exec, std::string_view extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + std::string(name) + "\nExec=" + std::string(exec) + "\n" +
           std::string(extra);
}

std::vector<std::string> names(const std::vector<InstalledApplication>& apps) {
    std::vector<std::string> out;
    for (const auto& app : apps) out.push_back(app.name);
    return out;
}

TEST(InstalledApplicationsTests, ScansUserThenSystemFoldersFirstIdWinsAndSkipsWhatTheMenusHide) {
    TempTree tree;
    const fs::path user = tree.folder("home/applications");
    const fs::path system = tree.folder("usr/applications");
    // The user's Hidden entry deletes the system's entry of the same id; their own entry replaces one.
    tree.write("home/applications/zoom.desktop", entry("Zoom", "zoom", "Hidden=true\n"));
    tree.write("usr/applications/zoom.desktop", entry("Zoom", "zoom"));
    tree.write("home/applications/editor.desktop", entry("My Editor", "myedit %F"));
    tree.write("usr/applications/editor.desktop", entry("System Editor", "sysedit"));
    // Sub-folders give ids with dashes; hidden files and folders are not read.
    tree.write("usr/applications/kde/files.desktop", entry("files 10", "dolphin"));
    tree.write("usr/applications/.hidden/secret.desktop", entry("Secret", "secret"));
    tree.write("usr/applications/.dot.desktop", entry("Dot", "dot"));
    // Not listed: NoDisplay, another type, no Exec, bad quoting, not a desktop file.
    tree.write("usr/applications/helper.desktop", entry("Helper", "helper", "NoDisplay=true\n"));
    tree.write("usr/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://x\n");
    tree.write("usr/applications/noexec.desktop", "[Desktop Entry]\nType=Application\nName=No Exec\n");
    tree.write("usr/applications/quote.desktop", entry("Quote", "app \"open"));
    tree.write("usr/applications/readme.txt", entry("Readme", "cat"));
    tree.write("usr/applications/gone.desktop", entry("Gone", "gone", "TryExec=/no/such/program\n"));
    tree.write("usr/applications/notonpath.desktop", entry("Not On Path", "x", "TryExec=orvan-no-such-program\n"));
    tree.write("usr/applications/shell.desktop", entry("Shell", "sh -l", "TryExec=sh\nTerminal=true\n"));
    // Names: localized, then Name, then the file name; blanks fall through.
    tree.write("usr/applications/files2.desktop", entry("files 2", "nautilus", "Name[de]=Dateien 2\n"));
    tree.write("usr/applications/blank.desktop", "[Desktop Entry]\nType=Application\nName=   \nExec=blank\n");
    // The same file reached again through a link is listed once, under the path found first.
    fs::create_symlink(system / "kde/files.desktop", user / "kde-files-link.desktop");

    const auto apps = InstalledApplications::scan({user, system, tree / "missing"}, "en_US.UTF-8");
    EXPECT_EQ(names(apps), (std::vector<std::string>{"blank", "files 2", "files 10", "My Editor", "Shell"}));
    EXPECT_EQ(apps[2].url, user / "kde-files-link.desktop");
    EXPECT_EQ(apps[3].arguments, std::vector<std::string>{"myedit"});
    EXPECT_EQ(apps[4].arguments, (std::vector<std::string>{"x-terminal-emulator", "-e", "sh", "-l"}));
    EXPECT_EQ(names(InstalledApplications::scan({system}, "de_DE.UTF-8"))[1], "Dateien 2");
}

// Desktop entries read as the freedesktop.org Desktop Entry Specification (and GLib's GDesktopAppInfo) read
// them: each entry's arguments (nullopt: not listed) under GNOME (as Ubuntu sets it, "ubuntu:GNOME") and with
// no desktop set, in the C locale. Where the standard is silent this project keeps its own reading: only
// "true" is true (DBusActivatable=True is false); localized keys follow the documented match order, so
// Name[C] counts in the C locale only; %i within a longer argument gives nothing; field codes inside quotes
// are expanded, as quoting is undone first; a D-Bus activatable entry that also has an Exec runs that
// should activation fail. Each case is also a seed of fuzz/corpus/desktop_entry.
TEST(InstalledApplicationsTests, EntriesGiveTheirArgumentsAndShowOnTheirDesktops) {
    using Args = std::optional<std::vector<std::string>>;
    using V = std::vector<std::string>;
    struct Case {
        std::string file;
        std::string text;
        Args underGnome;
        Args unset;
        std::string busName;
    };
    const std::string path = "{path}";
    const std::vector<Case> cases = {
        {"kde.desktop", entry("K", "kapp", "OnlyShowIn=KDE;\n"), std::nullopt, std::nullopt, ""},
        {"gnomeonly.desktop", entry("G", "gapp", "OnlyShowIn=GNOME;\n"), V{"gapp"}, std::nullopt, ""},
        {"notgnome.desktop", entry("N", "napp", "NotShowIn=GNOME;\n"), std::nullopt, V{"napp"}, ""},
        {"notkde.desktop", entry("N", "napp", "NotShowIn=KDE;\n"), V{"napp"}, V{"napp"}, ""},
        // The current desktops count in order: "ubuntu" decides before "GNOME".
        {"order.desktop", entry("O", "oapp", "OnlyShowIn=GNOME;\nNotShowIn=ubuntu;\n"), std::nullopt, std::nullopt, ""},
        {"icon.desktop", entry("I", "iapp %i %U", "Icon=iapp-icon\n"), V{"iapp", "--icon", "iapp-icon"},
         V{"iapp", "--icon", "iapp-icon"}, ""},
        {"noicon.desktop", entry("I", "iapp %i --x%i"), V{"iapp", "--x"}, V{"iapp", "--x"}, ""},
        {"name.desktop", entry("Plain", "napp --title=%c %k", "Name[C]=C Name\nName[de]=Deutsch\n"),
         V{"napp", "--title=C Name", path}, V{"napp", "--title=C Name", path}, ""},
        {"percent.desktop", entry("P", "papp \"100%%\" \"%c\" 5%%"), V{"papp", "100%", "P", "5%"},
         V{"papp", "100%", "P", "5%"}, ""},
        {"org.example.Calc.desktop", "[Desktop Entry]\nType=Application\nName=Calc\nDBusActivatable=true\n", V{}, V{},
         "org.example.Calc"},
        {"org.example.Both.desktop", entry("B", "both --new", "DBusActivatable=true\n"), V{"both", "--new"},
         V{"both", "--new"}, "org.example.Both"},
        // Not a bus name (one element), or not "true": nothing to start it with.
        {"calc.desktop", "[Desktop Entry]\nType=Application\nName=Calc\nDBusActivatable=true\n", std::nullopt,
         std::nullopt, ""},
        {"org.example.Upper.desktop", "[Desktop Entry]\nType=Application\nName=U\nDBusActivatable=True\n", std::nullopt,
         std::nullopt, ""},
    };
    TempTree tree;
    const fs::path folder = tree.folder("applications");
    for (const Case& c : cases) tree.write("applications/" + c.file, c.text);
    for (const auto& [desktops, gnome] : {std::pair{"ubuntu:GNOME", true}, std::pair{"", false}}) {
        const auto apps = InstalledApplications::scan({folder}, "C", desktops);
        for (const Case& c : cases) {
            const auto found =
                std::find_if(apps.begin(), apps.end(), [&](const auto& a) { return a.url == folder / c.file; });
            Args expected = gnome ? c.underGnome : c.unset;
            if (expected)
                for (std::string& argument : *expected)
                    if (argument == path) argument = (folder / c.file).string();
            EXPECT_EQ(found == apps.end() ? Args() : Args(found->arguments), expected) << c.file << " " << desktops;
            if (found != apps.end()) EXPECT_EQ(found->busName, c.busName) << c.file;
        }
    }
}

}  // namespace
}  // namespace orvan
