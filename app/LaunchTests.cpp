#include "app/Launch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "os/bundle/Bundle.h"

namespace orvan {
namespace {

Bundle bundleWith(std::map<std::string, std::string> info) { return Bundle(std::move(info), "/opt/orvan", "/opt/orvan/resources"); }

TEST(LaunchTest, BuildStamp) {
    EXPECT_EQ(launchBuildStamp(bundleWith({{"CFBundleShortVersionString", "1.2"},
                                           {"CFBundleVersion", "77"},
                                           {"OrvanCommit", "  abc123\t"},
                                           {"OrvanBuiltAt", "2026-01-02T03:04:05Z"}})),
              "1.2 (77) \u00B7 abc123 \u00B7 built 2026-01-02T03:04:05Z");
    EXPECT_EQ(launchBuildStamp(bundleWith({{"OrvanCommit", "   "}, {"OrvanBuiltAt", "2026-01-02"}})),
              "? (?) \u00B7 dev");
}

TEST(LaunchTest, Environment) {
    EXPECT_EQ(launchEnvironment(bundleWith({{"OrvanEnvironment", "production"}})), "production");
    EXPECT_EQ(launchEnvironment(bundleWith({{"OrvanEnvironment", "local"}})), "local");
    EXPECT_EQ(launchEnvironment(bundleWith({{"OrvanEnvironment", "Production"}})), "staging");
    EXPECT_EQ(launchEnvironment(bundleWith({})), "staging");
}

// Starts the real executable, reads its first log line and stops it with SIGTERM.
TEST(LaunchTest, ExecutableLogsBuildLineAndQuitsOnSignal) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(ORVAN_EXECUTABLE, ORVAN_EXECUTABLE, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[512];
    while (output.find('\n') == std::string::npos) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_NE(output.find("Orvan "), std::string::npos) << output;
    EXPECT_NE(output.find(" UTC, "), std::string::npos) << output;
    EXPECT_NE(output.find(", from /"), std::string::npos) << output;
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(pipeFds[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace orvan
