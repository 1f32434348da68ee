#pragma once

// The desktop's key activity, one X connection and reader thread for the whole app: the switcher's clicks and
// the launcher tools' double taps and snippets each get a source of their own that forwards from it.

#include <functional>
#include <memory>

#include "os/hotkeys/KeyActivity.h"

namespace orvan {

// Connects on the first call (blocks: call it off the main thread) and hands out a source that forwards the
// shared connection's activity; the connection ends with the last of them. `post` runs work on the main loop.
// nullptr when no X server answers or it has no XInput 2.1.
std::unique_ptr<KeyActivitySource> desktopKeyActivity(std::function<void(std::function<void()>)> post);

}  // namespace orvan
