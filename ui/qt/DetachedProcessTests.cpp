/*
 * Checks the detached launcher with a real shell whose output comes back through a named pipe, and
 * with commands that cannot start.
 */
#include "ui/qt/DetachedProcess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/ChildProcess.h"

namespace orvan::ui {
namespace {

TEST(DetachedProcessTest, StartsProgramsAndReportsOnesThatCannotStart) {
    namespace fs = std::filesystem;
    const fs::path fifo = fs::temp_directory_path() / ("orvan-detached-" + std::to_string(::getpid()));
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader waits at the pipe until the detached program writes to it.
    testing::ChildProcess reader({"cat", fifo.string()});
    // With sh -c, the argument after the script becomes $0, so the script gets the path without
    // having it quoted into its text.
    ASSERT_TRUE(startDetached({"sh", "-c", "echo started > \"$0\"", fifo.string()}));
    EXPECT_EQ(reader.readLine(), "started");
    EXPECT_FALSE(startDetached({"a-program-that-is-not-there"}));
    EXPECT_FALSE(startDetached({}));
    fs::remove(fifo);
}

}  // namespace
}  // namespace orvan::ui
