/*
 * Checks the key monitor with simulated key presses on real widgets, and the conversion of key
 * events to Shortcuts on events built by hand. The widget tests compare two records of the same
 * press: what the monitor's callback was given, and what the window still did with the key. A
 * monitor works for as long as the test holds its handle.
 */
#include "ui/qt/AppKeyMonitor.h"

#include <QLineEdit>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

namespace orvan::ui {
namespace {

TEST(AppKeyMonitorTest, SeesKeysFirstSwallowsThemAndGoesAwayWithItsHandle) {
    QLineEdit field;
    field.show();
    std::vector<Shortcut> seen;
    // Declared ahead of the call because the callback captures it by reference and resets it from
    // inside its own run.
    std::shared_ptr<void> monitor;
    monitor = installAppKeyMonitor([&](const Shortcut& keys) {
        seen.push_back(keys);
        monitor.reset();  // one key, as the recorder does
        return true;
    });
    ASSERT_NE(monitor, nullptr);
    QTest::keyClick(&field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier);
    QTest::keyClick(&field, Qt::Key_X);
    EXPECT_EQ(seen, (std::vector<Shortcut>{{'k', Shortcut::allModifiers}}));
    EXPECT_EQ(field.text(), "x");  // the first key was swallowed, the second arrived
}

TEST(AppKeyMonitorTest, AKeyClaimedBeforeShortcutsReachesTheMonitorInsteadOfTheWindowsShortcut) {
    QLineEdit field;
    int fired = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_8), &field);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));  // a window's shortcuts fire only while it is active
    std::vector<Shortcut> seen;
    // Read by reference at each press, so one monitor gives both outcomes: the first press raises
    // `fired` to 1 and leaves `seen` empty, the second leaves `fired` at 1 and adds the key to
    // `seen`.
    bool claim = false;
    auto monitor = installAppKeyMonitor(
        [&](const Shortcut& keys) {
            seen.push_back(keys);
            return true;
        },
        [&](const Shortcut&) { return claim; });
    QTest::keyClick(&field, Qt::Key_8, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);  // not claimed: the shortcut takes it, the monitor never sees it
    EXPECT_TRUE(seen.empty());
    claim = true;
    QTest::keyClick(&field, Qt::Key_8, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(seen, (std::vector<Shortcut>{{'8', Shortcut::command}}));
}

TEST(AppKeyMonitorTest, KeysOfQtEvents) {
    auto of = [](int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return shortcutOf(event);
    };
    EXPECT_EQ(of(Qt::Key_Space, Qt::ControlModifier), (Shortcut{Shortcut::spaceKey, Shortcut::command}));
    EXPECT_EQ(of(Qt::Key_Return, Qt::ControlModifier), (Shortcut{Shortcut::returnKey, Shortcut::command}));
    EXPECT_EQ(of(Qt::Key_Slash, Qt::ControlModifier), (Shortcut{'/', Shortcut::command}));
    // Qt's code for the V key is that of the capital letter, with or without Shift. The Shortcut
    // holds 'v' and keeps Shift as a modifier.
    EXPECT_EQ(of(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier),
              (Shortcut{'v', Shortcut::command | Shortcut::shift}));
    EXPECT_EQ(of(Qt::Key_Escape, Qt::NoModifier), (Shortcut{Shortcut::escapeKey, 0}));
    EXPECT_EQ(of(Qt::Key_Control, Qt::ControlModifier), std::nullopt);
}

}  // namespace
}  // namespace orvan::ui
