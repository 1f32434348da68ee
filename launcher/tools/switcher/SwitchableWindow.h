#pragma once

// The windows a switching session lists: other apps' windows from the window manager's list, and this
// app's own top-level windows, each with the key the recency list knows it by.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "os/x11/DesktopWindows.h"

namespace orvan {

class WindowSwitcherPreferences;

// A window's recency key: another app's window (its process and X window), or one of this app's windows.
struct SwitcherWindowKey {
    struct External {
        std::int32_t pid = 0;
        std::uint32_t window = 0;
        bool operator==(const External&) const = default;
    };
    struct Own {
        std::int64_t number = 0;
        bool operator==(const Own&) const = default;
    };
    std::variant<External, Own> value = Own{};

    static SwitcherWindowKey external(std::int32_t pid, std::uint32_t window) { return {External{pid, window}}; }
    static SwitcherWindowKey own(std::int64_t number) { return {Own{number}}; }
    bool operator==(const SwitcherWindowKey&) const = default;
};

struct SwitcherWindowKeyHash {
    std::size_t operator()(const SwitcherWindowKey& key) const;
};

struct SwitchableWindow {
    // "<pid>:<window>" for another app's window, "<pid>:own-<number>" for one of this app's.
    std::string id;
    std::int32_t pid = 0;
    // Another app's X window; none for this app's own windows.
    std::optional<std::uint32_t> element;
    // This app's window number; none for other apps' windows.
    std::optional<std::int64_t> own;
    SwitcherWindowKey key;
    std::string title;
    std::string appName;
    DesktopRect frame;
    std::optional<std::uint32_t> windowID;
    bool minimized = false;
    // The app's class (WM_CLASS), which the exceptions go by.
    std::string appClass;
    // The names the app's icon may have in the icon theme, best first (iconNamesOf).
    std::vector<std::string> iconNames;

    bool operator==(const SwitchableWindow&) const = default;
};

// One of this app's top-level windows, as the app's window list describes it.
struct OwnWindow {
    std::int64_t number = 0;  // the window's X id
    std::string title;
    bool launcherPanel = false;
    bool switcherPanel = false;
    bool hasParent = false;  // a sheet, a child or a transient window
    bool hasTitleBar = true;
    bool canBecomeKey = true;
    bool minimized = false;
    bool visible = true;
    bool onActiveDesktop = true;
    DesktopRect frame;
};

// An app that takes part: its process, its name and its class.
struct SwitcherApp {
    std::int32_t pid = 0;
    std::string name;
    std::string className;
    bool operator==(const SwitcherApp&) const = default;
};

// The name the window's app is shown with: its desktop entry's name, else its class, else its instance name.
std::string appNameOf(const DesktopWindow& window);

// The names an app's icon may have, best first, none twice: the icon its desktop entry names (a theme name or a
// file path), then its class and its instance name in lower case ("Mousepad" has "mousepad").
std::vector<std::string> iconNamesOf(const std::string& entryIcon, const std::string& className,
                                     const std::string& instanceName);

// The process of the active window, when the window manager names one and the window tells its process.
std::optional<std::int32_t> frontProcess(const DesktopState& state);

// The apps whose windows are listed, in the order of their frontmost windows: a regular app (one with a
// normal or dialog window that is not kept off the taskbar), not this process, the front app alone when
// `allApplications` is off, and none that an exception hides. No X11 app is hidden as a whole, so
// `includeHidden` has nothing to leave out.
std::vector<SwitcherApp> eligibleApps(const DesktopState& state, const WindowSwitcherPreferences& preferences,
                                      std::optional<std::int32_t> frontPid, std::int32_t ownPid);

// This app's listable windows: none unless all apps are listed or this app is in front, or when an exception
// hides this app's class.
std::vector<SwitchableWindow> ownWindows(const std::vector<OwnWindow>& windows,
                                         const WindowSwitcherPreferences& preferences,
                                         std::optional<std::int32_t> frontPid, std::int32_t ownPid,
                                         const std::string& ownClass, bool allSpaces, bool includeMinimized);

// Every listed window front to back: the own windows and the eligible apps' normal and dialog windows
// larger than 40 x 40, minimised ones only with `includeMinimized`, and with `allSpaces` off only those on
// the current desktop and not minimised. A window without a title shows its app's name.
std::vector<SwitchableWindow> enumerateWindows(const DesktopState& state, const std::vector<SwitcherApp>& apps,
                                               std::vector<SwitchableWindow> own, bool allSpaces,
                                               bool includeMinimized);

}  // namespace orvan
