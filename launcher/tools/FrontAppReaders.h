#pragma once

// What the background capture reads of the app in front: which app it is and when another one becomes active,
// its keyboard focus, and the text selected in its focused element. The desktop's readers serve it (on X11:
// the window manager's active window, AT-SPI, else the PRIMARY selection); a session without them answers
// none everywhere.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "launcher/panel/CaptureSnapshot.h"

namespace orvan {

class LauncherFocusRestorer;

class FrontAppReaders {
public:
    virtual ~FrontAppReaders() = default;
    // The app in front now; none when it cannot be told. Main thread; never blocks.
    virtual std::optional<RunningApplication> frontApplication() = 0;
    // Calls the handler on the main thread each time an app becomes active (none: it cannot be told).
    [[nodiscard]] virtual Observable::Subscription watchActivations(
        std::function<void(std::optional<RunningApplication>)> handler) = 0;
    // The focus inside the app, to be put back later; none when it cannot be read. Main thread; never blocks.
    virtual std::optional<FocusSnapshot> focusSnapshot(std::int64_t processID) = 0;
    // What puts the snapshots' focus back; none where it cannot be put back.
    virtual LauncherFocusRestorer* focusRestorer() { return nullptr; }
    // The selected text of the focused element of the app in front (or of an element close below it); none
    // when nothing is selected or it cannot be read. Blocks for at most a second: called off the main thread,
    // from any thread.
    virtual std::optional<std::string> selectedText() = 0;
    // The same read on the main thread, as the launcher opens: waits at most half a second for the answer (a
    // read that takes longer is dropped). None where the selection cannot be read at once.
    virtual std::optional<std::string> selectedTextNow() { return std::nullopt; }
    // The title of the process's focused window as last read; none when unknown. Main thread; never blocks.
    virtual std::optional<std::string> windowTitle(std::int64_t) const { return std::nullopt; }
    // Calls `changed` on the main thread each time the selected text may have changed (on X11: the PRIMARY
    // selection got a new owner). None when this session cannot tell: the caller then has to look for itself.
    [[nodiscard]] virtual std::optional<Observable::Subscription> watchSelection(std::function<void()> changed) {
        (void)changed;
        return std::nullopt;
    }
};

// Readers for a session that offers none (Wayland, no display): no app, no focus, no selection.
class NoFrontAppReaders final : public FrontAppReaders {
public:
    std::optional<RunningApplication> frontApplication() override { return std::nullopt; }
    Observable::Subscription watchActivations(std::function<void(std::optional<RunningApplication>)>) override {
        return {};
    }
    std::optional<FocusSnapshot> focusSnapshot(std::int64_t) override { return std::nullopt; }
    std::optional<std::string> selectedText() override { return std::nullopt; }
};

}  // namespace orvan
