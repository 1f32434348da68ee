#include "launcher/actions/LocalSwitches.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using namespace LocalSwitches;

AccountAction mac(const std::string& id, bool enabled = true, std::optional<std::string> shortcut = std::nullopt) {
    AccountAction a = AccountAction::make(id, ActionPlace::mac, ActionOwner::orvan, id);
    a.enabled = enabled;
    a.shortcut = std::move(shortcut);
    return a;
}

TEST(LocalSwitchesTest, DerivedIDsUseTheVersion5NameOfTheWholeKey) {
    EXPECT_EQ("p-" + nameBasedUUID(idNamespace(), "p-summarize"), "p-e4ac5f86c9d2558b9e78b586d2efd2da");
}

TEST(LocalSwitchesTest, PlanSendsWhatDiffersOnceAndDropsTheRest) {
    const std::string derived = "p-" + nameBasedUUID(idNamespace(), "p-summarize");
    const std::vector<AccountAction> actions{mac("a"), mac("b"), mac("c", false, "cmd+k"), mac(derived),
                                             mac("d", true, "cmd+j")};
    const std::map<std::string, Held> heldSwitches{
        {"a", {std::nullopt, "cmd+shift+x"}},  // sorts first: takes the shortcut
        {"b", {false, "cmd+shift+x"}},         // the shortcut is taken now: only the switch goes
        {"c", {false, "cmd+y"}},               // same switch, already has a shortcut: nothing to move
        {"d", {std::nullopt, "cmd+1"}},        // tab key, and d has a shortcut anyway
        {"gone", {true, std::nullopt}},        // no such action
        {"none", {std::nullopt, std::nullopt}},
        {"p-summarize", {false, std::nullopt}},
        {"x", {std::nullopt, "cmd+j"}},  // no action x
    };
    const std::vector<Step> expected{Send{"a", "a", std::nullopt, "cmd+shift+x"},
                                     Send{"b", "b", false, std::nullopt},
                                     Drop{"c"},
                                     Drop{"d"},
                                     Drop{"gone"},
                                     Send{"p-summarize", derived, false, std::nullopt},
                                     Drop{"x"}};
    EXPECT_EQ(plan(heldSwitches, actions), expected);

    // A shortcut any Mac action holds is never sent; nor is Ctrl with a digit.
    EXPECT_EQ(plan({{"a", {std::nullopt, "cmd+j"}}}, actions), std::vector<Step>{Drop{"a"}});
    EXPECT_EQ(plan({{"a", {std::nullopt, "cmd+2"}}}, actions), std::vector<Step>{Drop{"a"}});
}

TEST(LocalSwitchesTest, HeldSwitchesReadTheHotkeyAsAShortcut) {
    const auto map =
        held({{"k", {.isEnabled = true, .hotkey = AppConfig::ActionHotkey{"return", {"shift", "command"}}}},
              {"e", {.hotkey = AppConfig::ActionHotkey{"", {}}}}});
    EXPECT_EQ(map.at("k"), (Held{true, "cmd+shift+enter"}));
    EXPECT_EQ(map.at("e"), (Held{std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace orvan
