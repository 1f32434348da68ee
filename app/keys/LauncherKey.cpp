#include "app/keys/LauncherKey.h"

#include <algorithm>

#include "app/keys/HotkeyManager.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/hotkeys/GlobalShortcuts.h"

namespace orvan {

LauncherKey::LauncherKey(GlobalShortcuts& shortcuts, const DesktopShortcuts& desktop, UserDefaults& defaults,
                         std::function<void()> showPrompt)
    : shortcuts_(shortcuts), desktop_(desktop), defaults_(defaults), showPrompt_(std::move(showPrompt)) {
    check();
}

void LauncherKey::check() {
    spotlightHolds_ = spotlightHoldsCommandSpace();
    apply();
}

void LauncherKey::apply() {
    chosen_ = shortcuts_.shortcut(HotkeyManager::toggleCommandBar);
    const std::optional<Shortcut> wanted =
        clashesWithSpotlight() ? std::optional<Shortcut>(HotkeyManager::altSpace) : std::nullopt;
    if (shortcuts_.shortcut(HotkeyManager::launcherFallback) != wanted) {
        shortcuts_.setShortcut(wanted, HotkeyManager::launcherFallback);
    }
    changes_.notify();
}

bool LauncherKey::clashesWithSpotlight() const { return chosen_ == HotkeyManager::ctrlSpace && spotlightHolds_; }

bool LauncherKey::spotlightHoldsCommandSpace() const {
    auto table = desktop_.bindings();
    if (!table) return true;
    return std::find(table->begin(), table->end(), HotkeyManager::ctrlSpace) != table->end();
}

void LauncherKey::promptIfNeeded() {
    apply();  // the desktop's table as read at start: reading it again runs a program, not on the main loop
    if (!clashesWithSpotlight()) return;
    if (defaults_.boolValue(kPromptedKey).value_or(false)) return;
    // Set before anything is shown: the prompt shows at most once, even if the app quits while it is open.
    defaults_.set(kPromptedKey, true);
    if (showPrompt_) showPrompt_();
}

void LauncherKey::useOptionSpace() {
    shortcuts_.setShortcut(std::nullopt, HotkeyManager::launcherFallback);
    shortcuts_.setShortcut(HotkeyManager::altSpace, HotkeyManager::toggleCommandBar);
    apply();
}

std::string LauncherKey::shortcutDisplayText(const Shortcut& shortcut) { return shortcut.description(); }

}  // namespace orvan
