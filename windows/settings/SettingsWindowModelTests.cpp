/*
 * Checks the navigation's rules for panes and edits, and the window model's search, header, tag
 * and gate rules. Each test that needs navigation makes its own SettingsNavigation, drives it
 * through its setters and compares what the model functions then return. No widget is created, so
 * these rules are tested apart from the view that draws them. Within a test the steps build on
 * each other, so their order matters.
 */
#include "windows/settings/SettingsWindowModel.h"

#include <gtest/gtest.h>

#include "windows/settings/SettingsNavigation.h"

namespace orvan {
namespace {

using P = SettingsPane;

TEST(SettingsNavigationTest, AnActionEditSurvivesOnlyWhileTheActionsPaneIsChosen) {
    SettingsNavigation navigation;
    int told = 0;
    // The count is only required to be above zero, so the test does not fix how many notifications
    // a series of changes produces.
    auto watch = navigation.changes().observe([&] { ++told; });
    EXPECT_EQ(navigation.pane(), P::general);

    navigation.setActionsFilter(ActionPlace::keyboard);
    navigation.setPane(P::actions);
    navigation.setEditing(ActionEditTarget::newAction(std::nullopt));
    navigation.setPane(P::actions);  // Actions again: the edit stays
    EXPECT_TRUE(navigation.editing());
    navigation.setPane(P::chat);
    EXPECT_FALSE(navigation.editing());
    // Returning to Actions must not bring back the edit that leaving for Chat dropped.
    navigation.setPane(P::actions);
    EXPECT_FALSE(navigation.editing());
    EXPECT_GT(told, 0);

    navigation.setEditing(ActionEditTarget::newAction(ActionPlace::meetings));
    // Unlike choosing the Actions pane again, openActions() ends an edit even when that pane is
    // already shown, and its argument replaces the keyboard filter set earlier.
    navigation.openActions(std::nullopt);  // already on Actions: the edit still goes, every place shows
    EXPECT_EQ(navigation.pane(), P::actions);
    EXPECT_FALSE(navigation.editing());
    EXPECT_EQ(navigation.actionsFilter(), std::nullopt);

    // Two targets for a new action are equal when their places are equal, with no place counting
    // as a value of its own.
    EXPECT_EQ(ActionEditTarget::newAction(std::nullopt), ActionEditTarget::newAction(std::nullopt));
    EXPECT_NE(ActionEditTarget::newAction(ActionPlace::meetings), ActionEditTarget::newAction(std::nullopt));
}

// The expected vectors fix the order as well as the members, since std::vector compares element by
// element. "Computer" and the padded "SEARCH" also cover lowering and trimming.
TEST(SettingsWindowModelTest, SearchListsPanesByTitleAndWords) {
    const struct {
        const char* query;
        std::vector<P> panes;
    } cases[] = {
        {"key", {P::general, P::shortcuts, P::switcher}},
        {"Computer", {P::canvas, P::account}},
        {"  SEARCH\t", {P::chat}},
        {"zzz", {}},
        {"snippets", {P::switcher}},
        {"", std::vector<P>(settings_pane::all().begin(), settings_pane::all().end())},
    };
    for (const auto& c : cases) EXPECT_EQ(settings_window::visiblePanes(c.query), c.panes) << c.query;
    // The accessory switch names thirteen panes, so a single letter "s" matches all of them. A new
    // pane, or a changed title or word, can alter this number.
    EXPECT_EQ(settings_window::visiblePanes("s").size(), 13u);
    EXPECT_TRUE(settings_window::visiblePanes("search\n").empty());  // line breaks are not trimmed
}

TEST(SettingsWindowModelTest, ReturnOpensTheFirstMatchAndNothingWithoutOne) {
    SettingsNavigation navigation;
    // Starting from a pane other than the first shows that the jump to General really happened.
    navigation.setPane(P::usage);
    navigation.setSearch("");
    EXPECT_TRUE(settings_window::openFirstMatch(navigation));
    EXPECT_EQ(navigation.pane(), P::general);

    navigation.setPane(P::usage);
    navigation.setSearch("nothing like it");
    EXPECT_FALSE(settings_window::openFirstMatch(navigation));
    EXPECT_EQ(navigation.pane(), P::usage);
    EXPECT_EQ(navigation.search(), "nothing like it");  // the search stays

    navigation.setSearch("theme");  // typing alone never changes the pane
    EXPECT_EQ(navigation.pane(), P::usage);
}

TEST(SettingsWindowModelTest, HeaderTitleAccessoryTagsAndTheGate) {
    SettingsNavigation navigation;
    navigation.setPane(P::actions);
    EXPECT_EQ(settings_window::headerTitle(navigation), "Actions");
    EXPECT_EQ(settings_window::accessory(navigation), SettingsAccessory::none);
    navigation.setEditing(ActionEditTarget::newAction(std::nullopt));
    EXPECT_EQ(settings_window::headerTitle(navigation), "Actions · New action");
    EXPECT_EQ(settings_window::accessory(navigation), SettingsAccessory::allActions);
    // An existing action supplies its own name to the header, where the new one above had none.
    navigation.setEditing(
        ActionEditTarget::editing(AccountAction::make("a1", ActionPlace::mac, ActionOwner::personal, "Polish")));
    EXPECT_EQ(settings_window::headerTitle(navigation), "Actions · Polish");

    navigation.setPane(P::clipboard);
    EXPECT_EQ(settings_window::accessory(navigation), SettingsAccessory::clipboardHint);
    navigation.setPane(P::shortcuts);
    EXPECT_EQ(settings_window::accessory(navigation), SettingsAccessory::shortcutsHeader);
    navigation.setPane(P::chat);
    EXPECT_EQ(settings_window::accessory(navigation), SettingsAccessory::scopeTags);
    // begin() and end() come from two separate calls, which is valid because both spans view the
    // same static array.
    const std::vector<std::string_view> chat(settings_window::scopeTags(P::chat).begin(),
                                             settings_window::scopeTags(P::chat).end());
    EXPECT_EQ(chat, (std::vector<std::string_view>{"You", "This computer"}));
    EXPECT_EQ(settings_window::scopeTags(P::recordings).size(), 3u);
    EXPECT_TRUE(settings_window::scopeTags(P::appearance).empty());

    // Running over all panes means a newly added one is expected to be gated until it is named in
    // this list.
    for (P pane : settings_pane::all()) {
        const bool open = pane == P::general || pane == P::appearance || pane == P::shortcuts || pane == P::switcher;
        EXPECT_EQ(settings_window::showsGate(pane, false), !open) << toString(pane);
        EXPECT_FALSE(settings_window::showsGate(pane, true));
    }
}

}  // namespace
}  // namespace orvan
