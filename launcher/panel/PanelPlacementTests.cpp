#include "launcher/panel/PanelPlacement.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

const PanelScreen left{{0, 0, 1920, 1080}, {0, 30, 1920, 1000}};
const PanelScreen right{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}};

TEST(PanelPlacement, NewPanelTakesTheStoredSizeWithinItsMinimum) {
    struct Case {
        std::optional<double> width, height;
        double wantWidth, wantHeight;
    };
    for (const Case& c : std::vector<Case>{
             {std::nullopt, std::nullopt, 1160, 600}, {0, -5, 1160, 600}, {300, 200, 640, 480}, {900, 700, 900, 700}}) {
        const PanelRect size = PanelPlacement::initialSize(c.width, c.height);
        EXPECT_EQ(size.width, c.wantWidth);
        EXPECT_EQ(size.height, c.wantHeight);
    }
}

TEST(PanelPlacement, GoesOnTheScreenUnderThePointerCentredBelowTheTop) {
    const auto frame = PanelPlacement::place({left, right}, 0, 2000, 500, 1000, 600, {0, 0, 640, 480});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->x, 1920 + 640 - 500);
    EXPECT_DOUBLE_EQ(frame->y, 0.13 * 1024);
    EXPECT_EQ(frame->width, 1000);
    EXPECT_EQ(frame->height, 600);
}

TEST(PanelPlacement, LimitsAndFallbacks) {
    // A stored width of 300 gives the minimum; a height above the usable area fills it from its top edge.
    auto frame = PanelPlacement::place({left}, 0, 10, 10, 300, 5000, {0, 0, 640, 480});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 1000);
    EXPECT_EQ(frame->y, 30);
    // Nothing stored: the panel's own size.
    frame = PanelPlacement::place({left}, 0, 10, 10, std::nullopt, 0, {0, 0, 800, 500});
    EXPECT_EQ(frame->width, 800);
    EXPECT_EQ(frame->height, 500);
    // A pointer outside every screen: the main one.
    frame = PanelPlacement::place({left, right}, 1, -50, -50, 700, 500, {});
    EXPECT_EQ(frame->x, 1920 + 640 - 350);
    // No screen at all: the caller centres.
    EXPECT_FALSE(PanelPlacement::place({}, std::nullopt, 0, 0, 700, 500, {}));
}

}  // namespace
}  // namespace orvan
