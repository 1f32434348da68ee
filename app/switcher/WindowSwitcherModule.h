#pragma once

// The window switcher in the running app: the desktop's windows and held keys (X11; none on Wayland),
// its preferences, its panel and this app's own windows. The desktop is connected off the main thread when
// the launch sequence starts the switcher.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/async/TaskScope.h"
#include "os/hotkeys/HeldKeys.h"
#include "os/hotkeys/KeyActivity.h"
#include "os/x11/DesktopWindows.h"

namespace orvan {

class LauncherModule;
class RunLoop;
class ShortcutsModule;
class UserDefaults;
class WindowSwitcher;
class WindowSwitcherPreferences;

// What the desktop gives the switcher: both on X11; on Wayland or without a display neither, and why.
struct WindowSwitcherDesktop {
    std::unique_ptr<DesktopWindows> windows;
    std::unique_ptr<HeldKeys> keys;
    std::unique_ptr<KeyActivitySource> activity;  // pointer presses during a session; may be missing
    std::optional<std::string> unavailable;

    // X11 when a display answers ($DISPLAY, no WAYLAND_DISPLAY); `post` hands key events to the main loop.
    // Blocks: call it off the main thread.
    static WindowSwitcherDesktop connect(std::function<void(std::function<void()>)> post);
};

class WindowSwitcherModule {
public:
    static inline const std::string shortcutName = "windowSwitcher";

    struct Options {
        RunLoop& loop;
        UserDefaults& defaults;
        // Connects the desktop (off the main thread); none: the switcher stays off, saying why.
        std::function<WindowSwitcherDesktop()> connect;
    };

    // Its key is a global shortcut, the desktop's own bindings are left to the desktop; this app's own windows
    // include the launcher panel.
    WindowSwitcherModule(ShortcutsModule& shortcuts, LauncherModule& launcher, Options options);
    ~WindowSwitcherModule();
    WindowSwitcherModule(const WindowSwitcherModule&) = delete;
    WindowSwitcherModule& operator=(const WindowSwitcherModule&) = delete;

    // Connects the desktop, then starts the switcher's listener (once).
    void start();
    // Makes the switcher's panel ahead of its first session (the launch's warm-up): now when the switcher runs,
    // else as soon as it does. A session before it makes the panel itself.
    void warmUp();
    // None until started and connected.
    WindowSwitcher* switcher();
    // The preferences the running switcher follows; none until started and connected.
    WindowSwitcherPreferences* preferences();
    // The computer goes to sleep, and wakes: the listener lets go of the keys and takes them again.
    void willSleep();
    void didWake();

    // The desktop's connection ends; a running switcher stops.
    void windDown();

private:
    struct Running;
    ShortcutsModule& shortcuts_;
    LauncherModule& launcher_;
    Options options_;
    bool started_ = false;
    bool warm_ = false;
    std::unique_ptr<Running> running_;
    Observable::Subscription shortcutChanges_;
    TaskScope tasks_;
};

}  // namespace orvan
