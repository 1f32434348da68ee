// The session's keyboard under X11: the key state from QueryKeymap, the paste typed through the XTEST extension.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/async/BlockingGuard.h"
#include "os/events/SyntheticKeyboard.h"
#include "os/x11/XcbAtoms.h"

namespace orvan {

namespace {

// These are keysyms, not keycodes: the keycode depends on the keyboard mapping, so each is looked
// up in codes_ before it is sent. The V is the lowercase one, and Shift is pressed as a key of its
// own.
constexpr std::uint32_t controlLeft = 0xffe3;
constexpr std::uint32_t shiftLeft = 0xffe1;
constexpr std::uint32_t letterV = 0x76;

// Owns its connection, and mutex_ is held through each public call, so one paste's key events are
// not mixed with another call's requests on the same object. The keysym table is filled by the
// constructor and only read afterwards.
class XcbKeyboard final : public SyntheticKeyboard {
public:
    // The connection must not be null: readMapping uses it at once, and the destructor disconnects
    // it.
    explicit XcbKeyboard(xcb_connection_t* connection) : connection_(connection) { readMapping(); }
    ~XcbKeyboard() override { xcb_disconnect(connection_); }

    bool keyDown(std::uint32_t keysym) override {
        assertBlockingAllowed("keyboard state");
        std::lock_guard lock(mutex_);
        const std::optional<xcb_keycode_t> code = keycodeOf(keysym);
        if (!code) return false;
        xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr);
        if (reply == nullptr) return false;
        // The keymap holds one bit per keycode, lowest bit first: keycode 36 is bit 4 of byte 4
        // (36 / 8 = 4, 36 % 8 = 4).
        const bool down = (reply->keys[*code / 8] >> (*code % 8)) & 1;
        std::free(reply);
        return down;
    }

    bool postPaste(PasteKeys keys) override {
        assertBlockingAllowed("synthetic paste");
        std::lock_guard lock(mutex_);
        std::vector<xcb_keycode_t> held;
        // Every keycode and the extension are checked before the first press, so an early return
        // has sent nothing. The order is also the press order: Control, then Shift when the paste
        // needs it.
        for (const std::uint32_t sym : {controlLeft, shiftLeft}) {
            if (sym == shiftLeft && keys != PasteKeys::controlShiftV) continue;
            const std::optional<xcb_keycode_t> code = keycodeOf(sym);
            if (!code) return false;
            held.push_back(*code);
        }
        const std::optional<xcb_keycode_t> v = keycodeOf(letterV);
        if (!v || !hasXTest()) return false;
        // A missing press does not keep the releases back, so no key is left held.
        for (const xcb_keycode_t code : held) fake(XCB_KEY_PRESS, code);
        fake(XCB_KEY_PRESS, *v);
        fake(XCB_KEY_RELEASE, *v);
        // Modifiers are let go in reverse, after V: Control down, Shift down, V down, V up, Shift
        // up, Control up.
        for (auto code = held.rbegin(); code != held.rend(); ++code) fake(XCB_KEY_RELEASE, *code);
        // A round trip: the server has taken the events when the answer comes.
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        // No answer means the round trip failed, so the paste cannot be reported as taken.
        if (focus == nullptr) return false;
        std::free(focus);
        return true;
    }

    bool available() override {
        assertBlockingAllowed("synthetic keyboard");
        std::lock_guard lock(mutex_);
        return hasXTest();
    }

private:
    // The caller holds mutex_, since the first call writes xtest_. The extension data belongs to
    // the connection and must not be freed, unlike the replies above.
    bool hasXTest() {
        if (!xtest_) {
            const xcb_query_extension_reply_t* ext = xcb_get_extension_data(connection_, &xcb_test_id);
            xtest_ = ext != nullptr && ext->present;
        }
        return *xtest_;
    }

    // Only queues the request and looks at no error; postPaste's wait for the focus reply flushes
    // the queue to the server.
    void fake(std::uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(connection_, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    void readMapping() {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const xcb_keycode_t first = setup->min_keycode;
        // Both ends count: keycodes 8 to 255 give 248, which still fits the request's 8-bit count.
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, first, static_cast<std::uint8_t>(count)), nullptr);
        // Without a mapping codes_ stays empty, so keyDown and postPaste return false for want of
        // a keycode.
        if (reply == nullptr) return;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int perCode = reply->keysyms_per_keycode;
        for (int i = 0; i < count; ++i) {
            for (int column = 0; column < perCode; ++column) {
                // The table is flat, perCode symbols for each keycode. With first 8 and perCode 7,
                // entry 30 is i 4, column 2, and belongs to keycode 12.
                const xcb_keysym_t sym = syms[i * perCode + column];
                // 0 marks an unused column. A keysym found on several keys keeps the first, lowest
                // keycode, because try_emplace does not overwrite.
                if (sym != 0) codes_.try_emplace(sym, static_cast<xcb_keycode_t>(first + i));
            }
        }
        std::free(reply);
    }

    std::optional<xcb_keycode_t> keycodeOf(std::uint32_t keysym) const {
        auto it = codes_.find(keysym);
        if (it == codes_.end()) return std::nullopt;
        return it->second;
    }

    std::mutex mutex_;
    xcb_connection_t* connection_;
    std::map<std::uint32_t, xcb_keycode_t> codes_;
    // Empty until hasXTest first asks; the answer is then kept for the connection's life.
    std::optional<bool> xtest_;
};

// Where no X server answers: no key is ever down, and nothing can be typed.
class NoKeyboard final : public SyntheticKeyboard {
public:
    bool keyDown(std::uint32_t) override { return false; }
    bool postPaste(PasteKeys) override { return false; }
    bool available() override { return false; }
};

}  // namespace

std::unique_ptr<SyntheticKeyboard> connectX11Keyboard(const std::string& display) {
    assertBlockingAllowed("X display connection");
    // Through connectDisplay: libXau's authority lookup may not run on two threads at once.
    xcb_connection_t* connection = connectDisplay(display);
    if (connection == nullptr) return nullptr;
    // From here the keyboard owns the connection and closes it.
    return std::make_unique<XcbKeyboard>(connection);
}

std::unique_ptr<SyntheticKeyboard> makeSystemKeyboard() {
    const char* display = std::getenv("DISPLAY");
    // An unset or empty DISPLAY, or one where no server answers, ends in NoKeyboard, so callers
    // get an object in each case and need no null check.
    if (display != nullptr && *display != '\0') {
        if (auto keyboard = connectX11Keyboard(display)) return keyboard;
    }
    return std::make_unique<NoKeyboard>();
}

}  // namespace orvan
