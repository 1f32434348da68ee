#pragma once

// The desktop's windows as an EWMH window manager publishes them on the root window: the managed windows
// front to back (_NET_CLIENT_LIST_STACKING), each with its process, title, class, type, state and desktop;
// the active window; bringing a window or a process forward (_NET_ACTIVE_WINDOW); a small picture of a window
// where a compositing manager keeps its pixels; the icon a window gives itself (_NET_WM_ICON); and a watch of the active window and the client list.
//
// Every call but watch() is a round trip to the window system and blocks: call it off the main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

struct DesktopRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const DesktopRect&) const = default;
};

struct DesktopWindow {
    enum class Type { normal, dialog, other };
    // _NET_WM_DESKTOP's value for a window shown on every desktop.
    static constexpr std::uint32_t allDesktops = 0xFFFFFFFFu;

    std::uint32_t id = 0;
    // _NET_WM_PID, else the process of the window's X client (X-Resource); none when neither tells.
    std::optional<std::int32_t> pid;
    // _NET_WM_NAME, else WM_NAME; valid UTF-8 (invalid bytes replaced), at most kMaxTitleBytes.
    std::string title;
    // WM_CLASS: the class name ("Firefox") and the instance name ("Navigator").
    std::string className;
    std::string instanceName;
    // The name people know the application by: its desktop entry's Name (ApplicationNames), else the class
    // name, else the instance name.
    std::string appName;
    // The icon that desktop entry names: a name in the icon theme or a file path; empty when none.
    std::string iconName;
    Type type = Type::normal;
    bool hidden = false;       // _NET_WM_STATE_HIDDEN: minimised
    bool skipTaskbar = false;  // _NET_WM_STATE_SKIP_TASKBAR
    std::optional<std::uint32_t> desktop;
    // The client area in root coordinates.
    DesktopRect frame;

    static constexpr std::size_t kMaxTitleBytes = 1024;
    bool operator==(const DesktopWindow&) const = default;
};

struct DesktopState {
    // An EWMH window manager runs (_NET_SUPPORTING_WM_CHECK names a window).
    bool managed = false;
    // A compositing manager owns _NET_WM_CM_S<screen>: windows keep their pixels while covered.
    bool compositing = false;
    // Front to back; at most kMaxWindows (the frontmost).
    std::vector<DesktopWindow> windows;
    std::optional<std::uint32_t> activeWindow;
    std::optional<std::uint32_t> currentDesktop;

    static constexpr std::size_t kMaxWindows = 1000;

    // The window with this id, if listed.
    const DesktopWindow* find(std::uint32_t id) const;
    // Shown on the current desktop (or all), not minimised.
    bool onScreen(const DesktopWindow& window) const;
};

// A window's picture, scaled to fit the bounds it was asked for: 32-bit pixels 0xAARRGGBB, premultiplied,
// row after row.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

class DesktopWindows {
public:
    enum class Change { activeWindow, clientList };
    using ChangeHandler = std::function<void(Change)>;

    virtual ~DesktopWindows();

    virtual DesktopState read() = 0;
    virtual std::optional<std::uint32_t> activeWindow() = 0;
    // Asks the window manager to activate `window` as a pager does (source 2), for the person's action at
    // `time` (X server milliseconds; the server's time now when none).
    virtual void requestActive(std::uint32_t window, std::optional<std::uint32_t> time) = 0;
    // Maps a minimised window again.
    virtual void restore(std::uint32_t window) = 0;
    // The window's picture within maxWidth x maxHeight, keeping its proportions; none without a compositing
    // manager, for an unmapped window or when the window went away.
    virtual std::optional<WindowPicture> picture(std::uint32_t window, int maxWidth, int maxHeight) = 0;
    // The icon the window gives itself (_NET_WM_ICON), as windowIcon() picks it from the sizes offered; none
    // when it gives none or went away.
    virtual std::optional<WindowPicture> icon(std::uint32_t window, int size) = 0;
    // Calls `handler` (on a thread of the implementation's, never the caller's) whenever the active window or
    // the client list changes; an empty handler stops the reports.
    virtual void watch(ChangeHandler handler) = 0;
};

// The frontmost listed window of the process, given the state read just before; none when it has none.
std::optional<std::uint32_t> topWindowOf(const DesktopState& state, std::int32_t pid);

// Brings the process's top window forward: true when it has one and the request was sent.
bool activateProcess(DesktopWindows& windows, std::int32_t pid, std::optional<std::uint32_t> time = std::nullopt);

// The icon to draw at `size` pixels among those of a _NET_WM_ICON value (32-bit items: width, height, then
// width x height pixels 0xAARRGGBB not premultiplied, again for each size): the smallest at least `size` on both
// sides, else the largest; its pixels premultiplied. An entry larger than kMaxIconSide or cut short ends the
// list. None when no entry is whole.
inline constexpr std::uint32_t kMaxIconSide = 1024;
std::optional<WindowPicture> windowIcon(const std::vector<std::uint32_t>& value, int size);

// The size of a picture of a width x height window that fits within maxWidth x maxHeight, keeping its
// proportions: the scale is min(maxWidth / max(width, 1), maxHeight / max(height, 1)); each side at least 1.
std::pair<int, int> fittedPictureSize(int width, int height, int maxWidth, int maxHeight);

}  // namespace orvan
