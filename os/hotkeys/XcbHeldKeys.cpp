/*
 * Holds one shortcut through X11 and runs the keyboard session that a taken press opens. The
 * reader thread turns X events into HeldKeyEvents in handle() and posts them; on the main thread
 * decidePress() answers the press that may open a session, and sessionKey() the events within it.
 * `session` picks between the two and is touched only on the main thread. A session ends through
 * endSession(), a declined key press or the destructor; hold() changes the passive grabs alone.
 */
#include "os/hotkeys/XcbHeldKeys.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <vector>

#include "os/hotkeys/XcbKeymap.h"
#include "os/log/Log.h"
#include "os/x11/XcbEventReader.h"

namespace orvan {

struct XcbHeldKeys::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    Post post;
    XcbKeymap keymap;

    // Main thread only.
    Handler handler;
    std::optional<Shortcut> held;
    std::vector<std::pair<xcb_keycode_t, std::uint16_t>> grabs;
    bool session = false;
    std::optional<std::uint32_t> lastTime;

    // Last, so that its reader has ended before the members it uses go.
    std::unique_ptr<XcbEventReader> x11;

    // The server handles a connection's requests in order, so this reply means that everything
    // sent before it has been carried out.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    void release() {
        for (const auto& [code, mask] : grabs) {
            // Mirrors the grabbing loop in hold(): each lock combination is a grab of its own.
            for (std::uint16_t extra : kXIgnoredLocks) xcb_ungrab_key(connection, code, root, mask | extra);
        }
        grabs.clear();
    }

    void ungrabKeyboard() {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
        session = false;
    }

    // On the main thread: the handler's answer to a key of the held shortcut, while the keyboard waits.
    void decidePress(const HeldKeyEvent& event, xcb_keycode_t code) {
        const bool taken = handler && handler(event);
        if (!taken) {
            // Having no handler counts as declining, so the frozen keyboard is let go then too.
            xcb_allow_events(connection, XCB_ALLOW_REPLAY_KEYBOARD, event.time);
            xcb_flush(connection);
            return;
        }
        (void)code;
        // Asked for while the passive grab still freezes the keyboard, so no key typed meanwhile
        // slips through to another program.
        auto cookie = xcb_grab_keyboard(connection, 0, root, event.time, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Sent before the grab's reply is read, so the keyboard runs again even when the grab
        // fails.
        xcb_allow_events(connection, XCB_ALLOW_ASYNC_KEYBOARD, event.time);
        xcb_grab_keyboard_reply_t* grab = xcb_grab_keyboard_reply(connection, cookie, nullptr);
        const bool grabbed = grab != nullptr && grab->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(grab);
        session = grabbed;
        if (!grabbed) {
            keyGrabLog().error("the keyboard could not be taken for the switcher");
            return;
        }
        // Modifiers let go before the grab took hold: the session learns it at once.
        xcb_query_keymap_reply_t* keys = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
        if (keys == nullptr) return;
        const std::uint32_t down = shortcutModifiers(keymap.heldMask(keys->keys));
        std::free(keys);
        // Shift is left out because the grabs cover the key with and without it. For Alt+Tab with
        // Alt already up, `down` is 0 where 0x0800 is needed, so the handler gets a `modifiers`
        // event with 0.
        if (held && (down & held->modifiers & ~Shortcut::shift) != (held->modifiers & ~Shortcut::shift) && handler) {
            handler(HeldKeyEvent{HeldKeyEvent::Type::modifiers, 0, down, event.time});
        }
    }

    // On the main thread: a key of the session.
    void sessionKey(const HeldKeyEvent& event, xcb_keycode_t code) {
        // Events posted before the keyboard was given back can still arrive here and are dropped.
        if (!session) return;
        const bool taken = handler && handler(event);
        // Declining a key-up or a modifier change does not end the session; only a declined
        // key-down does.
        if (taken || event.type != HeldKeyEvent::Type::keyDown) return;
        // Not the session's: the keyboard goes back and the program in front gets the key after all.
        ungrabKeyboard();
        xcb_test_fake_input(connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_flush(connection);
    }

    // On the reader thread.
    void handle(const xcb_generic_event_t& event, const std::weak_ptr<State>& self) {
        const std::uint8_t type = event.response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            keymap.load(connection);
            return;
        }
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
        const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
        const xcb_keycode_t code = key.detail;
        const std::uint16_t bit = keymap.modifierBit(code);
        HeldKeyEvent out;
        out.time = key.time;
        if (bit != 0 && bit != kXLock && bit != kXNumLock) {
            // A modifier key: the state after it.
            out.type = HeldKeyEvent::Type::modifiers;
            // X reports the modifiers as they were before the event, so the key's own bit is added
            // or removed: letting Alt go with only Alt held gives 0.
            const std::uint16_t after = type == XCB_KEY_PRESS ? (key.state | bit) : (key.state & ~bit);
            out.modifiers = shortcutModifiers(after);
        } else {
            const auto keysym = keymap.keysym(code);
            if (!keysym) return;
            out.type = type == XCB_KEY_PRESS ? HeldKeyEvent::Type::keyDown : HeldKeyEvent::Type::keyUp;
            out.key = *keysym;
            out.modifiers = shortcutModifiers(key.state);
        }
        // A press on the root window while the keyboard is not ours yet comes from the passive grab.
        const bool passive = type == XCB_KEY_PRESS && out.type == HeldKeyEvent::Type::keyDown;
        post([self, out, code, passive] {
            auto state = self.lock();
            if (!state) return;
            state->lastTime = out.time;
            if (passive && !state->session) {
                state->decidePress(out, code);
            } else {
                state->sessionKey(out, code);
            }
        });
    }
};

