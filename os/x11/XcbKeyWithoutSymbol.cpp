/*
 * Fetches the whole keyboard mapping from the server, searches it from the top for a key code with
 * no symbols, and sends that key's press and release to a window. The search works on plain
 * numbers and needs no connection. Nothing is sent unless a code is found.
 */
#include "os/x11/XcbKeyWithoutSymbol.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace orvan {

std::optional<xcb_keycode_t> keycodeWithoutSymbol(xcb_keycode_t first, int count, int perKeycode,
                                                  std::span<const xcb_keysym_t> symbols) {
    if (perKeycode <= 0 || count <= 0) return std::nullopt;
    const auto rows = static_cast<std::size_t>(perKeycode);
    for (int code = count - 1; code >= 0; --code) {
        const std::size_t from = static_cast<std::size_t>(code) * rows;
        // A row that runs past the end is skipped rather than read. With 5 symbols, 2 a code, code
        // index 2 would need symbols 4 and 5, so the search moves on to index 1.
        if (from + rows > symbols.size()) continue;
        bool unbound = true;
        for (std::size_t i = from; i < from + rows && unbound; ++i) unbound = symbols[i] == XCB_NO_SYMBOL;
        if (unbound) return static_cast<xcb_keycode_t>(first + code);
    }
    return std::nullopt;
}

std::optional<xcb_keycode_t> sendKeyWithoutSymbol(xcb_connection_t* connection, xcb_window_t window,
                                                  xcb_timestamp_t time) {
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_keycode_t first = setup->min_keycode;
    // Both ends count. The protocol's key codes run from 8 to 255, so this is at most 248 and fits
    // the request's one-byte count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(connection,
                                       xcb_get_keyboard_mapping(connection, first, static_cast<std::uint8_t>(count)),
                                       nullptr),
        &std::free);
    if (!mapping) return std::nullopt;
    const std::span<const xcb_keysym_t> symbols(
        xcb_get_keyboard_mapping_keysyms(mapping.get()),
        static_cast<std::size_t>(xcb_get_keyboard_mapping_keysyms_length(mapping.get())));
    const std::optional<xcb_keycode_t> code = keycodeWithoutSymbol(first, count, mapping->keysyms_per_keycode, symbols);
    if (!code) return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    // Press and release share one event layout, so only the type differs.
    for (const std::uint8_t type : {std::uint8_t{XCB_KEY_PRESS}, std::uint8_t{XCB_KEY_RELEASE}}) {
        xcb_key_press_event_t event{};
        event.response_type = type;
        event.detail = *code;
        event.time = time;
        event.root = root;
        event.event = window;
        event.child = XCB_NONE;
        event.same_screen = 1;
        // No event mask: the event goes to the client that made the window, this one.
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }
    // Without the flush both events could stay in xcb's buffer.
    xcb_flush(connection);
    return code;
}

}  // namespace orvan
