#include "os/process/CommandOutput.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(CommandOutputTest, OutputOrNothingOnFailure) {
    EXPECT_EQ(commandOutput("printf 'a\\nb'"), "a\nb");
    EXPECT_EQ(commandOutput("exit 3"), std::nullopt);
    EXPECT_EQ(commandOutput("a-command-that-does-not-exist-here 2>/dev/null"), std::nullopt);
}

}  // namespace
}  // namespace orvan
