#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "os/hotkeys/Shortcut.h"

namespace orvan {

// What takes system-wide key presses for the app: X11 key grabs, or a simulation in tests. The owner tells
// it which shortcuts to hold; it reports each key-down of one of them to the pressed handler, on the thread
// the owner uses (the main RunLoop in the app).
class HotkeyBackend {
public:
    using PressedHandler = std::function<void(const Shortcut&)>;

    virtual ~HotkeyBackend();

    // Holds exactly these shortcuts from now on (releases the others). A shortcut the system refuses (another
    // program holds it) is logged and simply never reported.
    virtual void hold(const std::vector<Shortcut>& shortcuts) = 0;
    virtual void setPressedHandler(PressedHandler handler) = 0;
    // The window system's time of the key press being reported (X server milliseconds), while the pressed
    // handler runs and afterwards until the next press; none where the system gives no time. A window raised
    // for the press carries it, so that the window manager's focus-stealing prevention lets the window in.
    virtual std::optional<std::uint32_t> lastPressTime() const { return std::nullopt; }
};

// The backend of this session: X11 key grabs when an X display is reachable (DISPLAY), else one that holds
// nothing and logs once that global shortcuts are not available. Key presses reach `handler` through `post`,
// which must hand the call to the main thread.
std::unique_ptr<HotkeyBackend> makeSystemHotkeyBackend(std::function<void(std::function<void()>)> post);

}  // namespace orvan
