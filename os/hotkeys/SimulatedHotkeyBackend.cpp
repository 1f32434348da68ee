/*
 * Lets a test press a shortcut, which reaches the handler only while it is held.
 */
#include "os/hotkeys/SimulatedHotkeyBackend.h"

#include <algorithm>

namespace orvan {

bool SimulatedHotkeyBackend::press(const Shortcut& shortcut) {
    if (std::find(held_.begin(), held_.end(), shortcut) == held_.end()) return false;
    if (handler_) handler_(shortcut);
    return true;
}

}  // namespace orvan
