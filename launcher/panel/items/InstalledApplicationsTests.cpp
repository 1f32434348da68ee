#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvan
