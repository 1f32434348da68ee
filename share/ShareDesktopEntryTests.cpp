// scripts/desktop-entry with a share program, run for a person who already has an editor: "Send to Orvan" is
// offered by the file managers and never becomes the application that opens a file; the person's defaults stay.

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "orvan/BuildInfo.h"
#include "os/desktopentry/DesktopEntry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ShareDesktopEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The system's editor and viewer, indexed as the system's packages index them.
        home.write("system/applications/editor.desktop",
                   "[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/true %F\nMimeType=text/plain;\n");
        home.write("system/applications/viewer.desktop",
                   "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/true %F\nMimeType=image/png;\n");
        home.write("system/applications/mimeinfo.cache",
                   "[MIME Cache]\ntext/plain=editor.desktop;\nimage/png=viewer.desktop;\n");
        home.folder("system-config");
    }

    // Runs a shell command line with this person's desktop folders; its standard output.
    std::string run(const std::string& command, int* status = nullptr,
                    const std::string& path = "/usr/bin:/bin") const {
        const std::string line =
            "env -i HOME=" + quoted(home / "home") + " XDG_DATA_HOME=" + quoted(home / "home/.local/share") +
            " XDG_CONFIG_HOME=" + quoted(home / "home/.config") + " XDG_DATA_DIRS=" + quoted(home / "system") +
            ":/usr/share XDG_CONFIG_DIRS=" + quoted(home / "system-config") + " PATH=" + quoted(path) + " " + command +
            " 2>/dev/null";
        std::string output;
        FILE* pipe = ::popen(line.c_str(), "r");
        if (pipe == nullptr) return output;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        const int result = ::pclose(pipe);
        if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
        return output;
    }

    // What xdg-mime and GIO answer for each type.
    std::map<std::string, std::string> defaults() const {
        std::map<std::string, std::string> answers;
        for (const char* type : {"text/plain", "image/png", "application/pdf", "application/zip",
                                 "application/octet-stream", "inode/x-empty"}) {
            answers[std::string("xdg-mime ") + type] = run("xdg-mime query default " + std::string(type));
            if (testing::ChildProcess::onPath("gio"))
                answers[std::string("gio ") + type] = run("gio mime " + std::string(type));
        }
        return answers;
    }

    void install(const std::string& binary = "/bin/true", const std::string& path = "/usr/bin:/bin") const {
        int status = -1;
        run(quoted(fs::path(ORVAN_SOURCE_DIR) / "scripts/desktop-entry") + " " + quoted(binary) + " " +
                quoted(share.string()),
            &status, path);
        ASSERT_EQ(status, 0);
    }

    testing::TempTree home;
    fs::path data = home / "home/.local/share";
    // The share program, at a path the entries must quote.
    fs::path share = home / "my bin/it's orvan-share";
};

TEST_F(ShareDesktopEntryTest, SendToOrvanNeverBecomesADefaultAndLeavesThePersonsDefaults) {
    if (!testing::ChildProcess::onPath("xdg-mime")) GTEST_SKIP() << "xdg-mime (xdg-utils) is not installed";
    home.write("home/.config/mimeapps.list", "[Default Applications]\napplication/pdf=viewer.desktop\n");
    const auto before = defaults();
    ASSERT_EQ(before.at("xdg-mime text/plain"), "editor.desktop\n");
    ASSERT_EQ(before.at("xdg-mime application/pdf"), "viewer.desktop\n");
    // What an earlier install left: an entry that named types, and the user's index of it.
    home.write("home/.local/share/applications/orvan-share.desktop",
               "[Desktop Entry]\nType=Application\nName=Send to Orvan\nExec=/bin/true %U\nNoDisplay=true\n"
               "MimeType=application/octet-stream;text/plain;inode/x-empty;\n");
    home.write("home/.local/share/applications/mimeinfo.cache",
               "[MIME Cache]\napplication/octet-stream=orvan-share.desktop;\ninode/x-empty=orvan-share.desktop;\n"
               "text/plain=orvan-share.desktop;\n");
    ASSERT_EQ(run("xdg-mime query default text/plain"), "orvan-share.desktop\n");

    install();
    EXPECT_EQ(defaults(), before);
    EXPECT_EQ(run("xdg-mime query default text/plain"), "editor.desktop\n");
    EXPECT_EQ(run("xdg-mime query default x-scheme-handler/orvan"), "orvan.desktop\n");
    EXPECT_NE(contents(home / "home/.config/mimeapps.list").find("application/pdf=viewer.desktop"), std::string::npos);

    // Offered among all applications of "Open With": shown, naming no type.
    const std::string application = contents(data / "applications/orvan-share.desktop");
    EXPECT_EQ(application.find("NoDisplay"), std::string::npos) << application;
    EXPECT_EQ(application.find("MimeType"), std::string::npos) << application;
    EXPECT_NE(application.find("Exec=\"" + share.string() + "\" %U\n"), std::string::npos) << application;
    if (testing::ChildProcess::onPath("gio")) {
        EXPECT_EQ(run("gio mime text/plain"), before.at("gio text/plain"));
    }
}

TEST_F(ShareDesktopEntryTest, EachFileManagerOffersItForEveryFile) {
    install();
    // Thunar's Send To offers an entry without MimeType for every file.
    const std::string sendTo = contents(data / "Thunar/sendto/orvan-share.desktop");
    EXPECT_EQ(sendTo.find("MimeType"), std::string::npos) << sendTo;
    EXPECT_NE(sendTo.find("Exec=\"" + share.string() + "\" %F\n"), std::string::npos) << sendTo;
    for (const char* menu : {"kio/servicemenus/orvan-share.desktop", "file-manager/actions/orvan-share.desktop"}) {
        const std::string text = contents(data / menu);
        EXPECT_NE(text.find("all/allfiles;"), std::string::npos) << menu;
        EXPECT_NE(text.find("Name=Send to Orvan\n"), std::string::npos) << menu;
        EXPECT_NE(text.find("Exec=\"" + share.string() + "\" %F\n"), std::string::npos) << menu;
    }
    struct stat info {};
    ASSERT_EQ(::stat((data / "kio/servicemenus/orvan-share.desktop").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);

    // Nautilus's script hands the selection on as the URIs it names, whatever their characters.
    const fs::path record = home / "record";
    home.write("my bin/it's orvan-share",
               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + quoted(record) + "\n");
    ::chmod(share.c_str(), 0755);
    int status = -1;
    run("NAUTILUS_SCRIPT_SELECTED_URIS=" + quoted("file:///tmp/a%0Ab.txt\nfile:///tmp/*.png\nsftp://host/c%20d.pdf\n") +
            " " + quoted(data / "nautilus/scripts/Send to Orvan"),
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(contents(record), "--\nfile:///tmp/a%0Ab.txt\nfile:///tmp/*.png\nsftp://host/c%20d.pdf\n");
}

// Every entry is written readable by everyone and writable by its owner alone (0644), the app's own as the share
// entries are; the file managers' menus are executable besides (0755).
TEST_F(ShareDesktopEntryTest, TheEntriesAreWrittenReadableByEveryone) {
    install();
    const struct {
        const char* file;
        mode_t mode;
    } cases[] = {
        {"applications/orvan.desktop", 0644},
        {"applications/orvan-share.desktop", 0644},
        {"Thunar/sendto/orvan-share.desktop", 0644},
        {"kio/servicemenus/orvan-share.desktop", 0755},
    };
    for (const auto& c : cases) {
        struct stat info {};
        ASSERT_EQ(::stat((data / c.file).c_str(), &info), 0) << c.file;
        EXPECT_EQ(info.st_mode & 0777, c.mode) << c.file;
    }
}

// The program's path as the entries' Exec lines give it back to a launcher: its first argument.
TEST_F(ShareDesktopEntryTest, APathWithReservedCharactersIsTheProgramEachEntryStarts) {
    const char* names[] = {
        "50%u off/orvan-share",          // a literal "%" before a field code's letter
        "cost $HOME/orvan-share",        // "$" inside quotes
        "back\\slash\\/orvan-share",     // "\" escaped inside quotes and again as a string value
        "say \"hi\" `now`/orvan-share",  // '"' and '`'
        "a&b/orvan-share",               // sed's "&"
        "a|b/orvan-share",               // sed's delimiter
        "line\nbreak/orvan-share",       // a line break, "\n" as a string value
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const fs::path program = home / name;
        share = program;
        install(program.string());
        for (const char* entry :
             {"applications/orvan.desktop", "applications/orvan-share.desktop", "Thunar/sendto/orvan-share.desktop"}) {
            const auto read = DesktopEntry::read(data / entry);
            ASSERT_TRUE(read) << entry;
            const auto arguments = execArguments(read->value("Exec").value_or(""));
            ASSERT_TRUE(arguments) << entry << ": " << read->value("Exec").value_or("");
            EXPECT_EQ(arguments->front(), program.string()) << entry;
        }
    }
}

TEST_F(ShareDesktopEntryTest, WithoutTheIndexToolAnIndexThatNamedItForTypesIsCleaned) {
    // Only the tools the script needs, not update-desktop-database or xdg-mime.
    const fs::path tools = home.folder("tools");
    for (const char* tool : {"bash", "mkdir", "mktemp", "cat", "mv", "chmod", "sed", "grep", "dirname", "touch"}) {
        const fs::path found =
            fs::exists(fs::path("/usr/bin") / tool) ? fs::path("/usr/bin") / tool : fs::path("/bin") / tool;
        fs::create_symlink(found, tools / tool);
    }
    home.write("home/.local/share/applications/mimeinfo.cache",
               "[MIME Cache]\napplication/octet-stream=orvan-share.desktop;\n"
               "text/plain=editor.desktop;orvan-share.desktop;\nimage/png=orvan-share.desktop;viewer.desktop;\n");
    install("/bin/true", tools.string());
    EXPECT_EQ(contents(data / "applications/mimeinfo.cache"),
              "[MIME Cache]\ntext/plain=editor.desktop;\nimage/png=viewer.desktop;\n");
    EXPECT_NE(contents(home / "home/.config/mimeapps.list").find("x-scheme-handler/orvan=orvan.desktop"),
              std::string::npos);
}

}  // namespace
}  // namespace orvan
