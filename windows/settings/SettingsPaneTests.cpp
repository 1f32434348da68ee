/*
 * Checks the pane table through its public functions: the order, the way from pane to identifier
 * and back, and single values.
 */
#include "windows/settings/SettingsPane.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvan {
namespace {

bool has(SettingsPane pane, std::string_view word) {
    auto words = keywords(pane);
    return std::find(words.begin(), words.end(), word) != words.end();
}

TEST(SettingsPaneTest, IdentifiersReadBackExactlyAndInOrder) {
    ASSERT_EQ(settings_pane::all().size(), 13u);
    for (std::size_t i = 0; i < settings_pane::all().size(); ++i) {
        const SettingsPane pane = settings_pane::all()[i];
        // Guards the lookup by index: a pane listed out of enum order fails here.
        EXPECT_EQ(static_cast<std::size_t>(pane), i);
        // Fails when a row is misplaced, since toString goes by index and parse by text.
        EXPECT_EQ(settings_pane::parse(toString(pane)), pane);
        EXPECT_GE(keywords(pane).size(), 3u) << toString(pane);
    }
    // Near misses: a title, a capital, nothing, a leading space and a lowercased title must all be
    // refused.
    for (const char* text : {"Settings", "General", "", " general", "switcher & snippets"}) {
        EXPECT_EQ(settings_pane::parse(text), std::nullopt) << text;
    }
}

TEST(SettingsPaneTest, TableValuesThatOtherCodeRelyOn) {
    EXPECT_EQ(title(SettingsPane::switcher), "Switcher & snippets");
    EXPECT_EQ(toString(SettingsPane::switcher), "switcher");
    EXPECT_EQ(symbol(SettingsPane::canvas), "point.3.connected.trianglepath.dotted");
    EXPECT_EQ(tint(SettingsPane::general), tint(SettingsPane::account));
    EXPECT_EQ(tint(SettingsPane::shortcuts), tint(SettingsPane::switcher));
    EXPECT_EQ(tint(SettingsPane::recordings), (settings_pane::Tint{201, 66, 58}));
    EXPECT_EQ(keywords(SettingsPane::models).size(), 3u);
    EXPECT_EQ(keywords(SettingsPane::usage).size(), 3u);
    // Words may belong to several panes, so a search for "insert" can lead to both Shortcuts and
    // Chat.
    EXPECT_TRUE(has(SettingsPane::shortcuts, "insert") && has(SettingsPane::chat, "insert"));
    EXPECT_TRUE(has(SettingsPane::chat, "selection") && has(SettingsPane::integrations, "selection"));
    EXPECT_TRUE(has(SettingsPane::integrations, "shortcuts"));
}

}  // namespace
}  // namespace orvan
