#include "ui/qt/SingleInstance.h"

#include <gtest/gtest.h>

#include "base/Files.h"

namespace orvan::ui {
namespace {

TEST(SingleInstanceTest, HandoversSurviveTheWireAndLineBreaksCannotForgeItems) {
    const Handover full{.links = {"orvan://settings", "orvan://chat/new?text=a%20b"},
                        .activation = {.token = "tok en", .startupId = "box_TIME12"}};
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(full)), full);
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(Handover{})), Handover{});

    // An item holding a line break is left out whole, so it cannot smuggle in a token or another link.
    const Handover forged{.links = {"orvan://a\ntoken stolen", "orvan://b"}, .activation = {}};
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(forged)),
              (Handover{.links = {"orvan://b"}, .activation = {}}));
    // Unknown or malformed lines are ignored.
    EXPECT_EQ(SingleInstance::decode("hello\nlink orvan://x\nwhat ever\ntoken \n"),
              (Handover{.links = {"orvan://x"}, .activation = {}}));
}

TEST(SingleInstanceTest, OnlyTheFirstCopyHoldsTheLock) {
    TemporaryDirectory folder;
    SingleInstance first(folder.path());
    SingleInstance second(folder.path());
    EXPECT_TRUE(first.acquire());
    EXPECT_FALSE(second.acquire());
}

}  // namespace
}  // namespace orvan::ui
