#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/async/RunLoop.h"
#include "os/workspace/Workspace.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

template <class F>
std::string failureOf(F&& run) {
    try {
        run();
    } catch (const WorkspaceError& error) {
        return error.description();
    }
    return "";
}

TEST(DesktopWorkspaceTests, StartsAProgramWithoutAShellAndReportsOnesThatCannotStart) {
    auto workspace = makeDesktopWorkspace();
    // "true" exists on every system; a shell would run the second word as a command, exec passes it along.
    EXPECT_NO_THROW(testing::runTask(workspace->launch({"true", "; exit 3"}, std::nullopt)));
    EXPECT_NE(failureOf([&] { testing::runTask(workspace->launch({"orvan-no-such-program-x"}, std::nullopt)); }), "");
    EXPECT_EQ(failureOf([&] { testing::runTask(workspace->launch({}, std::nullopt)); }), "Nothing to start");
    EXPECT_NE(failureOf([&] { testing::runTask(workspace->launch({"true"}, "/no/such/folder/x")); }), "");
}

// A program started from the launcher writes into its own /dev/null, not into the app's output (its log).
TEST(DesktopWorkspaceTests, AStartedProgramsOutputStaysOutOfTheAppsOwn) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvan-workspace-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path ours = folder / "ours.txt";
    const std::filesystem::path marker = folder / "done";
    auto workspace = makeDesktopWorkspace();
    const int file = ::open(ours.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    const int out = ::dup(STDOUT_FILENO);
    const int err = ::dup(STDERR_FILENO);
    ::dup2(file, STDOUT_FILENO);
    ::dup2(file, STDERR_FILENO);
    testing::runTask(workspace->launch({"sh", "-c", "echo child-out; echo child-err >&2; : > done"}, folder));
    // The program is detached: its end is seen by the file it leaves.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::close(out);
    ::close(err);
    ::close(file);
    ASSERT_TRUE(std::filesystem::exists(marker));
    std::stringstream written;
    written << std::ifstream(ours).rdbuf();
    EXPECT_EQ(written.str().find("child-"), std::string::npos) << written.str();
    std::filesystem::remove_all(folder);
}

TEST(DesktopWorkspaceTests, RefusesRelativePaths) {
    auto workspace = makeDesktopWorkspace();
    EXPECT_EQ(failureOf([&] { testing::runTask(workspace->open("relative/file.txt")); }), "Not an absolute path");
}

TEST(SimulatedWorkspaceTests, RecordsRequestsAndAnswersAfterItsDelay) {
    ManualClock clock;
    RunLoop loop(clock);
    SimulatedWorkspace workspace(clock, seconds(1));
    workspace.failOpening("/gone", "It moved");
    bool done = false;
    std::string failure;
    auto open = [&](std::filesystem::path path) -> Task<void> {
        try {
            co_await workspace.open(path);
        } catch (const WorkspaceError& error) {
            failure = error.description();
        }
        done = true;
    };
    auto handle = spawn(loop, open("/gone"));
    loop.runUntilIdle();
    EXPECT_FALSE(done);
    loop.advance(seconds(1));
    EXPECT_TRUE(done);
    EXPECT_EQ(failure, "It moved");
    EXPECT_EQ(workspace.opened(), std::vector<std::filesystem::path>{"/gone"});
}

}  // namespace
}  // namespace orvan
