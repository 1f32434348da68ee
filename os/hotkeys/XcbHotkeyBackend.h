#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "os/hotkeys/HotkeyBackend.h"

namespace orvan {

// Global shortcuts through X11 key grabs on the root window (xcb), on the process's shared X connection,
// whose thread waits for the X server's events; each key press of a held shortcut is handed to `post`, which
// runs the pressed handler on the owner's thread. Grabs ignore Caps Lock and Num Lock. Modifiers: Ctrl for
// command, Alt (Mod1) for option, Super (Mod4) for control, Shift.
class XcbHotkeyBackend : public HotkeyBackend {
public:
    using Post = std::function<void(std::function<void()>)>;

    // Connects to `display` (nullopt: $DISPLAY); nullptr when no X server answers.
    static std::unique_ptr<XcbHotkeyBackend> connect(std::optional<std::string> display, Post post);

    ~XcbHotkeyBackend() override;

    void hold(const std::vector<Shortcut>& shortcuts) override;
    void setPressedHandler(PressedHandler handler) override;
    std::optional<std::uint32_t> lastPressTime() const override;
    // The key grabs held now (one per key code and modifier set).
    std::size_t grabCount() const;

    struct State;

private:
    explicit XcbHotkeyBackend(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace orvan
