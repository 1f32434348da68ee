/*
 * Checks a shortcut's path from typed text to normal form, to the words shown, to a possible
 * refusal. Each test calls the pure functions directly with literal input, and the conflict test
 * adds a small set of actions and app keys. Shortcuts given to words and conflict are written in
 * normal form already, as those functions expect.
 */
#include "core/actions/ActionShortcut.h"

#include <gtest/gtest.h>

#include "core/actions/AccountAction.h"

namespace orvan {
namespace {

using namespace ActionShortcut;

TEST(ActionShortcutTest, NormalizeOrdersModifiersAndReadsAliases) {
    // Pairs typed text with its normal form, or with none when no part is left. The lone "k" is
    // accepted here because normalize does not require a modifier; conflict does.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"", std::nullopt},
        {"+ +", std::nullopt},
        {"Shift+Command+K", "cmd+shift+k"},
        {"cmd + k", "cmd+k"},
        {"cmd  k", "cmd+k"},
        {"⌘⇧K", "⌘⇧k"},  // symbols count only as whole parts
        {"⌥ ⌃ space", "ctrl+alt+space"},
        {"cmd+cmd+k", "cmd+k"},
        {"cmd+a+b", "cmd+a+b"},
        {"control+return", "ctrl+enter"},
        {"k", "k"},
        {"CMD\tShift\r\nY", "cmd+shift+y"},  // ASCII white space of every kind separates
        {"CMD+\u00c9", "cmd+\u00e9"},          // beyond ASCII, letters lowercase too
        {"Cmd\u00a0K", "cmd+k"},               // and a no-break space separates
    };
    for (const auto& [typed, normal] : cases) EXPECT_EQ(normalize(typed), normal) << typed;
    // A very long text is read in one pass.
    EXPECT_EQ(normalize(std::string(10000, 'k')), std::string(10000, 'k'));
}

TEST(ActionShortcutTest, WordsUseThisDesktopsKeyNames) {
    EXPECT_EQ(words(std::nullopt), "");
    EXPECT_EQ(words(std::string()), "");
    EXPECT_EQ(words("cmd+shift+k"), "Ctrl+Shift+K");
    // The stored order puts "ctrl" first, while the shown order puts Alt ahead of Super.
    EXPECT_EQ(words("ctrl+alt+space"), "Alt+Super+Space");
    EXPECT_EQ(words("cmd+enter"), "Ctrl+Enter");
    EXPECT_EQ(words("cmd+f12"), "Ctrl+F12");
}

TEST(ActionShortcutTest, ConflictRulesInOrder) {
    AccountAction mine = AccountAction::make("a1", ActionPlace::mac, ActionOwner::personal, "Mine");
    mine.shortcut = "cmd+k";
    AccountAction other = AccountAction::make("a2", ActionPlace::mac, ActionOwner::personal, "Other");
    other.shortcut = "cmd+j";
    AccountAction keyboard = AccountAction::make("a3", ActionPlace::keyboard, ActionOwner::personal, "Kb");
    keyboard.shortcut = "cmd+l";
    // "cmd+l" belongs to a keyboard action, to show that other places are ignored. "cmd+j" is held
    // by both an action and the app, to show which is reported.
    const std::vector<AccountAction> actions{mine, other, keyboard};
    const std::map<std::string, std::string> appKeys{{"cmd+j", "New chat"}, {"cmd+n", "New chat"}};

    EXPECT_EQ(conflict(std::nullopt, std::nullopt, actions, appKeys), std::nullopt);
    // Three of these lack both "cmd" and "ctrl", and "cmd+shift" lacks a key. One message covers
    // both cases.
    for (const char* bad : {"alt+k", "cmd+shift", "k", "shift+k"}) {
        EXPECT_EQ(conflict(std::string(bad), std::nullopt, actions, appKeys), std::string(kNeedsModifier)) << bad;
    }
    EXPECT_EQ(conflict("cmd+1", std::nullopt, actions, appKeys), std::string(kTabKey));
    // The third part takes it out of the tab rule, and no action or app key holds it.
    EXPECT_EQ(conflict("cmd+shift+1", std::nullopt, actions, appKeys), std::nullopt);
    EXPECT_EQ(conflict("cmd+k", std::nullopt, actions, appKeys), "That shortcut is Mine’s.");
    EXPECT_EQ(conflict("cmd+k", "a1", actions, appKeys), std::nullopt);          // its own shortcut
    EXPECT_EQ(conflict("cmd+l", std::nullopt, actions, appKeys), std::nullopt);  // other places never clash
    EXPECT_EQ(conflict("cmd+j", std::nullopt, actions, appKeys), "That shortcut is Other’s.");  // action first
    EXPECT_EQ(conflict("cmd+n", std::nullopt, actions, appKeys),
              "That shortcut is New chat’s in Orvan. Choose another, or change it in Settings → Shortcuts.");
    EXPECT_TRUE(isTabKey("cmd+8"));
    // The stored "ctrl" is Super here, so it does not choose a tab.
    EXPECT_FALSE(isTabKey("ctrl+8"));
}

}  // namespace
}  // namespace orvan
