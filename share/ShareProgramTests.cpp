// orvan-share as the file manager starts it: the link it makes reaches the application the desktop names for
// "orvan:" links (here a recorder), with the activation token it was started with.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/URL.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

// Runs the program; its exit status, and what it wrote to standard error into `errors` when given.
int run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
        const fs::path& errors = {}) {
    std::vector<char*> argv, envp;
    std::vector<std::string> args = arguments, env = environment;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What the recorder wrote into the FIFO: it blocks until the recorder opens it (at most 20 s).
std::string readRecord(const fs::path& fifo) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    std::string text;
    char buffer[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 20'000) <= 0) break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        if (n == 0) break;  // the recorder closed it
        if (n < 0 && errno != EAGAIN) break;
    }
    ::close(fd);
    return text;
}

// A desktop of the test's own in `home`: its applications, defaults and share folders are there.
std::vector<std::string> desktopOf(const testing::TempTree& home) {
    return {
        "HOME=" + home.root().string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_DATA_DIRS=" + (home / "data").string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_CONFIG_DIRS=" + (home / "config").string(),
        "PATH=/usr/bin:/bin",
    };
}

TEST(ShareProgramTest, OpensTheNewChatLinkInTheSchemesApplicationWithTheActivationToken) {
    testing::TempTree home;
    const fs::path fifo = home / "record";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path recorder = home.write(
        "bin/recorder", "#!/bin/sh\nprintf '%s\\n%s\\n' \"$1\" \"$XDG_ACTIVATION_TOKEN\" > '" + fifo.string() + "'\n");
    ::chmod(recorder.c_str(), 0755);
    home.write("data/applications/recorder.desktop", "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" +
                                                         recorder.string() + " %u\nMimeType=x-scheme-handler/orvan;\n");
    home.write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/orvan=recorder.desktop\n");
    home.write("Documents/a b.txt", "hello");
    std::vector<std::string> environment = desktopOf(home);
    environment.push_back("XDG_ACTIVATION_TOKEN=token-1");
    ASSERT_EQ(run({ORVAN_SHARE_PROGRAM, "--text", "look & see", (home / "Documents/a b.txt").string()}, environment),
              0);
    const std::string record = readRecord(fifo);
    const auto lineEnd = record.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << record;
    const auto link = URL::parse(record.substr(0, lineEnd));
    ASSERT_TRUE(link) << record;
    const auto query = link->queryItems();
    ASSERT_EQ(query.size(), 3u);
    EXPECT_EQ(query[0], (QueryItem{"text", "look & see"}));
    EXPECT_EQ(query[1].name, "share");
    EXPECT_EQ(query[2], (QueryItem{"from", "share"}));
    EXPECT_EQ(record.substr(lineEnd + 1), "token-1\n");
    EXPECT_TRUE(fs::exists(home / "data/orvan-groups/group.ai.tallwick.orvan/Share" / *query[1].value / "1/a b.txt"));
    // A usage error opens nothing.
    EXPECT_EQ(run({ORVAN_SHARE_PROGRAM, "--bogus"}, environment), 2);

    // A missing file is named; with nothing else to share Orvan is not opened, so the next record the recorder
    // makes is the share after it, which goes with what is left and still fails.
    const fs::path errors = home / "errors";
    EXPECT_EQ(run({ORVAN_SHARE_PROGRAM, (home / "Documents/gone.txt").string()}, environment, errors), 1);
    EXPECT_EQ(fileText(errors), "orvan-share: " + (home / "Documents/gone.txt").string() +
                                    ": no such file\norvan-share: nothing left to share; Orvan was not opened\n");
    EXPECT_EQ(run({ORVAN_SHARE_PROGRAM, "--text", "left", "gone.txt"}, environment, errors), 1);
    EXPECT_EQ(fileText(errors), "orvan-share: gone.txt: no such file\n");
    const std::string next = readRecord(fifo);
    const auto nextLink = URL::parse(next.substr(0, next.find('\n')));
    ASSERT_TRUE(nextLink) << next;
    EXPECT_EQ(nextLink->queryItems(), (std::vector<QueryItem>{{"text", "left"}, {"from", "share"}}));
}

// A desktop that cannot hand the link to Orvan (no application for "orvan:" links, or one that cannot be started):
// the share's copies go with the failure, as the app never learns of them.
TEST(ShareProgramTest, ACopyWhoseLinkReachesNoApplicationIsRemoved) {
    struct Case {
        std::string name;
        std::string handler;  // the desktop entry named for "orvan:" links, if any
    };
    for (const Case& c : std::vector<Case>{{"no application", ""}, {"a program that is not there", "/nowhere/orvan"}}) {
        SCOPED_TRACE(c.name);
        testing::TempTree home;
        if (!c.handler.empty()) {
            home.write("data/applications/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=" +
                                                             c.handler + " %u\nMimeType=x-scheme-handler/orvan;\n");
            home.write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/orvan=gone.desktop\n");
        }
        home.write("Documents/a.txt", "hello");
        const std::vector<std::string> environment = desktopOf(home);
        const fs::path errors = home / "errors";
        EXPECT_EQ(run({ORVAN_SHARE_PROGRAM, (home / "Documents/a.txt").string()}, environment, errors), 1);
        EXPECT_NE(fileText(errors).find("orvan-share: Orvan could not be opened"), std::string::npos)
            << fileText(errors);
        const fs::path shares = home / "data/orvan-groups/group.ai.tallwick.orvan/Share";
        ASSERT_TRUE(fs::is_directory(shares));
        EXPECT_TRUE(fs::is_empty(shares));
    }
}

}  // namespace
}  // namespace orvan
