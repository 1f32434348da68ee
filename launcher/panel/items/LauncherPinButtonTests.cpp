#include <QTest>

#include <gtest/gtest.h>

#include "launcher/panel/items/LauncherPinButton.h"
#include "os/defaults/UserDefaults.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {
namespace {

// The launcher's pin as the button relies on it: unpinning always works, pinning only while it may pin.
struct PinState {
    bool pinned = false;
    bool canPin = false;
    LauncherPinButton* button = nullptr;
    // Answers through setPinned even when it refuses, so the button is told the state after each
    // click.
    void toggle() {
        if (pinned) pinned = false;
        else if (canPin) pinned = true;
        button->setPinned(pinned);
    }
};

TEST(LauncherPinButtonTests, PinsOnlyWhileTheLauncherMayAndShowsItsState) {
    auto defaults = UserDefaults::inMemory();
    OrvanKeyMap keys(*defaults);
    PinState state;
    LauncherPinButton button(keys, [&] { state.toggle(); });
    // The callback reaches the button through this pointer, so it must be set before the first
    // click.
    state.button = &button;

    QTest::mouseClick(&button, Qt::LeftButton);  // signed out, or no result shown
    EXPECT_FALSE(button.isPinned());
    // Shows that the check mark Qt set on the click was taken back after the refusal.
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(button.accessibleName(), "Pin");

    state.canPin = true;
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isPinned());
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(button.symbol(), "pin.fill");
    EXPECT_EQ(button.accessibleName(), "Unpin");
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.isPinned());
    EXPECT_EQ(button.symbol(), "pin");

    // A switch of screen unpins without a click.
    state.pinned = true;
    button.setPinned(true);
    state.pinned = false;
    button.setPinned(false);
    EXPECT_EQ(button.accessibleName(), "Pin");
}

TEST(LauncherPinButtonTests, TheHelpTagNamesThePinKeysAndFollowsAnOverrideAtOnce) {
    auto defaults = UserDefaults::inMemory();
    OrvanKeyMap keys(*defaults);
    LauncherPinButton button(keys, [] {});
    keys.setShortcut("cmd+shift+p", OrvanKeyMap::Command::pinAnswer);
    // Nothing but the shortcut has changed since construction, so the new text can come only from
    // the key map's notification. The "cmd" of the stored form is shown as "Ctrl".
    EXPECT_EQ(button.toolTip().toStdString(), "Pin: keep this open when you click elsewhere (Ctrl+Shift+P)");
    button.setPinned(true);
    EXPECT_EQ(button.toolTip().toStdString(),
              "Pinned: stays open when you click elsewhere. esc or the launcher key closes it (Ctrl+Shift+P unpins)");
    EXPECT_EQ(LauncherPinTexts::help(false, "F5"), "Pin: keep this open when you click elsewhere (F5)");
}

}  // namespace
}  // namespace orvan
