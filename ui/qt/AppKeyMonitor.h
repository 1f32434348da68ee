#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "os/hotkeys/Shortcut.h"

class QKeyEvent;

namespace orvan::ui {

// The keys of a Qt key event as a Shortcut: the key's X keysym (lower case; from the platform where it gives
// one, else from Qt's key code) and the modifiers (Ctrl is command, Alt option, Meta/Super control, Shift).
// nullopt for a modifier key pressed alone or a key without a keysym.
std::optional<Shortcut> shortcutOf(const QKeyEvent& event);

// Watches every key press the app's windows get, before they do: `keyDown` returns true to swallow the key.
// A key for which `beforeShortcuts` answers true reaches `keyDown` even where a window's own shortcut has the
// same keys (the shortcut steps aside). The monitor is removed when the returned handle goes (also from inside
// `keyDown`).
std::shared_ptr<void> installAppKeyMonitor(std::function<bool(const Shortcut&)> keyDown,
                                           std::function<bool(const Shortcut&)> beforeShortcuts = {});

}  // namespace orvan::ui
