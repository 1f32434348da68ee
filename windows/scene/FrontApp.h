#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"

namespace orvan {

class RunLoop;

// An application as the window system names it.
struct RunningApplication {
    std::int64_t processID = 0;
    // The name people know the application by: its desktop entry's Name for the window's WM_CLASS (e.g.
    // "Firefox ESR"), else the class name.
    std::string name;
    // The window that became active, as the window system numbers it.
    std::uint32_t window = 0;
    // Its desktop entry is a terminal emulator's: it pastes with Ctrl+Shift+V.
    bool terminal = false;
    bool operator==(const RunningApplication&) const = default;
};

// Reports each time another window's application becomes the active one. The handler is called on the
// main thread; nullopt stands for an activation whose application cannot be told.
class ActivationSource {
public:
    using Handler = std::function<void(std::optional<RunningApplication>)>;
    // The windows the window manager manages, reported on the main thread each time their list changes.
    using WindowsHandler = std::function<void(std::vector<std::uint32_t>)>;
    virtual ~ActivationSource();
    virtual void watch(Handler handler) = 0;
    // A source that cannot tell never reports.
    virtual void watchWindows(WindowsHandler handler) { (void)handler; }
};

// The source of this session: the X11 window manager's active-window property where an X11 session runs,
// otherwise (Wayland, no display) one that never reports: there the front app stays unknown and callers
// take their fallback. `post` hands work to the main thread.
std::unique_ptr<ActivationSource> makeSystemActivationSource(std::function<void(std::function<void()>)> post);

// The last application other than this process that became active, until its window closes; the app to act on
// for the chat window, the recording actions and the background context capture. Main thread only.
class FrontApp {
public:
    FrontApp(ActivationSource& source, std::int64_t ownProcessID, RunLoop& loop);

    // The process's tracker, over the system source; made on first use.
    static FrontApp& shared();

    // Begins watching activations; a second call does nothing.
    void start();
    bool started() const { return started_; }

    // None until the first activation of another application, and again once its window closed.
    const std::optional<RunningApplication>& last() const { return last_; }
    // The window is no longer among the window manager's windows; false while their list is not known.
    bool closed(std::uint32_t window) const;
    // Told each time windows closed (last() may have gone with them).
    const Observable& windowsClosed() const { return windowsClosed_; }

private:
    void listWindows(std::vector<std::uint32_t> windows);

    ActivationSource& source_;
    std::int64_t ownProcessID_;
    RunLoop& loop_;
    bool started_ = false;
    std::optional<RunningApplication> last_;
    std::optional<std::vector<std::uint32_t>> listed_;  // sorted
    Observable windowsClosed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One of the app's own windows, as bringWindowToFront handles it.
class RaisableWindow {
public:
    virtual ~RaisableWindow();
    // False once the window is gone.
    virtual bool exists() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    virtual void restoreFromMinimized() = 0;
    // Shows the window, makes it the key window and puts it in front of the app's others.
    virtual void makeKeyAndOrderFront() = 0;
    // Asks the window system to give the app the input focus.
    virtual void activateApplication() = 0;
};

// Raises the window: restores it when minimized, runs `place` (the caller's positioning), makes it key and
// front and activates the app; then, once the current event is handled (posted to `loop`), does it once
// more unless a newer raise came in meanwhile or the window has gone or been hidden.
void bringWindowToFront(std::shared_ptr<RaisableWindow> window, const std::function<void()>& place, RunLoop& loop);

}  // namespace orvan
