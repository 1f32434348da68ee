#pragma once

// Typing under a private X server for the key tests: a second X client that types with XTest, and the queue
// standing in for the main thread that the code under test posts its work to. Header only; the user links
// xcb and xcb-xtest.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>

namespace orvan::testing {

// Work the backend hands to "the main thread": queued here and run by the test when it waits.
struct MainQueue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> work;

    void post(std::function<void()> fn) {
        std::lock_guard lock(mutex);
        work.push_back(std::move(fn));
        arrived.notify_all();
    }
    // Runs queued work until `done` holds; false when it does not within a generous limit (a broken grab).
    bool runUntil(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            std::unique_lock lock(mutex);
            if (!arrived.wait_until(lock, limit, [this] { return !work.empty(); })) return false;
            auto fn = std::move(work.front());
            work.pop_front();
            lock.unlock();
            fn();
        }
        return true;
    }
};

// A second X client that types with XTest, as a person at the keyboard would.
class Typist {
public:
    explicit Typist(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        root_ = xcb_setup_roots_iterator(setup).data->root;
        min_ = setup->min_keycode;
        auto cookie =
            xcb_get_keyboard_mapping(connection_, min_, static_cast<std::uint8_t>(setup->max_keycode - min_ + 1));
        reply_ = xcb_get_keyboard_mapping_reply(connection_, cookie, nullptr);
    }
    ~Typist() {
        std::free(reply_);
        xcb_disconnect(connection_);
    }

    xcb_keycode_t code(xcb_keysym_t keysym) const {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply_);
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply_);
        for (int i = 0; i < length; ++i) {
            if (syms[i] == keysym) return static_cast<xcb_keycode_t>(min_ + i / reply_->keysyms_per_keycode);
        }
        return 0;
    }

    void down(xcb_keysym_t keysym) {
        fake(XCB_KEY_PRESS, code(keysym));
        xcb_aux_sync();
    }
    void up(xcb_keysym_t keysym) {
        fake(XCB_KEY_RELEASE, code(keysym));
        xcb_aux_sync();
    }

    // Holds the modifier keys, presses and releases the key, then lets the modifiers go.
    void press(std::initializer_list<xcb_keysym_t> modifiers, xcb_keysym_t key) {
        for (xcb_keysym_t m : modifiers) fake(XCB_KEY_PRESS, code(m));
        fake(XCB_KEY_PRESS, code(key));
        fake(XCB_KEY_RELEASE, code(key));
        for (xcb_keysym_t m : modifiers) fake(XCB_KEY_RELEASE, code(m));
        xcb_aux_sync();
    }

    // Whether this client could grab the key itself, that is, whether no other client holds it.
    bool canGrab(xcb_keysym_t key, std::uint16_t mask) {
        auto cookie =
            xcb_grab_key_checked(connection_, 1, root_, mask, code(key), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        std::free(error);
        xcb_ungrab_key(connection_, code(key), root_, mask);
        xcb_aux_sync();
        return error == nullptr;
    }

private:
    void fake(std::uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(connection_, type, code, XCB_CURRENT_TIME, root_, 0, 0, 0);
    }
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_keycode_t min_ = 0;
    xcb_get_keyboard_mapping_reply_t* reply_ = nullptr;
};

}  // namespace orvan::testing
