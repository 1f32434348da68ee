/*
 * Checks that bound actions take the default keys at once, follow later overrides, and leave
 * nothing behind when destroyed before the map.
 */
#include "ui/keys/CommandShortcut.h"

#include <QAction>
#include <QKeySequence>

#include <gtest/gtest.h>

#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

TEST(CommandShortcutTest, ActionsFollowTheKeyMap) {
    auto defaults = UserDefaults::inMemory();
    OrvanKeyMap map(*defaults);
    {
        QAction newCanvas;
        QAction insert;
        bindCommandShortcut(newCanvas, map, OrvanKeyMap::Command::newCanvas);
        bindCommandShortcut(insert, map, OrvanKeyMap::Command::insert);
        EXPECT_EQ(newCanvas.shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
        EXPECT_EQ(insert.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));

        // The app's ctrl is Qt's META, while its cmd is Qt's CTRL.
        map.setShortcut("ctrl+alt+k", OrvanKeyMap::Command::newCanvas);
        EXPECT_EQ(newCanvas.shortcut(), QKeySequence(Qt::META | Qt::ALT | Qt::Key_K));
        // Empty text is stored as an override but parses to no keys, so the default does not come
        // back.
        map.setShortcut("", OrvanKeyMap::Command::newCanvas);
        EXPECT_TRUE(newCanvas.shortcut().isEmpty());
    }
    map.resetAll();  // the actions are gone: nothing is left observing
}

}  // namespace
}  // namespace orvan
