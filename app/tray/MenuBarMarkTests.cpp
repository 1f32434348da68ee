#include "app/tray/MenuBarMark.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvan {
namespace {

TEST(MenuBarMarkTest, ShownByDefaultWrittenOnlyWhenItChangesAndFollowed) {
    auto defaults = UserDefaults::inMemory();
    std::vector<bool> seen;
    MenuBarMark mark(*defaults, [&](bool shown) { seen.push_back(shown); });
    EXPECT_TRUE(mark.shown());
    mark.set(true);  // the stored value: the defaults stay untouched
    EXPECT_FALSE(defaults->contains(MenuBarMark::key));
    mark.set(false);
    EXPECT_EQ(defaults->boolValue(MenuBarMark::key), false);
    defaults->set(MenuBarMark::key, true);  // changed elsewhere (settings)
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace orvan
