#include "os/process/CommandOutput.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>

namespace orvan {
namespace {

TEST(CommandOutputTest, OutputOrNothingOnFailure) {
    EXPECT_EQ(commandOutput({"printf", "a\nb"}), "a\nb");
    EXPECT_EQ(commandOutput({"sh", "-c", "exit 3"}), std::nullopt);
    EXPECT_EQ(commandOutput({"a-command-that-does-not-exist-here"}), std::nullopt);
    // Arguments reach the program as they are: no shell reads them.
    EXPECT_EQ(commandOutput({"printf", "%s", "$(echo no) ; `x` 'q'"}), "$(echo no) ; `x` 'q'");
}

// The app blocks its quit signals in every thread; a program it runs must not inherit that.
TEST(CommandOutputTest, TheChildStartsWithNoSignalBlocked) {
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigaddset(&quit, SIGINT);
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &quit, &before), 0);
    const auto blocked = commandOutput({"sed", "-n", "s/^SigBlk:[[:space:]]*//p", "/proc/self/status"});
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(blocked, "0000000000000000\n");
}

}  // namespace
}  // namespace orvan
