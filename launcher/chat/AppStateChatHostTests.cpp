/*
 * Checks the chat host against a real AppState from the panel test fixture: which changes count as
 * a new session, and that unpinning, the last application and the tab switch go through to the
 * state.
 */
#include "launcher/chat/AppStateChatHost.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "launcher/chat/LauncherChatModule.h"
#include "launcher/panel/items/LauncherPinButton.h"
#include "tests/support/launcher/PanelFakes.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {
namespace {

using AppStateChatHostTest = testing::LauncherPanelTest;

TEST_F(AppStateChatHostTest, OnlyANewSessionTickCountsAndThePinFollowsTheState) {
    make();
    AppStateChatHost host(*state);
    int ticks = 0;
    auto subscription = host.observeSessionTick([&] { ++ticks; });
    // Mode, pin and query changes all notify the state's observers, yet the session tick stays the
    // same, so the counter must stay at 0.
    state->setMode(AppState::Mode::result);
    state->togglePin();
    state->setQuery("typed");
    EXPECT_EQ(ticks, 0) << "other changes are no new session";
    state->panelFocused();
    EXPECT_EQ(ticks, 1);

    OrvanKeyMap keys(*defaults);
    std::unique_ptr<QWidget> pin(launcherPinButton(*state, keys, nullptr));
    EXPECT_TRUE(static_cast<LauncherPinButton*>(pin.get())->isPinned());
    host.unpin();
    EXPECT_FALSE(state->pinned());
    EXPECT_FALSE(static_cast<LauncherPinButton*>(pin.get())->isPinned());

    capture.lastExternal = RunningApplication{7, "gedit", 3};
    EXPECT_EQ(host.lastExternalApplication(), capture.lastExternal);
    // The test's own process id stands for an application that is certainly still running.
    EXPECT_FALSE(host.hasQuit(RunningApplication{static_cast<std::int64_t>(::getpid()), "orvan", 0}));
    state->setMode(AppState::Mode::chat);
    EXPECT_TRUE(host.inChatMode());
    host.openQuickTab();
    EXPECT_FALSE(host.inChatMode());
    EXPECT_EQ(state->selectedTab(), "quick");
}

}  // namespace
}  // namespace orvan
