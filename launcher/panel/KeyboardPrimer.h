#pragma once

// The first key a Qt text field takes under X11 makes Qt's compose input method read and compile the desktop's
// compose table (the locale's Compose file, thousands of sequences): several milliseconds on the main thread,
// paid by that first key. A key that no symbol is bound to, sent to the program's own focused window, makes
// it pay then instead, and does nothing else: it types no text, matches no shortcut and starts no sequence.

#include <xcb/xcb.h>

#include <cstdint>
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

// Main thread: the next press and release of the key `keycode` (X11's key code, Qt's native scan code) that
// have no Qt key are taken before any widget sees them, so that the focused field does not even wake its
// caret; then, or after two seconds, keys go through as before. The input method has seen them already.
void swallowKeyWithoutSymbol(std::uint32_t keycode);

}  // namespace orvan
