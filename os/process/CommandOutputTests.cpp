#include "os/process/CommandOutput.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(CommandOutputTest, OutputOrNothingOnFailure) {
    EXPECT_EQ(commandOutput({"printf", "a\nb"}), "a\nb");
    EXPECT_EQ(commandOutput({"sh", "-c", "exit 3"}), std::nullopt);
    EXPECT_EQ(commandOutput({"a-command-that-does-not-exist-here"}), std::nullopt);
    // Arguments reach the program as they are: no shell reads them.
    EXPECT_EQ(commandOutput({"printf", "%s", "$(echo no) ; `x` 'q'"}), "$(echo no) ; `x` 'q'");
}

}  // namespace
}  // namespace orvan