std::unique_ptr<XcbHeldKeys> XcbHeldKeys::connect(std::optional<std::string> display, Post post) {
    auto x11 = XcbEventReader::connect(display, keyGrabLog(), "the switcher's keys");
    if (x11 == nullptr) return nullptr;
    auto state = std::make_shared<State>();
    state->connection = x11->connection();
    state->root = x11->root();
    state->x11 = std::move(x11);
    state->post = std::move(post);
    state->keymap.load(state->connection);
    std::weak_ptr<State> weak = state;
    // The raw pointer is for the reader, which the state owns and outlives; capturing the shared
    // one would let the state keep itself alive through its own member.
    state->x11->start([raw = state.get(), weak](const xcb_generic_event_t& event) { raw->handle(event, weak); });
    return std::unique_ptr<XcbHeldKeys>(new XcbHeldKeys(std::move(state)));
}

XcbHeldKeys::XcbHeldKeys(std::shared_ptr<State> state) : state_(std::move(state)) {}

XcbHeldKeys::~XcbHeldKeys() {
    hold(std::nullopt);
    if (state_->session) state_->ungrabKeyboard();
    state_->x11.reset();
}

HeldKeys::HoldResult XcbHeldKeys::hold(std::optional<Shortcut> shortcut) {
    State& s = *state_;
    s.release();
    s.held.reset();
    if (!shortcut) {
        s.sync();
        return HoldResult::held;
    }
    const std::uint16_t mask = xModifiers(shortcut->modifiers & ~Shortcut::shift);
    // A key may sit on several key codes, and each is grabbed; none at all counts as refused.
    const auto codes = s.keymap.keycodes(shortcut->key);
    bool refused = codes.empty();
    for (xcb_keycode_t code : codes) {
        for (const std::uint16_t shift : {std::uint16_t{0}, kXShift}) {
            for (std::uint16_t extra : kXIgnoredLocks) {
                // Checked, so that a refusal comes back here instead of reaching the reader as an
                // event. The synchronous keyboard mode freezes the keyboard at a press until
                // decidePress() answers.
                auto cookie = xcb_grab_key_checked(s.connection, 1, s.root, mask | shift | extra, code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
                if (xcb_generic_error_t* error = xcb_request_check(s.connection, cookie)) {
                    refused = true;
                    std::free(error);
                }
            }
            s.grabs.emplace_back(code, static_cast<std::uint16_t>(mask | shift));
        }
    }
    // All or nothing: one refused combination gives up those already granted. Ungrabbing a
    // combination this client does not hold has no effect.
    if (refused) {
        s.release();
        s.sync();
        keyGrabLog().error("another program holds the switcher's key %{public}s", shortcut->description());
        return HoldResult::refused;
    }
    s.held = shortcut;
    s.sync();
    return HoldResult::held;
}

void XcbHeldKeys::setHandler(Handler handler) { state_->handler = std::move(handler); }

void XcbHeldKeys::endSession() {
    if (state_->session) state_->ungrabKeyboard();
}

std::optional<std::uint32_t> XcbHeldKeys::lastEventTime() const { return state_->lastTime; }

}  // namespace orvan
