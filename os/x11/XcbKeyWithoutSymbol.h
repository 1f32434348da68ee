#pragma once

// A key that types nothing: a key code the keyboard mapping binds no symbol to. Sent to one of the program's own
// windows it makes the program's input method do the work a first key costs (reading the compose table) and does
// nothing else: it types no text, matches no shortcut and starts no sequence.

#include <xcb/xcb.h>

#include <optional>
#include <span>

namespace orvan {

// A key code in [first, first + count) whose `perKeycode` symbols (the keyboard mapping's rows, one row a key
// code, as the core protocol's GetKeyboardMapping gives them) are all NoSymbol: the highest such, as the low
// codes are the ones keyboards send. None when every code has a symbol.
std::optional<xcb_keycode_t> keycodeWithoutSymbol(xcb_keycode_t first, int count, int perKeycode,
                                                  std::span<const xcb_keysym_t> symbols);

// Sends `window` (a window of this connection's client) a press and a release of a key that has no symbol,
// at the window system's `time`; returns its key code. None when the keyboard has no such key or the
// connection failed.
std::optional<xcb_keycode_t> sendKeyWithoutSymbol(xcb_connection_t* connection, xcb_window_t window,
                                                  xcb_timestamp_t time);

}  // namespace orvan
