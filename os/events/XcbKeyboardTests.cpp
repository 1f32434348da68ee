/*
 * Runs the X11 keyboard against a private X server and watches the result from a second connection
 * that plays the focused program. That connection first holds and releases Return to check
 * keyDown, then receives the pastes and reads the modifiers from the V press. As two clients'
 * requests have no fixed order between them, each step that the other side must see ends in a
 * round trip.
 */
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "base/async/BlockingGuard.h"
#include "os/events/SyntheticKeyboard.h"
#include "tests/support/PrivateXServer.h"

namespace orvan {
namespace {

// The keycode of a keysym on the connection's keyboard (0 when it has none).
xcb_keycode_t keycodeOf(xcb_connection_t* c, xcb_keysym_t sym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
    if (reply == nullptr) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    xcb_keycode_t found = 0;
    // Walks the flat symbol table until the first match; dividing the index by the symbols per
    // keycode gives the key. With min_keycode 8 and 4 symbols each, index 15 is keycode 8 + 3 =
    // 11.
    for (int i = 0; i < count * reply->keysyms_per_keycode && found == 0; ++i) {
        if (syms[i] == sym) found = static_cast<xcb_keycode_t>(setup->min_keycode + i / reply->keysyms_per_keycode);
    }
    std::free(reply);
    return found;
}

TEST(XcbKeyboard, ReadsHeldKeysAndTypesThePasteKeysIntoTheFocusedWindow) {
    if (!testing::PrivateXServer::available())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it); the X11 keyboard is not tested";
    // Comes before the keyboard is made, because connecting and each call on it check that
    // blocking is allowed.
    AllowBlocking test;
    testing::PrivateXServer server;
    ASSERT_FALSE(server.display().empty());
    std::unique_ptr<SyntheticKeyboard> keyboard = connectX11Keyboard(server.display());
    ASSERT_TRUE(keyboard);
    ASSERT_TRUE(keyboard->available());

    // A test program with a focused window that listens for keys.
    xcb_connection_t* app = xcb_connect(server.display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(app), 0);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(app)).data;
    const xcb_window_t window = xcb_generate_id(app);
    const std::uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_create_window(app, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(app, window);
    // The server sends key events to the focused window, so without this the pastes would not
    // reach the event mask set above.
    xcb_set_input_focus(app, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    // Waiting for any reply makes the server work through the requests before it; the answer
    // itself is not used.
    std::free(xcb_get_input_focus_reply(app, xcb_get_input_focus(app), nullptr));

    // Return held by the person (another client types it): seen as down until it is let go.
    const xcb_keycode_t returnCode = keycodeOf(app, SyntheticKeyboard::returnKey);
    ASSERT_NE(returnCode, 0);
    xcb_test_fake_input(app, XCB_KEY_PRESS, returnCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // The press went out on the app's connection, while keyDown asks on the keyboard's own;
    // without this wait the query could overtake it.
    std::free(xcb_get_input_focus_reply(app, xcb_get_input_focus(app), nullptr));
    EXPECT_TRUE(keyboard->keyDown(SyntheticKeyboard::returnKey));
    xcb_test_fake_input(app, XCB_KEY_RELEASE, returnCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(app, xcb_get_input_focus(app), nullptr));
    EXPECT_FALSE(keyboard->keyDown(SyntheticKeyboard::returnKey));
    // Drain the Return events.
    while (xcb_generic_event_t* event = xcb_poll_for_event(app)) std::free(event);

    // The server has taken the key events when postPaste returns; the V press carries exactly the paste's
    // modifiers (a terminal's paste holds Shift as well).
    const xcb_keycode_t v = keycodeOf(app, 'v');
    // Reads events up to the V press and gives its Control and Shift state, or nullopt when none
    // comes. Six is the length of the longer paste: three presses and three releases. The wait
    // blocks, so the queue must hold no older events that use up the count.
    const auto modifiersOfV = [&]() -> std::optional<std::uint16_t> {
        for (int seen = 0; seen < 6; ++seen) {
            xcb_generic_event_t* event = xcb_wait_for_event(app);
            if (event == nullptr) break;
            std::optional<std::uint16_t> state;
            // The top bit only marks events sent by another client, so it is masked off before the
            // type is compared.
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                // An event's state holds the modifiers down just before it, so the V press shows
                // those pressed earlier. Lock modifiers are masked out to keep the comparison
                // exact.
                if (press->detail == v) state = press->state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
            }
            std::free(event);
            if (state) return state;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(keyboard->postPaste(PasteKeys::controlV));
    EXPECT_EQ(modifiersOfV(), XCB_MOD_MASK_CONTROL);
    while (xcb_generic_event_t* event = xcb_poll_for_event(app)) std::free(event);
    // The loop above removed the first paste's remaining events (V and Control released), so the
    // next V press found is this paste's.
    ASSERT_TRUE(keyboard->postPaste(PasteKeys::controlShiftV));
    EXPECT_EQ(modifiersOfV(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
    EXPECT_FALSE(keyboard->keyDown('v'));  // the keys were let go again
    // This is left Shift, the modifier pressed only by the second paste.
    EXPECT_FALSE(keyboard->keyDown(0xffe1));
    xcb_disconnect(app);
}

}  // namespace
}  // namespace orvan
