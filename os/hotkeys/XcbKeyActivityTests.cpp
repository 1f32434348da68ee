#include "os/hotkeys/XcbKeyActivity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/hotkeys/Shortcut.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/X11Typist.h"

namespace orvan {
namespace {

using testing::MainQueue;
using testing::Typist;

constexpr xcb_keysym_t kLeftShift = 0xffe1;
constexpr xcb_keysym_t kCapsLock = 0xffe5;

std::string activityText(const KeyActivity& a) {
    switch (a.kind) {
        case KeyActivity::Kind::modifiers: return "mods " + std::to_string(a.modifiers);
        case KeyActivity::Kind::keyDown: return "key " + std::to_string(a.modifiers);
        case KeyActivity::Kind::pointerDown: return "pointer";
    }
    return {};
}

TEST(XcbKeyActivityTest, SeesModifiersAndKeysEvenUnderAnotherProgramsGrab) {
    if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    testing::PrivateXServer x;
    ASSERT_FALSE(x.display().empty());
    MainQueue main;
    auto activity =
        XcbKeyActivity::connect(x.display(), [&main](std::function<void()> fn) { main.post(std::move(fn)); });
    ASSERT_NE(activity, nullptr);
    std::vector<std::string> seen;
    std::vector<double> times;
    auto watch = activity->watch([&](const KeyActivity& a) {
        seen.push_back(activityText(a));
        times.push_back(a.time);
    });

    // Another program holds the whole keyboard meanwhile.
    xcb_connection_t* grabber = xcb_connect(x.display().c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(grabber)).data->root;
    std::free(xcb_grab_keyboard_reply(
        grabber, xcb_grab_keyboard(grabber, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));

    Typist typist(x.display());
    typist.down(kCapsLock);  // a lock key is neither a key nor a modifier here
    typist.up(kCapsLock);
    typist.down(kLeftShift);
    typist.up(kLeftShift);
    typist.press({kLeftShift}, 'a');
    const std::string shift = std::to_string(Shortcut::shift);
    const std::vector<std::string> expected{"mods " + shift, "mods 0", "mods " + shift, "key " + shift, "mods 0"};
    ASSERT_TRUE(main.runUntil([&] { return seen.size() >= expected.size(); }));
    EXPECT_EQ(seen, expected);
    EXPECT_GT(times.front(), 0);

    // A pointer press, with where it was.
    xcb_connection_t* pointer = xcb_connect(x.display().c_str(), nullptr);
    xcb_test_fake_input(pointer, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, 120, 80, 0);
    xcb_test_fake_input(pointer, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(pointer, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(pointer, xcb_get_input_focus(pointer), nullptr));
    KeyActivity click;
    auto clicks = activity->watch([&](const KeyActivity& a) {
        if (a.kind == KeyActivity::Kind::pointerDown) click = a;
    });
    ASSERT_TRUE(main.runUntil([&] { return click.kind == KeyActivity::Kind::pointerDown; }));
    EXPECT_EQ(click.x, 120);
    EXPECT_EQ(click.y, 80);
    xcb_disconnect(pointer);
    xcb_disconnect(grabber);
}

}  // namespace
}  // namespace orvan
