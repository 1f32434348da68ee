/*
 * Drives the pane and the action editor as real Qt widgets over a store whose HTTP answers are
 * canned. A test that needs the list sets the reply first, shows the view, then calls settle() so
 * that pending work finishes before it looks. Widgets are found by object name, and the checks
 * read both what is drawn and what the model, the navigation or the last request holds. The tests
 * of the editor alone skip the list and put their target straight into the navigation.
 */
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/launcher/ActionsTestStore.h"

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/actions/ActionEditorModel.h"
#include "launcher/actions/ActionEditorView.h"
#include "launcher/actions/ActionsPaneModel.h"
#include "launcher/actions/ActionsPaneView.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/TextField.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

// The pane borrows the store, the loop and navigation by address, so navigation is declared before
// pane and outlives it. The store and loop come from the TestStore base, and so are made before
// both members and destroyed after them.
struct ViewsTest : ::testing::Test, testing::TestStore {
    ViewsTest() : TestStore("orvan-views") {}
    // Work still running goes before the objects it uses.
    ~ViewsTest() override { settle(); }
    ActionsNavigationState navigation;
    ActionsPaneModel pane{
        {.store = &store, .navigation = &navigation, .defaults = UserDefaults::inMemory(), .loop = &loop}};

    std::unique_ptr<ActionEditorModel> editor(const ActionEditTarget& target) {
        ActionEditorModel::Services services;
        services.store = &store;
        services.navigation = &navigation;
        services.loop = &loop;
        return ActionEditorModel::forTarget(std::move(services), target);
    }
    template <class W = QWidget>
    static W* child(QWidget& root, const char* name) {
        return root.findChild<W*>(name);
    }
};

TEST_F(ViewsTest, PaneRowsSwitchAndTheEditorComesAndGoes) {
    fake->reply(200, R"({"actions":[{"id":"a1","place":"mac","owner":"personal","name":"Shout","instructions":"x"}]})");
    ActionsPaneView view(pane, [this](const ActionEditTarget& target) { return editor(target); });
    view.show();
    settle();
    auto* row = child(view, "row:a1");
    ASSERT_NE(row, nullptr);
    // The count and the row pointer together show that the switch updated the row in place: a
    // rebuilt row would normally have another address, and a leftover widget would raise the
    // count.
    const std::size_t widgets = view.findChildren<QWidget*>().size();

    // A switch changes that row alone, at once.
    fake->reply(200, R"({"id":"a1","place":"mac","owner":"personal","name":"Shout","enabled":false,"revision":2})");
    child<ui::OrvanSwitch>(view, "switch:a1")->click();
    settle();
    EXPECT_EQ(child(view, "row:a1"), row);
    EXPECT_FALSE(child<ui::OrvanSwitch>(view, "switch:a1")->isOn());
    EXPECT_EQ(view.findChildren<QWidget*>().size(), widgets);
    EXPECT_EQ(fake->lastRequest().url, "https://api.example.com/api/v2/actions/a1/preference");

    // New action without a filter asks for the place first.
    child<ui::OrvanButton>(view, "newAction")->click();
    ASSERT_TRUE(child(view, "place:mac")->isVisible());
    static_cast<QAbstractButton*>(child(view, "place:mac"))->click();
    auto* editorView = child<ActionEditorView>(view, "actionEditor");
    ASSERT_NE(editorView, nullptr);
    EXPECT_EQ(navigation.editing(), ActionEditTarget::newAction(ActionPlace::mac));
    auto* save = child<ui::OrvanButton>(*editorView, "save");
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClicks(child<ui::TextField>(*editorView, "name"), "Loud");
    QTest::keyClicks(child<QWidget>(*editorView, "instructions"), "Say it loud");
    // Typing L1o leaves lo: the L is lower-cased and the 1 dropped, in the draft and in the
    // visible field alike.
    QTest::keyClicks(child<ui::TextField>(*editorView, "code"), "L1o");
    EXPECT_EQ(editorView->model().draft().code, "lo");
    EXPECT_EQ(child<ui::TextField>(*editorView, "code")->text(), "lo");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(child<ui::TextView>(*editorView, "title")->text(), "Loud");

    child<ui::OrvanButton>(*editorView, "cancel")->click();
    QApplication::processEvents();
    EXPECT_FALSE(navigation.editing());
    EXPECT_TRUE(child(view, "row:a1")->isVisible());
}

// Texts a person reads on this desktop name this computer, never a Mac: the rows, the sections, the place
// chooser and the image translation setting.
TEST_F(ViewsTest, ThePaneNamesThisComputerNotAMac) {
    fake->reply(200, R"({"actions":[{"id":"a1","place":"mac","owner":"personal","name":"Shout","instructions":"x"}]})");
    ActionsPaneView view(pane, [this](const ActionEditTarget& target) { return editor(target); });
    view.show();
    settle();
    child<ui::OrvanButton>(view, "newAction")->click();
    QStringList texts;
    // The search also returns hidden widgets, so texts are checked whether or not they are on
    // screen. Labels and buttons are separate types, so each needs its own cast.
    for (QWidget* widget : view.findChildren<QWidget*>()) {
        if (const auto* text = dynamic_cast<const ui::TextView*>(widget)) texts << text->text();
        if (const auto* button = dynamic_cast<const QAbstractButton*>(widget)) texts << button->text();
    }
    // Without a minimum the loop below would pass on an empty pane. The match is case-sensitive,
    // so a lower-case mac would not trip it.
    ASSERT_GT(texts.size(), 5);
    for (const QString& text : texts) EXPECT_FALSE(text.contains(QStringLiteral("Mac"))) << text.toStdString();
}

