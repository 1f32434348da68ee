#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "os/hotkeys/Shortcut.h"

namespace orvan {

class DesktopShortcuts;
class GlobalShortcuts;
class UserDefaults;

// Whether the launcher key is Ctrl+Space while the desktop itself holds Ctrl+Space (input-method switching
// and launchers often do). While it does, the second launcher key is Alt+Space, so the launcher always
// answers on some key; a first-run prompt explains this once. Main thread only.
class LauncherKey {
public:
    static constexpr std::string_view kPromptedKey = "orvan.launcherKey.prompted";

    // Whether making the key reads the desktop's table at once (a program run: blocking), or leaves the
    // clash as the saved second key last left it until `tableRead` brings a table read off the main loop.
    enum class FirstRead { now, later };

    // `showPrompt` opens the prompt (or brings the open one to the front).
    LauncherKey(GlobalShortcuts& shortcuts, const DesktopShortcuts& desktop, UserDefaults& defaults,
                std::function<void()> showPrompt, FirstRead firstRead = FirstRead::now);

    // The launcher key as last read; nullopt when the user cleared it.
    const std::optional<Shortcut>& chosen() const { return chosen_; }
    // Whether the desktop holds Ctrl+Space, as last read.
    bool spotlightHolds() const { return spotlightHolds_; }

    // Re-reads both, then sets or clears the second launcher key. Run at start, when the app becomes active
    // and after the settings change a global shortcut. Reading the desktop's table runs a program: blocking.
    void check();
    // As check(), with the desktop's table already read (nullopt: unreadable).
    void tableRead(const std::optional<std::vector<Shortcut>>& table);
    bool clashesWithSpotlight() const;
    // True when the desktop's bindings hold Ctrl+Space, and whenever they cannot be read.
    bool spotlightHoldsCommandSpace() const;
    // Shows the prompt once, when the launcher key clashes.
    void promptIfNeeded();
    // The prompt's "Use Alt+Space instead": the launcher key becomes Alt+Space, the second key is cleared.
    void useOptionSpace();

    // How settings show a global shortcut ("Alt+Space", "Ctrl+Shift+V", "Space").
    static std::string shortcutDisplayText(const Shortcut& shortcut);

    const Observable& changes() const { return changes_; }

private:
    // Re-reads the launcher key and sets or clears the second key, with the desktop's table as last read.
    void apply();

    GlobalShortcuts& shortcuts_;
    const DesktopShortcuts& desktop_;
    UserDefaults& defaults_;
    std::function<void()> showPrompt_;
    std::optional<Shortcut> chosen_;
    bool spotlightHolds_ = false;
    Observable changes_;
};

}  // namespace orvan
