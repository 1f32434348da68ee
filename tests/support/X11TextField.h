#pragma once

// A text field of another app on a test's X server: a top-level window that takes the keyboard focus and keeps
// the text its keys type, read as an app reads them, in the order the server sent them and with the keyboard map
// it fetches when it hears of a change (so that a key read after a change of its key code types what the code
// means now). Text goes in at the caret, BackSpace deletes the character before it, Left and Right move it, Return
// types a line break. A popup of the same kind can be
// override-redirect (a menu, a completion list: the window manager never sees it) and take the focus itself. Like
// the toolkits' windows it answers the window manager's ping (_NET_WM_PING) once it has read the events before it;
// a busy one reads each key a while after the last.
// Header only; the user links xcb and orvan_os.

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "base/Text.h"
#include "os/x11/XcbAtoms.h"

namespace orvan::testing {

class X11TextField {
public:
    struct Spec {
        std::string title = "Editor";
        bool overrideRedirect = false;
        std::int16_t x = 100;
        std::int16_t y = 100;
        // How long it takes over each key (a busy app that falls behind the keys).
        std::chrono::milliseconds perKey{0};
    };

    X11TextField(const std::string& display, const Spec& spec)
        : connection_(xcb_connect(display.c_str(), nullptr)), perKey_(spec.perKey) {
        if (xcb_connection_has_error(connection_) != 0) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen->white_pixel, spec.overrideRedirect ? 1u : 0u,
                                        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, spec.x, spec.y, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(spec.title.size()), spec.title.data());
        root_ = screen->root;
        protocols_ = internAtom(connection_, "WM_PROTOCOLS");
        ping_ = internAtom(connection_, "_NET_WM_PING");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, protocols_, XCB_ATOM_ATOM, 32, 1, &ping_);
        loadMap();
        reader_ = std::thread([this] { read(); });
    }
    ~X11TextField() {
        if (xcb_connection_has_error(connection_) == 0) {
            // The reader ends at the window's destruction.
            xcb_destroy_window(connection_, window_);
            xcb_flush(connection_);
        }
        if (reader_.joinable()) reader_.join();
        std::free(map_);
        xcb_disconnect(connection_);
    }
    X11TextField(const X11TextField&) = delete;
    X11TextField& operator=(const X11TextField&) = delete;

    xcb_window_t window() const { return window_; }

    // Maps the window; `focus`: and gives it the keyboard focus itself, as a popup that takes the keys does.
    void show(bool focus) {
        xcb_map_window(connection_, window_);
        if (focus) xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
        sync();
    }
    void focus() {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
        sync();
    }

    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }
    // Where the caret is, in bytes of the text.
    std::size_t caret() {
        std::lock_guard lock(mutex_);
        return caret_;
    }
    int keys() const { return keys_; }
    void clear() {
        std::lock_guard lock(mutex_);
        text_.clear();
        caret_ = 0;
        keys_ = 0;
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    // The answer to a ping goes to the root window, as the window manager's protocol asks.
    void answer(const xcb_client_message_event_t& ping) {
        xcb_client_message_event_t pong = ping;
        pong.response_type = XCB_CLIENT_MESSAGE;
        pong.window = root_;
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&pong));
        xcb_flush(connection_);
    }

    void loadMap() {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        min_ = setup->min_keycode;
        auto* reply = xcb_get_keyboard_mapping_reply(
            connection_,
            xcb_get_keyboard_mapping(connection_, min_, static_cast<std::uint8_t>(setup->max_keycode - min_ + 1)),
            nullptr);
        std::free(map_);
        map_ = reply;
    }

    // The keysym of a key at the level Shift chooses, as the core protocol reads a map.
    std::uint32_t keysym(xcb_keycode_t code, bool shift) const {
        if (map_ == nullptr || code < min_) return 0;
        const int per = map_->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map_);
        const int at = (code - min_) * per;
        if (at + per > xcb_get_keyboard_mapping_keysyms_length(map_)) return 0;
        const std::uint32_t plain = syms[at];
        const std::uint32_t shifted = per > 1 && syms[at + 1] != 0 ? syms[at + 1] : plain;
        return shift ? shifted : plain;
    }

    static bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

    void key(std::uint32_t sym) {
        std::lock_guard lock(mutex_);
        ++keys_;
        if (sym == 0xff08) {  // BackSpace: the character before the caret
            std::size_t from = caret_;
            while (from > 0 && continuation(text_[from - 1])) --from;
            if (from > 0) --from;
            text_.erase(from, caret_ - from);
            caret_ = from;
            return;
        }
        if (sym == 0xff51) {  // Left
            while (caret_ > 0 && continuation(text_[caret_ - 1])) --caret_;
            if (caret_ > 0) --caret_;
            return;
        }
        if (sym == 0xff53) {  // Right
            if (caret_ < text_.size()) ++caret_;
            while (caret_ < text_.size() && continuation(text_[caret_])) ++caret_;
            return;
        }
        std::string typed;
        if (sym == 0xff0d) {
            typed = "\n";
        } else if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) {
            typed = text::fromScalar(static_cast<char32_t>(sym));
        } else if ((sym & 0xff000000u) == 0x01000000u) {
            typed = text::fromScalar(static_cast<char32_t>(sym & 0x00ffffffu));
        }
        text_.insert(caret_, typed);
        caret_ += typed.size();
    }

    void read() {
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
                if (perKey_.count() > 0) std::this_thread::sleep_for(perKey_);
                key(keysym(press->detail, (press->state & XCB_MOD_MASK_SHIFT) != 0));
            } else if (type == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (message->type == protocols_ && message->data.data32[0] == ping_) answer(*message);
            } else if (type == XCB_MAPPING_NOTIFY) {
                loadMap();  // the map of now, as an app fetches it when it hears of a change
            } else if (type == XCB_DESTROY_NOTIFY) {
                std::free(event);
                return;
            }
            std::free(event);
        }
    }

    xcb_connection_t* connection_;
    std::chrono::milliseconds perKey_;
    xcb_window_t window_ = 0;
    xcb_window_t root_ = 0;
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t ping_ = XCB_ATOM_NONE;
    xcb_keycode_t min_ = 0;
    xcb_get_keyboard_mapping_reply_t* map_ = nullptr;  // reader thread once it runs
    std::mutex mutex_;
    std::string text_;
    std::size_t caret_ = 0;
    std::atomic<int> keys_{0};
    std::thread reader_;
};

}  // namespace orvan::testing
