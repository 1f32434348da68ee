#include "os/monitors/SystemConditions.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(StatvfsFreeSpaceTest, ReadsTheVolumeAndRefusesAMissingFolder) {
    StatvfsFreeSpace space;
    const auto bytes = space.availableBytes(std::filesystem::temp_directory_path());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_GE(*bytes, 0);
    EXPECT_FALSE(space.availableBytes("/no/such/folder/here").has_value());
}

}  // namespace
}  // namespace orvan
