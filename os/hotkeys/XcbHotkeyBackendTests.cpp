#include "os/hotkeys/XcbHotkeyBackend.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/X11Typist.h"

namespace orvan {
namespace {

using testing::MainQueue;
using testing::Typist;

constexpr xcb_keysym_t kControlLeft = 0xffe3;
constexpr xcb_keysym_t kShiftLeft = 0xffe1;
constexpr xcb_keysym_t kAltLeft = 0xffe9;

TEST(XcbHotkeyBackendTest, GrabsTheKeysAndReportsPressesFromAnyProgram) {
    if (!testing::PrivateXServer::available())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it); X11 key grabs not tested";
    testing::PrivateXServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";

    MainQueue main;
    auto backend =
        XcbHotkeyBackend::connect(server.display(), [&main](std::function<void()> fn) { main.post(std::move(fn)); });
    ASSERT_NE(backend, nullptr);
    auto defaults = UserDefaults::inMemory();
    GlobalShortcuts shortcuts(*backend, *defaults);
    int launcher = 0;
    int clipboard = 0;
    shortcuts.makeName("toggleCommandBar", Shortcut{Shortcut::spaceKey, Shortcut::command});
    shortcuts.makeName("clipboardHistory", Shortcut{'v', Shortcut::command | Shortcut::shift});
    shortcuts.onKeyDown("toggleCommandBar", [&] { ++launcher; });
    shortcuts.onKeyDown("clipboardHistory", [&] { ++clipboard; });

    Typist typist(server.display());
    EXPECT_FALSE(typist.canGrab(' ', XCB_MOD_MASK_CONTROL));  // held by the backend

    EXPECT_FALSE(backend->lastPressTime());
    typist.press({kControlLeft}, ' ');
    ASSERT_TRUE(main.runUntil([&] { return launcher == 1; }));
    EXPECT_TRUE(backend->lastPressTime());  // the press's server time, for raising a window on it
    typist.press({kControlLeft, kShiftLeft}, 'v');
    ASSERT_TRUE(main.runUntil([&] { return clipboard == 1; }));

    // A new choice is held at once and the old key is let go.
    shortcuts.setShortcut(Shortcut{Shortcut::spaceKey, Shortcut::option}, "toggleCommandBar");
    EXPECT_TRUE(typist.canGrab(' ', XCB_MOD_MASK_CONTROL));
    typist.press({kAltLeft}, ' ');
    ASSERT_TRUE(main.runUntil([&] { return launcher == 2; }));

    // Switched off, the keys go back to the program in front.
    shortcuts.setEnabled(false);
    EXPECT_TRUE(typist.canGrab(' ', XCB_MOD_MASK_1));
    EXPECT_TRUE(typist.canGrab('v', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
    shortcuts.setEnabled(true);
    EXPECT_FALSE(typist.canGrab(' ', XCB_MOD_MASK_1));
}

}  // namespace
}  // namespace orvan
