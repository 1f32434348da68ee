#pragma once

// The launcher window and the desktop around it, as the panel controller and the insert road drive them: the
// Qt window and the X11 desktop in the app, fakes in tests. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "launcher/panel/PanelPlacement.h"
#include "windows/scene/FrontApp.h"

namespace orvan {

// The launcher's one window.
class LauncherWindow : public RaisableWindow {
public:
    // Has the input focus.
    virtual bool isKey() const = 0;
    // Shown on the desktop (workspace) the person is on.
    virtual bool isOnActiveDesktop() const = 0;
    // A modal dialog of the panel is open.
    virtual bool hasModalChild() const = 0;
    // The app's focused window is one of the panel's own: a window whose transient parent is the panel, or
    // a popup.
    virtual bool focusInOwnChild() const = 0;
    virtual PanelRect frame() const = 0;
    virtual void setFrame(const PanelRect& frame) = 0;
    virtual void center() = 0;
    virtual double alpha() const = 0;
    virtual void setAlpha(double alpha) = 0;
    // Takes the window off the screen; it is kept for the next showing.
    virtual void orderOut() = 0;
    // Whether the desktop animates the window in and out (off while the panel fades by itself).
    virtual void setDesktopAnimation(bool on) = 0;
    // Dark whatever the app's appearance (true), or the app's own (false).
    virtual void setForcedDark(bool dark) = 0;

    // Set by the controller: the window gained or lost the focus, its close button was used, a resize by the
    // person ended.
    std::function<void()> onBecameKey;
    std::function<void()> onResignedKey;
    std::function<void()> onCloseRequested;
    std::function<void()> onResized;
};

// The desktop: which app is in front, activating apps, screens and the pointer.
class LauncherDesktop {
public:
    virtual ~LauncherDesktop() = default;
    // The app whose window is active now (this one included); none when it cannot be told.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    virtual std::int64_t ownProcessID() const = 0;
    // One of this app's windows has the focus.
    virtual bool appIsActive() const = 0;
    // The app's process has ended, or the window it became active with has closed.
    virtual bool isTerminated(const RunningApplication& app) const = 0;
    // Asks the window manager to bring the app's window forward, for the person's action at `time` (the window
    // system's time; none: now).
    virtual void activate(const RunningApplication& app, std::optional<std::uint32_t> time) = 0;
    // This app gives up the focus.
    virtual void deactivateApp() = 0;
    virtual std::vector<PanelScreen> screens() const = 0;
    virtual std::optional<std::size_t> mainScreen() const = 0;
    virtual std::pair<double, double> pointer() const = 0;
    // The desktop asks for reduced motion.
    virtual bool reduceMotion() const = 0;

    // Set by the controller: windows of other apps closed (apps that isTerminated() names now may be among them).
    std::function<void()> onWindowsClosed;
};

}  // namespace orvan
