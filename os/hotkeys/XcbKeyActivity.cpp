#include "os/hotkeys/XcbKeyActivity.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <set>

#include "os/hotkeys/XcbKeymap.h"
#include "os/x11/XcbAtoms.h"
#include "os/x11/XcbEventReader.h"

namespace orvan {

namespace {

constexpr std::uint16_t kFollowed = kXShift | kXControl | kXAlt | kXSuper;

}  // namespace

struct XcbKeyActivity::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::uint8_t xinput = 0;  // the extension's major opcode
    Post post;
    XcbKeymap keymap;
    std::set<xcb_keycode_t> modifiersDown;  // reader thread only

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
        if (type == XCB_MAPPING_NOTIFY) {
            keymap.load(connection);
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
