/*
 * Covers the translation of key texts and a menu filled from real sidebar state. The second test
 * goes through the filter button, triggers an action and rebuilds the menu to see the changed
 * state.
 */
#include "windows/views/MenuEntries.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include "tests/support/windows/SidebarTesting.h"
#include "windows/scene/SidebarState.h"
#include "windows/views/SidebarFilterButton.h"

namespace orvan {
namespace {

TEST(MenuEntries, KeyTextsBecomeQtKeySequences) {
    struct Case {
        const char* text;
        const char* sequence;
    };
    // An empty sequence stands for a rejected text: "hyper" is no known modifier, and "cmd+" has
    // no key.
    const Case cases[] = {
        {"cmd+shift+N", "Ctrl+Shift+N"},
        {"alt+cmd+s", "Alt+Ctrl+S"},
        {"ctrl+space", "Meta+Space"},
        {"cmd+return", "Ctrl+Return"},
        {"option+tab", "Alt+Tab"},
        {"hyper+K", ""},
        {"cmd+", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keySequence(c.text), QKeySequence::fromString(c.sequence, QKeySequence::PortableText)) << c.text;
}

TEST(MenuEntries, TheFilterButtonsMenuChecksTogglesAndRunsTheirActions) {
    testing::SidebarFixture fixture;
    fixture.library.counts = {{LibraryFilter::Status::running, 2}};
    SidebarFilterButton button(*fixture.scene, fixture.sidebarServices());
    QMenu* menu = button.filterMenu();
    ASSERT_NE(menu, nullptr);
    QList<QAction*> top = menu->actions();
    ASSERT_EQ(top.size(), 8);
    EXPECT_TRUE(top[3]->isSeparator());
    EXPECT_EQ(top[7]->text(), "Reset to defaults");

    // Submenus and actions are found by object name, which fillMenu sets to the title.
    auto* type = menu->findChild<QMenu*>("Type");
    ASSERT_NE(type, nullptr);
    QAction* published = type->findChild<QAction*>("Published only");
    ASSERT_NE(published, nullptr);
    EXPECT_TRUE(published->isCheckable());
    EXPECT_FALSE(published->isChecked());
    // trigger() emits the same signal as a click, without opening the menu.
    published->trigger();
    EXPECT_TRUE(fixture.scene->sidebar().filter().publishedOnly);
    EXPECT_TRUE(button.model().accented());

    // The menu is rebuilt when it opens: the check mark follows the filter, the counts the library.
    button.rebuildMenu();
    // The submenu is looked up again because a refill deletes the old one, leaving the earlier
    // pointer dangling.
    type = menu->findChild<QMenu*>("Type");
    EXPECT_TRUE(type->findChild<QAction*>("Published only")->isChecked());
    EXPECT_NE(menu->findChild<QMenu*>("Status")->findChild<QAction*>("Running  2"), nullptr);
}

}  // namespace
}  // namespace orvan
