/*
 * Checks the launch line twice: in process, with fixed values and a log capture, and in the built
 * executable, whose stderr is read through a pipe.
 */
#include "app/Launch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/Time.h"
#include "os/bundle/Bundle.h"
#include "os/log/LogCapture.h"

namespace orvan {
namespace {

TEST(LaunchTest, BuildLineCarriesStampEnvironmentAndPath) {
    ScopedLogCapture capture;
    const BuildStamp stamp("1.2", "77", "abc123", parseRFC3339("2026-01-02T03:04:05Z"));
    logBuildLine(stamp, OrvanEnvironment::production, "/opt/orvan", "en_US");
    // With empty dictionaries the line still forms: "?" stands for the version and build, "dev"
    // follows, and the environment is staging.
    logBuildLine(BuildStamp(InfoDictionary{}), OrvanEnvironment::fromBundle(Bundle({}, "/b", "/b/r")), "/b", "en_US");
    const auto records = capture->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].category, "app");
    EXPECT_EQ(records[0].message, "Orvan " + stamp.line("UTC", "en_US") + " UTC, production, from /opt/orvan");
    EXPECT_NE(records[0].message.find("1.2 (77) \u00B7 abc123 \u00B7 built Jan 2, 2026"), std::string::npos)
        << records[0].message;
    EXPECT_EQ(records[1].message, "Orvan ? (?) \u00B7 dev UTC, staging, from /b");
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
        // Reached only if execl fails; _exit ends the child without running the test program's
        // exit handlers.
        _exit(127);
    }
    // The parent's write end must be closed, or read() would never report end of file if the child
    // died before logging a line.
    close(pipeFds[1]);
    std::string output;
    char buffer[512];
    // A read may return part of a line, so pieces are gathered until a newline, end of file or an
    // error.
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
    // Being killed by the signal would fail here: the executable has to handle SIGTERM and exit
    // normally.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace orvan
