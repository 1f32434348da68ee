#include <gtest/gtest.h>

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
