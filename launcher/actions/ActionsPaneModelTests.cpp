/*
 * Runs the pane's model against a store fed by scripted HTTP replies, with a navigation state and
 * in-memory defaults. A reply is set on the fake before the operation that needs it, and settle()
 * lets the started work finish before its result is checked. Filter and target changes need no
 * settling, as they take effect within the call. The cases cover the list's states, the way to a
 * new action and the translation language.
 */
#include "launcher/actions/ActionsPaneModel.h"

#include <gtest/gtest.h>

#include "tests/support/launcher/ActionsTestStore.h"

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
using Content = ActionsPaneModel::Content;
using Screen = ActionsPaneModel::Screen;

struct PaneTest : ::testing::Test, testing::TestStore {
    PaneTest() : TestStore("orvan-pane") {}
    // Work still running goes before the objects it uses.
    ~PaneTest() override { settle(); }
    // The pane points to the navigation and observes it, so the navigation is declared before it
    // and outlives it.
    ActionsNavigationState navigation;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    int accessRefreshes = 0;
    ActionsPaneModel pane{{
        .store = &store,
        .navigation = &navigation,
        .defaults = defaults,
        .automaticModel = [](const std::string& purpose) -> std::optional<std::string> {
            // Only the Mac's purpose has an automatic model here, which is where "Fast" in the
            // first row's line comes from.
            if (purpose == "quick_actions") return std::string("Fast");
            return std::nullopt;
        },
        .modelNames =
            [] {
                return std::map<std::string, std::string>{{"m1", "Model One"}};
            },
        .refreshAccess = [this]() -> Task<void> {
            ++accessRefreshes;
            co_return;
        },
        .loop = &loop,
    }};
};

// The first action names no model, so its line falls back to the automatic one; the second's model
// id is looked up in modelNames. That "m1" is also that action's own id makes no difference.
constexpr const char* kList = R"({"actions":[
    {"id":"a1","place":"mac","owner":"orvan","name":"Fix","code":"fx"},
    {"id":"m1","place":"meetings","owner":"team","name":"Minutes","model":"m1","created_by":{"id":"u","name":"Ann"}}]})";

TEST_F(PaneTest, ListStatesFollowTheStore) {
    EXPECT_EQ(pane.screen(), Screen::list);
    EXPECT_EQ(pane.content(), Content::loading);
    fake->reply(503);
    pane.appeared();
    settle();
    EXPECT_EQ(pane.content(), Content::error);  // nothing to show
    EXPECT_FALSE(pane.showsStaleBanner());
    // The access is refreshed even though the list failed to load.
    EXPECT_EQ(accessRefreshes, 1);

    fake->reply(200, kList);
    pane.reload();
    settle();
    auto rows = pane.rows().rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].line, "fx · Automatic → Fast");
    EXPECT_EQ(rows[1].line, "by Ann · Model One");
    EXPECT_TRUE(rows[0].first && rows[0].showPlace);

    fake->reply(503);
    pane.reload();
    settle();
    EXPECT_TRUE(pane.showsStaleBanner());  // the banner is the card's first row now
    EXPECT_EQ(pane.content(), Content::rows);
    // On this row first went from true to false, while the second row's value stayed equal, so the
    // diff holds index 0 alone.
    EXPECT_FALSE(pane.rows()[0].first);
    EXPECT_EQ(pane.rows().lastDiff(), (ui::RowDiff{.changed = {0}}));  // that row alone

    pane.choosePill("keyboard");
    EXPECT_EQ(navigation.actionsFilter(), ActionPlace::keyboard);
    EXPECT_EQ(pane.content(), Content::empty);
    EXPECT_EQ(pane.rows().size(), 0u);
    EXPECT_EQ(pane.emptyTitle(), "No Keyboard actions yet");
    EXPECT_FALSE(pane.showsTranslateRow());
    pane.choosePill("mac");
    EXPECT_TRUE(pane.showsTranslateRow());
    EXPECT_FALSE(pane.rows()[0].showPlace);
    pane.choosePill("all");
    EXPECT_EQ(navigation.actionsFilter(), std::nullopt);
}

TEST_F(PaneTest, NewActionAsksForAPlaceOnlyWithoutAFilter) {
    pane.startNew();
    EXPECT_EQ(pane.screen(), Screen::placePicker);
    pane.closePicker();
    EXPECT_EQ(pane.screen(), Screen::list);
    pane.startNew();
    pane.choosePlace(ActionPlace::meetings);
    EXPECT_EQ(navigation.editing(), ActionEditTarget::newAction(ActionPlace::meetings));
    navigation.setEditing(std::nullopt);
    // With a filter set, its place goes into the new target and the picker is skipped.
    pane.choosePill("iphone");
    pane.startNew();
    EXPECT_EQ(pane.screen(), Screen::editor);
    EXPECT_EQ(navigation.editing(), ActionEditTarget::newAction(ActionPlace::iphone));
}

TEST_F(PaneTest, TranslateLanguageDefaultsToEnglish) {
    EXPECT_EQ(pane.translateLabel(), "English");
    EXPECT_TRUE(pane.languages().front().checked);
    EXPECT_EQ(pane.languages()[1].name, "German");
    pane.chooseLanguage("de");
    EXPECT_EQ(defaults->string(ActionsPaneModel::kDefaultsKey), "de");
    // An unknown code, written past the model: the label falls back to the code itself.
    defaults->set(ActionsPaneModel::kDefaultsKey, std::string("xx"));
    EXPECT_EQ(pane.translateLabel(), "xx");
    for (const auto& language : pane.languages()) EXPECT_FALSE(language.checked);
}

}  // namespace
}  // namespace orvan
