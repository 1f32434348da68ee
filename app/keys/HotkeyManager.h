#pragma once

#include <functional>
#include <string>

#include "os/hotkeys/Shortcut.h"

namespace orvan {

class GlobalShortcuts;

// The app's three global shortcuts: the launcher key, the second launcher key (set only while the desktop
// holds the launcher key) and the clipboard key.
struct HotkeyManager {
    static inline const std::string toggleCommandBar = "toggleCommandBar";
    static inline const std::string launcherFallback = "launcherFallback";
    static inline const std::string clipboardHistory = "clipboardHistory";

    static constexpr Shortcut ctrlSpace{Shortcut::spaceKey, Shortcut::command};
    static constexpr Shortcut altSpace{Shortcut::spaceKey, Shortcut::option};
    static constexpr Shortcut ctrlShiftV{'v', Shortcut::command | Shortcut::shift};

    // Makes the three names with their defaults.
    static void makeNames(GlobalShortcuts& shortcuts);

    // The launch sequence's registration, in order: makes the names, then both launcher keys toggle the
    // launcher panel and the clipboard key shows its clipboard history. Each key-down only hands the action
    // to `post` (a new task on the main thread) and returns.
    static void registerHandlers(GlobalShortcuts& shortcuts, std::function<void(std::function<void()>)> post,
                                 std::function<void()> toggleLauncher, std::function<void()> showClipboardHistory);
};

}  // namespace orvan
