/*
 * Grabs a set of shortcuts on the root window and reports presses of them. hold() replaces the
 * whole set on the main thread; handle() runs on the reader thread, turns a key press back into a
 * Shortcut and posts it, and the posted call stores the time and runs the handler. The grabs are
 * asynchronous, so the keyboard keeps running and no press waits for an answer.
 */
#include "os/hotkeys/XcbHotkeyBackend.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "os/hotkeys/XcbKeymap.h"
#include "os/log/Log.h"
#include "os/x11/XcbEventReader.h"

namespace orvan {

struct XcbHotkeyBackend::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    Post post;

    XcbKeymap keymap;

    // Main thread only.
    PressedHandler handler;
    std::optional<std::uint32_t> lastPressTime;
    // One entry for each key code of each shortcut, with the X mask before the lock bits are
    // added.
    std::vector<std::pair<xcb_keycode_t, std::uint16_t>> grabs;

    // Last, so that its reader has ended before the members it uses go.
    std::unique_ptr<XcbEventReader> x11;

    void loadKeyboardMap() { keymap.load(connection); }
    std::vector<xcb_keycode_t> keycodes(std::uint32_t keysym) const { return keymap.keycodes(keysym); }
    std::optional<std::uint32_t> keysym(xcb_keycode_t code) const { return keymap.keysym(code); }

    // On the reader thread.
    void handle(const xcb_generic_event_t& event, const std::weak_ptr<State>& self) {
        // The top bit marks events made by SendEvent and is no part of the type.
        const std::uint8_t type = event.response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
            if (auto key = keysym(press.detail)) {
                // Rebuilt from the event without a look at the held set, so a press posted before
                // hold() changed the set is still reported.
                const Shortcut shortcut{*key, shortcutModifiers(press.state)};
                const std::uint32_t time = press.time;
                // The call may run after the backend is gone, so it carries a weak pointer and
                // does nothing then.
                post([self, shortcut, time] {
                    auto state = self.lock();
                    if (!state) return;
                    // Stored first, so that lastPressTime() gives this press inside the handler.
                    state->lastPressTime = time;
                    if (state->handler) state->handler(shortcut);
                });
            }
        } else if (type == XCB_MAPPING_NOTIFY) {
            loadKeyboardMap();
        }
    }
};

std::unique_ptr<XcbHotkeyBackend> XcbHotkeyBackend::connect(std::optional<std::string> display, Post post) {
    auto x11 = XcbEventReader::connectShared(display, keyGrabLog(), "global shortcuts");
    if (x11 == nullptr) return nullptr;
    auto state = std::make_shared<State>();
    state->connection = x11->connection();
    state->root = x11->root();
    state->x11 = std::move(x11);
    state->post = std::move(post);
    // The map has to be there before start(), because handle() may use it on the reader thread at
    // once.
    state->loadKeyboardMap();
    std::weak_ptr<State> weak = state;
    state->x11->start([raw = state.get(), weak](const xcb_generic_event_t& event) { raw->handle(event, weak); });
    return std::unique_ptr<XcbHotkeyBackend>(new XcbHotkeyBackend(std::move(state)));
}

XcbHotkeyBackend::XcbHotkeyBackend(std::shared_ptr<State> state) : state_(std::move(state)) {}

XcbHotkeyBackend::~XcbHotkeyBackend() {
    // Ungrabs while the connection still stands; the reader ends after that.
    hold({});
    state_->x11.reset();
}

void XcbHotkeyBackend::setPressedHandler(PressedHandler handler) { state_->handler = std::move(handler); }

std::optional<std::uint32_t> XcbHotkeyBackend::lastPressTime() const { return state_->lastPressTime; }

std::size_t XcbHotkeyBackend::grabCount() const { return state_->grabs.size(); }

void XcbHotkeyBackend::hold(const std::vector<Shortcut>& shortcuts) {
    State& s = *state_;
    for (const auto& [code, mask] : s.grabs) {
        for (std::uint16_t extra : kXIgnoredLocks) xcb_ungrab_key(s.connection, code, s.root, mask | extra);
    }
    s.grabs.clear();
    for (const Shortcut& shortcut : shortcuts) {
        const std::uint16_t mask = xModifiers(shortcut.modifiers);
        const auto codes = s.keycodes(shortcut.key);
        if (codes.empty()) {
            keyGrabLog().error("no key on this keyboard for the shortcut %{public}s", shortcut.description());
        }
        for (xcb_keycode_t code : codes) {
            bool refused = false;
            for (std::uint16_t extra : kXIgnoredLocks) {
                auto cookie = xcb_grab_key_checked(s.connection, 1, s.root, mask | extra, code, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC);
                if (xcb_generic_error_t* error = xcb_request_check(s.connection, cookie)) {
                    refused = true;
                    std::free(error);
                }
            }
            // A refusal is logged once for the key code, however many lock combinations failed.
            if (refused) {
                keyGrabLog().error("another program holds the shortcut %{public}s", shortcut.description());
            }
            // Recorded even after a refusal, since some lock combinations may have been granted
            // and the next hold() has to release them.
            s.grabs.emplace_back(code, mask);
        }
    }
    // Wait until the server has handled the grabs and releases, so that a key let go here is free for
    // other programs as soon as this returns.
    std::free(xcb_get_input_focus_reply(s.connection, xcb_get_input_focus(s.connection), nullptr));
}

}  // namespace orvan
