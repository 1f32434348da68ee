#include "os/hotkeys/XcbKeyActivity.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
// xcb's XKB header names a field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>

#include "os/hotkeys/XcbKeymap.h"
#include "os/x11/XcbAtoms.h"
#include "os/x11/XcbEventReader.h"

namespace orvan {

namespace {

constexpr std::uint16_t kFollowed = kXShift | kXControl | kXAlt | kXSuper;

// The text keys type: the core keyboard's XKB keymap and a state that follows every key press and release.
// Reader thread only.
struct KeyText {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;

    KeyText() : context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}
    ~KeyText() {
        clear();
        if (context != nullptr) xkb_context_unref(context);
    }
    KeyText(const KeyText&) = delete;
    KeyText& operator=(const KeyText&) = delete;

    void clear() {
        if (state != nullptr) xkb_state_unref(state);
        if (keymap != nullptr) xkb_keymap_unref(keymap);
        state = nullptr;
        keymap = nullptr;
    }
    // (Re)reads the keymap and the keyboard's state (after a mapping change too).
    void load(xcb_connection_t* connection) {
        clear();
        if (context == nullptr) return;
        const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
        if (device < 0) return;
        keymap = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap != nullptr) state = xkb_x11_state_new_from_device(keymap, connection, device);
    }
    // The key's symbol and text in the present state; then the state takes the key (a repeat is down already).
    std::pair<std::uint32_t, std::string> press(xcb_keycode_t code, bool takeKey) {
        if (state == nullptr) return {0, {}};
        const std::uint32_t symbol = xkb_state_key_get_one_sym(state, code);
        char buffer[64] = {};
        const int length = xkb_state_key_get_utf8(state, code, buffer, sizeof buffer);
        if (takeKey) xkb_state_update_key(state, code, XKB_KEY_DOWN);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {symbol, {}};
        return {symbol, std::string(buffer, static_cast<std::size_t>(length))};
    }
    void release(xcb_keycode_t code) {
        if (state != nullptr) xkb_state_update_key(state, code, XKB_KEY_UP);
    }
};

// The slave devices of the XTest keyboard and pointer (their names end in "XTEST keyboard"/"XTEST pointer").
std::set<std::uint16_t> xtestDevices(xcb_connection_t* c) {
    std::set<std::uint16_t> devices;
    XcbReply<xcb_input_xi_query_device_reply_t> reply(
        xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!reply) return devices;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem > 0;
         xcb_input_xi_device_info_next(&it)) {
        const std::string_view name(xcb_input_xi_device_info_name(it.data),
                                    static_cast<std::size_t>(xcb_input_xi_device_info_name_length(it.data)));
        if (name.find("XTEST") != std::string_view::npos) devices.insert(it.data->deviceid);
    }
    return devices;
}

}  // namespace

struct XcbKeyActivity::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::uint8_t xinput = 0;               // the extension's major opcode
    std::optional<std::uint8_t> xkbEvent;  // XKB's first event, once XKB is in use
    Post post;
    XcbKeymap keymap;
    std::set<xcb_keycode_t> modifiersDown;  // reader thread only
    KeyText text;                           // reader thread only
    std::set<std::uint16_t> synthetic;      // the XTest devices

    // Main thread only: the source that reports, while it lives.
    std::function<void(const KeyActivity&)> report;

    // Last, so that its reader has ended before the members it uses go.
    std::unique_ptr<XcbEventReader> x11;

    std::uint16_t heldMask() const {
        std::uint16_t mask = 0;
        for (const xcb_keycode_t code : modifiersDown) mask |= keymap.modifierBit(code);
        return mask & kFollowed;
    }

    // On the reader thread.
    void handle(const xcb_generic_event_t& event, const std::weak_ptr<State>& self) {
        const std::uint8_t type = event.response_type & 0x7f;
        // A client using XKB hears of keymap changes through XKB's events only.
        if (type == XCB_MAPPING_NOTIFY || (xkbEvent && type == *xkbEvent)) {
            keymap.load(connection);
            text.load(connection);
            return;
        }
        if (type != XCB_GE_GENERIC) return;
        const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
        if (generic.extension != xinput) return;
        const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
        KeyActivity activity;
        activity.time = raw.time / 1000.0;
        switch (generic.event_type) {
            case XCB_INPUT_RAW_KEY_PRESS:
            case XCB_INPUT_RAW_KEY_RELEASE: {
                const auto code = static_cast<xcb_keycode_t>(raw.detail);
                const bool press = generic.event_type == XCB_INPUT_RAW_KEY_PRESS;
                const bool repeat = press && (raw.flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0;
                if (press) {
                    std::tie(activity.keysym, activity.text) = text.press(code, !repeat);
                } else {
                    text.release(code);
                }
                activity.repeat = repeat;
                activity.synthetic = synthetic.contains(raw.sourceid);
                activity.keycode = code;
                if ((keymap.modifierBit(code) & kFollowed) != 0) {
                    if (press) {
                        modifiersDown.insert(code);
                    } else {
                        modifiersDown.erase(code);
                    }
                    activity.kind = KeyActivity::Kind::modifiers;
                } else if (press) {
                    // Caps Lock and Num Lock are neither keys nor modifiers here.
                    if (keymap.modifierBit(code) != 0) return;
                    activity.kind = KeyActivity::Kind::keyDown;
                } else {
                    return;
                }
                break;
            }
            case XCB_INPUT_RAW_BUTTON_PRESS: {
                activity.kind = KeyActivity::Kind::pointerDown;
                // Raw events carry no position: ask where the pointer is.
                XcbReply<xcb_query_pointer_reply_t> pointer(
                    xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
                if (pointer) {
                    activity.x = pointer->root_x;
                    activity.y = pointer->root_y;
                }
                break;
            }
            default: return;
        }
        activity.modifiers = shortcutModifiers(heldMask());
        post([self, activity] {
            auto state = self.lock();
            if (state && state->report) state->report(activity);
        });
    }
};

std::unique_ptr<XcbKeyActivity> XcbKeyActivity::connect(std::optional<std::string> display, Post post) {
    auto x11 = XcbEventReader::connect(display, keyGrabLog(), "the key activity");
    if (x11 == nullptr) return nullptr;
    xcb_connection_t* c = x11->connection();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (extension == nullptr || !extension->present) return nullptr;
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1)) {
        keyGrabLog().notice("the X server has no XInput 2.1: double taps are not seen");
        return nullptr;
    }
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
             XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                 XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    xcb_input_xi_select_events(c, x11->root(), 1, &select.head);
    xcb_flush(c);

    auto state = std::make_shared<State>();
    state->connection = c;
    state->root = x11->root();
    state->xinput = extension->major_opcode;
    state->post = std::move(post);
    state->keymap.load(c);
    if (xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) == 1) {
        state->text.load(c);
        const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const std::uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                    XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                    XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                    XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, parts, parts, nullptr);
        xcb_flush(c);
        const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
        if (xkb != nullptr && xkb->present) state->xkbEvent = xkb->first_event;
    }
    state->synthetic = xtestDevices(c);
    state->x11 = std::move(x11);
    std::unique_ptr<XcbKeyActivity> source(new XcbKeyActivity());
    state->report = [raw = source.get()](const KeyActivity& activity) { raw->report(activity); };
    source->state_ = state;
    std::weak_ptr<State> weak = state;
    state->x11->start([raw = state.get(), weak](const xcb_generic_event_t& event) { raw->handle(event, weak); });
    return source;
}

XcbKeyActivity::~XcbKeyActivity() {
    state_->x11.reset();
    state_->report = nullptr;
}

}  // namespace orvan
