#include "app/identity/OlderCopiesPlatform.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "base/async/RunLoop.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("orvan-older-" + std::to_string(::getpid()));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

TEST(OlderCopiesPlatformTest, AsksProgramsRunningFromACopyToQuit) {
    TempFolder folder;
    const fs::path copy = folder.path / "com.bexil.app";
    fs::create_directories(copy);
    fs::copy_file("/bin/sleep", copy / "orvan");
    testing::ChildProcess running({(copy / "orvan").string(), "30"});
    testing::ChildProcess other({"sleep", "30"});
    ASSERT_TRUE(running.started() && other.started());
    // posix_spawn returns once the child runs its program, so /proc already shows it.
    EXPECT_EQ(older_copies::askProgramsRunningFrom({folder.path / "elsewhere", copy}), 1u);
    EXPECT_EQ(running.waitForSignal(), SIGTERM);
}

TEST(OlderCopiesPlatformTest, MovesCopiesToTheTrashAndCountsFailures) {
    TempFolder folder;
    testing::ScopedEnv dataHome("XDG_DATA_HOME", (folder.path / "data").c_str());
    fs::create_directories(folder.path / "data");
    const fs::path copy = folder.path / "com.bexil.app";
    std::ofstream(copy) << "old";

    RunLoop loop;
    const auto result = loop.runUntilDone(older_copies::moveToTrash({copy, folder.path / "missing"}));
    EXPECT_EQ(result.moved, 1u);
    EXPECT_EQ(result.error, "1 could not be moved to the Trash");
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(fs::exists(folder.path / "data" / "Trash" / "files" / "com.bexil.app"));
}

}  // namespace
}  // namespace orvan
