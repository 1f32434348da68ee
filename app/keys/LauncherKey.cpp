#include "app/keys/LauncherKey.h"

#include <algorithm>

#include "app/keys/HotkeyManager.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/hotkeys/GlobalShortcuts.h"

namespace orvan {

namespace {

// Unreadable counts as held: the second key then always answers.
bool holdsCtrlSpace(const std::optional<std::vector<Shortcut>>& table) {
    return !table || std::find(table->begin(), table->end(), HotkeyManager::ctrlSpace) != table->end();
}

}  // namespace

LauncherKey::LauncherKey(GlobalShortcuts& shortcuts, const DesktopShortcuts& desktop, UserDefaults& defaults,
                         std::function<void()> showPrompt, FirstRead firstRead)
    : shortcuts_(shortcuts), desktop_(desktop), defaults_(defaults), showPrompt_(std::move(showPrompt)) {
    if (firstRead == FirstRead::now) {
        check();
        return;
    }
    // Until the table is read, the desktop holds Ctrl+Space exactly when the saved second key says it did:
    // nothing is grabbed, released and grabbed again while the read runs.
    chosen_ = shortcuts_.shortcut(HotkeyManager::toggleCommandBar);
    spotlightHolds_ = shortcuts_.shortcut(HotkeyManager::launcherFallback) == HotkeyManager::altSpace;
}

void LauncherKey::check() { tableRead(desktop_.bindings()); }

void LauncherKey::tableRead(const std::optional<std::vector<Shortcut>>& table) {
    spotlightHolds_ = holdsCtrlSpace(table);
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

bool LauncherKey::spotlightHoldsCommandSpace() const { return holdsCtrlSpace(desktop_.bindings()); }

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
