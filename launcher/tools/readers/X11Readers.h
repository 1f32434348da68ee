#pragma once

// Readers of another app on an X11 desktop: bring a process forward, note and give back its focused window,
// read its window's title and its selected text. Each call runs its blocking work off the main thread and
// gives up after a second (a silent peer reads as none); none of them reports an error.
//
// Wayland gives no app the others' windows: there the readers are not made (no desktop) and every call
// answers none.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/async/Executor.h"
#include "base/async/RunLoop.h"
#include "base/async/Task.h"
#include "launcher/tools/readers/SelectionSource.h"
#include "os/x11/DesktopWindows.h"

namespace orvan {

// The window that had the focus in another app.
struct FocusedWindow {
    std::int32_t pid = 0;
    std::uint32_t window = 0;
    bool operator==(const FocusedWindow&) const = default;
};

class X11Readers {
public:
    static constexpr std::chrono::milliseconds kTimeLimit{1000};

    struct Parts {
        // Where the blocking calls run (the blocking executor in the app), and the loop whose clock bounds them.
        Executor& work;
        RunLoop& loop;
        DesktopWindows* desktop = nullptr;
        SelectionSource* selection = nullptr;
        std::int32_t ownPid = 0;
    };

    explicit X11Readers(Parts parts) : parts_(parts) {}

    // The process's frontmost window is made the active one; true when it has one and was asked.
    Task<bool> activate(std::int32_t pid, std::optional<std::uint32_t> time = std::nullopt);
    // The process's focused window: the active window when it is the process's, else its frontmost one.
    // None for this process, or a process without windows.
    Task<std::optional<FocusedWindow>> focusSnapshot(std::int32_t pid);
    // Activates the noted window again; true when the window manager was asked (the window still exists).
    Task<bool> restoreFocus(FocusedWindow focus, std::optional<std::uint32_t> time = std::nullopt);
    // The title of the process's focused window, when it has one that is not empty.
    Task<std::optional<std::string>> focusedWindowTitle(std::int32_t pid);
    // The process's selected text (the accessibility bus, else the primary selection it owns).
    Task<std::optional<std::string>> selectedText(std::int32_t pid);

private:
    template <class T>
    Task<T> bounded(std::function<T()> work, T fallback);

    Parts parts_;
};

// The focused window of the process in a state read just before (see focusSnapshot).
std::optional<FocusedWindow> focusedWindowOf(const DesktopState& state, std::int32_t pid);
// The title of that window, when it has one that is not empty.
std::optional<std::string> focusedWindowTitleOf(const DesktopState& state, std::int32_t pid);

}  // namespace orvan
