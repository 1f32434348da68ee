#pragma once

// The global shortcuts of the running app: the keys grabbed from the window system (made when the launch
// sequence first reaches them), the launcher key with its first-run prompt, the desktop's settings pages they
// open, and the key recorder that turns the shortcuts off while a new key is typed. Key-downs run on the main
// loop. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/launch/ShellComponents.h"
#include "os/settingslinks/SystemSettingsLinks.h"

namespace orvan {

class DesktopShortcuts;
class KeyRecorder;
class LauncherKeyPrompt;
class RunLoop;
class UserDefaults;

class ShortcutsModule {
public:
    struct Options {
        ShellShortcuts::BackendFactory hotkeys;  // the window system's key grabs
        RunLoop& loop;
        UserDefaults& defaults;
        const DesktopShortcuts& desktopShortcuts;    // the desktop's own key bindings
        std::string desktopName;                     // XDG_CURRENT_DESKTOP
        SystemSettingsLinks::Launcher startProgram;  // opens the desktop's settings pages
    };

    explicit ShortcutsModule(Options options);
    ~ShortcutsModule();
    ShortcutsModule(const ShortcutsModule&) = delete;
    ShortcutsModule& operator=(const ShortcutsModule&) = delete;

    // The launch sequence's view: key-downs, the launcher key's check and prompt.
    ShellShortcuts& keys() { return keys_; }
    // The global shortcuts (made on first use).
    GlobalShortcuts& shortcuts() { return keys_.shortcuts(); }
    // The window system's time of the last press of a global shortcut, where the backend knows it.
    std::optional<std::uint32_t> lastPressTime() const { return keys_.lastPressTime(); }
    // The key grabs the window system holds for the shortcuts now.
    std::size_t keyGrabs() const { return keys_.keyGrabs(); }
    const DesktopShortcuts& desktopShortcuts() const { return options_.desktopShortcuts; }
    // The desktop's settings pages (keyboard shortcuts, accessibility, ...).
    const SystemSettingsLinks& settingsLinks() const { return links_; }
    void openAccessibilitySettings() const { links_.open(SettingsLink::accessibility); }
    // The desktop's accessibility settings for a settings button, or an empty function where this desktop has
    // no such page (the button is left out).
    std::function<void()> accessibilitySettings() const { return links_.opener(SettingsLink::accessibility); }
    // The recorder of a new key for a shortcut (the global shortcuts are off while it records); made on first
    // use, and none before.
    KeyRecorder& keyRecorder();
    KeyRecorder* keyRecorderIfMade() { return recorder_.get(); }
    // The launcher key's panel (the first-run prompt's), made once and brought to the front.
    void showLauncherKeyPrompt();

    // Stops a recording, closes the launcher key's prompt and ends the read of the desktop's key bindings.
    void windDown();

private:
    void showPrompt(LauncherKey& key);

    Options options_;
    SystemSettingsLinks links_;
    std::unique_ptr<LauncherKeyPrompt> prompt_;
    ShellShortcuts keys_;
    std::unique_ptr<KeyRecorder> recorder_;
    Observable::Subscription followingTableReads_;  // judges the recorder's kept key
};

}  // namespace orvan