// One view is given three failures in turn, so each must also clear what the one before offered.
// The first two share status 409 and differ in code: action_revision_conflict offers saveMine and
// reload, action_not_found keeps reload but drops saveMine. An error that is not an OrvanAPIError
// takes reload away too, while delete stays.
TEST_F(ViewsTest, TheBannerOffersWhatTheProblemAllows) {
    AccountAction action = AccountAction::make("a1", ActionPlace::mac, ActionOwner::personal, "Shout");
    action.instructions = "x";
    navigation.setEditing(ActionEditTarget::editing(action));
    ActionEditorView view(editor(*navigation.editing()));
    view.show();
    EXPECT_FALSE(child(view, "problem")->isVisible());
    view.model().show(std::make_exception_ptr(OrvanAPIError(409, "action_revision_conflict", false)));
    EXPECT_TRUE(child(view, "saveMine")->isVisible());
    EXPECT_TRUE(child(view, "reload")->isVisible());
    view.model().show(std::make_exception_ptr(OrvanAPIError(409, "action_not_found", false)));
    EXPECT_FALSE(child(view, "saveMine")->isVisible());
    EXPECT_TRUE(child(view, "reload")->isVisible());
    view.model().show(std::make_exception_ptr(std::runtime_error("offline")));
    EXPECT_FALSE(child(view, "reload")->isVisible());
    EXPECT_TRUE(child(view, "delete")->isVisible());
    // A null result means the button does not exist, as a hidden one would still be found.
    EXPECT_EQ(child(view, "reset"), nullptr);
}

TEST_F(ViewsTest, AProblemAfterSaveScrollsIntoView) {
    AccountAction action = AccountAction::make("a1", ActionPlace::mac, ActionOwner::personal, "Shout");
    action.instructions = "x";
    navigation.setEditing(ActionEditTarget::editing(action));
    // As the account window holds the pane: scrolled, shorter than the editor, looking at its top.
    QScrollArea area;
    area.setWidgetResizable(true);
    // The scroll area takes ownership in setWidget, and being a local it deletes the view before
    // the fixture's navigation and store go.
    auto* view = new ActionEditorView(editor(*navigation.editing()));
    area.setWidget(view);
    area.resize(680, 360);
    area.show();
    QApplication::processEvents();
    auto* instructions = child(*view, "instructions");
    const int instructionsHeight = instructions->height();
    // Maps the widget into viewport coordinates and asks for the whole of it; isVisible() would be
    // true even for a widget scrolled out of sight.
    auto seen = [&](const char* name) {
        QWidget* w = child(*view, name);
        const QRect shown(w->mapTo(area.viewport(), QPoint(0, 0)), w->size());
        return area.viewport()->rect().contains(shown);
    };
    // Save must start out of sight, or the checks below would prove no scrolling.
    ASSERT_FALSE(seen("save"));
    view->model().show(std::make_exception_ptr(OrvanAPIError(409, "action_revision_conflict", false)));
    QApplication::processEvents();
    EXPECT_TRUE(seen("problem"));
    EXPECT_TRUE(seen("saveMine"));
    EXPECT_TRUE(seen("save"));
    // The banner must make the editor taller, not take its height from the instructions field.
    EXPECT_EQ(instructions->height(), instructionsHeight);
}

TEST_F(ViewsTest, RowsAreMadeAsTheListScrollsToThem) {
    std::string list = R"({"actions":[)";
    for (int i = 0; i < 80; ++i) {
        if (i > 0) list += ",";
        // Ids run from a0 to a79, and the comma goes before every entry but the first, so the JSON
        // stays valid.
        list += R"({"id":"a)" + std::to_string(i) + R"(","place":"mac","owner":"personal","name":"Action )" +
                std::to_string(i) + R"(","instructions":"x"})";
    }
    fake->reply(200, list + "]}");
    // As the account window holds the pane: in a scroll area much shorter than the list.
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* view = new ActionsPaneView(pane, [this](const ActionEditTarget& target) { return editor(target); });
    area.setWidget(view);
    area.resize(700, 500);
    area.show();
    settle();
    // Each layout's answer posts the next one up (rows, card, pane, scroll area).
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
    ASSERT_NE(child(*view, "row:a0"), nullptr);
    EXPECT_EQ(child(*view, "row:a79"), nullptr);
    // The height already counts rows not yet made; were it to grow as they appear, the scroll
    // range would shift while scrolling.
    const int fullHeight = view->height();
    ASSERT_GT(area.verticalScrollBar()->maximum(), 0);

    // At the bottom, the last rows are made where the list's height put them, and work.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    QApplication::processEvents();
    QWidget* last = child(*view, "row:a79");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(view->height(), fullHeight);
    const QRect shown(last->mapTo(area.viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(area.viewport()->rect().intersects(shown));
    EXPECT_GT(last->y(), child(*view, "row:a78")->y());
    fake->reply(200,
                R"({"id":"a79","place":"mac","owner":"personal","name":"Action 79","enabled":false,"revision":2})");
    child<ui::OrvanSwitch>(*view, "switch:a79")->click();
    settle();
    EXPECT_FALSE(child<ui::OrvanSwitch>(*view, "switch:a79")->isOn());
    EXPECT_EQ(fake->lastRequest().url, "https://api.example.com/api/v2/actions/a79/preference");

    // A filter that leaves one action drops the other rows and shrinks the list.
    const std::size_t before = view->findChildren<QWidget*>().size();
    pane.choosePill("keyboard");
    QApplication::processEvents();
    EXPECT_EQ(child(*view, "row:a0"), nullptr);
    EXPECT_LT(view->findChildren<QWidget*>().size(), before);
}

}  // namespace
}  // namespace orvan
