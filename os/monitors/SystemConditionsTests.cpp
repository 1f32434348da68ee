/*
 * Checks the free-space reading against the real file system, and the two sharing classes against
 * sources driven by hand. The order of the recorded strings is what proves the fan-out order and
 * the replay of the last state.
 */
#include "os/monitors/SystemConditions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan {
namespace {

TEST(StatvfsFreeSpaceTest, ReadsTheVolumeAndRefusesAMissingFolder) {
    StatvfsFreeSpace space;
    const auto bytes = space.availableBytes(std::filesystem::temp_directory_path());
    // An assertion that ends the test here, because the next line dereferences the value.
    ASSERT_TRUE(bytes.has_value());
    EXPECT_GE(*bytes, 0);
    EXPECT_FALSE(space.availableBytes("/no/such/folder/here").has_value());
}

}  // namespace
}  // namespace orvan

namespace orvan {
namespace {

TEST(SharedMonitorsTest, EveryFollowerHearsThePathAndTheSleepNotices) {
    SimulatedNetworkPath path;
    SharedNetworkPath shared(path);
    std::vector<std::string> heard;
    shared.start([&](bool available, bool) { heard.push_back(std::string("a") + (available ? "+" : "-")); });
    path.report(true, false);
    // The path has already reported true, so this start() calls its handler at once and "b+" lands
    // before the next report.
    shared.start([&](bool available, bool) { heard.push_back(std::string("b") + (available ? "+" : "-")); });
    path.report(false, false);
    EXPECT_EQ(heard, (std::vector<std::string>{"a+", "b+", "a-", "b-"}));

    // Keeps only the latest pair of callbacks and counts the calls, so a second subscription by
    // SharedSleepWake would show as observed == 2.
    struct Source : SleepWakeSource {
        std::function<void()> sleep, wake;
        int observed = 0;
        void observe(std::function<void()> s, std::function<void()> w) override {
            sleep = std::move(s);
            wake = std::move(w);
            ++observed;
        }
    } source;
    SharedSleepWake sleepWake(source);
    std::vector<std::string> told;
    sleepWake.observe([&] { told.push_back("1 sleep"); }, [&] { told.push_back("1 wake"); });
    sleepWake.observe([&] { told.push_back("2 sleep"); }, [&] { told.push_back("2 wake"); });
    // One call of the stored callback must reach both observers, the first one first.
    source.sleep();
    source.wake();
    EXPECT_EQ(source.observed, 1);
    EXPECT_EQ(told, (std::vector<std::string>{"1 sleep", "2 sleep", "1 wake", "2 wake"}));
}

}  // namespace
}  // namespace orvan
