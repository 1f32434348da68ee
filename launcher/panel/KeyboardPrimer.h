#pragma once

// The first key a Qt text field takes under X11 makes Qt's compose input method read and compile the desktop's
// compose table (the locale's Compose file, thousands of sequences): several milliseconds on the main thread,
// paid by that first key. A key that no symbol is bound to, sent to the program's own focused window, makes
// it pay then instead, and does nothing else: it types no text, matches no shortcut and starts no sequence
// (os/x11/XcbKeyWithoutSymbol.h sends it; this takes it before any widget sees it).

#include <cstdint>

namespace orvan {

// Main thread: the next press and release of the key `keycode` (X11's key code, Qt's native scan code) that
// have no Qt key are taken before any widget sees them, so that the focused field does not even wake its
// caret; then, or after two seconds, keys go through as before. The input method has seen them already.
void swallowKeyWithoutSymbol(std::uint32_t keycode);

}  // namespace orvan
