#include "windows/roster/WindowFrame.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvan {
namespace {

// A primary screen with a 30-point panel on top, and a second screen to its right.
const std::vector<ScreenArea> kScreens = {
    {{0, 0, 1920, 1080}, {0, 30, 1920, 1050}},
    {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}},
};

TEST(WindowFrameTests, TextReadsBack) {
    const WindowRect frame{-12.5, 40, 1200, 740};
    EXPECT_EQ(windowframe::text(frame), "{{-12.5, 40}, {1200, 740}}");
    EXPECT_EQ(windowframe::parse(windowframe::text(frame)), frame);
    EXPECT_EQ(windowframe::parse("{{1,2},{3,4}}"), (WindowRect{1, 2, 3, 4}));
    for (const char* bad : {"", "{{1, 2}, {3}}", "{{1, 2}, {3, 4}} x", "{{nan, 2}, {3, 4}}", "{{1e300, 2}, {3, 4}}",
                            "{{1, 2}, {-3, 4}}", "1 2 3 4"}) {
        EXPECT_EQ(windowframe::parse(bad), std::nullopt) << bad;
    }
}

TEST(WindowFrameTests, UsableFramesAreBigEnoughAndOnAScreen) {
    struct Case {
        WindowRect frame;
        bool usable;
    };
    const Case cases[] = {
        {{100, 100, 1200, 740}, true},    {{100, 100, 199, 740}, false},  // too narrow
        {{100, 100, 1200, 199}, false},                                   // too low
        {{1720, 100, 400, 400}, true},                                    // 200 wide on the primary screen
        {{1721, 100, 400, 400}, true},                                    // 201 wide on the second one
        {{3100, 100, 400, 400}, false},                                   // 100 wide on the second screen only
        {{100, -669, 800, 800}, true},                                    // 101 high below the panel
        {{100, -671, 800, 800}, false},                                   // 99 high below the panel
        {{5000, 5000, 1200, 740}, false},                                 // where a detached screen was
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowframe::isUsable(c.frame, kScreens), c.usable) << windowframe::text(c.frame);
    }
    EXPECT_FALSE(windowframe::isUsable({100, 100, 1200, 740}, {}));
}

TEST(WindowFrameTests, KeepOnScreenUsesTheScreenOfThePoint) {
    // On the second screen, past its right edge: moved in.
    EXPECT_EQ(windowframe::keepOnScreen({3000, 500, 1200, 740}, 3100, 510, kScreens),
              (WindowRect{2000, 284, 1200, 740}));
    // A point on no screen: the primary screen, shrunk to its visible height.
    EXPECT_EQ(windowframe::keepOnScreen({-500, -500, 800, 2000}, -400, -400, kScreens), (WindowRect{0, 30, 800, 1050}));
}

TEST(WindowFrameTests, CascadeStaysOnTheReferenceScreen) {
    EXPECT_EQ(windowframe::cascade({100, 100, 1200, 740}, kScreens), (WindowRect{122, 122, 1200, 740}));
    // At the bottom right of the second screen the step wraps to its top left.
    EXPECT_EQ(windowframe::cascade({2000, 284, 1200, 740}, kScreens), (WindowRect{1920, 0, 1200, 740}));
    EXPECT_EQ(windowframe::centred(1200, 740, kScreens), (WindowRect{360, 185, 1200, 740}));
    EXPECT_EQ(windowframe::centred(1200, 740, {}), (WindowRect{0, 0, 1200, 740}));
}

}  // namespace
}  // namespace orvan
