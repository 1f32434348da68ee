/*
 * Drives the held shortcut against a private X server: a typist connection sends the keys, the
 * reader thread posts the events to `main`, and the handler runs while a test pumps that queue
 * with runUntil(). The tests cover a full session, a declined press, modifiers released before the
 * keyboard is grabbed, and a key another client holds. The shortcut is Alt+Tab throughout.
 */
#include "os/hotkeys/XcbHeldKeys.h"

#include <gtest/gtest.h>

#include <chrono>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/PrivateXServer.h"
#include "tests/support/X11Typist.h"

namespace orvan {
namespace {

using testing::MainQueue;
using testing::Typist;

constexpr xcb_keysym_t kAltL = 0xffe9;
constexpr xcb_keysym_t kShiftL = 0xffe1;
constexpr xcb_keysym_t kTab = 0xff09;
constexpr std::uint32_t kQ = 'q';

// Flattens an event so that whole sequences compare as strings: Tab pressed with Alt is "down
// 65289/2048", from 0xff09 and 0x0800.
std::string describe(const HeldKeyEvent& e) {
    switch (e.type) {
        case HeldKeyEvent::Type::keyDown: return "down " + std::to_string(e.key) + "/" + std::to_string(e.modifiers);
        case HeldKeyEvent::Type::keyUp: return "up " + std::to_string(e.key);
        case HeldKeyEvent::Type::modifiers: return "mods " + std::to_string(e.modifiers);
        case HeldKeyEvent::Type::mouseDown: return "mouse";
    }
    return {};
}

class XcbHeldKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::PrivateXServer::available()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        keys = XcbHeldKeys::connect(x.display(), [this](std::function<void()> fn) { main.post(std::move(fn)); });
        ASSERT_NE(keys, nullptr);
        typist = std::make_unique<Typist>(x.display());
    }
    // The order matters: members go in reverse, so the X clients close before their server, and
    // the queue outlives the reader thread that posts to it.
    testing::PrivateXServer x;
    MainQueue main;
    std::unique_ptr<XcbHeldKeys> keys;
    std::unique_ptr<Typist> typist;
    std::vector<std::string> seen;
};

TEST_F(XcbHeldKeysTest, ATakenPressOpensASessionThatSeesEveryKeyUntilTheModifierIsLetGo) {
    ASSERT_EQ(keys->hold(Shortcut{Shortcut::tabKey, Shortcut::option}), HeldKeys::HoldResult::held);
    bool ended = false;
    keys->setHandler([&](const HeldKeyEvent& e) {
        seen.push_back(describe(e));
        // The session does not end by itself when Alt is let go; the handler has to call
        // endSession().
        if (e.type == HeldKeyEvent::Type::modifiers && (e.modifiers & Shortcut::option) == 0) {
            keys->endSession();
            ended = true;
            return false;
        }
        return e.type != HeldKeyEvent::Type::modifiers;
    });
    typist->down(kAltL);
    typist->down(kTab);
    ASSERT_TRUE(main.runUntil([&] { return !seen.empty(); }));  // the session has the keyboard
    typist->up(kTab);
    typist->down(kShiftL);
    typist->down(kTab);  // Shift+Tab comes as Tab with Shift
    typist->up(kTab);
    typist->up(kShiftL);
    typist->up(kAltL);
    ASSERT_TRUE(main.runUntil([&] { return ended; }));
    const std::string tab = std::to_string(Shortcut::tabKey);
    const std::string alt = std::to_string(Shortcut::option);
    const std::string altShift = std::to_string(Shortcut::option | Shortcut::shift);
    // Alt going down is missing because nothing was grabbed yet. The masks are 2048 for Alt, 2560
    // with Shift added and 0 at the end.
    EXPECT_EQ(seen, (std::vector<std::string>{"down " + tab + "/" + alt, "up " + tab, "mods " + altShift,
                                              "down " + tab + "/" + altShift, "up " + tab, "mods " + alt, "mods 0"}));
    // The keyboard is free again: another client may take it.
    EXPECT_TRUE(typist->canGrab(kQ, 0));
}

// No session opens here, so there is none to end; without the replay the keyboard would stay
// frozen and the second wait would fail.
TEST_F(XcbHeldKeysTest, APressTheHandlerDeclinesLeavesTheKeyboardFree) {
    ASSERT_EQ(keys->hold(Shortcut{Shortcut::tabKey, Shortcut::option}), HeldKeys::HoldResult::held);
    int asked = 0;
    keys->setHandler([&](const HeldKeyEvent&) {
        ++asked;
        return false;
    });
    typist->press({kAltL}, kTab);
    ASSERT_TRUE(main.runUntil([&] { return asked > 0; }));
    // Replayed, not frozen: the next press is asked about too.
    typist->press({kAltL}, kTab);
    ASSERT_TRUE(main.runUntil([&] { return asked > 1; }));
}

TEST_F(XcbHeldKeysTest, ModifiersLetGoBeforeTheGrabEndTheSessionAtOnce) {
    ASSERT_EQ(keys->hold(Shortcut{Shortcut::tabKey, Shortcut::option}), HeldKeys::HoldResult::held);
    keys->setHandler([&](const HeldKeyEvent& e) {
        seen.push_back(describe(e));
        return e.type == HeldKeyEvent::Type::keyDown;
    });
    // The whole press and release is typed before the handler answers the first key.
    typist->press({kAltL}, kTab);
    // The list is searched, not compared, because the key releases may add events of their own
    // around this one.
    ASSERT_TRUE(main.runUntil([&] { return std::find(seen.begin(), seen.end(), "mods 0") != seen.end(); }));
    // This handler leaves the session open, so the test gives the keyboard back.
    keys->endSession();
}

TEST_F(XcbHeldKeysTest, AKeyAnotherProgramHoldsIsRefused) {
    Typist other(x.display());
    const std::uint16_t alt = XCB_MOD_MASK_1;
    ASSERT_TRUE(other.canGrab(kTab, alt));
    xcb_connection_t* holder = xcb_connect(x.display().c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(holder)).data->root;
    xcb_grab_key(holder, 1, root, alt, other.code(kTab), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Requests on different connections have no fixed order, so the round trip makes sure the grab
    // stands before hold() is tried.
    std::free(xcb_get_input_focus_reply(holder, xcb_get_input_focus(holder), nullptr));
    // One taken combination, Alt without Shift or locks, is enough for the whole shortcut to be
    // refused.
    EXPECT_EQ(keys->hold(Shortcut{Shortcut::tabKey, Shortcut::option}), HeldKeys::HoldResult::refused);
    xcb_disconnect(holder);
    // The server lets the grab go once it has seen the holder leave.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!other.canGrab(kTab, alt) && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    // The same object can try again after a refusal.
    EXPECT_EQ(keys->hold(Shortcut{Shortcut::tabKey, Shortcut::option}), HeldKeys::HoldResult::held);
}

}  // namespace
}  // namespace orvan
