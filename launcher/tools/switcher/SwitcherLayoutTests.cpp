#include "launcher/tools/switcher/SwitcherLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace orvan {
namespace {

TEST(SwitcherLayoutTest, FitsTheCardsIntoTheScreen) {
    struct Case {
        int count;
        double width, height;
        int columns, rows;
        double cardWidth, cardHeight, panelWidth, panelHeight;
    };
    for (const Case& c : {
             Case{1, 1100, 750, 1, 1, 220, 180, 256, 266},
             Case{0, 1100, 750, 1, 1, 220, 180, 256, 266},
             Case{10, 1440, 900, 5, 2, 220, 180, 1176, 456},
             // Room for seven columns, but six windows take at most five.
             Case{6, 1920, 1080, 5, 2, 220, 180, 1176, 456},
             // Five columns of six rows scale by 2/3; six columns of five scale better; seven tie and lose.
             Case{30, 1440, 900, 6, 5, 178.4, 146.0, 1156.7, 856},
             Case{6, 800, 600, 3, 2, 220, 180, 716, 456},
             Case{2, 200, 200, 1, 2, 55, 45, 91, 186},
         }) {
        const SwitcherLayout layout(c.count, c.width, c.height);
        const std::string label = std::to_string(c.count) + " on " + std::to_string(c.width);
        EXPECT_EQ(layout.columns, c.columns) << label;
        EXPECT_EQ(layout.rows, c.rows) << label;
        EXPECT_NEAR(layout.cardSize.width, c.cardWidth, 0.1) << label;
        EXPECT_NEAR(layout.cardSize.height, c.cardHeight, 0.1) << label;
        EXPECT_NEAR(layout.size.width, c.panelWidth, 0.1) << label;
        EXPECT_NEAR(layout.size.height, c.panelHeight, 0.1) << label;
    }
}

TEST(SwitcherRecencyTest, KeepsTheMostRecentFirstWithoutDuplicatesUpToItsLimit) {
    SwitcherRecency<int> recency;
    recency.touch(1);
    recency.touch(2);
    recency.touch(1);
    EXPECT_EQ(recency.keys, (std::vector<int>{1, 2}));
    for (int key = 3; key <= 258; ++key) recency.touch(key);
    EXPECT_EQ(recency.keys.size(), 256u);
    EXPECT_EQ(recency.keys.front(), 258);
    EXPECT_EQ(recency.keys.back(), 3);  // 1 and 2 fell off the end
}

TEST(SwitcherRecencyTest, OrdersKnownItemsByRecencyAndKeepsTheOthersInTheirOrder) {
    SwitcherRecency<int> recency;
    const std::vector<int> items{10, 20, 30, 40, 50};
    EXPECT_EQ(recency.ordered(items, [](int i) { return i; }), items);
    recency.touch(40);
    recency.touch(20);
    EXPECT_EQ(recency.ordered(items, [](int i) { return i; }), (std::vector<int>{20, 40, 10, 30, 50}));
}

TEST(SwitcherLayoutTest, WrapsTheSelection) {
    EXPECT_EQ(wrapIndex(0, -1, 5), 4);
    EXPECT_EQ(wrapIndex(4, 1, 5), 0);
    EXPECT_EQ(wrapIndex(1, -7, 5), 4);
    EXPECT_EQ(wrapIndex(3, 1, 0), 0);
}

}  // namespace
}  // namespace orvan
