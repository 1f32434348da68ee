// The switcher for real: a private X server with openbox, three test windows, and a person typing Alt+Tab
// through XTest.

#include <gtest/gtest.h>

#include <chrono>

#include "base/async/BlockingExecutor.h"
#include "base/async/RunLoop.h"
#include "launcher/tools/switcher/WindowSwitcher.h"
#include "launcher/tools/switcher/WindowSwitcherPreferences.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/XcbHeldKeys.h"
#include "os/x11/XcbDesktopWindows.h"
#include "tests/support/X11TestDesktop.h"
#include "tests/support/X11Typist.h"
#include "tests/support/launcher/SwitcherTesting.h"

namespace orvan {
namespace {

using testing::X11TestDesktop;

constexpr xcb_keysym_t kAltLeftKeysym = 0xffe9;
constexpr xcb_keysym_t kTabKeysym = 0xff09;

// Runs the loop until `done`, for at most ten seconds of the wall clock (the window manager is another
// process that answers in its own time).
bool drive(RunLoop& loop, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A tick every 10 ms wakes the loop to look again; it stops itself once this drive is over.
    auto ticking = std::make_shared<bool>(true);
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [&loop, ticking, weak = std::weak_ptr<std::function<void()>>(tick)] {
        if (auto next = weak.lock(); next && *ticking) loop.postAfter(std::chrono::milliseconds(10), *next);
    };
    (*tick)();
    loop.driveWhile([&] { return !done() && std::chrono::steady_clock::now() < deadline; });
    *ticking = false;
    return done();
}

TEST(WindowSwitcherX11Test, AltTabTabAndLettingGoFocusesTheThirdWindow) {
    if (!X11TestDesktop::available()) GTEST_SKIP() << "Xvfb or openbox is not installed";
    X11TestDesktop desk;
    ASSERT_TRUE(desk.ready()) << "openbox did not take the display";
    const auto first = desk.open({.title = "First", .className = "One", .pid = 1001u, .x = 10});
    const auto second = desk.open({.title = "Second", .className = "Two", .pid = 1002u, .x = 200});
    const auto third = desk.open({.title = "Third", .className = "Three", .pid = 1003u, .x = 400});
    ASSERT_TRUE(first != 0 && second != 0 && third != 0);

    RunLoop loop;
    auto post = [&loop](std::function<void()> work) { loop.post(std::move(work)); };
    auto windows = XcbDesktopWindows::connect(desk.display());
    auto keys = XcbHeldKeys::connect(desk.display(), post);
    ASSERT_NE(windows, nullptr);
    ASSERT_NE(keys, nullptr);
    // Front to back: first, second, third.
    for (const auto window : {third, second, first}) {
        windows->requestActive(window, std::nullopt);
        ASSERT_TRUE(X11TestDesktop::waitFor([&] { return desk.activeWindow() == window; }));
    }

    auto defaults = UserDefaults::inMemory();
    WindowSwitcherPreferences preferences(*defaults);
    testing::NoOwnWindows own;
    WindowSwitcher switcher({.loop = loop,
                             .work = blockingExecutor(),
                             .desktop = windows.get(),
                             .keys = keys.get(),
                             .preferences = preferences,
                             .shortcut =
                                 [] {
                                     return Shortcut{Shortcut::tabKey, Shortcut::option};
                                 },
                             .own = own,
                             .ownPid = 1});
    preferences.setEnabled(true);
    ASSERT_TRUE(drive(loop, [&] { return switcher.listening(); })) << switcher.status().value_or("");

    testing::Typist typist(desk.display());
    typist.down(kAltLeftKeysym);
    typist.down(kTabKeysym);
    ASSERT_TRUE(drive(loop, [&] { return switcher.windows().size() == 3; }));
    EXPECT_EQ(switcher.windows()[0].title, "First");
    EXPECT_EQ(switcher.selected(), 1);
    typist.up(kTabKeysym);
    typist.down(kTabKeysym);
    typist.up(kTabKeysym);
    ASSERT_TRUE(drive(loop, [&] { return switcher.selected() == 2; }));
    typist.up(kAltLeftKeysym);
    EXPECT_TRUE(drive(loop, [&] { return desk.activeWindow() == third; }));
    EXPECT_TRUE(drive(loop, [&] { return !switcher.active(); }));
    // The keyboard is the desktop's again.
    EXPECT_TRUE(typist.canGrab('q', 0));
}

}  // namespace
}  // namespace orvan
