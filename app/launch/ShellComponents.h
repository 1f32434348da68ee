#pragma once

// The launch sequence's view of the shell components that exist: the global shortcuts and the launcher key.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/keys/LauncherKey.h"
#include "app/launch/LaunchServices.h"
#include "base/async/TaskScope.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "os/hotkeys/HotkeyBackend.h"

namespace orvan {

class DesktopShortcuts;
class UserDefaults;

// The system-wide shortcuts and the launcher key, made when the launch sequence first reaches them (so that
// nothing is connected or logged before the build line). Key-down actions are handed to `post` (the main
// loop), so the key event itself returns at once. The desktop's table of key bindings (programs run per
// settings schema) is read on `work`, off the main loop. Main thread only.
class ShellShortcuts final : public ShortcutKeys, public LauncherKeyCheck {
public:
    using Post = std::function<void(std::function<void()>)>;
    using BackendFactory = std::function<std::unique_ptr<HotkeyBackend>()>;
    using ShowPrompt = std::function<void(LauncherKey&)>;

    ShellShortcuts(BackendFactory makeBackend, Post post, UserDefaults& defaults, const DesktopShortcuts& desktop,
                   ShowPrompt showPrompt, Executor& loop, Executor& work);
    ~ShellShortcuts() override;

    void onKeyDown(std::string_view name, std::function<void()> action) override;
    // Reads the desktop's table on `work`; the launcher key takes it on the loop when the read ends (only
    // the latest read counts).
    void check() override;
    // Once the read in flight has ended, when there is one.
    void promptIfNeeded() override;
    // Whether the desktop's own table, as last read by check(), holds `key`: false before a read has ended or
    // where the desktop has no table. Reads nothing itself (reading runs a program).
    bool desktopHolds(const Shortcut& key) const;
    // Whether the latest read of the desktop's table has not answered yet, and a notice each time one has.
    bool reading() const { return reading_; }
    const Observable& tableRead() const { return tableRead_; }

    // Made on first use.
    GlobalShortcuts& shortcuts();
    LauncherKey& launcherKey();
    // The launcher key once the launch sequence has made it, and a notice when it is made or changes.
    std::optional<Shortcut> chosenLauncherKey() const;
    // The window system's time of the last global shortcut press, where the backend knows it.
    std::optional<std::uint32_t> lastPressTime() const;
    // The key grabs the window system holds for the shortcuts now.
    std::size_t keyGrabs() const;
    const Observable& launcherKeyChanges() const { return launcherKeyChanges_; }
    // Ends a read of the desktop's table that is under way (the app is ending).
    void windDown() { tasks_.close(); }

private:
    void ensure();
    Task<void> readDesktopTable(std::uint64_t read);

    BackendFactory makeBackend_;
    Post post_;
    UserDefaults& defaults_;
    const DesktopShortcuts& desktop_;
    ShowPrompt showPrompt_;
    Executor& work_;
    std::unique_ptr<HotkeyBackend> backend_;
    std::unique_ptr<GlobalShortcuts> shortcuts_;
    std::unique_ptr<LauncherKey> launcherKey_;
    Observable launcherKeyChanges_;
    Observable tableRead_;
    Observable::Subscription followingLauncherKey_;
    std::uint64_t reads_ = 0;  // reads of the desktop's table started
    bool reading_ = false;     // the latest has not ended
    bool promptAfterRead_ = false;
    std::optional<std::vector<Shortcut>> desktopTable_;  // as the latest read that ended found it
    TaskScope tasks_;  // last member: the read ends before the rest goes
};

}  // namespace orvan
