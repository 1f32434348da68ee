#pragma once

// The launch sequence's view of the shell components that exist: the global shortcuts and the launcher key.

#include <functional>
#include <memory>
#include <string_view>

#include "app/keys/LauncherKey.h"
#include "app/launch/LaunchServices.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "os/hotkeys/HotkeyBackend.h"

namespace orvan {

class DesktopShortcuts;
class UserDefaults;

// The system-wide shortcuts and the launcher key, made when the launch sequence first reaches them (so that
// nothing is connected or logged before the build line). Key-down actions are handed to `post` (the main
// loop), so the key event itself returns at once. Main thread only.
class ShellShortcuts final : public ShortcutKeys, public LauncherKeyCheck {
public:
    using Post = std::function<void(std::function<void()>)>;
    using BackendFactory = std::function<std::unique_ptr<HotkeyBackend>()>;
    using ShowPrompt = std::function<void(LauncherKey&)>;

    ShellShortcuts(BackendFactory makeBackend, Post post, UserDefaults& defaults, const DesktopShortcuts& desktop,
                   ShowPrompt showPrompt);
    ~ShellShortcuts() override;

    void onKeyDown(std::string_view name, std::function<void()> action) override;
    void check() override;
    void promptIfNeeded() override;

    // Made on first use.
    GlobalShortcuts& shortcuts();
    LauncherKey& launcherKey();
    // The launcher key once the launch sequence has made it (making it reads the desktop's shortcuts), and a
    // notice when it is made or changes.
    std::optional<Shortcut> chosenLauncherKey() const;
    // The window system's time of the last global shortcut press, where the backend knows it.
    std::optional<std::uint32_t> lastPressTime() const;
    // The key grabs the window system holds for the shortcuts now.
    std::size_t keyGrabs() const;
    Observable& launcherKeyChanges() { return launcherKeyChanges_; }

private:
    void ensure();

    BackendFactory makeBackend_;
    Post post_;
    UserDefaults& defaults_;
    const DesktopShortcuts& desktop_;
    ShowPrompt showPrompt_;
    std::unique_ptr<HotkeyBackend> backend_;
    std::unique_ptr<GlobalShortcuts> shortcuts_;
    std::unique_ptr<LauncherKey> launcherKey_;
    Observable launcherKeyChanges_;
    Observable::Subscription followingLauncherKey_;
    bool checkedWhenMade_ = false;  // the launcher key was made, and read the desktop's table, since the last check
};

}  // namespace orvan
